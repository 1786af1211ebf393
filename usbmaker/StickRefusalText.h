#pragma once
// What the user is told when the stick guard refused the stick of a job: a sentence for each
// reason, so that a stick that holds the running Windows or this program is not called pulled.
#include "classlib/CString.h"
#include "disk/StickIdentity.h"

// lostText: the job's own text for a stick that is gone (also for a refusal without a reason).
CString StickRefusalText(StickMismatch reason, const wchar_t* lostText);

#pragma once
// PECMD's command form: swaps the partition entries so that the stick's data partition is seen.
#include "classlib/CString.h"

class ConfirmedStick;

CString PecmdSwapPartitionsArguments(const ConfirmedStick& stick);

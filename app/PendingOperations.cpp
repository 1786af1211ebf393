// Placeholders for operations whose code is not in the program yet. Each answers the way the
// real operation answers when it finds nothing, so start-up and the run modes stay whole.
#include "app/StartupSeams.h"
#include "app/VarnixApp.h"


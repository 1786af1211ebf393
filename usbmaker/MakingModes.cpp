#include "usbmaker/MakingModes.h"
#include "usbmaker/UsbMaker.h"

BOOL RunMakingModes(int mode, const MakingProcedure& compatible, const MakingProcedure& fast,
                    const MakingProcedure& iso, const std::function<bool()>& jobEnded)
{
    auto goesOn = [&] { return !jobEnded || !jobEnded(); };
    switch (mode) {
    case kUsbMakeSmart:
        // Each procedure starts again from an empty disk: nothing happens between the attempts.
        return compatible() || (goesOn() && fast()) || (goesOn() && iso());
    case kUsbMakeCompatible: return compatible();
    case kUsbMakeFast: return fast();
    case kUsbMakeIso: return iso();
    }
    return FALSE;
}

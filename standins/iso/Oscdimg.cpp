// Stand-in for oscdimg, the ISO builder of the USB maker. It writes ISO 9660 with a Joliet volume
// and El Torito no-emulation boot entries (standins/iso/IsoImage.h); what it does not model:
//   -u2   asks for a UDF file system: none is written, the ISO 9660 + Joliet image holds the same tree
//   -o    stores identical files once: each file is stored in full
//   -m    lifts the size limit of a CD: no limit is kept in any case
// A missing folder or boot image or an unwritable target fails (exit 1) with a message on standard
// error and leaves no image behind; an unknown option exits with 2.
#include <windows.h>
#include <string>
#include "standins/disktools/ToolCall.h"
#include "standins/iso/IsoImage.h"
#include "standins/iso/OscdimgCommandLine.h"

namespace {
const wchar_t kUsage[] =
    L"usage: oscdimg [-m] [-o] [-u2] [-h] [-b<image> | -bootdata:N#p<platform>,e,b<image>...] [-l<label>] <folder> <image>";

int RunOscdimg(const ToolCall& call)
{
    OscdimgCommand command;
    std::wstring error;
    if (!ParseOscdimgCommand(call.arguments, command, error)) {
        PrintErrorLine(L"error: " + error);
        return RefuseCommand(call, kUsage);
    }
    if (!iso::WriteImage(command.options, command.imagePath, error)) {
        PrintErrorLine(L"error: " + error);
        return kToolFailed;
    }
    PrintLine(L"Done: " + command.imagePath);
    return kToolDone;
}
}  // namespace

int wmain(int argc, wchar_t** argv)
{
    return RunToolCall(argc, argv, RunOscdimg);
}

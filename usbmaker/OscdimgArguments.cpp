/*
 * Builds oscdimg's command line. The boot option is made from the tools folder's boot images, and
 * it is followed by the quoted label, source folder and output path.
 */
#include "usbmaker/OscdimgArguments.h"

namespace {
CString Quoted(const CString& text)
{
    return L"\"" + text + L"\"";
}
}  // namespace

CString OscdimgArguments(const CString& tools, BOOL withEfi, const CString& label, const CString& folder,
                         const CString& isoPath)
{
    const CString bios = Quoted(tools + L"Etfsboot.com");
    // With EFI, one -bootdata:2 carries two entries: the BIOS image for platform 0, then
    // efisys.bin for platform EF.
    const CString boot = withEfi ? L"-bootdata:2#p0,e,b" + bios + L"#pEF,e,b" + Quoted(tools + L"efisys.bin")
                                 : L"-b" + bios;
    return L"-m -o -u2 -h " + boot + L" -l" + Quoted(label) + L" " + Quoted(folder) + L" " + Quoted(isoPath);
}

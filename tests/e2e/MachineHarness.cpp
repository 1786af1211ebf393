// Preparing the sample machines for the end-to-end runs and scripts/run.
#include "tests/e2e/MachineHarness.h"
#include <shlobj.h>
#include <cstring>
#include <vector>
#include "app/crypto/IniCrypt.h"
#include "app/crypto/Md5Hash.h"
#include "disk/SimulatedStorage.h"
#include "tests/support/ScratchFolder.h"

namespace machineharness {
namespace {
std::wstring Widen(const std::string& text)
{
    // Widen converts in two passes: the first call only measures the UTF-8 text in wide characters
    // and the second fills the sized string. An empty text, or one the first call cannot convert,
    // gives length 0 and returns an empty string without the second call.
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(length, L'\0');
    if (length > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &result[0], length);
    return result;
}

// A host path as Wine sees it through Z:.
std::wstring FromHost(const char* hostPath)
{
    // Each slash becomes a backslash after the drive is prefixed, so a host path "/home/a/src"
    // becomes "Z:\home\a\src".
    std::wstring path = L"Z:" + Widen(hostPath);
    for (wchar_t& c : path) {
        if (c == L'/')
            c = L'\\';
    }
    return path;
}

using scratch::MakeFolder;

bool Copy(const std::wstring& from, const std::wstring& to, std::wstring& error)
{
    // FALSE as the last argument lets the copy overwrite a file already at the target, so
    // preparing the same root twice does not fail here.
    if (::CopyFileW(from.c_str(), to.c_str(), FALSE))
        return true;
    error = L"cannot copy " + from + L" to " + to;
    return false;
}

// The boot.ini written for the xp-legacy layout: one operating system entry, which is also the
// default.
const wchar_t kBootIni[] =
    L"[boot loader]\r\ntimeout=30\r\ndefault=multi(0)disk(0)rdisk(0)partition(1)\\WINDOWS\r\n"
    L"[operating systems]\r\nmulti(0)disk(0)rdisk(0)partition(1)\\WINDOWS=\"Microsoft Windows XP Professional\" "
    L"/noexecute=optin /fastdetect\r\n";
}  // namespace

std::wstring SourcePath(const std::wstring& relative)
{
    return FromHost(VARNIX_SOURCE_DIR) + L"\\" + relative;
}

std::wstring BuildPath(const std::wstring& relative)
{
    return FromHost(VARNIX_BINARY_DIR) + L"\\" + relative;
}

std::wstring MachineDescriptionPath(const std::wstring& name)
{
    return SourcePath(L"tests\\fixtures\\machines\\" + name + L".ini");
}

OemValues ReadOemValues()
{
    OemValues values;
    const std::wstring text = ReadUtf8File(FromHost(VARNIX_OEM_INI));
    size_t start = 0;
    // The text is split on '\n', and a trailing '\r' is dropped from each line, so CRLF and LF
    // files read alike. The last line needs no newline.
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        const size_t equals = line.find(L'=');
        // Lines with no '=' (section headers, blank lines) and lines starting with ';' are
        // skipped. Keys match exactly, with no trimming or case folding. Unknown keys are ignored,
        // a repeated key keeps its last value, and productName always keeps its default.
        if (equals == std::wstring::npos || line[0] == L';')
            continue;
        const std::wstring key = line.substr(0, equals);
        const std::wstring value = line.substr(equals + 1);
        if (key == L"OemDirName") values.dirName = value;
        else if (key == L"OemPrefix") values.prefix = value;
        else if (key == L"PersonalKey") values.personalKey = value;
        else if (key == L"WorldKey") values.worldKey = value;
        else if (key == L"Peboottitle") values.bootTitle = value;
        else if (key == L"usblablenormal") values.usbLabel = value;
        else if (key == L"usblableshort") values.usbShortLabel = value;
    }
    return values;
}

std::wstring PlacedPeFileName(const OemValues& oem)
{
    // This is the same name that PlaceVerifiedPe gives to the "10pe" environment: prefix + "10pe"
    // + ".wim".
    return oem.prefix + L"10pe.wim";
}

namespace {
// A PE environment that the key file vouches for, as an earlier run would have left it.
bool PlaceVerifiedPe(const std::wstring& folder, const std::wstring& name, const OemValues& oem, std::wstring& error)
{
    const std::wstring path = folder + L"\\" + oem.prefix + name + L".wim";
    if (!WriteUtf8File(path, L"simulated PE environment " + name + L"\r\n")) {
        error = L"cannot write " + path;
        return false;
    }
    // The key file vouches for the file by the MD5 hex of its bytes, encrypted with the personal
    // key. An empty encryption result counts as a failure, just like a failed profile write.
    const CString digest = GetFileMd5Hex(path.c_str());
    const CString encrypted = EncryptToHex(digest, oem.personalKey.c_str());
    const std::wstring keyFile = folder + L"\\" + oem.prefix + L"pe.key";
    if (encrypted.IsEmpty() ||
        !::WritePrivateProfileStringW((oem.prefix + L"pe").c_str(), (oem.prefix + name).c_str(), encrypted, keyFile.c_str())) {
        error = L"cannot write the key file " + keyFile;
        return false;
    }
    return true;
}
}  // namespace

namespace {
// The USB maker's samples ("usb-stick", ...): mbr-bios with USB disks whose volumes lead to
// "usb" and "usb2" under the root.
bool IsUsbSample(const std::wstring& name)
{
    // Only names starting with "usb-" count. "usb-stick" matches, while "usb" on its own does not.
    return name.compare(0, 4, L"usb-") == 0;
}

// A sample that differs from another only in how its storage answers, in the disks it adds, in
// its free space or in the PE environments it holds is laid out like it.
std::wstring LayoutOf(const std::wstring& name)
{
    if (name == L"mbr-no-descriptor" || name == L"mbr-bios-images" || name == L"mbr-fresh" || name == L"mbr-no-room")
        return L"mbr-bios";
    // This test must come before IsUsbSample: otherwise "usb-xp-stick" would fall into the USB
    // case and be laid out as mbr-bios.
    if (name == L"usb-xp-stick")
        return L"xp-legacy";
    if (IsUsbSample(name))
        return L"mbr-bios";
    if (name == L"gpt-uefi-7pe-only")
        return L"gpt-uefi";
    return name;
}

// A WIM header that announces imageCount images, padded with the bytes of a small image.
std::string WimBytes(DWORD imageCount)
{
    // The header is 208 bytes, followed by 4096 filler bytes. The signature sits at offset 0, the
    // header size at 8, the version at 12 and the image count at 44. Every other header byte stays
    // zero.
    std::string bytes(208 + 4096, '\0');
    memcpy(&bytes[0], "MSWIM\0\0\0", 8);
    const DWORD headerSize = 208, version = 0x10D00;
    memcpy(&bytes[8], &headerSize, 4);
    memcpy(&bytes[12], &version, 4);
    memcpy(&bytes[44], &imageCount, 4);
    for (size_t i = 208; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    return bytes;
}

bool WriteImage(const std::wstring& path, const std::string& bytes, std::wstring& error)
{
    if (scratch::WriteBytes(path, bytes))
        return true;
    error = L"cannot write " + path;
    return false;
}

// The images of mbr-bios-images: on the fixed disk D: and on the USB disk E:.
bool PlaceSystemImages(const std::wstring& root, std::wstring& error)
{
    const std::wstring fixed = root + L"\\images", usb = root + L"\\usb";
    for (const std::wstring& folder : {fixed + L"\\images", fixed + L"\\img", usb}) {
        if (!MakeFolder(folder)) {
            error = L"cannot make " + folder;
            return false;
        }
    }
    std::string ghost(64 * 1024, '\0');
    for (size_t i = 0; i < ghost.size(); ++i)
        ghost[i] = static_cast<char>(i * 13 + 5);
    // The && chain stops at the first write that fails, so error names that file.
    return WriteImage(fixed + L"\\images\\system.wim", WimBytes(12), error) &&
           WriteImage(fixed + L"\\img\\win7.gho", ghost, error) && WriteImage(usb + L"\\win7.gho", ghost, error);
}
}  // namespace

std::wstring DownloadFolder(const std::wstring& root)
{
    // The OEM file is read again on every call, so the folder always follows the build's current
    // OemDirName.
    return root + L"\\data\\" + ReadOemValues().dirName;
}

bool PlaceVerifiedPeEnvironment(const std::wstring& root, const std::wstring& name, std::wstring& error)
{
    return PlaceVerifiedPe(DownloadFolder(root), name, ReadOemValues(), error);
}

std::wstring DescriptionNameOf(const std::wstring& sample)
{
    return sample == L"gpt-uefi-7pe-only" ? L"gpt-uefi" : sample;
}

bool PrepareSampleMachine(const std::wstring& sample, const std::wstring& root, std::wstring& error)
{
    // name, the layout, chooses the kernel and the boot store. sample itself decides the PE
    // environments, the images, the USB folders and the description, so, for example, mbr-fresh is
    // laid out as mbr-bios but gets no "10pe".
    const std::wstring name = LayoutOf(sample);
    ::SetEnvironmentVariableW(L"VARNIX_MACHINE_ROOT", root.c_str());
    const OemValues oem = ReadOemValues();
    const std::wstring system = root + L"\\system";
    const std::wstring data = root + L"\\data";
    const std::wstring esp = root + L"\\esp";
    const std::wstring downloads = data + L"\\" + oem.dirName;
    for (const std::wstring& folder : {system + L"\\WINDOWS\\system32", downloads, esp}) {
        if (!MakeFolder(folder)) {
            error = L"cannot make " + folder;
            return false;
        }
    }
    // Only the xp-legacy layout gets the XP kernel32; every other layout gets the Windows 10 one.
    const std::wstring kernel = name == L"xp-legacy" ? L"kernel32-winxp.dll" : L"kernel32-win10.dll";
    if (!Copy(BuildPath(L"tests\\e2e\\" + kernel), system + L"\\WINDOWS\\system32\\Kernel32.dll", error))
        return false;
    const std::wstring templates = SourcePath(L"standins\\bcdedit\\templates\\");
    // "mbr-full-data" is the MBR machine whose data partition has no room left.
    if (name == L"mbr-bios" || name == L"mbr-full-data") {
        if (!MakeFolder(system + L"\\Boot") || !Copy(templates + L"10BCD", system + L"\\Boot\\BCD", error))
            return false;
    } else if (name == L"gpt-uefi") {
        if (!MakeFolder(esp + L"\\EFI\\Microsoft\\Boot") ||
            !Copy(templates + L"10efibcd", esp + L"\\EFI\\Microsoft\\Boot\\BCD", error))
            return false;
    } else if (name == L"xp-legacy") {
        if (!WriteUtf8File(system + L"\\boot.ini", kBootIni)) {
            error = L"cannot write boot.ini";
            return false;
        }
    } else {
        // Folders and the kernel copy are already in place when an unknown layout is reported
        // here.
        error = L"no sample machine " + name;
        return false;
    }
    // "mbr-fresh" has never run the program: its download folder holds no PE environment.
    if (sample != L"gpt-uefi-7pe-only" && sample != L"mbr-fresh" && !PlaceVerifiedPe(downloads, L"10pe", oem, error))
        return false;
    // On GPT the "7pe" environment must be passed over even though it is verified.
    if (name == L"gpt-uefi" && !PlaceVerifiedPe(downloads, L"7pe", oem, error))
        return false;
    if (sample == L"mbr-bios-images" && !PlaceSystemImages(root, error))
        return false;
    // The test is on sample rather than layout, so usb-xp-stick, laid out as xp-legacy, still gets
    // the usb and usb2 folders.
    if (IsUsbSample(sample)) {
        for (const std::wstring& folder : {root + L"\\usb", root + L"\\usb2"}) {
            if (!MakeFolder(folder)) {
                error = L"cannot make " + folder;
                return false;
            }
        }
    }

    std::wstring loadError;
    // The description is chosen by sample, so gpt-uefi-7pe-only loads gpt-uefi.ini, while
    // mbr-fresh and the other variants load their own files.
    if (!SimulatedStorage().LoadFile(MachineDescriptionPath(DescriptionNameOf(sample)).c_str(), &loadError)) {
        error = loadError;
        return false;
    }
    // The letters are linked only after the description has loaded, so a failed load links
    // nothing.
    if (!SimulatedStorage().LinkMachineLetters()) {
        error = L"cannot link the machine's drive letters";
        return false;
    }
    return true;
}

void ReleaseSampleMachine()
{
    // This undoes the linking done by PrepareSampleMachine; it leaves the root's folders and
    // VARNIX_MACHINE_ROOT as they are.
    SimulatedStorage().UnlinkMachineLetters();
}

}  // namespace machineharness

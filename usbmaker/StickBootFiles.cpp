/*
 * Holds the fixed boot-file lists, the BCD stores of each PE record, and the marker file writer.
 * Each list pairs a source name in the tools folder with a target below a root, and StageBootFiles
 * copies a list entry by entry in its given order.
 */
#include "usbmaker/StickBootFiles.h"
#include "app/util/FileUtil.h"
#include "disk/BootEntryTools.h"
#include "usbmaker/CompatibleLayout.h"

const StickBootFile kEfiLoaderFiles[4] = {
    {L"wgl4_boot.ttf", L"\\EFI\\Microsoft\\Boot\\Fonts\\wgl4_boot.ttf"},
    {L"chs_boot.ttf", L"\\EFI\\Microsoft\\Boot\\Fonts\\chs_boot.ttf"},
    {L"bootmgfw.efi", L"\\EFI\\Boot\\bootx64.efi"},
    {L"bootmgfw.efi.mui", L"\\EFI\\Boot\\zh-CN\\bootx64.efi.mui"},
};

// The first four entries repeat kEfiLoaderFiles. The fonts appear twice, once below \EFI and once
// below \Boot.
const StickBootFile kCompatibleBootFiles[10] = {
    {L"wgl4_boot.ttf", L"\\EFI\\Microsoft\\Boot\\Fonts\\wgl4_boot.ttf"},
    {L"chs_boot.ttf", L"\\EFI\\Microsoft\\Boot\\Fonts\\chs_boot.ttf"},
    {L"bootmgfw.efi", L"\\EFI\\Boot\\bootx64.efi"},
    {L"bootmgfw.efi.mui", L"\\EFI\\Boot\\zh-CN\\bootx64.efi.mui"},
    {L"boot.sdi", L"\\boot\\boot.sdi"},
    {L"bootmhr", L"\\boot\\bootmhr"},
    {L"bootm7r", L"\\boot\\bootm7r"},
    {L"wgl4_boot.ttf", L"\\Boot\\Fonts\\wgl4_boot.ttf"},
    {L"chs_boot.ttf", L"\\Boot\\Fonts\\chs_boot.ttf"},
    {L"bootmgr.exe.mui", L"\\Boot\\zh-CN\\bootmgr.exe.mui"},
};

const wchar_t kStickMarkerFileName[] = L"此目录为U盘启动所需重要文件,请不要删除.txt";

void StageBootFiles(const CString& tools, const CString& folder, const StickBootFile* files, size_t count,
                    BOOL failIfExists)
{
    for (size_t i = 0; i < count; ++i)
        CopyFileToPath(tools + files[i].source, folder + files[i].target, failIfExists);
}

PeBootStores PeBootStoresOf(int record)
{
    static const PeBootStores kStores[] = {
        {L"7bcd", L"b7d", L"bootm7r", nullptr},
        {L"8bcd", L"bhd", L"bootmhr", L"8efibcd"},
        {L"10bcd", L"bhd", L"bootmhr", L"10efibcd"},
    };
    // A record outside 0 to 2 falls back to record 0's stores; for example, record 3 gives 7bcd
    // with a null EFI store instead of reading past the table.
    return kStores[record < 0 || record > 2 ? 0 : record];
}

BOOL WriteMarkerFileInto(const CString& root)
{
    SYSTEMTIME now = {};
    GetBootEntryTime(&now);
    const CString line = MarkerLine(now);
    CStringA ascii;
    // Each UTF-16 unit keeps only its low byte, so the file holds one byte per character of the
    // line.
    for (int i = 0; i < line.GetLength(); ++i)
        ascii += static_cast<char>(line[i]);
    // CREATE_ALWAYS replaces an earlier marker, and no other handle may share the file while it is
    // written.
    const HANDLE file = ::CreateFileW(root + L"\\" + kStickMarkerFileName, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    DWORD written = 0;
    // A failed WriteFile and a short write both give FALSE, and the handle is closed either way.
    const BOOL ok = ::WriteFile(file, ascii.GetString(), ascii.GetLength(), &written, nullptr) &&
                    written == static_cast<DWORD>(ascii.GetLength());
    ::CloseHandle(file);
    return ok;
}

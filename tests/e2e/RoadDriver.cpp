// RoadDriver.exe MACHINE-ROOT SCREENS: the one-key road of VarnixSim.exe driven by itself, for
// scripts/run without a display. It lays out the mbr-bios sample machine under MACHINE-ROOT,
// starts the sample server, clicks through the wizard, saves a picture of each page into SCREENS
// and prints what the program did: the files with their MD5s, the task file, the boot entries
// and the restart.
#include <windows.h>
#include <cstdio>
#include <string>
#include "app/crypto/IniCrypt.h"
#include "tests/e2e/MachineHarness.h"
#include "tests/e2e/RoadHarness.h"
#include "tests/support/IniRead.h"
#include "tests/support/ScratchFolder.h"

using testini::IniValue;

namespace {

std::string Utf8(const std::wstring& text)
{
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string result(length > 0 ? length - 1 : 0, '\0');
    if (length > 1)
        ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &result[0], length, nullptr, nullptr);
    return result;
}

void PrintFiles(const std::wstring& downloads, const road::SampleServer& server)
{
    std::printf("files in the download folder %s:\n", Utf8(downloads).c_str());
    WIN32_FIND_DATAW entry;
    HANDLE find = ::FindFirstFileW((downloads + L"\\*").c_str(), &entry);
    for (BOOL more = find != INVALID_HANDLE_VALUE; more; more = ::FindNextFileW(find, &entry)) {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        const std::wstring name = entry.cFileName;
        const std::wstring md5 = road::FileMd5(downloads + L"\\" + name);
        // The catalogue's files: the section whose MD5 this is.
        const std::wstring section = server.SectionWithMd5(md5);
        const std::string verdict = section.empty() ? "" : "  = catalogue's [" + Utf8(section) + "]";
        std::printf("  %-28s %8lu bytes  %s%s\n", Utf8(name).c_str(), entry.nFileSizeLow, Utf8(md5).c_str(),
                    verdict.c_str());
    }
    if (find != INVALID_HANDLE_VALUE)
        ::FindClose(find);
}

void PrintTree(const std::wstring& folder, const std::wstring& shown)
{
    WIN32_FIND_DATAW entry;
    HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &entry);
    for (BOOL more = find != INVALID_HANDLE_VALUE; more; more = ::FindNextFileW(find, &entry)) {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            PrintTree(folder + L"\\" + name, shown + name + L"\\");
        else
            std::printf("  %s\n", Utf8(shown + name).c_str());
    }
    if (find != INVALID_HANDLE_VALUE)
        ::FindClose(find);
}

void PrintTaskFile(const std::wstring& taskFile, const std::wstring& password)
{
    std::printf("task file %s (hidden: %s), decrypted:\n", Utf8(taskFile).c_str(),
                (::GetFileAttributesW(taskFile.c_str()) & FILE_ATTRIBUTE_HIDDEN) ? "yes" : "no");
    for (const wchar_t* key : {L"mode", L"auto", L"image", L"source", L"index"})
        std::printf("  %-6s = %s\n", Utf8(key).c_str(),
                    Utf8(DecryptFromHex(IniValue(taskFile, L"task", key).c_str(), password.c_str()).GetString()).c_str());
}

void PrintBootEntries(const std::wstring& journal)
{
    std::printf("boot entries (the bcdedit calls, exit code first):\n");
    const std::string text = scratch::ReadBytes(journal);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::printf("  %s\n", text.substr(start, end - start).c_str());
        start = end + 1;
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: RoadDriver.exe MACHINE-ROOT SCREENS\n");
        return 2;
    }
    const std::wstring root = argv[1], screens = argv[2];
    std::wstring error;
    if (!road::PrepareRoadMachine(root, error)) {
        std::fprintf(stderr, "the sample machine could not be laid out: %s\n", Utf8(error).c_str());
        return 1;
    }
    road::SampleServer server;
    if (!server.Start(root + L"\\server", road::RoadServerOptions())) {
        std::fprintf(stderr, "the sample server did not start\n");
        machineharness::ReleaseSampleMachine();
        return 1;
    }
    std::printf("sample server on http %d, https %d\n", server.HttpPort(), server.HttpsPort());
    int result = 0;
    {
        road::Program program(road::RoadEnvironment(root, server));
        std::string why;
        HWND download = program.Started() && program.MainWindow() ? road::DriveToDownloadPage(program, screens, why)
                                                                   : nullptr;
        if (download) {
            std::printf("the wizard reached the download page\n");
            if (program.WaitForText(download, 10160, L"下载中", 60000))
                program.Screenshot(screens + L"\\4-download-downloading.png");
        }
        if (!download || !road::FinishRoad(program, screens, why)) {
            std::fprintf(stderr, "the road stopped: %s\n", why.empty() ? "the program did not start" : why.c_str());
            program.Screenshot(screens + L"\\stopped.png");
            result = 1;
        } else {
            std::printf("the program closed itself for the restart\n");
        }
    }
    const machineharness::OemValues oem = machineharness::ReadOemValues();
    const std::wstring downloads = root + L"\\data\\" + oem.dirName;
    PrintFiles(downloads, server);
    std::printf("user folders kept:\n");
    PrintTree(downloads + L"\\用户文件备份目录", L"用户文件备份目录\\");
    PrintTaskFile(downloads + L"\\autotask.conf", oem.personalKey);
    PrintBootEntries(root + L"\\bcdedit.journal");
    const std::string restart = scratch::ReadBytes(root + L"\\restart.record");
    std::printf("restart %s\n", restart.find("restart") != std::string::npos ? "recorded" : "NOT recorded");
    server.Stop();
    machineharness::ReleaseSampleMachine();
    return result;
}

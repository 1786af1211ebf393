// The sample machines from the command line, for scripts/run:
//   MachineTool prepare <machine> <root>   fills root and links the machine's letters
//   MachineTool release <machine> <root>   unlinks them
//   MachineTool report  <machine> <root>   prints what an oobe or restore run left on the machine
#include <windows.h>
#include <cstdio>
#include <string>
#include "app/crypto/IniCrypt.h"
#include "disk/SimulatedStorage.h"
#include "tests/e2e/MachineHarness.h"
#include "tests/support/IniRead.h"

using namespace machineharness;
using testini::IniValue;

namespace {
void Print(const std::wstring& text)
{
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(length > 0 ? length - 1 : 0, '\0');
    if (length > 1)
        ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &bytes[0], length, nullptr, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), stdout);
    fputs("\n", stdout);
}

void ListFolder(const std::wstring& folder, const std::wstring& indent)
{
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        std::wstring flags;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) flags += L" hidden";
        if (data.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) flags += L" system";
        if (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) flags += L" read-only";
        Print(indent + name + (isFolder ? L"\\" : L"") + flags);
        if (isFolder)
            ListFolder(folder + L"\\" + name, indent + L"  ");
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
}

void Report(const std::wstring& root)
{
    const OemValues oem = ReadOemValues();
    Print(L"== files of the machine (" + root + L")");
    ListFolder(root, L"  ");
    Print(L"== bcdedit calls (exit code | arguments)");
    Print(ReadUtf8File(root + L"\\bcdedit.journal"));
    const std::wstring softinfo = root + L"\\data\\" + oem.dirName + L"\\softinfo.ini";
    Print(L"== softinfo.ini, decrypted");
    for (const wchar_t* key : {L"info1", L"info2", L"info4", L"info5", L"info6", L"pename"}) {
        const CString value = DecryptFromHex(IniValue(softinfo, L"info", key).c_str(), oem.worldKey.c_str());
        // info2 carries the task-file password: say only whether it decrypts to the right one.
        const bool secret = std::wstring(key) == L"info2";
        const std::wstring shown = !secret                           ? value.GetString()
                                   : value == oem.personalKey.c_str() ? L"(the task-file password, not shown)"
                                                                       : L"(not the task-file password)";
        Print(std::wstring(L"  ") + key + L" = " + shown);
    }
    const std::wstring downloads = root + L"\\data\\" + oem.dirName;
    const std::wstring taskFile = downloads + L"\\autotask.conf";
    const DWORD taskAttributes = ::GetFileAttributesW(taskFile.c_str());
    if (taskAttributes == INVALID_FILE_ATTRIBUTES) {
        Print(L"== autotask.conf: none");
    } else {
        Print(std::wstring(L"== autotask.conf, decrypted") + (taskAttributes & FILE_ATTRIBUTE_HIDDEN ? L" (hidden)" : L""));
        for (const wchar_t* key : {L"mode", L"index", L"auto", L"image", L"source"}) {
            const std::wstring hex = IniValue(taskFile, L"task", key);
            Print(std::wstring(L"  ") + key + L" = " +
                  (hex.empty() ? L"(not written)" : DecryptFromHex(hex.c_str(), oem.personalKey.c_str()).GetString()));
        }
    }
    Print(L"== marker davuzor.dat on the system drive: " +
          std::wstring(::GetFileAttributesW((root + L"\\system\\davuzor.dat").c_str()) != INVALID_FILE_ATTRIBUTES ? L"yes"
                                                                                                            : L"no"));
    Print(L"== restart requested: " +
          std::wstring(::GetFileAttributesW((root + L"\\restart.record").c_str()) != INVALID_FILE_ATTRIBUTES ? L"yes" : L"no"));
}
}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4) {
        Print(L"usage: MachineTool prepare|release|report <machine> <root>");
        return 2;
    }
    const std::wstring command = argv[1], machine = argv[2], root = argv[3];
    ::SetEnvironmentVariableW(L"VARNIX_MACHINE_ROOT", root.c_str());
    if (command == L"prepare") {
        std::wstring error;
        if (!PrepareSampleMachine(machine, root, error)) {
            Print(L"cannot prepare " + machine + L": " + error);
            return 1;
        }
        Print(L"machine " + machine + L" ready in " + root);
        return 0;
    }
    if (command == L"release") {
        SimulatedStorage().LoadFile(MachineDescriptionPath(DescriptionNameOf(machine)).c_str());
        ReleaseSampleMachine();
        return 0;
    }
    if (command == L"report") {
        Report(root);
        return 0;
    }
    Print(L"unknown command " + command);
    return 2;
}

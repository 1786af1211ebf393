/*
 * Reads QEMU arguments into QemuOptions and takes the drive number out of a physical drive path.
 * Flags set booleans, and each valued option takes the argument after it. Names must match
 * exactly, case included. A repeated option keeps its last value.
 */
#include "standins/qemu/QemuCommandLine.h"
#include <cwchar>
#include <cwctype>

bool ParseQemuOptions(const std::vector<std::wstring>& arguments, QemuOptions& options, std::wstring& error)
{
    struct Valued {
        const wchar_t* name;
        std::wstring* value;
    };
    const Valued valued[] = {{L"-L", &options.dataFolder}, {L"-m", &options.memory}, {L"-vga", &options.vga},
                             {L"-bios", &options.bios},    {L"-hda", &options.hda},  {L"-hdb", &options.hdb},
                             {L"-boot", &options.boot}};
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::wstring& argument = arguments[i];
        if (argument == L"-localtime") {
            options.localTime = true;
            continue;
        }
        if (argument == L"-snapshot") {
            options.snapshot = true;
            continue;
        }
        bool known = false;
        for (const Valued& option : valued) {
            if (argument != option.name)
                continue;
            // An option given last, with no value after it, is refused.
            if (i + 1 == arguments.size()) {
                error = L"option " + argument + L" requires an argument";
                return false;
            }
            *option.value = arguments[++i];
            // The value is taken whatever it holds, even one starting with "-".
            known = true;
        }
        if (!known) {
            error = L"invalid option " + argument;
            return false;
        }
    }
    return true;
}

int PhysicalDriveNumber(const std::wstring& path)
{
    const wchar_t prefix[] = L"\\\\.\\PhysicalDrive";
    const size_t length = wcslen(prefix);
    // At least one character must follow the prefix, compared without regard to case.
    if (path.size() <= length || _wcsnicmp(path.c_str(), prefix, length) != 0)
        return -1;
    // Only digits may follow: "\\.\PhysicalDrive1a" gives -1, "\\.\physicaldrive2" gives 2.
    for (size_t i = length; i < path.size(); ++i) {
        if (!std::iswdigit(path[i]))
            return -1;
    }
    return _wtoi(path.c_str() + length);
}

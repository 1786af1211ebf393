#!/usr/bin/env python3
"""Checks what ships. The program is a 32-bit GUI PE whose manifest asks for administrator rights,
DPI awareness and Common Controls 6. It and every Windows PE it carries (the 7-Zip library of
resource 157, the DLLs and programs of the tools archive in resource 145) must load on Windows XP
SP3: i386 images marked for Windows 5.0 or 5.1 that import only DLLs and functions XP SP3 has.

  check_program_image.py PROGRAM --7zz PATH     the program and everything inside it
  check_program_image.py --pe FILE...            loose PEs, by the same rules (no manifest check)
"""
import argparse
import os
import re
import struct
import subprocess
import sys
import tempfile

# DLLs that Windows XP SP3 itself has (a 32-bit install, lower case).
XP_DLLS = {
    "advapi32.dll", "cfgmgr32.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll", "dbghelp.dll",
    "dnsapi.dll", "gdi32.dll", "gdiplus.dll", "imm32.dll", "iphlpapi.dll", "kernel32.dll", "mpr.dll",
    "msimg32.dll", "msvcrt.dll", "mswsock.dll", "netapi32.dll", "ntdll.dll", "ole32.dll", "oleaut32.dll",
    "powrprof.dll", "psapi.dll", "rpcrt4.dll", "secur32.dll", "setupapi.dll", "shell32.dll",
    "shfolder.dll", "shlwapi.dll", "urlmon.dll", "user32.dll", "userenv.dll", "uxtheme.dll",
    "version.dll", "winhttp.dll", "wininet.dll", "winmm.dll", "winspool.drv", "wintrust.dll",
    "wldap32.dll", "ws2_32.dll", "wsock32.dll", "wtsapi32.dll",
}

# Entry points of those DLLs that came after XP SP3 (Vista and later, or only in Server 2003 and
# the 64-bit XP) and that a MinGW build can pull in. A name may be a pattern (re.fullmatch).
POST_XP_FUNCTIONS = {
    "kernel32.dll": [
        "GetTickCount64", "QueryUnbiasedInterruptTime", "GetSystemTimePreciseAsFileTime",
        "InitializeSRWLock", "(Try)?AcquireSRWLock(Exclusive|Shared)", "ReleaseSRWLock(Exclusive|Shared)",
        "InitializeConditionVariable", "SleepConditionVariable(CS|SRW)", "Wake(All)?ConditionVariable",
        "InitializeCriticalSectionEx", "InitOnce(Initialize|ExecuteOnce|BeginInitialize|Complete)",
        "Fls(Alloc|Free|GetValue|SetValue)", "InterlockedCompareExchange64",
        "Create(Event|Mutex|Semaphore)Ex[AW]", "CreateWaitableTimerExW",
        "CreateSymbolicLink(Transacted)?[AW]", "GetFinalPathNameByHandle[AW]",
        "GetFileInformationByHandleEx", "SetFileInformationByHandle", "GetVolumeInformationByHandleW",
        "CancelIoEx", "GetQueuedCompletionStatusEx", "SetFileCompletionNotificationModes",
        "QueryFullProcessImageName[AW]", "GetErrorMode", "(Get|Set)ThreadErrorMode",
        "Wow64(Disable|Revert)Wow64FsRedirection", "GetProductInfo", "GetDynamicTimeZoneInformation",
        "GetPhysicallyInstalledSystemMemory", "GetLogicalProcessorInformationEx",
        "Get(Active|Maximum)ProcessorCount", "(Initialize|Update|Delete)ProcThreadAttributeList",
        "(Create|Close|Submit)Threadpool\\w*", "SetThreadpool\\w*", "WaitForThreadpool\\w*",
        "GetLocaleInfoEx", "LCIDToLocaleName", "LocaleNameToLCID", "Get(User|System)DefaultLocaleName",
        "CompareStringEx", "CompareStringOrdinal", "LCMapStringEx", "IsValidLocaleName",
        "EnumSystemLocalesEx", "ResolveLocaleName", "Get(Date|Time|Number|Currency)FormatEx",
        "Get(User|Thread)PreferredUILanguages", "SetThreadPreferredUILanguages",
        "K32\\w+", "SetDefaultDllDirectories", "(Add|Remove)DllDirectory", "CreateFile2", "CopyFile2",
        "RaiseFailFastException", "GetNamedPipeClientProcessId",
    ],
    "advapi32.dll": [
        "RegGetValue[AW]", "RegDeleteTree[AW]", "RegSetKeyValue[AW]", "RegCopyTree[AW]",
        "RegDeleteKeyEx[AW]", "RegDeleteKeyValue[AW]", "RegLoadMUIString[AW]",
        "Reg(Open|Create)KeyTransacted[AW]", "Event(Register|Unregister|Write|WriteString|Enabled)",
    ],
    "user32.dll": [
        "SetProcessDPIAware", "IsProcessDPIAware", "ChangeWindowMessageFilter(Ex)?",
        "ShutdownBlockReason(Create|Destroy|Query)", "(Un)?RegisterPowerSettingNotification",
        "(Add|Remove)ClipboardFormatListener", "GetDpiFor(Window|System)",
        "Set(Process|Thread)DpiAwarenessContext", "(Get|Set)WindowDisplayAffinity",
        "(Is|Register|Unregister)TouchWindow", "UpdateLayeredWindowIndirect",
        "LogicalToPhysicalPoint", "PhysicalToLogicalPoint", "GetSystemMetricsForDpi",
        "AdjustWindowRectExForDpi", "SystemParametersInfoForDpi", "CalculatePopupWindowPosition",
    ],
    "ws2_32.dll": [
        "inet_ntop", "inet_pton", "InetNtop[AW]", "InetPton[AW]", "WSAPoll", "GetAddrInfoEx[AW]?",
        "FreeAddrInfoExW?", "SetAddrInfoEx[AW]", "GetAddrInfoExCancel", "WSAConnectByName[AW]",
        "WSAConnectByList", "WSASendMsg",
    ],
    "iphlpapi.dll": [
        "if_nametoindex", "if_indextoname", "GetIfTable2(Ex)?", "GetIfEntry2", "FreeMibTable",
        "GetIpInterfaceEntry", "GetUnicastIpAddressTable", "GetIpForwardTable2", "GetBestRoute2",
        "ConvertInterface\\w+", "NotifyIpInterfaceChange", "CancelMibChangeNotify2",
    ],
    "shell32.dll": [
        "SHGetKnownFolder(Path|IDList)", "SHSetKnownFolderPath", "SHCreateItemFrom\\w+",
        "SHGetStockIconInfo", "SHGetPropertyStoreForWindow", "SHOpenWithDialog",
        "SHCreateShellItemArray\\w*", "SHGetIDListFromObject", "SetCurrentProcessExplicitAppUserModelID",
    ],
    "comctl32.dll": ["TaskDialog(Indirect)?", "LoadIconMetric", "LoadIconWithScaleDown"],
    "uxtheme.dll": [
        "(Begin|End)BufferedPaint", "BufferedPaint(Init|UnInit)", "GetBufferedPaintBits",
        "DrawThemeTextEx", "GetThemeBitmap", "SetWindowThemeAttribute", "(Begin|End)BufferedAnimation",
    ],
    # XP's msvcrt.dll predates the secure ("_s") functions and the 64-bit stream positions.
    "msvcrt.dll": ["\\w+_s", "_fseeki64", "_ftelli64", "_(get|set)_invalid_parameter_handler"],
}

_POST_XP = {dll: re.compile("|".join(f"(?:{name})" for name in names))
            for dll, names in POST_XP_FUNCTIONS.items()}

SUBSYSTEM_GUI, SUBSYSTEM_CONSOLE = 2, 3
RESOURCE_SEVENZIP_DLL, RESOURCE_TOOLS_ARCHIVE = 157, 145


class ImageError(Exception):
    pass


class PeImage:
    """The parts of a PE file this check reads."""

    def __init__(self, data):
        self.data = data
        if len(data) < 0x40 or data[:2] != b"MZ":
            raise ImageError("not a PE file")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ImageError("not a PE file")
        self.machine, sections, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", data, pe + 4)
        opt = pe + 24
        self.magic = struct.unpack_from("<H", data, opt)[0]
        self.subsystem = struct.unpack_from("<H", data, opt + 68)[0]  # the same place in PE32+
        if self.magic != 0x10B:  # only PE32 is read further; PE32+ is refused as not i386
            return
        self.image_base = struct.unpack_from("<I", data, opt + 28)[0]
        self.os_version = struct.unpack_from("<HH", data, opt + 40)
        self.subsystem_version = struct.unpack_from("<HH", data, opt + 48)
        directories = opt + 96
        self.sections = []
        for i in range(sections):
            s = opt + optional_size + 40 * i
            virtual_size, virtual_address, raw_size, raw_pointer = struct.unpack_from("<IIII", data, s + 8)
            self.sections.append((virtual_address, max(virtual_size, raw_size), raw_pointer))
        self.directory = lambda index: struct.unpack_from("<II", data, directories + 8 * index)

    def offset(self, rva):
        for va, size, raw in self.sections:
            if va <= rva < va + size:
                return rva - va + raw
        raise ImageError(f"rva {rva:#x} outside every section")

    def text_at(self, rva):
        at = self.offset(rva)
        return self.data[at:self.data.index(b"\0", at)].decode("latin-1")

    def _names(self, table_rva):
        names = []
        p = self.offset(table_rva)
        while True:
            entry = struct.unpack_from("<I", self.data, p)[0]
            if entry == 0:
                return names
            names.append(f"#{entry & 0xFFFF}" if entry & 0x80000000 else self.text_at(entry + 2))
            p += 4

    def imports(self):
        """{dll (lower case): [function names]}, ordinary and delay-loaded imports alike."""
        result = {}
        rva, _ = self.directory(1)
        p = self.offset(rva) if rva else None
        while p is not None:
            lookup, _, _, name_rva, address = struct.unpack_from("<IIIII", self.data, p)
            if name_rva == 0:
                break
            result.setdefault(self.text_at(name_rva).lower(), []).extend(self._names(lookup or address))
            p += 20
        rva, _ = self.directory(13)
        p = self.offset(rva) if rva else None
        while p is not None:
            attributes, name, _, _, names = struct.unpack_from("<IIIII", self.data, p)
            if name == 0:
                break
            base = 0 if attributes & 1 else self.image_base  # old descriptors hold addresses
            result.setdefault(self.text_at(name - base).lower(), []).extend(self._names(names - base))
            p += 32
        return result

    def resource(self, type_name, resource_id):
        """The bytes of resource (type, id) in its first language, or None."""
        root_rva, _ = self.directory(2)
        if not root_rva:
            return None
        root = self.offset(root_rva)

        def entries(directory):
            named, numbered = struct.unpack_from("<HH", self.data, directory + 12)
            for i in range(named + numbered):
                name, target = struct.unpack_from("<II", self.data, directory + 16 + 8 * i)
                if name & 0x80000000:
                    at = root + (name & 0x7FFFFFFF)
                    length = struct.unpack_from("<H", self.data, at)[0]
                    name = self.data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
                yield name, target

        def child(directory, wanted):
            for name, target in entries(directory):
                if name == wanted:
                    return target
            return None

        by_type = child(root, type_name)
        by_id = child(root + (by_type & 0x7FFFFFFF), resource_id) if by_type is not None else None
        if by_id is None:
            return None
        language = next(entries(root + (by_id & 0x7FFFFFFF)))[1]
        data_rva, size = struct.unpack_from("<II", self.data, root + language)
        at = self.offset(data_rva)
        return self.data[at:at + size]


def post_xp_functions(dll, functions):
    pattern = _POST_XP.get(dll)
    return [f for f in functions if pattern and pattern.fullmatch(f)]


def xp_problems(label, image, bundled_dlls=frozenset()):
    """What keeps a Windows PE from loading on XP SP3, one line each, naming the PE."""
    if image.machine != 0x14C or image.magic != 0x10B:
        return [f"{label}: machine {image.machine:#x} is not a 32-bit i386 image"]
    problems = []
    for what, (major, minor) in (("subsystem", image.subsystem_version), ("OS", image.os_version)):
        if not (5, 0) <= (major, minor) <= (5, 1):
            problems.append(f"{label}: {what} version {major}.{minor} is not Windows XP's (5.0 or 5.1)")
    for dll, functions in sorted(image.imports().items()):
        if dll not in XP_DLLS and dll not in bundled_dlls:
            problems.append(f"{label}: imports {dll}, which Windows XP SP3 lacks")
        for function in post_xp_functions(dll, functions):
            problems.append(f"{label}: imports {dll}!{function}, which Windows XP SP3 lacks")
    return problems


def runs_on_windows(image):
    """Windows programs and DLLs; boot files (EFI, native) are not loaded by Windows."""
    return image.subsystem in (SUBSYSTEM_GUI, SUBSYSTEM_CONSOLE)


def archive_problems(label, archive_bytes, sevenzip):
    """Every Windows PE inside a 7z archive, extracted with the build machine's 7zz."""
    problems = []
    with tempfile.TemporaryDirectory() as scratch:
        archive = os.path.join(scratch, "archive.7z")
        with open(archive, "wb") as f:
            f.write(archive_bytes)
        tree = os.path.join(scratch, "tree")
        subprocess.run([sevenzip, "x", "-y", "-bso0", "-bsp0", f"-o{tree}", archive], check=True)
        images = {}
        for folder, _, names in os.walk(tree):
            for name in names:
                path = os.path.join(folder, name)
                try:
                    image = PeImage(open(path, "rb").read())
                except ImageError:
                    continue
                if runs_on_windows(image):
                    images[os.path.relpath(path, tree).replace(os.sep, "/")] = image
        bundled = {os.path.basename(path).lower() for path in images}
        for path, image in sorted(images.items()):
            problems += xp_problems(f"{label}/{path}", image, bundled)
    return problems, sorted(images)


def program_problems(path, sevenzip):
    name = os.path.basename(path)
    image = PeImage(open(path, "rb").read())
    problems = xp_problems(name, image)
    if image.subsystem != SUBSYSTEM_GUI:
        problems.append(f"{name}: subsystem {image.subsystem} is not the Windows GUI")
    text = image.data.decode("latin-1")
    for needle in ('level="requireAdministrator"', ">true</dpiAware>",
                   '"Microsoft.Windows.Common-Controls"', 'version="6.0.0.0"'):
        if needle not in text:
            problems.append(f"{name}: manifest lacks {needle}")
    checked = [name]
    library = image.resource("BINARY", RESOURCE_SEVENZIP_DLL)
    if library is None:
        problems.append(f"{name}: carries no 7-Zip library (resource {RESOURCE_SEVENZIP_DLL})")
    else:
        problems += xp_problems(f"{name}[{RESOURCE_SEVENZIP_DLL}]", PeImage(library))
        checked.append(f"[{RESOURCE_SEVENZIP_DLL}]")
    archive = image.resource("BINARY", RESOURCE_TOOLS_ARCHIVE)
    if archive is None:
        problems.append(f"{name}: carries no tools archive (resource {RESOURCE_TOOLS_ARCHIVE})")
    else:
        found, inside = archive_problems(f"{name}[{RESOURCE_TOOLS_ARCHIVE}]", archive, sevenzip)
        problems += found
        checked += [f"[{RESOURCE_TOOLS_ARCHIVE}]/{p}" for p in inside]
    return problems, checked


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("program", nargs="?")
    parser.add_argument("--7zz", dest="sevenzip", default="7zz")
    parser.add_argument("--pe", nargs="+", default=[])
    args = parser.parse_args(argv)
    problems, checked = [], []
    if args.program:
        found, checked = program_problems(args.program, args.sevenzip)
        problems += found
    for path in args.pe:
        problems += xp_problems(os.path.basename(path), PeImage(open(path, "rb").read()))
        checked.append(os.path.basename(path))
    for problem in problems:
        print(f"FAIL: {problem}")
    if problems:
        return 1
    print(f"ok: {len(checked)} PE files load on Windows XP SP3: {', '.join(checked)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

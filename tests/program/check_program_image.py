#!/usr/bin/env python3
"""Checks that a built program is what ships: a 32-bit GUI PE whose manifest asks for
administrator rights, DPI awareness and Common Controls 6, importing only system DLLs."""
import struct
import sys

SYSTEM_DLLS = {
    "advapi32.dll", "bcrypt.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll", "gdi32.dll",
    "gdiplus.dll", "kernel32.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll", "setupapi.dll",
    "shell32.dll", "shlwapi.dll", "user32.dll", "version.dll", "wininet.dll", "ws2_32.dll",
    "winmm.dll", "iphlpapi.dll", "imm32.dll", "uxtheme.dll", "msimg32.dll", "wbemuuid.dll",
    "userenv.dll", "secur32.dll", "normaliz.dll", "wldap32.dll",
}


def fail(message):
    print(f"FAIL: {message}")
    sys.exit(1)


def main(path):
    data = open(path, "rb").read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        fail("not a PE file")
    machine, sections, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", data, pe + 4)
    if machine != 0x14C:
        fail(f"machine {machine:#x} is not i386")
    opt = pe + 24
    if struct.unpack_from("<H", data, opt)[0] != 0x10B:
        fail("not a PE32 image")
    subsystem = struct.unpack_from("<H", data, opt + 68)[0]
    if subsystem != 2:
        fail(f"subsystem {subsystem} is not the Windows GUI")

    section_table = opt + optional_size
    section_list = []
    for i in range(sections):
        s = section_table + 40 * i
        virtual_size, virtual_address, raw_size, raw_pointer = struct.unpack_from("<IIII", data, s + 8)
        section_list.append((virtual_address, max(virtual_size, raw_size), raw_pointer))

    def offset(rva):
        for va, size, raw in section_list:
            if va <= rva < va + size:
                return rva - va + raw
        fail(f"rva {rva:#x} outside every section")

    import_rva = struct.unpack_from("<I", data, opt + 96 + 8)[0]
    imports = set()
    p = offset(import_rva)
    while True:
        name_rva = struct.unpack_from("<I", data, p + 12)[0]
        if name_rva == 0:
            break
        name_at = offset(name_rva)
        imports.add(data[name_at:data.index(b"\0", name_at)].decode().lower())
        p += 20
    foreign = sorted(imports - SYSTEM_DLLS)
    if foreign:
        fail(f"imports DLLs that do not come with Windows: {foreign}")

    text = data.decode("latin-1")
    for needle in ('level="requireAdministrator"', ">true</dpiAware>",
                   '"Microsoft.Windows.Common-Controls"', 'version="6.0.0.0"'):
        if needle not in text:
            fail(f"manifest lacks {needle}")
    print(f"ok: {path}: i386 GUI, imports {sorted(imports)}")


if __name__ == "__main__":
    main(sys.argv[1])

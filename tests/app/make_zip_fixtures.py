#!/usr/bin/env python3
"""Writes the zip reader's test archives into a folder. Python's zipfile cannot make damaged or
encrypted entries, so those are written whole and then patched in both headers."""
import os
import struct
import sys
import zipfile

WHEN = (2021, 10, 8, 12, 0, 0)
UT_MODIFIED, UT_ACCESSED, UT_CREATED = 1600000000, 1600000100, 1500000000
DEFLATED_TEXT = b'Varnix resource pack line\r\n' * 200
UNIX_FILE, UNIX_FOLDER = 0o100000, 0o040000


def entry(archive, name, data, compress=zipfile.ZIP_DEFLATED, system=0, attributes=0x20, extra=b''):
    info = zipfile.ZipInfo(name, WHEN)
    info.compress_type = compress
    info.create_system = system
    info.external_attr = attributes
    info.extra = extra
    archive.writestr(info, data)


def write_catalogue(path):
    unix_times = struct.pack('<HHBlll', 0x5455, 13, 7, UT_MODIFIED, UT_ACCESSED, UT_CREATED)
    # Info-ZIP puts only the modification time in the directory record, with all three flags set.
    short_times = struct.pack('<HHBl', 0x5455, 5, 7, UT_MODIFIED)
    with zipfile.ZipFile(path, 'w') as archive:
        entry(archive, 'res/stored.txt', b'stored bytes', zipfile.ZIP_STORED)                  # 0
        entry(archive, 'res/deflated.txt', DEFLATED_TEXT)                                      # 1
        entry(archive, 'res/folder/', b'', zipfile.ZIP_STORED, attributes=0x10)               # 2
        entry(archive, 'res/times.txt', b't', extra=unix_times)                              # 3
        entry(archive, 'res/short-times.txt', b't', extra=short_times)                       # 4
        entry(archive, 'unix/readonly.txt', b'r', system=3, attributes=(UNIX_FILE | 0o444) << 16)   # 5
        entry(archive, 'unix/writable.txt', b'w', system=3, attributes=(UNIX_FILE | 0o644) << 16)   # 6
        entry(archive, 'unix/dir/', b'', zipfile.ZIP_STORED, system=3, attributes=(UNIX_FOLDER | 0o755) << 16)  # 7
        entry(archive, 'dos/flags.txt', b'f', attributes=0x01 | 0x02 | 0x04 | 0x20)         # 8
        entry(archive, 'C:/drive/name.txt', b'd')                                            # 9
        entry(archive, '/leading/slash.txt', b's')                                           # 10
        entry(archive, 'a/../b.txt', b'b')                                                   # 11
        entry(archive, 'x\\..\\y\\z.txt', b'z')                                              # 12
        entry(archive, 'D:\\\\deep\\..\\up.txt', b'u')                                  # 13
        entry(archive, 'res/中文.txt', '中文'.encode('utf-8'))                                # 14
        entry(archive, 'res/MixedCase.PNG', b'mixed')                                        # 15
        entry(archive, 'other/oeminfo', b'second')                                           # 16


def header_offsets(data):
    """(local header, directory record) offsets of every entry, in archive order."""
    end = data.rindex(b'PK\x05\x06')
    count, size, start = struct.unpack_from('<HII', data, end + 10)
    records, position = [], start
    for _ in range(count):
        name_length, extra_length, comment_length = struct.unpack_from('<HHH', data, position + 28)
        local = struct.unpack_from('<I', data, position + 42)[0]
        records.append((local, position))
        position += 46 + name_length + extra_length + comment_length
    return records


def patch(path, index, field, value):
    """Sets a field of entry index in its local header and its directory record alike."""
    local_at, central_at = {'flags': (6, 8), 'crc': (14, 16), 'size': (22, 24)}[field]
    data = bytearray(open(path, 'rb').read())
    local, central = header_offsets(bytes(data))[index]
    fmt = '<H' if field == 'flags' else '<I'
    struct.pack_into(fmt, data, local + local_at, value)
    struct.pack_into(fmt, data, central + central_at, value)
    open(path, 'wb').write(bytes(data))


def single(path, name, data, compress=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(path, 'w') as archive:
        entry(archive, name, data, compress)
        entry(archive, 'res/after.txt', b'after', zipfile.ZIP_STORED)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    write_catalogue(os.path.join(folder, 'catalogue.zip'))

    # The traditional encryption bit; the bytes themselves stay plain.
    single(os.path.join(folder, 'encrypted.zip'), 'res/secret.txt', b'secret', zipfile.ZIP_STORED)
    patch(os.path.join(folder, 'encrypted.zip'), 0, 'flags', 0x0001)

    # The deflate stream ends well before the size the headers promise.
    single(os.path.join(folder, 'truncated.zip'), 'res/cut.txt', DEFLATED_TEXT)
    patch(os.path.join(folder, 'truncated.zip'), 0, 'size', len(DEFLATED_TEXT) * 2)

    for name, compress in (('badcrc-stored.zip', zipfile.ZIP_STORED), ('badcrc-deflated.zip', zipfile.ZIP_DEFLATED)):
        single(os.path.join(folder, name), 'res/crc.txt', DEFLATED_TEXT, compress)
        patch(os.path.join(folder, name), 0, 'crc', 0x12345678)

    # Names that would climb out of their folder by a leading parent step.
    with zipfile.ZipFile(os.path.join(folder, 'parents.zip'), 'w') as archive:
        for name in ('../evil.txt', 'C:../w.txt', 'ok/../../v.txt', '..\\..\\x.txt', '/../../r.txt', '..',
                     'a/..', 'fine/..name.txt'):
            entry(archive, name, b'p')

    with open(os.path.join(folder, 'notzip.bin'), 'wb') as junk:
        junk.write(b'This is not a zip archive at all.' * 10)
    return 0


if __name__ == '__main__':
    sys.exit(main())

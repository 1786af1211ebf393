#!/usr/bin/env python3
"""Enciphers the server-address list for the program's constructor (run at build time).

Each address becomes a list of decimal 32-bit words: one word per UTF-16 code unit (the unit
in the low half, filler in the high half), enciphered with XXTEA under the MD5 digest of the
resource pack's bytes. The text is cut into short pieces that the generated code places into
the slots of a local array in a shuffled order and joins in slot order.

Usage: encipher_server_list.py --pack PACK.zip --output Pieces.cpp [--expected Expected.h]
                               [--function NAME] ADDRESS...
"""
import argparse
import hashlib
import os
import random
import struct
import sys

DELTA = 0x9E3779B9
MASK = 0xFFFFFFFF


def key_of(pack_bytes):
    return list(struct.unpack("<4I", hashlib.md5(pack_bytes).digest()))


def xxtea_encode(words, key):
    v = list(words)
    n = len(v)
    rounds = 6 + 52 // n
    total = 0
    z = v[n - 1]
    while rounds:
        total = (total + DELTA) & MASK
        e = (total >> 2) & 3
        for p in range(n):
            y = v[(p + 1) % n]
            mx = ((((z >> 5) ^ (y << 2) & MASK) + ((y >> 3) ^ (z << 4) & MASK)) & MASK) ^ \
                 (((total ^ y) + (key[(p & 3) ^ e] ^ z)) & MASK)
            v[p] = (v[p] + mx) & MASK
            z = v[p]
        rounds -= 1
    return v


def xxtea_decode(words, key):
    v = list(words)
    n = len(v)
    rounds = 6 + 52 // n
    total = (rounds * DELTA) & MASK
    y = v[0]
    while total:
        e = (total >> 2) & 3
        for p in range(n - 1, -1, -1):
            z = v[p - 1] if p > 0 else v[n - 1]
            mx = ((((z >> 5) ^ (y << 2) & MASK) + ((y >> 3) ^ (z << 4) & MASK)) & MASK) ^ \
                 (((total ^ y) + (key[(p & 3) ^ e] ^ z)) & MASK)
            v[p] = (v[p] - mx) & MASK
            y = v[p]
        total = (total - DELTA) & MASK
    return v


def utf16_units(text):
    data = text.encode("utf-16-le")
    return [data[i] | data[i + 1] << 8 for i in range(0, len(data), 2)]


def encipher_address(address, key, rng):
    """Cipher words for one address; 0 and 0xFFFFFFFF would end the list early, so the filler
    is drawn again until no word is one of them."""
    units = utf16_units(address)
    if len(units) < 2:
        raise ValueError("an address needs two characters at least: %r" % address)
    for _ in range(1000):
        plain = [unit | rng.getrandbits(16) << 16 for unit in units]
        cipher = xxtea_encode(plain, key)
        if all(word not in (0, MASK) for word in cipher):
            assert [w & 0xFFFF for w in xxtea_decode(cipher, key)] == units
            return cipher
    raise RuntimeError("no usable filler found for %r" % address)


def cut_into_pieces(text, rng):
    pieces = []
    while text:
        size = rng.randint(8, 24)
        pieces.append(text[:size])
        text = text[size:]
    return pieces


def cpp_wide_literal(text):
    return 'L"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def generate_pieces_source(addresses, key, rng, function):
    lines = [
        "// Generated at build time by scripts/encipher_server_list.py from the build's server",
        "// addresses and resource pack. Do not edit; do not commit.",
        '#include "app/config/ServerListPieces.h"',
        "",
        "void %s(CStringArray& list)" % function,
        "{",
    ]
    for address in addresses:
        cipher = encipher_address(address, key, rng)
        text = ", ".join(str(word) for word in cipher)
        pieces = cut_into_pieces(text, rng)
        order = list(range(len(pieces)))
        rng.shuffle(order)
        lines.append("    {")
        lines.append("        LPCWSTR slots[%d];" % len(pieces))
        for slot in order:
            lines.append("        slots[%d] = %s;" % (slot, cpp_wide_literal(pieces[slot])))
        lines.append("        CString text;")
        lines.append("        for (LPCWSTR piece : slots)")
        lines.append("            text += piece;")
        lines.append("        list.Add(text);")
        lines.append("    }")
    lines.append("}")
    return "\n".join(lines) + "\n"


def generate_expected_header(addresses, prefix):
    lines = [
        "// Generated at build time: the plain server addresses of this build, for the tests.",
        "#pragma once",
        "static const int %sAddressCount = %d;" % (prefix, len(addresses)),
        "static const wchar_t* const %sAddresses[] = {" % prefix,
    ]
    lines += ["    %s," % cpp_wide_literal(address) for address in addresses]
    lines += ["    nullptr,", "};", ""]
    return "\n".join(lines)


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as existing:
            if existing.read() == text:
                return
    except OSError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as out:
        out.write(text)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pack", required=True, help="the resource pack's bytes (the zip)")
    parser.add_argument("--output", required=True, help="generated C++ source")
    parser.add_argument("--expected", help="generated header with the plain addresses (tests only)")
    parser.add_argument("--expected-prefix", default="kBuiltServer", help="prefix of the generated names")
    parser.add_argument("--function", default="AddEncipheredServerList", help="name of the generated function")
    parser.add_argument("addresses", nargs="*")
    args = parser.parse_args(argv)

    with open(args.pack, "rb") as pack:
        pack_bytes = pack.read()
    key = key_of(pack_bytes)
    # Reproducible for the same pack and addresses.
    rng = random.Random(hashlib.sha256(pack_bytes + "\n".join(args.addresses).encode("utf-8")).digest())
    write_if_changed(args.output, generate_pieces_source(args.addresses, key, rng, args.function))
    if args.expected:
        write_if_changed(args.expected, generate_expected_header(args.addresses, args.expected_prefix))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

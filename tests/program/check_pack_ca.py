#!/usr/bin/env python3
"""Checks which resource pack a built program carries and whether that pack holds a CA file.

  check_pack_ca.py PROGRAM.exe PACK.zip --ca absent|present

The pack travels in the program as base64 pieces of 1024 characters, each a zero-terminated
string constant: the program carries PACK.zip when every piece of PACK.zip's text is found in
it. Then res/cacert.pem must be absent from (or present in) that pack."""
import argparse
import base64
import sys
import zipfile

PIECE_LENGTH = 1024   # make_pack.py's default
CA_ENTRY = "res/cacert.pem"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("program")
    parser.add_argument("pack")
    parser.add_argument("--ca", choices=["absent", "present"], required=True)
    args = parser.parse_args()

    image = open(args.program, "rb").read()
    pack = open(args.pack, "rb").read()
    text = base64.b64encode(pack)
    pieces = [text[i:i + PIECE_LENGTH] for i in range(0, len(text), PIECE_LENGTH)]
    missing = [n for n, piece in enumerate(pieces) if piece + b"\0" not in image]
    if missing:
        print(f"FAIL: {args.program} does not carry {args.pack}: {len(missing)} of {len(pieces)} pieces missing")
        return 1
    names = zipfile.ZipFile(args.pack).namelist()
    has_ca = any(name.lower().endswith(CA_ENTRY) for name in names)
    if has_ca != (args.ca == "present"):
        print(f"FAIL: {args.program}'s pack {'holds' if has_ca else 'lacks'} {CA_ENTRY} (expected {args.ca})")
        return 1
    print(f"ok: {args.program} carries {args.pack} ({len(pieces)} pieces); {CA_ENTRY} {args.ca}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

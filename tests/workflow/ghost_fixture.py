#!/usr/bin/env python3
"""ctest fixture for the backup page's tests: sample servers (ports chosen by the system), one
with the sample catalogue, one whose extension pack "pesoft" no link can fetch, and two that serve
the PE environments (badpe) or the extension pack (badpesoft) under verify mode 0 with bytes that
do not match the MD5 their records carry.

  ghost_fixture.py start --state DIR --oem INI    DIR/NAME/ports.txt for each server NAME
  ghost_fixture.py stop --state DIR
"""
import argparse
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True   # nothing of ours lands in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "scripts"))
import sample_server  # noqa: E402


SERVERS = ("full", "nopesoft", "badpe", "badpesoft")


def nopesoft(catalog):
    catalog["tools"]["pesoft"]["unreachable"] = True


def served_corrupt(records):
    for record in records:
        record["verify"] = 0
        record["links"] = ["corrupt"]


def badpe(catalog):
    served_corrupt(catalog["pe"].values())


def badpesoft(catalog):
    served_corrupt([catalog["tools"]["pesoft"]])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("command", choices=["start", "stop"])
    parser.add_argument("--state", required=True)
    parser.add_argument("--oem", default=sample_server.DEFAULT_OEM)
    args = parser.parse_args()
    state = os.path.abspath(args.state)
    if args.command == "stop":
        return max(sample_server.main(["stop", "--state", os.path.join(state, name)]) for name in SERVERS)
    os.makedirs(state, exist_ok=True)
    common = ["--http-port", "0", "--https-port", "0", "--oem", os.path.abspath(args.oem)]
    if sample_server.main(["start", "--state", os.path.join(state, "full")] + common):
        return 1
    for name, change in (("nopesoft", nopesoft), ("badpe", badpe), ("badpesoft", badpesoft)):
        with open(sample_server.DEFAULT_CATALOG, encoding="utf-8") as source:
            catalog = json.load(source)
        change(catalog)
        catalog_path = os.path.join(state, "catalog-%s.json" % name)
        with open(catalog_path, "w", encoding="utf-8") as out:
            json.dump(catalog, out, ensure_ascii=False)
        if sample_server.main(["start", "--state", os.path.join(state, name), "--catalog", catalog_path] + common):
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

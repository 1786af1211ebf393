#!/usr/bin/env python3
"""ctest fixture for the backup page's tests: two sample servers (ports chosen by the system),
one with the sample catalogue and one whose extension pack "pesoft" no link can fetch.

  ghost_fixture.py start --state DIR --oem INI    DIR/full and DIR/nopesoft hold their ports.txt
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("command", choices=["start", "stop"])
    parser.add_argument("--state", required=True)
    parser.add_argument("--oem", default=sample_server.DEFAULT_OEM)
    args = parser.parse_args()
    state = os.path.abspath(args.state)
    full, nopesoft = os.path.join(state, "full"), os.path.join(state, "nopesoft")
    if args.command == "stop":
        return max(sample_server.main(["stop", "--state", full]), sample_server.main(["stop", "--state", nopesoft]))
    os.makedirs(state, exist_ok=True)
    with open(sample_server.DEFAULT_CATALOG, encoding="utf-8") as source:
        catalog = json.load(source)
    catalog["tools"]["pesoft"]["unreachable"] = True
    catalog_path = os.path.join(state, "catalog-nopesoft.json")
    with open(catalog_path, "w", encoding="utf-8") as out:
        json.dump(catalog, out, ensure_ascii=False)
    common = ["--http-port", "0", "--https-port", "0", "--oem", os.path.abspath(args.oem)]
    if sample_server.main(["start", "--state", full] + common):
        return 1
    return sample_server.main(["start", "--state", nopesoft, "--catalog", catalog_path] + common)


if __name__ == "__main__":
    sys.exit(main())

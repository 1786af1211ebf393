#!/usr/bin/env python3
"""ctest fixture for the USB maker's download tests: sample servers (ports chosen by the system):
the sample catalogue ("full"), the same with its Windows 10 image sent slowly ("slowimage"), with
no link serving that image ("noimage"), with no link serving any PE environment ("nope"), and with
no link serving the add-on pack ("noaddon").

  usb_fixture.py start --state DIR --oem INI    DIR/NAME/ports.txt for each server NAME
  usb_fixture.py stop --state DIR
"""
import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True   # nothing of ours lands in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "scripts"))
import sample_server  # noqa: E402

IMAGE = "win10_64_msdn"
SERVERS = {
    "full": [],
    # 48 KB at 8 KB a second: the image is still on its way while the stick is made.
    "slowimage": ["--rate", IMAGE + "=8192"],
    "noimage": ["--links", IMAGE + "=missing,missing"],
    "nope": ["--links", "7pe=missing", "--links", "8pe=missing", "--links", "10pe=missing"],
    "noaddon": ["--links", "pesoft=missing,missing"],
}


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
    for name, extra in SERVERS.items():
        if sample_server.main(["start", "--state", os.path.join(state, name)] + common + extra):
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

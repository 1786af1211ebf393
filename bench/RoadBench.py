#!/usr/bin/env python3
"""The whole one-key road for a 1 GiB image on loopback, beside the plain tools. Not a test.

  RoadBench.py --build BUILD --data FILE
      FILE: the 1 GiB data file of scripts/bench (the image); slices of it are the PE
            environment, the driver packs and the tools.

Debian's nginx serves the files on loopback (a configuration of its own in a temporary folder);
the sample server's configuration names them there (--external). The reference is curl -o and
md5sum of the same files, one after another, natively. RoadBench.exe (under Wine) times
VarnixSim.exe from the click on Next of the OS choice to the task file written. Both run --runs
times (3), in turn; the figure is the ratio of the medians, printed with each side's minimum,
median and maximum and the per-run ratios.

  RoadBench.py --smoke ...: one run with small slices, served by the test suite's loopback server in
      nginx's place: the test suite's check that the bench still runs to its end (scripts/bench --smoke).
"""
import argparse
import os
import re
import statistics
import shutil
import subprocess
import sys
import tempfile
import time

from loopback_peer import LoopbackFiles
from nginx_peer import Nginx, md5_of

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
WINE_RUN = os.path.join(REPO, "scripts", "wine-run")

# The catalogue's files of the road (scripts/sample_catalog.json), served from these files.
SLICES = {"pe.bin": 64 << 20, "driver.bin": 16 << 20, "tools.bin": 4 << 20, "netdrv.bin": 4 << 20}
SMOKE_SLICES = {"pe.bin": 2 << 20, "driver.bin": 1 << 20, "tools.bin": 256 << 10, "netdrv.bin": 256 << 10}
FILES = {"win10_64_msdn": "image.bin", "win7_64_msdn": "image.bin", "win7_32_msdn": "image.bin",
         "10pe": "pe.bin", "7pe": "pe.bin", "8pe": "pe.bin", "drv_win10_64": "driver.bin", "drv_win7": "driver.bin",
         "oesoft": "tools.bin", "netdrv": "netdrv.bin"}
# What one road fetches: the image, one PE environment, its driver pack and the two tools.
ROAD = ["image.bin", "pe.bin", "driver.bin", "tools.bin", "netdrv.bin"]


def spread(seconds):
    return "%.2f/%.2f/%.2f s" % (min(seconds), statistics.median(seconds), max(seconds))


def plain_tools_seconds(out, server):
    """curl -o and md5sum of the road's files, one after another."""
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    start = time.perf_counter()
    for name in ROAD:
        target = os.path.join(out, name)
        subprocess.run(["curl", "-sf", "-o", target, server.url("http", name)], check=True)
        subprocess.run(["md5sum", target], check=True, stdout=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    shutil.rmtree(out, ignore_errors=True)
    return elapsed


def road_seconds(build, server, root, digests, reference, run):
    """One road of VarnixSim through RoadBench.exe; prints its lines and returns its seconds."""
    command = [WINE_RUN, os.path.join(build, "bench", "RoadBench.exe"), "--reference-seconds", "%.3f" % reference]
    for section, name in FILES.items():
        command += ["--external", "%s=%s|%s" % (section, server.url("http", name),
                                                 digests.get(name) or md5_of(os.path.join(root, name)).upper())]
    result = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True,
                            errors="replace")   # the program's log is in the ANSI code page
    lines = [line.rstrip("\r") for line in result.stdout.splitlines()]
    sys.stdout.write("".join("run %d: %s\n" % (run + 1, line) for line in lines
                             if result.returncode or line.startswith("road")))
    sys.stdout.flush()
    if result.returncode:
        return None
    found = [m for m in (re.search(r": ours ([0-9.]+) s,", line) for line in lines) if m]
    return float(found[0].group(1)) if found else None


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--runs", type=int, help="default 3, with --smoke 1")
    parser.add_argument("--smoke", action="store_true")
    args = parser.parse_args(argv)
    args.runs = args.runs or (1 if args.smoke else 3)
    work = tempfile.mkdtemp(prefix="varnix-roadbench-")
    os.chmod(work, 0o755)   # nginx's workers read the files as another user
    server = None
    try:
        root = os.path.join(work, "root")
        os.makedirs(root)
        os.symlink(os.path.abspath(args.data), os.path.join(root, "image.bin"))
        with open(args.data, "rb") as data:
            for name, size in (SMOKE_SLICES if args.smoke else SLICES).items():
                with open(os.path.join(root, name), "wb") as out:
                    out.write(data.read(size))
        digests = {name: md5_of(os.path.join(root, name)).upper() for name in ROAD}
        server = LoopbackFiles(root) if args.smoke else Nginx(root)
        print("road: files served by %s on port %d; %d runs of the reference and of VarnixSim in turn"
              % (server.name, server.ports["http"], args.runs), flush=True)
        out = os.path.join(work, "out")
        theirs, ours = [], []
        for run in range(args.runs):
            theirs.append(plain_tools_seconds(out, server))
            seconds = road_seconds(args.build, server, root, digests, theirs[-1], run)
            if seconds is None:
                return 1
            ours.append(seconds)
        per_run = [t / o for t, o in zip(theirs, ours)]
        print("road, click on Next to task file, min/median/max of %d: ours %s, curl -o + md5sum %s: "
              "%.2fx (runs %.2fx..%.2fx) (goal >= 1.1x)"
              % (args.runs, spread(ours), spread(theirs), statistics.median(theirs) / statistics.median(ours),
                 min(per_run), max(per_run)))
        return 0
    finally:
        if server:
            server.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

#!/usr/bin/env python3
"""The whole one-key road for a 1 GiB image on loopback, beside the plain tools. Not a test.

  RoadBench.py --build BUILD --data FILE
      FILE: the 1 GiB data file of scripts/bench (the image); slices of it are the PE
            environment, the driver packs and the tools.

Debian's nginx serves the files on loopback (a configuration of its own in a temporary folder);
the sample server's configuration names them there (--external). The reference is curl -o and
md5sum of the same files, one after another, natively, best of three. RoadBench.exe (under
Wine) times VarnixSim.exe from the click on Next of the OS choice to the task file written.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

from nginx_peer import Nginx, md5_of

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
WINE_RUN = os.path.join(REPO, "scripts", "wine-run")

# The catalogue's files of the road (scripts/sample_catalog.json), served from these files.
SLICES = {"pe.bin": 64 << 20, "driver.bin": 16 << 20, "tools.bin": 4 << 20, "netdrv.bin": 4 << 20}
FILES = {"win10_64_msdn": "image.bin", "win7_64_msdn": "image.bin", "win7_32_msdn": "image.bin",
         "10pe": "pe.bin", "7pe": "pe.bin", "8pe": "pe.bin", "drv_win10_64": "driver.bin", "drv_win7": "driver.bin",
         "oesoft": "tools.bin", "netdrv": "netdrv.bin"}
# What one road fetches: the image, one PE environment, its driver pack and the two tools.
ROAD = ["image.bin", "pe.bin", "driver.bin", "tools.bin", "netdrv.bin"]


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--data", required=True)
    args = parser.parse_args(argv)
    work = tempfile.mkdtemp(prefix="varnix-roadbench-")
    os.chmod(work, 0o755)   # nginx's workers read the files as another user
    nginx = None
    try:
        root = os.path.join(work, "root")
        os.makedirs(root)
        os.symlink(os.path.abspath(args.data), os.path.join(root, "image.bin"))
        with open(args.data, "rb") as data:
            for name, size in SLICES.items():
                with open(os.path.join(root, name), "wb") as out:
                    out.write(data.read(size))
        digests = {name: md5_of(os.path.join(root, name)).upper() for name in ROAD}
        nginx = Nginx(root)
        port = nginx.ports["http"]

        print("road: files served by nginx on port %d; the reference runs" % port, flush=True)
        # The plain tools, one file after another: best of three.
        out = os.path.join(work, "out")
        best = None
        for _ in range(3):
            shutil.rmtree(out, ignore_errors=True)
            os.makedirs(out)
            start = time.perf_counter()
            for name in ROAD:
                target = os.path.join(out, name)
                subprocess.run(["curl", "-sf", "-o", target, "http://127.0.0.1:%d/%s" % (port, name)], check=True)
                subprocess.run(["md5sum", target], check=True, stdout=subprocess.DEVNULL)
            elapsed = time.perf_counter() - start
            best = elapsed if best is None else min(best, elapsed)
        shutil.rmtree(out, ignore_errors=True)

        print("road: curl -o + md5sum, best of three: %.2f s; now VarnixSim" % best, flush=True)
        command = [WINE_RUN, os.path.join(args.build, "bench", "RoadBench.exe"), "--reference-seconds", "%.3f" % best]
        for section, name in FILES.items():
            command += ["--external", "%s=http://127.0.0.1:%d/%s|%s" % (section, port, name,
                                                                         digests.get(name) or md5_of(os.path.join(root, name)).upper())]
        result = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True,
                                errors="replace")   # the program's log is in the ANSI code page
        sys.stdout.write("".join(line.rstrip("\r") + "\n" for line in result.stdout.splitlines()
                                 if result.returncode or line.startswith("road")))
        return result.returncode
    finally:
        if nginx:
            nginx.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

#!/usr/bin/env python3
"""The download engine's benchmark figures: xldl.dll (through EngineBench.exe under Wine) beside
native curl (and aria2c) against Debian's nginx, which this script starts on loopback with a
configuration of its own in a temporary folder. Not a test: a slow figure fails nothing.

  EngineBench.py --build BUILD --data FILE --ca-dir DIR
      FILE: at least 512 MiB of data (scripts/bench passes its 1 GiB file); the first 512 MiB
            and 128 MiB of it are served. DIR: the test CA (ca.pem, server.pem, server.key).

Every figure is the median of --runs downloads (3; ours and the reference's in turn), ours timed
from task start to complete, printed beside its minimum and maximum and the spread of the
per-run ratios, so that one lucky run cannot pass for the rule; the MD5 of every download, ours and the reference's, is checked
against the served file.
  plain HTTP      512 MiB: ours against curl -o
  HTTPS           the same file over TLS
  single stream   512 MiB from a location without ranges: one connection on both sides
  throttled       nginx limit_rate 5m per connection, 128 MiB: ours against curl -o; aria2c -x5
  speed limit     XL_SetSpeedLimit(4096) held over 20 s
  peak memory     the largest peak of the engine's process over the downloads above
A wrong MD5 makes the exit code 1.

  EngineBench.py --smoke ...: the same steps on 4 MiB and 1 MiB, once each, a speed limit of 512 KB/s
      held for a second, served by the test suite's loopback server in nginx's place: the test
      suite's check that the bench still runs to its end (scripts/bench --smoke).
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

from loopback_peer import LoopbackFiles
from nginx_peer import Nginx, md5_of

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
WINE_RUN = os.path.join(REPO, "scripts", "wine-run")
# The served files' sizes and the speed limit's window; --smoke's file outlasts its window too.
FULL = {"large": 512 << 20, "small": 128 << 20, "limit_kb": 4096, "limit_seconds": 20}
SMOKE = {"large": 4 << 20, "small": 1 << 20, "limit_kb": 512, "limit_seconds": 1}

def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Bench:
    def __init__(self, args, out, ca_dir):
        self.args = args
        self.out = out
        self.ca_pem = os.path.join(ca_dir, "ca.pem")
        self.peaks = []
        self.wrong = []

    def fresh(self):
        shutil.rmtree(self.out, ignore_errors=True)
        os.makedirs(self.out)

    def check(self, path, expected, what):
        if md5_of(path) != expected:
            self.wrong.append(what)

    def curl(self, url, expected):
        self.fresh()
        target = os.path.join(self.out, "curl.bin")
        started = time.monotonic()
        subprocess.run(["curl", "-sS", "--fail", "--cacert", self.ca_pem, "-o", target, url], check=True)
        seconds = time.monotonic() - started
        self.check(target, expected, "curl " + url)
        return seconds

    def aria2c(self, url, expected):
        self.fresh()
        started = time.monotonic()
        subprocess.run(["aria2c", "-q", "-x5", "-s5", "-k1M", "--file-allocation=none", "--allow-overwrite=true",
                        "--ca-certificate", self.ca_pem, "-d", self.out, "-o", "aria.bin", url], check=True)
        seconds = time.monotonic() - started
        self.check(os.path.join(self.out, "aria.bin"), expected, "aria2c " + url)
        return seconds

    def engine(self, url, name, *extra):
        """Runs EngineBench.exe; returns its figures as a dict of floats."""
        build = self.args.build
        command = [WINE_RUN, os.path.join(build, "bench", "EngineBench.exe"),
                   "--engine", windows_path(os.path.join(build, "bin", "xldl.dll")), "--ca", windows_path(self.ca_pem),
                   "--url", url, "--folder", windows_path(self.out), "--name", name] + list(extra)
        output = subprocess.run(command, check=True, capture_output=True, text=True).stdout
        figures = {key: float(value) for key, value in re.findall(r"(\w+)=([-\d.]+)", output)}
        self.peaks.append(figures)
        return figures

    def ours(self, url, expected):
        self.fresh()
        figures = self.engine(url, "ours.bin")
        self.check(os.path.join(self.out, "ours.bin"), expected, "ours " + url)
        return figures["seconds"]

    def times(self, measure):
        return [measure() for _ in range(self.args.runs)]

    def paired_times(self, theirs, ours):
        """Both sides in turn, run by run, so that a machine that slows down meanwhile slows both."""
        pairs = [(theirs(), ours()) for _ in range(self.args.runs)]
        return [p[0] for p in pairs], [p[1] for p in pairs]


def spread(seconds):
    """min/median/max of a figure's runs."""
    return "%.2f/%.2f/%.2f s" % (min(seconds), statistics.median(seconds), max(seconds))


def ratio_text(theirs, ours):
    """The ratio of the medians, and the lowest and highest ratio of a single run."""
    per_run = [t / o for t, o in zip(theirs, ours)]
    return "%.2fx (runs %.2fx..%.2fx)" % (statistics.median(theirs) / statistics.median(ours), min(per_run), max(per_run))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--ca-dir", required=True)
    parser.add_argument("--runs", type=int, help="default 3, with --smoke 1")
    parser.add_argument("--smoke", action="store_true")
    parser.add_argument("--out", help="folder for the downloads (default: in /dev/shm when it has room, "
                                      "so that the disk's write-back adds no noise; else beside the data)")
    args = parser.parse_args()
    args.runs = args.runs or (1 if args.smoke else 3)
    sizes = SMOKE if args.smoke else FULL
    large_bytes, small_bytes = sizes["large"], sizes["small"]
    limit_kb, limit_seconds = sizes["limit_kb"], sizes["limit_seconds"]
    for tool, package in (("nginx", "nginx (scripts/setup bench-tools)"), ("curl", "curl"), ("aria2c", "aria2")):
        if not shutil.which(tool) and not (args.smoke and tool == "nginx"):
            print("engine: %s is missing (apt-get install %s)" % (tool, package))
            return 1
    ca_dir = os.path.abspath(args.ca_dir)
    if not os.path.isfile(os.path.join(ca_dir, "server.key")):
        print("engine: no test CA in %s (scripts/setup makes it)" % ca_dir)
        return 1

    # The served files: slices of the data file, beside it, made once.
    data = os.path.abspath(args.data)
    folder = os.path.dirname(data)
    files = {}
    for size in (large_bytes, small_bytes):
        name = "engine-%dm.bin" % (size >> 20)
        path = os.path.join(folder, name)
        if not os.path.isfile(path) or os.path.getsize(path) != size:
            with open(data, "rb") as source, open(path + ".tmp", "wb") as out:
                out.write(source.read(size))
            os.replace(path + ".tmp", path)
        files[size] = (name, md5_of(path))   # also brings it into the page cache

    out = args.out
    if not out:
        room = shutil.disk_usage("/dev/shm").free if os.path.isdir("/dev/shm") else 0
        shm = room > 2 * large_bytes and not args.smoke   # a smoke run's folder is its own
        out = "/dev/shm/varnix-engine-bench" if shm else os.path.join(folder, "engine-out")
    bench = Bench(args, out, ca_dir)
    server = LoopbackFiles(folder, ca_dir) if args.smoke else Nginx(folder, ca_dir)
    throttle = "nginx limit_rate 5m" if server.name == "nginx" else "5 MB/s (%s)" % server.name
    try:
        large, large_md5 = files[large_bytes]
        mib = "%d MiB" % (large_bytes >> 20)
        cases = [("plain HTTP " + mib, server.url("http", large), 1.1),
                 ("HTTPS " + mib, server.url("https", large), 0.9),
                 ("single stream (no ranges) " + mib, server.url("http", "whole/" + large), 1.0)]
        for what, url, goal in cases:
            theirs, ours = bench.paired_times(lambda: bench.curl(url, large_md5), lambda: bench.ours(url, large_md5))
            print("engine %s, min/median/max of %d: ours %s, curl -o %s: %s (goal >= %.1fx)"
                  % (what, len(ours), spread(ours), spread(theirs), ratio_text(theirs, ours), goal))
            sys.stdout.flush()

        small, small_md5 = files[small_bytes]
        url = server.url("http", "throttled/" + small)
        theirs, ours = bench.paired_times(lambda: bench.curl(url, small_md5), lambda: bench.ours(url, small_md5))
        aria, ours_again = bench.paired_times(lambda: bench.aria2c(url, small_md5), lambda: bench.ours(url, small_md5))
        print("engine %s per connection %d MiB, min/median/max of %d: ours %s, curl -o %s: %s "
              "(goal >= 4x)" % (throttle, small_bytes >> 20, len(ours), spread(ours), spread(theirs), ratio_text(theirs, ours)))
        print("engine %s per connection %d MiB, min/median/max of %d: ours %s, aria2c -x5 %s: %s "
              "(goal >= 1.0x)" % (throttle, small_bytes >> 20, len(ours_again), spread(ours_again), spread(aria),
                                  ratio_text(aria, ours_again)))

        # Speed limit over limit_seconds (after 2 s to settle), several connections sharing it.
        bench.fresh()
        figures = bench.engine(server.url("http", large), "limited.bin", "--limit-kb", str(limit_kb),
                               "--measure-seconds", str(limit_seconds))
        wanted = limit_kb * 1024
        print("engine speed limit %d KB/s over %d s: %.0f B/s, %+.1f%% (goal within 5%%)"
              % (limit_kb, limit_seconds, figures["rate"], (figures["rate"] - wanted) * 100.0 / wanted))

        worst = max(bench.peaks, key=lambda f: f["peak_working_set_mb"])
        print("engine peak memory over the downloads: working set %.1f MB, private %.1f MB (goal < 64 MB)"
              % (worst["peak_working_set_mb"], max(f["peak_private_mb"] for f in bench.peaks)))
        for what in bench.wrong:
            print("engine MD5 WRONG: " + what)
        if not bench.wrong:
            print("engine MD5 of every download right")
    finally:
        server.stop()
        shutil.rmtree(bench.out, ignore_errors=True)
    return 1 if bench.wrong else 0


if __name__ == "__main__":
    sys.exit(main())

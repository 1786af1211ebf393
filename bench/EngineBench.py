#!/usr/bin/env python3
"""The download engine's benchmark figures: xldl.dll (through EngineBench.exe under Wine) beside
curl and aria2c run natively against the same loopback server in the same run. Not a test.

  EngineBench.py --build BUILD --data FILE     (scripts/bench calls it with its 1 GiB file)

Figures, one line each:
  single stream   the file over one connection (server without ranges): ours against curl -o
  throttled       each connection held to 32 MiB/s: our segmented download against one stream
                  (curl -o), and aria2c -x4 for reference
  speed limit     XL_SetSpeedLimit(4096) held over 20 s
  peak memory     the largest peak of the engine's process over the 1 GiB downloads
"""
import argparse
import filecmp
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
SERVER = os.path.join(REPO, "tests", "support", "engine_test_server.py")
WINE_RUN = os.path.join(REPO, "scripts", "wine-run")
THROTTLE = 32 * 1024 * 1024
LIMIT_KB = 4096
LIMIT_SECONDS = 20


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Server:
    def __init__(self, root):
        self.state = tempfile.mkdtemp(prefix="varnix-engine-bench-")
        port_file = os.path.join(self.state, "ports.txt")
        subprocess.Popen([sys.executable, SERVER, "--root", root, "--port-file", port_file,
                          "--ca-dir", self.state, "--idle-exit", "300"])
        for _ in range(200):
            if os.path.exists(port_file):
                break
            time.sleep(0.05)
        ports = dict(line.strip().split("=") for line in open(port_file) if "=" in line)
        self.base = "http://127.0.0.1:%s" % ports["http"]

    def url(self, name, query=""):
        return "%s/files/%s%s" % (self.base, name, query)

    def stop(self):
        try:
            urllib.request.urlopen(self.base + "/_shutdown", timeout=10).read()
        except OSError:
            pass
        shutil.rmtree(self.state, ignore_errors=True)


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)


def timed(command):
    started = time.monotonic()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.monotonic() - started


def engine(build, url, folder, name, *extra):
    """Runs EngineBench.exe; returns its figures as a dict of floats."""
    command = [WINE_RUN, os.path.join(build, "bench", "EngineBench.exe"),
               "--engine", windows_path(os.path.join(build, "bin", "xldl.dll")),
               "--url", url, "--folder", windows_path(folder), "--name", name] + list(extra)
    output = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    figures = dict(re.findall(r"(\w+)=([-\d.]+)", output))
    return {key: float(value) for key, value in figures.items()}


def best(runs, measure):
    return min(measure() for _ in range(runs))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    for tool in ("curl", "aria2c"):
        if not shutil.which(tool):
            print("engine: %s is missing (apt-get install %s)" % (tool, "aria2" if tool == "aria2c" else tool))
            return 1

    data = os.path.abspath(args.data)
    name = os.path.basename(data)
    out = os.path.join(os.path.dirname(data), "engine-out")
    server = Server(os.path.dirname(data))
    peaks = []
    try:
        # Single stream: the server ignores ranges, so both sides use one connection.
        single = server.url(name, "?ranges=0")
        def curl_single():
            fresh(out)
            return timed(["curl", "-s", "-o", os.path.join(out, "curl.bin"), single])
        def ours_single():
            fresh(out)
            figures = engine(args.build, single, out, "ours.bin")
            peaks.append(figures)
            return figures["seconds"]
        curl_seconds = best(args.runs, curl_single)
        ours_seconds = best(args.runs, ours_single)
        same = filecmp.cmp(data, os.path.join(out, "ours.bin"), shallow=False)
        print("engine single stream 1 GiB: %.2f s, curl -o %.2f s: %.2fx (goal >= 1.0x)%s"
              % (ours_seconds, curl_seconds, curl_seconds / ours_seconds, "" if same else "  BYTES DIFFER"))

        # Throttled per connection: segments against one stream, aria2c for reference.
        throttled = server.url(name, "?rate=%d" % THROTTLE)
        fresh(out)
        one_stream = timed(["curl", "-s", "-o", os.path.join(out, "curl.bin"), throttled])
        fresh(out)
        aria = timed(["aria2c", "-q", "-x4", "-s4", "-k1M", "--file-allocation=none", "--allow-overwrite=true",
                      "-d", out, "-o", "aria.bin", throttled])
        fresh(out)
        figures = engine(args.build, throttled, out, "ours.bin")
        peaks.append(figures)
        same = filecmp.cmp(data, os.path.join(out, "ours.bin"), shallow=False)
        print("engine throttled %d MiB/s per connection: %.2f s, one stream %.2f s: %.2fx (goal >= 3x); "
              "aria2c -x4 %.2f s: %.2fx%s"
              % (THROTTLE >> 20, figures["seconds"], one_stream, one_stream / figures["seconds"], aria,
                 aria / figures["seconds"], "" if same else "  BYTES DIFFER"))

        # Speed limit over 20 s (after 2 s to settle), several connections sharing it.
        fresh(out)
        figures = engine(args.build, server.url(name), out, "limited.bin", "--limit-kb", str(LIMIT_KB),
                         "--measure-seconds", str(LIMIT_SECONDS))
        wanted = LIMIT_KB * 1024
        print("engine speed limit %d KB/s over %d s: %.0f B/s, %+.1f%% (goal within 5%%)"
              % (LIMIT_KB, LIMIT_SECONDS, figures["rate"], (figures["rate"] - wanted) * 100.0 / wanted))

        worst = max(peaks, key=lambda f: f["peak_working_set_mb"])
        print("engine peak memory over the 1 GiB downloads: working set %.1f MB, private %.1f MB (goal < 64 MB)"
              % (worst["peak_working_set_mb"], max(f["peak_private_mb"] for f in peaks)))
    finally:
        server.stop()
        shutil.rmtree(out, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())

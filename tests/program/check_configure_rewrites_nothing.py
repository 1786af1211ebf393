"""A second configure must leave every file the build reads as it was: a file written again gets
a new time, and all that is made from it (the tools archive, both programs) is made again.
Configures the tree twice into a scratch folder and names each file the second one rewrote,
CMake's own bookkeeping aside."""
import argparse
import os
import subprocess
import sys
import tempfile
import time

# Written by CMake itself at every configure; ninja reads them only to re-check the configure.
CMAKE_OWN = {"build.ninja", "rules.ninja", "CMakeCache.txt"}


def file_times(root):
    times = {}
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d != "CMakeFiles"]
        for name in files:
            if name in CMAKE_OWN:
                continue
            path = os.path.join(folder, name)
            times[os.path.relpath(path, root)] = os.stat(path).st_mtime_ns
    return times


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--toolchain", required=True)
    parser.add_argument("--build-type", required=True)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="varnix-configure.") as scratch:
        command = [args.cmake, "-S", args.source, "-B", scratch, "-G", "Ninja",
                   "-DCMAKE_TOOLCHAIN_FILE=" + args.toolchain, "-DCMAKE_BUILD_TYPE=" + args.build_type]
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
        before = file_times(scratch)
        time.sleep(1.1)  # a rewrite must show even on a coarse clock
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
        after = file_times(scratch)
    rewritten = sorted(path for path, stamp in after.items() if before.get(path) != stamp)
    for path in rewritten:
        print(f"the second configure rewrote {path}")
    return 1 if rewritten else 0


if __name__ == "__main__":
    sys.exit(main())

"""The test suite's loopback file server (tests/support/engine_test_server.py) in nginx's place, for
scripts/bench --smoke on a machine without nginx (scripts/setup installs it only for the real
benchmarks): the same addresses as nginx_peer.Nginx (NAME, throttled/NAME, whole/NAME)."""
import os
import subprocess
import sys
import tempfile
import time

from nginx_peer import stop_peer

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(os.path.dirname(HERE), "tests", "support", "engine_test_server.py")
THROTTLED_RATE = 5 << 20   # nginx's "limit_rate 5m"


class LoopbackFiles:
    """Serves root on loopback ports of its own: HTTP, and HTTPS given the test CA's folder."""

    name = "the loopback test server"

    def __init__(self, root, ca_dir=None):
        self.state = tempfile.mkdtemp(prefix="varnix-files-")
        port_file = os.path.join(self.state, "ports")
        # A folder without certificates gives plain HTTP only.
        command = [sys.executable, SERVER, "--root", root, "--port-file", port_file, "--ca-dir", ca_dir or self.state,
                   "--idle-exit", "300"]
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while not os.path.exists(port_file):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise RuntimeError("the loopback test server did not start")
            time.sleep(0.05)
        with open(port_file) as ports:
            self.ports = {kind: int(port) for kind, port in (line.strip().split("=") for line in ports if "=" in line)}

    def url(self, scheme, path):
        query = ""
        for prefix, option in (("throttled/", "?rate=%d" % THROTTLED_RATE), ("whole/", "?ranges=0")):
            if path.startswith(prefix):
                path, query = path[len(prefix):], option
        return "%s://127.0.0.1:%d/files/%s%s" % (scheme, self.ports[scheme], path, query)

    def stop(self):
        stop_peer(self.process, self.state)

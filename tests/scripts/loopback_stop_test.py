"""A loopback server (sample server, HTTP test server) ends on SIGTERM even when the signal lands
while its main thread holds the stop event's lock, as Event.wait does for a moment each time it
wakes up: its handler must not wait for that lock. The event below holds it for the whole wait, so
that the signal always lands there."""
import os
import signal
import subprocess
import sys
import tempfile
import time

SERVER = r'''
import sys, threading, time
sys.path.insert(0, sys.argv[1])
import loopback_http

class HeldEvent(threading.Event):
    def wait(self, timeout=None):
        with self._cond:
            time.sleep(timeout or 0.1)
        return self.is_set()

server = loopback_http.Server(0, loopback_http.Handler, loopback_http.RequestLog())
loopback_http.serve_until_stopped({"http": server}, sys.argv[2], "test server", HeldEvent())
'''


def main():
    scripts = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="varnix-loopback-stop.") as state:
        process = subprocess.Popen([sys.executable, "-c", SERVER, scripts, state], stdout=subprocess.DEVNULL)
        ports = os.path.join(state, "ports.txt")
        deadline = time.time() + 20
        while not os.path.exists(ports) and time.time() < deadline and process.poll() is None:
            time.sleep(0.05)
        if not os.path.exists(ports):
            process.kill()
            print("the server did not start")
            return 1
        time.sleep(0.3)
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            print("the server did not end within 10 s of SIGTERM")
            return 1
        if os.path.exists(ports):
            print("the server ended without taking its ports file away")
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

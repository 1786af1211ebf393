"""Debian's nginx as the real peer of the download benchmarks: started on loopback ports of its
own with a configuration in a temporary folder, serving one folder, stopped afterwards."""
import hashlib
import os
import shutil
import socket
import subprocess
import tempfile
import time

NGINX_CONF = """\
worker_processes 4;
pid {state}/nginx.pid;
error_log {state}/error.log warn;
events {{ worker_connections 256; }}
http {{
    access_log off;
    sendfile on;
    tcp_nopush on;
    default_type application/octet-stream;
    client_body_temp_path {state}/body;
    proxy_temp_path {state}/proxy;
    fastcgi_temp_path {state}/fastcgi;
    uwsgi_temp_path {state}/uwsgi;
    scgi_temp_path {state}/scgi;
    server {{
        listen 127.0.0.1:{http};
{tls}        root {root};
        location /throttled/ {{ alias {root}/; limit_rate 5m; }}
        location /whole/ {{ alias {root}/; max_ranges 0; }}
    }}
}}
"""


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def md5_of(path):
    digest = hashlib.md5()
    with open(path, "rb") as source:
        for block in iter(lambda: source.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


TLS_LISTENER = """\
        listen 127.0.0.1:{https} ssl;
        ssl_certificate {ca_dir}/server.pem;
        ssl_certificate_key {ca_dir}/server.key;
"""


class Nginx:
    """Debian's nginx serving root on a loopback port of its own for HTTP and, given the test CA's
    folder (server.pem, server.key), one for HTTPS. /throttled/ holds each connection to 5 MB/s,
    /whole/ answers without ranges."""

    name = "nginx"

    def __init__(self, root, ca_dir=None):
        self.state = tempfile.mkdtemp(prefix="varnix-nginx-")
        self.ports = {"http": free_port()}
        tls = ""
        if ca_dir:
            self.ports["https"] = free_port()
            tls = TLS_LISTENER.format(https=self.ports["https"], ca_dir=ca_dir)
        config = os.path.join(self.state, "nginx.conf")
        with open(config, "w") as out:
            out.write(NGINX_CONF.format(state=self.state, root=root, http=self.ports["http"], tls=tls))
        self.process = subprocess.Popen(["nginx", "-p", self.state, "-c", config, "-g", "daemon off;"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while not all(self.accepts(port) for port in self.ports.values()):
            if self.process.poll() is not None or time.monotonic() > deadline:
                log = open(os.path.join(self.state, "error.log")).read() if os.path.exists(
                    os.path.join(self.state, "error.log")) else ""
                self.stop()
                raise RuntimeError("nginx did not start: " + log.strip())
            time.sleep(0.05)

    @staticmethod
    def accepts(port):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return True
        except OSError:
            return False

    def url(self, scheme, path):
        return "%s://127.0.0.1:%d/%s" % (scheme, self.ports[scheme], path)

    def stop(self):
        stop_peer(self.process, self.state)


def stop_peer(process, state):
    """Ends a peer's process (killed when it does not end within 10 s) and removes its folder."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    shutil.rmtree(state, ignore_errors=True)



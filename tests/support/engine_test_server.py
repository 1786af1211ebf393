#!/usr/bin/env python3
"""Loopback file server for the download engine's tests and benchmark (standard library only).

  engine_test_server.py --root DIR --port-file FILE [--ca-dir DIR] [--idle-exit SECONDS]

Listens on 127.0.0.1 on ports the system chooses: plain HTTP always; when --ca-dir holds them,
HTTPS with the test CA's certificate for 127.0.0.1 (server.pem/.key), with a certificate that
no client trusts (untrusted.pem/.key) and with one of the CA for another host name
(wronghost.pem/.key). Once listening it writes FILE (replaced as a whole) with one line per
listener: "http=PORT", "https=PORT", "untrusted=PORT", "wronghost=PORT".

Addresses:
  /files/NAME?OPTIONS     the file DIR/NAME, with single byte ranges, If-Range, ETag and
                          Last-Modified; HEAD as well. OPTIONS, any combination:
                            ranges=0        Range is ignored: always the whole file (200)
                            rate=N          each connection is held to N bytes per second
                            stall_after=N   after N body bytes nothing more is sent, the
                                            connection stays open
                            stall_start_after=N  the same, only for a response that begins at
                                            byte 0: one connection hangs, the others are
                                            served whole
                            drop_after=N    after N body bytes and a pause of half a second
                                            the connection is closed, short of the announced
                                            length: connections that run side by side break
                                            off together (with ranges=0: a server that lies
                                            about its size)
                            chunked=1       chunked encoding, so the size is not announced
                            burst=1         head and body in one write (keep-alive as ever)
                            max_conns=N     503 while N requests for this file are in flight
                            refuse_delay=MS the 503 of max_conns comes MS milliseconds late
                                            (the accepted connections may be done by then)
                            status=N        answer N with a short body instead of the file
  /redirect/K/REST        302 to /redirect/K-1/REST, and at K=0 to /REST (query kept)
  /to-http/REST           302 to /REST on the plain listener (query kept)
  /_md5/NAME              MD5 of DIR/NAME in hex, computed here
  /_quota?bytes=N         mounts a file system of N bytes (tmpfs, needs root) on a new folder
                          and answers its host path; 503 with the reason when mounting fails
  /_quota_release?path=P  unmounts and removes a folder that /_quota made; the server does
                          the same for every one left when it stops
  /_log                   one line per request: "METHOD PATH range=R if-range=I status=S"
  /_clear_log             empties the log
  /_shutdown              stops the server
Anything else is 404. The server also stops by itself after --idle-exit seconds without a
request (a test that crashed can't leave it behind).
"""
import argparse
import email.utils
import hashlib
import http.server
import os
import select
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

CHUNK = 256 * 1024


class State:
    def __init__(self, root):
        self.root = root
        self.lock = threading.Lock()
        self.log = []
        self.in_flight = {}
        self.quotas = set()
        self.last_request = time.monotonic()
        self.stopping = threading.Event()
        self.ports = {}   # listener name -> port, once all listen


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "EngineTestServer"
    state = None  # set per server

    def log_message(self, *args):
        pass

    def setup(self):
        # The handshake runs here, on the connection's own thread, not in the accept loop.
        if isinstance(self.request, ssl.SSLSocket):
            self.request.do_handshake()
        super().setup()

    def do_HEAD(self):
        self.handle_request(head=True)

    def do_GET(self):
        self.handle_request(head=False)

    # -- plumbing ------------------------------------------------------------------------
    def record(self, status):
        line = "%s %s range=%s if-range=%s status=%d" % (
            self.command, self.path, self.headers.get("Range", "-"), self.headers.get("If-Range", "-"), status)
        with self.state.lock:
            self.state.log.append(line)

    def send_text(self, status, text, extra=None):
        body = text.encode("utf-8")
        self.record(status)
        self.send_response(status)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        for name, value in (extra or {}).items():
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def handle_request(self, head):
        self.state.last_request = time.monotonic()
        url = urllib.parse.urlsplit(self.path)
        path = urllib.parse.unquote(url.path)
        options = dict(urllib.parse.parse_qsl(url.query))
        if path == "/_log":
            with self.state.lock:
                text = "".join(line + "\n" for line in self.state.log)
            return self.send_text(200, text)
        if path == "/_clear_log":
            with self.state.lock:
                self.state.log.clear()
            return self.send_text(200, "ok")
        if path == "/_shutdown":
            self.send_text(200, "ok")
            self.state.stopping.set()
            return
        if path == "/_quota":
            made, text = make_quota_folder(int(options.get("bytes", "0")))
            if made:
                with self.state.lock:
                    self.state.quotas.add(made)
            return self.send_text(200 if made else 503, made or text)
        if path == "/_quota_release":
            folder = options.get("path", "")
            with self.state.lock:
                known = folder in self.state.quotas
                self.state.quotas.discard(folder)
            if not known:
                return self.send_text(404, "not a quota folder")
            release_quota_folder(folder)
            return self.send_text(200, "ok")
        if path.startswith("/_md5/"):
            file_path = self.file_path(path[len("/_md5/"):])
            if not file_path:
                return self.send_text(404, "not found")
            digest = hashlib.md5()
            with open(file_path, "rb") as source:
                for block in iter(lambda: source.read(1 << 20), b""):
                    digest.update(block)
            return self.send_text(200, digest.hexdigest())
        if path.startswith("/redirect/"):
            count, _, rest = path[len("/redirect/"):].partition("/")
            left = int(count) - 1 if count.isdigit() else 0
            target = ("/redirect/%d/%s" % (left, rest)) if left > 0 else "/" + rest
            if url.query:
                target += "?" + url.query
            return self.send_text(302, "moved", {"Location": target})
        if path.startswith("/to-http/"):
            target = "http://127.0.0.1:%d/%s" % (self.state.ports["http"], path[len("/to-http/"):])
            if url.query:
                target += "?" + url.query
            return self.send_text(302, "moved", {"Location": target})
        if path.startswith("/files/"):
            return self.serve_file(path[len("/files/"):], options, head)
        return self.send_text(404, "not found")

    def file_path(self, name):
        if not name or "/" in name or "\\" in name or name in (".", ".."):
            return None
        full = os.path.join(self.state.root, name)
        return full if os.path.isfile(full) else None

    # -- files ---------------------------------------------------------------------------
    def serve_file(self, name, options, head):
        if "status" in options:
            return self.send_text(int(options["status"]), "status on request")
        file_path = self.file_path(name)
        if not file_path:
            return self.send_text(404, "not found")
        limit = int(options.get("max_conns", "0"))
        with self.state.lock:
            busy = self.state.in_flight.get(name, 0)
            if limit and busy >= limit:
                busy = -1
            else:
                self.state.in_flight[name] = busy + 1
        if busy < 0:
            time.sleep(int(options.get("refuse_delay", "0")) / 1000.0)
            return self.send_text(503, "too many connections")
        try:
            self.send_file(file_path, options, head)
        except (ConnectionError, BrokenPipeError, socket.timeout, ssl.SSLError, OSError):
            self.close_connection = True
        finally:
            with self.state.lock:
                self.state.in_flight[name] -= 1

    def send_file(self, file_path, options, head):
        info = os.stat(file_path)
        size = info.st_size
        etag = '"%x-%x"' % (size, info.st_mtime_ns)
        modified = email.utils.formatdate(info.st_mtime, usegmt=True)
        first, last = 0, size - 1
        partial = False
        wanted = self.headers.get("Range")
        if_range = self.headers.get("If-Range")
        if if_range and if_range not in (etag, modified):
            wanted = None
        if wanted and options.get("ranges") != "0":
            spec = parse_range(wanted, size)
            if spec == "unsatisfiable":
                return self.send_text(416, "range not satisfiable", {"Content-Range": "bytes */%d" % size})
            if spec:
                first, last = spec
                partial = True
        chunked = options.get("chunked") == "1"
        status = 206 if partial else 200
        self.record(status)
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("ETag", etag)
        self.send_header("Last-Modified", modified)
        if options.get("ranges") != "0":
            self.send_header("Accept-Ranges", "bytes")
        if partial:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (first, last, size))
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(last - first + 1))
        if options.get("burst") == "1" and not head:
            # Head and body in one write: the client finds all of it waiting at once.
            with open(file_path, "rb") as source:
                source.seek(first)
                body = source.read(last - first + 1)
            self._headers_buffer.append(b"\r\n")
            self.wfile.write(b"".join(self._headers_buffer) + body)
            self._headers_buffer = []
            return
        self.end_headers()
        if head:
            return
        rate = int(options.get("rate", "0"))
        stall_after = int(options.get("stall_after", "-1"))
        if first == 0 and "stall_start_after" in options:
            stall_after = int(options["stall_start_after"])
        drop_after = int(options.get("drop_after", "-1"))
        count = last - first + 1
        with open(file_path, "rb") as source:
            if (not rate and stall_after < 0 and drop_after < 0 and not chunked
                    and not isinstance(self.connection, ssl.SSLSocket)):
                self.connection.sendfile(source, first, count)
                return
            source.seek(first)
            self.send_paced(source, count, rate, stall_after, drop_after, chunked)

    def send_paced(self, source, count, rate, stall_after, drop_after, chunked):
        started = time.monotonic()
        sent = 0
        piece = CHUNK if not rate else max(1024, min(CHUNK, rate // 20))
        while sent < count:
            if 0 <= stall_after <= sent:
                self.stall()
                return
            if 0 <= drop_after <= sent:
                self.drop()
                return
            size = min(piece, count - sent)
            for limit in (stall_after, drop_after):
                if limit >= 0:
                    size = min(size, limit - sent)
            block = source.read(size)
            if not block:
                break
            if chunked:
                self.wfile.write(b"%x\r\n" % len(block) + block + b"\r\n")
            else:
                self.wfile.write(block)
            sent += len(block)
            if rate:
                due = started + sent / rate
                delay = due - time.monotonic()
                if delay > 0:
                    time.sleep(delay)
        if chunked:
            self.wfile.write(b"0\r\n\r\n")

    def drop(self):
        """Ends the connection in the middle of the body, as a server that breaks off does."""
        self.close_connection = True
        self.wfile.flush()
        time.sleep(0.5)
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def stall(self):
        """Holds the connection without sending until the client leaves or the server stops."""
        self.close_connection = True
        while not self.state.stopping.is_set():
            readable, _, _ = select.select([self.connection], [], [], 0.5)
            if readable:
                try:
                    if not self.connection.recv(1):
                        return
                except (OSError, ssl.SSLError):
                    return
            self.state.last_request = time.monotonic()


def parse_range(header, size):
    """(first, last) for one byte range, "unsatisfiable", or None to send the whole file."""
    if not header.startswith("bytes=") or "," in header:
        return None
    first_text, _, last_text = header[len("bytes="):].strip().partition("-")
    try:
        if first_text == "":
            length = int(last_text)
            if length <= 0:
                return "unsatisfiable"
            return max(0, size - length), size - 1
        first = int(first_text)
        last = int(last_text) if last_text else size - 1
    except ValueError:
        return None
    if first >= size:
        return "unsatisfiable"
    if last < first:
        return None
    return first, min(last, size - 1)


def make_quota_folder(size):
    """(host path, "") of a new folder on a file system of `size` bytes, or ("", reason)."""
    if size <= 0:
        return "", "bytes=N is needed"
    folder = tempfile.mkdtemp(prefix="varnix-quota-")
    result = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d,mode=0777" % size, "tmpfs", folder],
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if result.returncode != 0:
        os.rmdir(folder)
        return "", "mount failed: " + result.stdout.decode("utf-8", "replace").strip()
    return folder, ""


def release_quota_folder(folder):
    # Lazily: a client may still hold a file open in it.
    subprocess.run(["umount", "--lazy", folder], stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        os.rmdir(folder)
    except OSError:
        pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64


def make_server(state, context):
    handler = type("BoundHandler", (Handler,), {"state": state})
    server = Server(("127.0.0.1", 0), handler)
    if context:
        server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    return server


def tls_context(cert, key):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    return context


def let_go_of_inherited_files():
    """ctest waits until every copy of a test's pipes is closed, and a process started through
    Wine inherits its standard streams and whatever else was left open (other tests' pipes,
    ctest's log): keep none of them."""
    os.closerange(3, 65536)
    null = os.open(os.devnull, os.O_RDWR)
    for fd in (0, 1, 2):
        try:
            os.dup2(null, fd)
        except OSError:
            pass
    if null > 2:
        os.close(null)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--ca-dir", default=os.path.join(os.environ.get("VARNIX_DEPS") or os.path.expanduser("~/.cache/varnix-deps"), "testca"))
    parser.add_argument("--idle-exit", type=float, default=300)
    parser.add_argument("--keep-streams", action="store_true", help="for debugging: keep stdout and stderr")
    args = parser.parse_args()
    if not args.keep_streams:
        let_go_of_inherited_files()

    state = State(os.path.abspath(args.root))
    servers = {"http": make_server(state, None)}
    server_pem = os.path.join(args.ca_dir, "server.pem")
    server_key = os.path.join(args.ca_dir, "server.key")
    if os.path.isfile(server_pem) and os.path.isfile(server_key):
        servers["https"] = make_server(state, tls_context(server_pem, server_key))
    for kind in ("untrusted", "wronghost"):
        pem = os.path.join(args.ca_dir, kind + ".pem")
        key = os.path.join(args.ca_dir, kind + ".key")
        if os.path.isfile(pem):
            servers[kind] = make_server(state, tls_context(pem, key if os.path.isfile(key) else pem))

    for server in servers.values():
        threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True).start()

    state.ports = {kind: server.server_address[1] for kind, server in servers.items()}
    lines = "".join("%s=%d\n" % (kind, server.server_address[1]) for kind, server in servers.items())
    fresh = args.port_file + ".new"
    with open(fresh, "w") as out:
        out.write(lines)
    os.replace(fresh, args.port_file)

    while not state.stopping.wait(0.5):
        if time.monotonic() - state.last_request > args.idle_exit:
            break
    for server in servers.values():
        server.shutdown()
        server.server_close()
    for folder in list(state.quotas):
        release_quota_folder(folder)
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""What the sample server (scripts/sample_server.py) and the HTTP client tests' server
(tests/support/http_test_server.py) share: the request log, the handler's replies and the
share-link service's page and form check, the threaded HTTP/HTTPS listener on 127.0.0.1, and
starting and stopping such a server as a detached process (standard library only)."""
import http.server
import json
import os
import signal
import socketserver
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse

BROWSER_AGENT = "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:25.0) Gecko/20100101 Firefox/25.0"


class RequestLog:
    """One line per request, kept in memory and appended to a file; /__requests reads it back."""

    def __init__(self, path=None):
        self.lock = threading.Lock()
        self.lines = []
        self.path = path
        if path:
            open(path, "w").close()

    def add(self, line):
        with self.lock:
            self.lines.append(line)
            if self.path:
                with open(self.path, "a", encoding="utf-8") as log:
                    log.write(line + "\n")

    def text(self):
        with self.lock:
            return "\n".join(self.lines) + "\n"


def share_page(surl, token, nid):
    """A share page as the service shows it; a token of None leaves the token out."""
    lines = ["<html><head><script>", "var yunData = {", "  surl : '%s'," % surl]
    if token is not None:
        lines.append("  download_permit_token: '%s'," % token)
    lines += ["};", 'var file = {"nid": "%s", "size": 1024};' % nid, "</script></head></html>"]
    return "\n".join(lines).encode("utf-8")


def form_body(surl, nid, token):
    """The download interface reads its form raw: the values exactly as the page gave them."""
    return "shorturl=%s&nid=%s&download_permit_token=%s" % (surl, nid, token)


class Handler(http.server.BaseHTTPRequestHandler):
    """Logs every request; subclasses answer in route(send_body) and route_post(body)."""
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass   # one line per request goes to the server's RequestLog instead

    def note(self, line):
        self.server.request_log.add(line)

    def reply(self, status, body=b"", headers=(), send_body=True):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if send_body:
            self.wfile.write(body)

    def redirect(self, location, send_body=True):
        self.reply(302, b"moved", [("Location", location)], send_body)

    def is_tls(self):
        return isinstance(self.connection, ssl.SSLSocket)

    def do_HEAD(self):
        self.note("HEAD %s" % self.path)
        self.route(False)

    def do_GET(self):
        self.note("GET %s" % self.path)
        if urllib.parse.urlsplit(self.path).path == "/__requests":
            text = self.server.request_log.text()
            self.reply(200, text.encode("utf-8"), [("Content-Type", "text/plain; charset=utf-8")])
        else:
            self.route(True)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0") or 0)
        body = self.rfile.read(length).decode("utf-8", "replace")
        self.note("POST %s %s" % (self.path, body))
        self.route_post(body)

    def route(self, send_body):
        self.reply(404, b"not found", send_body=send_body)

    def route_post(self, body):
        self.reply(404, b"not found")

    def share_get(self, surl, token, nid, send_body):
        """The share page, for browsers only (the client sends a browser's user agent)."""
        if self.headers.get("User-Agent") != BROWSER_AGENT:
            self.note("  refused: user agent %r" % self.headers.get("User-Agent"))
            self.reply(403, b"browsers only", send_body=send_body)
        else:
            self.reply(200, share_page(surl, token, nid), [("Content-Type", "text/html; charset=utf-8")], send_body)

    def share_post_accepted(self, share_id, surl, nid, token, body):
        """Checks the client's form POST to /s/SHARE_ID/share/downloadfile; a refusal is logged
        and answered with 400, and False is returned."""
        scheme = "https" if self.is_tls() else "http"
        expected_referer = "%s://%s/s/%s/lk/%s" % (scheme, self.headers.get("Host"), share_id, surl)
        expected_form = form_body(surl, nid, token) if token is not None else None
        problems = []
        if "User-Agent" in self.headers:
            problems.append("user agent %r sent" % self.headers["User-Agent"])
        if self.headers.get("Referer") != expected_referer:
            problems.append("referer %r, expected %r" % (self.headers.get("Referer"), expected_referer))
        if self.headers.get("Content-Type") != "application/x-www-form-urlencoded":
            problems.append("content type %r" % self.headers.get("Content-Type"))
        if body != expected_form:
            problems.append("form %r, expected %r" % (body, expected_form))
        if problems:
            self.note("  refused: " + "; ".join(problems))
            self.reply(400, json.dumps({"errno": 2, "error": problems}).encode("utf-8"))
            return False
        return True


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True        # a stalled handler must not keep the process alive
    allow_reuse_address = True

    def __init__(self, port, handler, request_log, tls=None):
        super().__init__(("127.0.0.1", port), handler)
        self.request_log = request_log
        if tls:
            # The handshake happens in the handler's thread, so a refused one stalls nothing else.
            self.socket = tls.wrap_socket(self.socket, server_side=True, do_handshake_on_connect=False)

    def handle_error(self, request, client_address):
        # A client that refuses our certificate or gives up mid-answer is part of the tests.
        self.request_log.add("  connection ended: %s" % (sys.exc_info()[1],))


def tls_context(pem, key):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(pem, key)
    return context


def serve_until_stopped(servers, state_dir, label, stop_event=None):
    """Runs the listeners, writes STATE/ports.txt (name=port lines and pid=) once all listen, and
    returns after SIGTERM or SIGINT (then stop_event is set) with everything closed."""
    stop_event = stop_event or threading.Event()
    ports = {name: server.server_address[1] for name, server in servers.items()}
    threads = [threading.Thread(target=s.serve_forever, kwargs={"poll_interval": 0.1}) for s in servers.values()]
    for thread in threads:
        thread.start()
    # The handler runs in the main thread between two of its steps, maybe while that thread holds
    # the event's lock inside wait(): setting the event there would wait for that lock for ever.
    # It only notes the signal; the loop below sets the event.
    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(True))
    signal.signal(signal.SIGINT, lambda *_: stopping.append(True))
    ports_path = os.path.join(state_dir, "ports.txt")
    with open(ports_path + ".tmp", "w") as out:
        out.write("".join("%s=%d\n" % item for item in ports.items()))
        out.write("pid=%d\n" % os.getpid())
    os.replace(ports_path + ".tmp", ports_path)
    print("%s listening: %s" % (label, ", ".join("%s %d" % item for item in ports.items())), flush=True)
    while not stopping and not stop_event.is_set():
        time.sleep(0.1)
    stop_event.set()
    for server in servers.values():
        server.shutdown()
        server.server_close()
    for thread in threads:
        thread.join()
    os.remove(ports_path)
    print("%s stopped" % label, flush=True)


def read_pid(state_dir):
    try:
        with open(os.path.join(state_dir, "ports.txt")) as ports:
            for line in ports:
                if line.startswith("pid="):
                    return int(line[4:])
    except (OSError, ValueError):
        pass
    return None


def alive(pid):
    # A finished server whose parent is gone may stay a zombie for a while: that counts as ended.
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


def stop(state_dir, label):
    pid = read_pid(state_dir)
    if pid is None or not alive(pid):
        return 0
    os.kill(pid, signal.SIGTERM)
    deadline = time.time() + 10
    while alive(pid) and time.time() < deadline:
        time.sleep(0.05)
    if alive(pid):
        print("%s %d did not stop" % (label, pid), file=sys.stderr)
        return 1
    return 0


def start(command, state_dir, label):
    """Starts command (a serve run) detached, with no handle on the caller's pipes so that ctest
    does not wait for it, and returns once STATE/ports.txt appears (printing it)."""
    stop(state_dir, label)   # one left over from an interrupted run
    os.makedirs(state_dir, exist_ok=True)
    ports_path = os.path.join(state_dir, "ports.txt")
    if os.path.exists(ports_path):
        os.remove(ports_path)
    with open(os.path.join(state_dir, "server.out"), "w") as out:
        child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                 start_new_session=True)
    deadline = time.time() + 15
    while time.time() < deadline:
        if os.path.exists(ports_path):
            with open(ports_path) as ports:
                print(ports.read(), end="")
            return 0
        if child.poll() is not None:
            break
        time.sleep(0.05)
    print("the %s did not start; its output:" % label, file=sys.stderr)
    with open(os.path.join(state_dir, "server.out")) as out:
        sys.stderr.write(out.read())
    return 1

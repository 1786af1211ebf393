#!/usr/bin/env python3
"""Loopback HTTP and HTTPS server for the HTTP client tests (standard library only).

  http_test_server.py start --certs DIR --state DIR   start in the background, return when ready
  http_test_server.py stop --state DIR                stop the one started with this state folder
  http_test_server.py serve --certs DIR --state DIR   run in the foreground until SIGTERM/SIGINT

Listeners, all on 127.0.0.1 with ports chosen by the system, written to STATE/ports.txt as
name=port lines once every one is listening:
  http       plain HTTP
  https      HTTPS with server.pem (test CA; 127.0.0.1 and localhost)
  wronghost  HTTPS with wronghost.pem (test CA; another host name only)
  untrusted  HTTPS with untrusted.pem (not signed by the test CA)
Every request is appended to STATE/requests.log and can be read back from /__requests.
"""
import argparse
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

# Share links: /s/<case>/lk/<surl> serves the share page, /s/<case>/go redirects to it, and
# /s/<case>/share/downloadfile is the download interface that checks the client's form POST.
SHARES = {
    "ok": dict(surl="1aBcD", nid="584127", token="tk-9f3e",
               reply={"errno": 0, "data": {"downloadurl": "https://dl.example.com/f.iso?sign=x&t=1"}}),
    # Blanks, "+", "%" and Chinese travel as they are: the service reads the form raw.
    "raw": dict(surl="raw1", nid="n 1+2", token="令牌 x%41y",
                reply={"data": {"downloadurl": "http://dl.example.com/raw.iso"}}),
    "fileurl": dict(surl="file1", nid="1", token="t",
                    reply={"data": {"downloadurl": "file:///C:/windows/win.ini"}}),
    # Values the raw form cannot carry: the client must not post them at all.
    "ampersand": dict(surl="amp1", nid="1", token="a&b", reply={"data": {"downloadurl": "http://x/"}}),
    "equals": dict(surl="eq1", nid="n=1", token="t", reply={"data": {"downloadurl": "http://x/"}}),
    "linebreak": dict(surl="lb1", nid="1", token="t\r\nX-Extra: 1", reply={"data": {"downloadurl": "http://x/"}}),
    "control": dict(surl="ctl1", nid="1", token="t\x01u", reply={"data": {"downloadurl": "http://x/"}}),
    "nulldata": dict(surl="nul1", nid="1", token="t", reply={"errno": 0, "data": None}),
    "notstring": dict(surl="num1", nid="1", token="t", reply={"data": {"downloadurl": 5}}),
    "notjson": dict(surl="txt1", nid="1", token="t", reply="<html>service busy</html>"),
    "deepjson": dict(surl="deep1", nid="1", token="t", reply="[" * 5000),
    "notoken": dict(surl="nt1", nid="1", token=None, reply={"data": {"downloadurl": "http://x/"}}),
}

STOP = threading.Event()
LOG_LOCK = threading.Lock()
REQUESTS = []
LOG_PATH = None
PORTS = {}


def log_request(line):
    with LOG_LOCK:
        REQUESTS.append(line)
        if LOG_PATH:
            with open(LOG_PATH, "a", encoding="utf-8") as log:
                log.write(line + "\n")


def share_page(case):
    share = SHARES[case]
    lines = ["<html><head><script>", "var yunData = {", "  surl : '%s'," % share["surl"]]
    if share["token"] is not None:
        lines.append("  download_permit_token: '%s'," % share["token"])
    lines += ["};", 'var file = {"nid": "%s", "size": 1024};' % share["nid"], "</script></head></html>"]
    return "\n".join(lines).encode("utf-8")


def form_body(share):
    return "shorturl=%s&nid=%s&download_permit_token=%s" % (share["surl"], share["nid"], share["token"])


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass   # requests are logged by log_request, one line each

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

    def stream_until_closed(self, total, chunked=False):
        piece = b"x" * (1 << 16)
        sent = 0
        try:
            while sent < total and not STOP.is_set():
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece) if chunked else piece)
                sent += len(piece)
        except OSError:
            pass   # the client gave up, as it should
        log_request("  streamed %d bytes" % sent)
        self.close_connection = True

    def path_parts(self):
        return urllib.parse.unquote(urllib.parse.urlsplit(self.path).path, encoding="utf-8").split("/")

    def do_HEAD(self):
        log_request("HEAD %s" % self.path)
        self.route(send_body=False)

    def do_GET(self):
        log_request("GET %s" % self.path)
        self.route(send_body=True)

    def route(self, send_body):
        path = urllib.parse.urlsplit(self.path).path
        parts = self.path_parts()
        if path == "/hello":
            self.reply(200, b"hello from the test server\n", send_body=send_body)
        elif path == "/bytes":
            self.reply(200, bytes(range(256)) * 4, [("Content-Type", "application/octet-stream")], send_body)
        elif path == "/missing":
            self.reply(404, b"<html>no such page</html>", send_body=send_body)
        elif len(parts) == 3 and parts[1] == "redirect" and parts[2].isdigit():
            left = int(parts[2])
            if left == 0:
                self.reply(200, b"final", send_body=send_body)
            else:
                self.redirect("/redirect/%d" % (left - 1), send_body)
        elif path == "/loop":
            self.redirect(self.path, send_body)   # to itself, query and all
        elif path == "/huge":
            # Announces more than any reply kept in memory may hold.
            self.send_response(200)
            self.send_header("Content-Length", str(300 << 20))
            self.end_headers()
            if send_body:
                self.stream_until_closed(300 << 20)
        elif path == "/huge-chunked":
            # Says nothing of its length and keeps sending.
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            if send_body:
                self.stream_until_closed(300 << 20, chunked=True)
        elif path == "/short":
            self.redirect("/files/final.iso?from=short", send_body)
        elif path == "/files/final.iso":
            self.reply(200, b"iso", send_body=send_body)
        elif path == "/to-http":
            self.redirect("http://127.0.0.1:%d/hello" % PORTS["http"], send_body)
        elif path == "/to-https":
            self.redirect("https://127.0.0.1:%d/hello" % PORTS["https"], send_body)
        elif path == "/stall-headers":
            STOP.wait(60)
            self.close_connection = True
        elif path == "/stall-body":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            STOP.wait(60)
            self.close_connection = True
        elif path == "/__requests":
            with LOG_LOCK:
                text = "\n".join(REQUESTS) + "\n"
            self.reply(200, text.encode("utf-8"), [("Content-Type", "text/plain; charset=utf-8")], send_body)
        elif len(parts) >= 4 and parts[1] == "s" and parts[2] in SHARES:
            self.share_get(parts[2], "/".join(parts[3:]), send_body)
        elif len(parts) == 4 and parts[1] == "plain" and parts[2] in SHARES and parts[3] == "page":
            # A share page whose address lacks "lk/" and the short id.
            self.reply(200, share_page(parts[2]), [("Content-Type", "text/html")], send_body)
        else:
            self.reply(404, b"unknown", send_body=send_body)

    def share_get(self, case, rest, send_body):
        share = SHARES[case]
        if rest == "go":
            self.redirect("/s/%s/lk/%s" % (case, urllib.parse.quote(share["surl"], safe="&=")), send_body)
        elif rest == "lk/" + share["surl"]:
            if self.headers.get("User-Agent") != BROWSER_AGENT:
                log_request("  refused: user agent %r" % self.headers.get("User-Agent"))
                self.reply(403, b"browsers only", send_body=send_body)
            else:
                self.reply(200, share_page(case), [("Content-Type", "text/html; charset=utf-8")], send_body)
        else:
            self.reply(404, b"no such share", send_body=send_body)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length).decode("utf-8", "replace")
        log_request("POST %s %s" % (self.path, body))
        parts = self.path_parts()
        if not (len(parts) == 5 and parts[1] == "s" and parts[2] in SHARES and parts[3:] == ["share", "downloadfile"]):
            self.reply(404, b"unknown")
            return
        case = parts[2]
        share = SHARES[case]
        scheme = "https" if isinstance(self.connection, ssl.SSLSocket) else "http"
        expected_referer = "%s://%s/s/%s/lk/%s" % (scheme, self.headers.get("Host"), case, share["surl"])
        problems = []
        if "User-Agent" in self.headers:
            problems.append("user agent %r sent" % self.headers["User-Agent"])
        if self.headers.get("Referer") != expected_referer:
            problems.append("referer %r, expected %r" % (self.headers.get("Referer"), expected_referer))
        if self.headers.get("Content-Type") != "application/x-www-form-urlencoded":
            problems.append("content type %r" % self.headers.get("Content-Type"))
        if share["token"] is None or body != form_body(share):
            problems.append("form %r, expected %r" % (body, form_body(share) if share["token"] else None))
        if problems:
            log_request("  refused: " + "; ".join(problems))
            self.reply(400, json.dumps({"errno": 2, "error": problems}).encode("utf-8"))
            return
        reply = share["reply"]
        text = reply if isinstance(reply, str) else json.dumps(reply, ensure_ascii=False)
        self.reply(200, text.encode("utf-8"), [("Content-Type", "application/json")])


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True        # a stalled handler must not keep the process alive
    allow_reuse_address = True

    def __init__(self, tls_context=None):
        super().__init__(("127.0.0.1", 0), Handler)
        if tls_context:
            # The handshake happens in the handler's thread, so a refused one stalls nothing else.
            self.socket = tls_context.wrap_socket(self.socket, server_side=True, do_handshake_on_connect=False)

    def handle_error(self, request, client_address):
        # A client that refuses our certificate or gives up mid-answer is part of the tests.
        log_request("  connection ended: %s" % (sys.exc_info()[1],))


def tls_context(certs, name):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(certs, name + ".pem"), os.path.join(certs, name + ".key"))
    return context


def serve(args):
    global LOG_PATH
    os.makedirs(args.state, exist_ok=True)
    LOG_PATH = os.path.join(args.state, "requests.log")
    open(LOG_PATH, "w").close()
    servers = {"http": Server()}
    for name, cert in (("https", "server"), ("wronghost", "wronghost"), ("untrusted", "untrusted")):
        servers[name] = Server(tls_context(args.certs, cert))
    for name, server in servers.items():
        PORTS[name] = server.server_address[1]
    threads = [threading.Thread(target=s.serve_forever, kwargs={"poll_interval": 0.1}) for s in servers.values()]
    for thread in threads:
        thread.start()

    signal.signal(signal.SIGTERM, lambda *_: STOP.set())
    signal.signal(signal.SIGINT, lambda *_: STOP.set())
    ports_path = os.path.join(args.state, "ports.txt")
    with open(ports_path + ".tmp", "w") as out:
        out.write("".join("%s=%d\n" % item for item in PORTS.items()))
        out.write("pid=%d\n" % os.getpid())
    os.replace(ports_path + ".tmp", ports_path)
    print("listening: %s" % PORTS, flush=True)

    while not STOP.wait(0.1):
        pass
    for server in servers.values():
        server.shutdown()
        server.server_close()
    os.remove(ports_path)
    print("stopped", flush=True)


def read_pid(state):
    try:
        with open(os.path.join(state, "ports.txt")) as ports:
            for line in ports:
                if line.startswith("pid="):
                    return int(line[4:])
    except OSError:
        pass
    return None


def alive(pid):
    # A finished server whose parent is gone may stay a zombie for a while: that counts as ended.
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


def stop(args):
    pid = read_pid(args.state)
    if pid is None or not alive(pid):
        return 0
    os.kill(pid, signal.SIGTERM)
    deadline = time.time() + 10
    while alive(pid) and time.time() < deadline:
        time.sleep(0.05)
    if alive(pid):
        print("server %d did not stop" % pid, file=sys.stderr)
        return 1
    return 0


def start(args):
    for name in ("server", "wronghost", "untrusted"):
        if not os.path.exists(os.path.join(args.certs, name + ".pem")):
            print("no test certificates in %s: run scripts/setup testca" % args.certs, file=sys.stderr)
            return 1
    stop(args)   # one left over from an interrupted run
    os.makedirs(args.state, exist_ok=True)
    ports_path = os.path.join(args.state, "ports.txt")
    if os.path.exists(ports_path):
        os.remove(ports_path)
    # Detached, with no handle on the caller's pipes, so ctest does not wait for it.
    with open(os.path.join(args.state, "server.out"), "w") as out:
        child = subprocess.Popen([sys.executable, os.path.abspath(__file__), "serve", "--certs", args.certs,
                                  "--state", args.state], stdin=subprocess.DEVNULL, stdout=out,
                                 stderr=subprocess.STDOUT, start_new_session=True)
    deadline = time.time() + 15
    while time.time() < deadline:
        if os.path.exists(ports_path):
            with open(ports_path) as ports:
                print(ports.read(), end="")
            return 0
        if child.poll() is not None:
            break
        time.sleep(0.05)
    print("the test server did not start; its output:", file=sys.stderr)
    with open(os.path.join(args.state, "server.out")) as out:
        sys.stderr.write(out.read())
    return 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("command", choices=["start", "stop", "serve"])
    parser.add_argument("--certs", default=os.path.join(os.environ.get("VARNIX_DEPS") or os.path.expanduser("~/.cache/varnix-deps"), "testca"))
    parser.add_argument("--state", required=True)
    args = parser.parse_args()
    if args.command == "serve":
        serve(args)
        return 0
    return start(args) if args.command == "start" else stop(args)


if __name__ == "__main__":
    sys.exit(main())

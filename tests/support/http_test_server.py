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
import json
import os
import sys
import threading
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import loopback_http  # noqa: E402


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
PORTS = {}


class Handler(loopback_http.Handler):
    def stream_until_closed(self, total, chunked=False):
        piece = b"x" * (1 << 16)
        sent = 0
        try:
            while sent < total and not STOP.is_set():
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece) if chunked else piece)
                sent += len(piece)
        except OSError:
            pass   # the client gave up, as it should
        self.note("  streamed %d bytes" % sent)
        self.close_connection = True

    def path_parts(self):
        return urllib.parse.unquote(urllib.parse.urlsplit(self.path).path, encoding="utf-8").split("/")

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
        elif len(parts) >= 4 and parts[1] == "s" and parts[2] in SHARES:
            self.share_route(parts[2], "/".join(parts[3:]), send_body)
        elif len(parts) == 4 and parts[1] == "plain" and parts[2] in SHARES and parts[3] == "page":
            # A share page whose address lacks "lk/" and the short id.
            share = SHARES[parts[2]]
            page = loopback_http.share_page(share["surl"], share["token"], share["nid"])
            self.reply(200, page, [("Content-Type", "text/html")], send_body)
        else:
            self.reply(404, b"unknown", send_body=send_body)

    def share_route(self, case, rest, send_body):
        share = SHARES[case]
        if rest == "go":
            self.redirect("/s/%s/lk/%s" % (case, urllib.parse.quote(share["surl"], safe="&=")), send_body)
        elif rest == "lk/" + share["surl"]:
            self.share_get(share["surl"], share["token"], share["nid"], send_body)
        else:
            self.reply(404, b"no such share", send_body=send_body)

    def route_post(self, body):
        parts = self.path_parts()
        if not (len(parts) == 5 and parts[1] == "s" and parts[2] in SHARES and parts[3:] == ["share", "downloadfile"]):
            self.reply(404, b"unknown")
            return
        share = SHARES[parts[2]]
        if not self.share_post_accepted(parts[2], share["surl"], share["nid"], share["token"], body):
            return
        reply = share["reply"]
        text = reply if isinstance(reply, str) else json.dumps(reply, ensure_ascii=False)
        self.reply(200, text.encode("utf-8"), [("Content-Type", "application/json")])


def serve(args):
    os.makedirs(args.state, exist_ok=True)
    log = loopback_http.RequestLog(os.path.join(args.state, "requests.log"))
    servers = {"http": loopback_http.Server(0, Handler, log)}
    for name, cert in (("https", "server"), ("wronghost", "wronghost"), ("untrusted", "untrusted")):
        tls = loopback_http.tls_context(os.path.join(args.certs, cert + ".pem"), os.path.join(args.certs, cert + ".key"))
        servers[name] = loopback_http.Server(0, Handler, log, tls)
    for name, server in servers.items():
        PORTS[name] = server.server_address[1]
    loopback_http.serve_until_stopped(servers, args.state, "test server", STOP)


def start(args):
    for name in ("server", "wronghost", "untrusted"):
        if not os.path.exists(os.path.join(args.certs, name + ".pem")):
            print("no test certificates in %s: run scripts/setup testca" % args.certs, file=sys.stderr)
            return 1
    command = [sys.executable, os.path.abspath(__file__), "serve", "--certs", args.certs, "--state", args.state]
    return loopback_http.start(command, args.state, "test server")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("command", choices=["start", "stop", "serve"])
    parser.add_argument("--certs", default=os.path.join(os.environ.get("VARNIX_DEPS") or os.path.expanduser("~/.cache/varnix-deps"), "testca"))
    parser.add_argument("--state", required=True)
    args = parser.parse_args()
    if args.command == "serve":
        serve(args)
        return 0
    return start(args) if args.command == "start" else loopback_http.stop(args.state, "test server")


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""HTTP (or, with --tls CERT KEY, HTTPS) server for the HTTP client's tests.

Binds 127.0.0.1 on a free port, prints "PORT <n>" and serves until killed. It
also ends itself when its parent goes away or after two minutes, so a crashed
test never leaves it behind.
"""
import hashlib
import http.server
import os
import ssl
import sys
import threading
import time
import urllib.parse

LOG = []
LOG_LOCK = threading.Lock()
# Bodies held half-sent until their /release/<id> arrives.
HOLDS = {}


def hold(name):
    with LOG_LOCK:
        return HOLDS.setdefault(name, threading.Event())


# Byte i is i * 7 + 3, which repeats every 256 bytes.
PERIOD = bytes((i * 7 + 3) & 0xFF for i in range(256))


def pattern(n):
    return (PERIOD * (n // 256 + 1))[:n]


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send_body(self, code, body, content_type="application/octet-stream", extra=()):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def record(self):
        path = urllib.parse.urlsplit(self.path).path
        if path != "/log":
            with LOG_LOCK:
                LOG.append(self.path)

    def echo(self, body):
        lengths = self.headers.get_all("Content-Length") or []
        text = "METHOD=%s\nCT=%s\nCL=%s\nCLN=%d\nBODY=" % (
            self.command, self.headers.get("Content-Type", ""), ",".join(lengths), len(lengths))
        self.send_body(200, text.encode() + body, "text/plain")

    def do_POST(self):
        self.record()
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length) if length > 0 else b""
        self.echo(body)

    def do_GET(self):
        self.record()
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        parts = url.path.strip("/").split("/")
        head = parts[0]
        if head == "bytes":
            self.send_body(200, pattern(int(parts[1])))
        elif head == "sha1":
            self.send_body(200, hashlib.sha1(pattern(int(parts[1]))).hexdigest().encode(), "text/plain")
        elif head == "page":
            # /page/<rrggbb>: a white page with a 40 x 30 block of that colour
            # at its top-left corner.
            colour = parts[1] if len(parts) > 1 and len(parts[1]) == 6 else "000000"
            page = ("<html><body style='margin:0;background:#ffffff'><div style='width:40px;height:30px;"
                    "background:#%s'></div></body></html>" % colour)
            self.send_body(200, page.encode(), "text/html")
        elif head == "text":
            self.send_body(200, b"hello from the test server\n", "text/plain")
        elif head == "status":
            code = int(parts[1])
            self.send_body(code, ("error page %d" % code).encode(), "text/plain")
        elif head == "echo":
            self.echo(b"")
        elif head == "headers":
            self.send_body(200, str(self.headers).encode(), "text/plain")
        elif head == "redirect":
            self.send_body(302, b"moved", "text/plain", [("Location", "/text")])
        elif head == "slow":
            time.sleep(int(query.get("ms", ["300"])[0]) / 1000.0)
            self.send_body(200, ("slow " + query.get("id", [""])[0]).encode(), "text/plain")
        elif head == "broken":
            # Announces 1000 bytes, sends 10 and hangs up.
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(2)
        elif head == "stall":
            # Announces 100 bytes, sends 5 and goes quiet.
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"start")
            self.wfile.flush()
            time.sleep(60)
        elif head == "cut":
            # /cut/<announced>/<sent>: a body that ends early, the connection closed.
            self.send_response(200)
            self.send_header("Content-Length", parts[1])
            self.end_headers()
            self.wfile.write(pattern(int(parts[2])))
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(2)
        elif head == "pieces":
            # /pieces/<count>/<size>: the pattern body sent in separate pieces.
            count, size = int(parts[1]), int(parts[2])
            body = pattern(count * size)
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            for i in range(count):
                self.wfile.write(body[i * size:(i + 1) * size])
                self.wfile.flush()
                time.sleep(0.002)
        elif head == "badchunk":
            # A good chunk, then a chunk header that is no number.
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            self.wfile.write(b"5\r\nhello\r\nzz\r\nworld\r\n0\r\n\r\n")
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(2)
        elif head == "endless":
            # A body without a length that never ends: it stops when the
            # client goes (or the watchdog ends the server).
            self.send_response(200)
            self.end_headers()
            block = pattern(65536)
            self.close_connection = True
            try:
                while True:
                    self.wfile.write(block)
            except OSError:
                pass
        elif head == "trickle":
            # 1000 bytes announced, one every 50 ms: never silent, never done soon.
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.close_connection = True
            try:
                for _ in range(1000):
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    time.sleep(0.05)
            except OSError:
                pass
        elif head == "silent":
            # Reads the request and never answers.
            time.sleep(60)
            self.close_connection = True
        elif head == "hold":
            # A slow body without a length: a first part, then the rest once
            # /release/<id> came (or after /hold/<id>/<seconds>, 20 by default),
            # then the end of the connection.
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.end_headers()
            self.wfile.write(b"first part;")
            self.wfile.flush()
            hold(parts[1]).wait(float(parts[2]) if len(parts) > 2 else 20)
            self.wfile.write(b"second part")
            self.wfile.flush()
            self.close_connection = True
        elif head == "release":
            hold(parts[1]).set()
            self.send_body(200, b"released", "text/plain")
        elif head == "log":
            with LOG_LOCK:
                text = "\n".join(LOG)
            self.send_body(200, text.encode(), "text/plain")
        else:
            self.send_body(404, b"no such page", "text/plain")


def watchdog(parent):
    start = time.time()
    while True:
        time.sleep(0.2)
        if os.getppid() != parent or time.time() - start > 120:
            os._exit(0)


def main():
    parent = os.getppid()
    threading.Thread(target=watchdog, args=(parent,), daemon=True).start()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if len(sys.argv) == 4 and sys.argv[1] == "--tls":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()

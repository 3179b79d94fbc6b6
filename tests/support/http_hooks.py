#!/usr/bin/python3
"""A web server for Tarnhof's tests that also takes POSTs (a webhook), bound to 127.0.0.1.

    http_hooks.py --dir FOLDER --posts DIR [--port 0] [--status 200] [--silent]
                  [--delay SECONDS] [--cert PEM --key PEM]

GET and HEAD serve FOLDER as Python's http.server does. Every POST is written to DIR as
post-NNNN.json (written whole, then renamed): its path, headers and body (base64),
and answered with --status; with --silent it is never answered, with --delay only
that many seconds after it was kept (a server slower than its client's timeout). With --cert and --key
the server speaks HTTPS. The line "Serving HTTP on 127.0.0.1 port N" names the port;
one log line per request goes to standard error.
"""
import argparse
import base64
import functools
import itertools
import json
import os
import ssl
import threading
import time
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--dir", required=True)
    p.add_argument("--posts", required=True)
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--status", type=int, default=200)
    p.add_argument("--silent", action="store_true")
    p.add_argument("--delay", type=float, default=0)
    p.add_argument("--cert")
    p.add_argument("--key")
    a = p.parse_args()
    counter = itertools.count(1)
    lock = threading.Lock()

    class Handler(SimpleHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0") or "0")
            body = self.rfile.read(length) if length > 0 else b""
            with lock:
                n = next(counter)
            record = {
                "path": self.path,
                "headers": [[k, v] for k, v in self.headers.items()],
                "body": base64.b64encode(body).decode(),
            }
            name = os.path.join(a.posts, "post-%04d.json" % n)
            with open(name + ".part", "w", encoding="utf-8") as f:
                json.dump(record, f)
            os.rename(name + ".part", name)
            if a.silent:
                time.sleep(3600)
                return
            if a.delay > 0:
                time.sleep(a.delay)
            answer = b"ok\n" if a.status < 300 else b"refused by the test\n"
            self.send_response(a.status)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(answer)))
            self.end_headers()
            self.wfile.write(answer)

    ThreadingHTTPServer.daemon_threads = True
    server = ThreadingHTTPServer(("127.0.0.1", a.port), functools.partial(Handler, directory=a.dir))
    if a.cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(a.cert, a.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("Serving HTTP on 127.0.0.1 port %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()

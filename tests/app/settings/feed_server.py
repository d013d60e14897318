#!/usr/bin/env python3
"""A local HTTPS update host for the update-check tests.

feed_server.py CERT KEY PORTFILE: listens on 127.0.0.1 (a free port, written
to PORTFILE) and serves
  /tarnwick/latest.json  a valid feed of build 101
  /notfound.json         status 404 with a valid feed body
  /garbage.json          status 200 with a body that is not JSON
  /hang.json             never answers
  /forged.json           a feed of build 101 whose version carries a line feed
  /endless.json          status 200 and a body that never ends
  /drip.json             status 200 and one byte of a body every 0.2 s, for ever
  /moved.json            a redirect to /tarnwick/latest.json on the same host
  /to-http.json          a redirect to the same feed over plain HTTP, served on
                         another free port; a request that arrives there is
                         answered and noted as "plain" in PORTFILE.plain
"""
import http.server
import os
import ssl
import sys
import threading
import time

FEED = b'{"version": "1.0.1", "build": 101, "released": 1766000000}'


PLAIN = {"port": 0, "note": ""}


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.server.plain:
            with open(PLAIN["note"], "a") as out:
                out.write("plain " + self.path + "\n")
        redirects = {
            "/moved.json": "/tarnwick/latest.json",
            "/to-http.json": "http://127.0.0.1:%d/tarnwick/latest.json" % PLAIN["port"],
        }
        if self.path in redirects:
            self.send_response(302)
            self.send_header("Location", redirects[self.path])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if self.path == "/hang.json":
            threading.Event().wait()
        if self.path in ("/endless.json", "/drip.json"):
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.end_headers()
            try:
                if self.path == "/endless.json":
                    chunk = b" " * 65536
                    while True:
                        self.wfile.write(chunk)
                else:
                    while True:
                        self.wfile.write(b" ")
                        self.wfile.flush()
                        time.sleep(0.2)
            except OSError:
                return
        routes = {
            "/tarnwick/latest.json": (200, FEED),
            "/notfound.json": (404, FEED),
            "/garbage.json": (200, b"<html>maintenance</html>"),
            "/forged.json": (200, b'{"version": "9\\nupdate download url=x", "build": 101, '
                                  b'"released": 1766000000}'),
        }
        status, body = routes.get(self.path, (404, b"no such page"))
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def main():
    cert, key, port_file = sys.argv[1:4]
    plain = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    plain.daemon_threads = True
    plain.plain = True
    PLAIN["port"] = plain.server_address[1]
    PLAIN["note"] = port_file + ".plain"
    threading.Thread(target=plain.serve_forever, daemon=True).start()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.plain = False
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    temp = port_file + ".tmp"
    with open(temp, "w") as out:
        out.write(str(server.server_address[1]))
    os.rename(temp, port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()

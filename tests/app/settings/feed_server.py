#!/usr/bin/env python3
"""A local HTTPS update host for the update-check tests.

feed_server.py CERT KEY PORTFILE: listens on 127.0.0.1 (a free port, written
to PORTFILE) and serves
  /tarnwick/latest.json  a valid feed of build 101
  /notfound.json         status 404 with a valid feed body
  /garbage.json          status 200 with a body that is not JSON
  /hang.json             never answers
"""
import http.server
import os
import ssl
import sys
import threading

FEED = b'{"version": "1.0.1", "build": 101, "released": 1766000000}'


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path == "/hang.json":
            threading.Event().wait()
        routes = {
            "/tarnwick/latest.json": (200, FEED),
            "/notfound.json": (404, FEED),
            "/garbage.json": (200, b"<html>maintenance</html>"),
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
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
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

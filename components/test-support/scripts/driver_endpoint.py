#!/usr/bin/env python3
"""The driver endpoint stand-in for tests: HTTPS on 127.0.0.1 with a test CA
made for this run, serving the files under --root at their paths.

A first path segment picks a way to misbehave:
  /truncate/...  announces the whole length, sends half and closes
  /garbage/...   serves other bytes than the file
  /slow/...      waits before answering (two racing downloads overlap)
Every request's path is appended to --log. Prints "port <n> ca <file>" once
it listens, then serves until killed.
"""
import argparse
import http.server
import os
import ssl
import subprocess
import sys
import threading
import time

parser = argparse.ArgumentParser()
parser.add_argument("--root", required=True)
parser.add_argument("--dir", required=True, help="where the CA and the certificate go")
parser.add_argument("--log", required=True)
args = parser.parse_args()

ca_key, ca_cert = os.path.join(args.dir, "ca.key"), os.path.join(args.dir, "ca.pem")
key, csr, cert = os.path.join(args.dir, "server.key"), os.path.join(args.dir, "server.csr"), os.path.join(args.dir, "server.pem")
ext = os.path.join(args.dir, "server.ext")
quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                "-keyout", ca_key, "-out", ca_cert, "-days", "2", "-subj", "/CN=Velmorine test CA"], **quiet)
subprocess.run(["openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                "-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1"], **quiet)
with open(ext, "w") as f:
    f.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n")
subprocess.run(["openssl", "x509", "-req", "-in", csr, "-CA", ca_cert, "-CAkey", ca_key, "-CAcreateserial",
                "-out", cert, "-days", "2", "-extfile", ext], **quiet)

log_lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *a):
        pass

    def do_GET(self):
        with log_lock, open(args.log, "a") as f:
            f.write(self.path + "\n")
        parts = self.path.lstrip("/").split("/", 1)
        mode = parts[0] if parts[0] in ("truncate", "garbage", "slow") else ""
        rel = parts[1] if mode else self.path.lstrip("/")
        path = os.path.realpath(os.path.join(args.root, rel))
        if not path.startswith(os.path.realpath(args.root) + os.sep) or not os.path.isfile(path):
            body = b"no such driver"
            self.send_response(404)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        with open(path, "rb") as f:
            data = f.read()
        if mode == "garbage":
            data = b"not the driver you are looking for"
        if mode == "slow":
            time.sleep(1.0)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if mode == "truncate":
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(2)
            return
        self.wfile.write(data)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(f"port {server.server_address[1]} ca {ca_cert}", flush=True)
server.serve_forever()

#!/usr/bin/env python3
"""A small fake SQL Server for tests: pre-login with TLS inside, LOGIN7
checks, canned answers to SQL batches and sp_executesql calls.

It prints its port on the first line of standard output, then serves until
killed. Every request is written to --log as a JSON line, so tests can see
what reached the server. The text "velmorine:drop" closes the connection
without an answer (a server restart seen from the client);
"velmorine:drop-and-refuse" also refuses the next login attempt;
"velmorine:flood-headers" and "velmorine:flood-payload" answer with packets
that never end the message (a hostile server).

With --keytab, integrated logins are checked with GSSAPI against that keytab
(of the realm of --krb5-config) as MSSQLSvc/localhost:PORT, and only --kerberos-user is let in; --ports names
the ports to try listening on (those the keytab has principals for)."""
import argparse
import json
import os
import socket
import ssl
import struct
import sys
import threading

import answers
import login7
import prelogin
import tokens as t
from channel import Channel
from packets import LOGIN7, PRELOGIN, REPLY, RPC, SQLBATCH, SSPI, frame, read_message

lock = threading.Lock()
state = {"refuse_logins": 0}


def log(path, record):
    if not path:
        return
    with lock, open(path, "a") as f:
        f.write(json.dumps(record) + "\n")


def rpc_text(payload):
    """(procedure, statement text) of an RPC request."""
    headers = struct.unpack("<I", payload[:4])[0]
    body = payload[headers:]
    name_len = struct.unpack("<H", body[:2])[0]
    if name_len == 0xFFFF:
        proc = {10: "sp_executesql"}.get(struct.unpack("<H", body[2:4])[0], "proc")
        i = 4
    else:
        proc = body[2:2 + 2 * name_len].decode("utf-16-le")
        i = 2 + 2 * name_len
    i += 2  # option flags
    i += 1 + 2 * body[i]  # parameter name
    i += 1  # status
    ptype = body[i]
    if ptype != 0xE7:
        raise ValueError("statement parameter of type 0x%02x" % ptype)
    maxlen = struct.unpack("<H", body[i + 1:i + 3])[0]
    i += 3 + 5
    if maxlen != 0xFFFF:
        n = struct.unpack("<H", body[i:i + 2])[0]
        return proc, body[i + 2:i + 2 + n].decode("utf-16-le")
    i += 8
    data = b""
    while True:
        n = struct.unpack("<I", body[i:i + 4])[0]
        i += 4
        if n == 0:
            break
        data += body[i:i + n]
        i += n
    return proc, data.decode("utf-16-le")


def login_answer(args, login):
    if args.security_token:
        return t.sspi(b"\x60\x00")  # a server that answers every login as if it were integrated
    if args.route:
        host, port = args.route.rsplit(":", 1)
        return t.loginack() + t.routing(host, int(port)) + t.done()
    if login["integrated"]:
        return UNTRUSTED
    if login["user"] != args.user or login["password"] != args.password:
        return t.error(18456, "Login failed for user '%s'." % login["user"], state=1, severity=14)
    return welcome(login)


UNTRUSTED = t.error(18452, "Login failed. The login is from an untrusted domain and cannot be used with "
                    "Integrated authentication.", severity=14)


def integrated_answer(channel, args, login, port):
    """Runs the security exchange (more tokens travel in SSPI messages while
    the context is not complete), then checks who logged in."""
    import kerberos
    token = login["sspi"]
    try:
        acceptor = kerberos.Acceptor(port)
    except kerberos.GSSError as e:
        log(args.log, {"event": "kerberos_failed", "reason": str(e)})
        return UNTRUSTED
    for _ in range(8):
        try:
            out = acceptor.step(token)
        except kerberos.GSSError as e:
            log(args.log, {"event": "kerberos_failed", "reason": str(e)})
            return UNTRUSTED
        if acceptor.complete:
            break
        channel.write(frame(REPLY, t.sspi(out)))
        message = read_message(channel)
        if message is None or message[0] != SSPI:
            return None
        token = message[1]
    else:
        return UNTRUSTED
    log(args.log, {"event": "kerberos", "principal": acceptor.principal})
    if acceptor.principal != args.kerberos_user:
        return t.error(18456, "Login failed for user '%s'." % acceptor.principal, state=1, severity=14)
    return (t.sspi(out) if out else b"") + welcome(login)


def welcome(login):
    if login["database"] == "forbidden":
        return t.error(4060, "Cannot open database \"forbidden\" requested by the login. The login failed.",
                       severity=11)
    database = login["database"] or "master"
    return (t.env_text(1, database, "master") + t.env_bytes(7, t.COLLATION) + t.env_text(2, "us_english") +
            t.env_text(4, str(login["packet_size"] or 4096), "4096") + t.loginack() + t.done())


def serve(sock, args, db):
    channel = Channel(sock)
    first = read_message(channel)
    if first is None or first[0] != PRELOGIN:
        return
    options = prelogin.parse(first[1])
    client_value = options.get(prelogin.ENCRYPTION, b"\x00")[0]
    answer = prelogin.answer_for(client_value, args.encryption)
    log(args.log, {"event": "prelogin", "client_encryption": client_value, "answer": answer})
    sock.sendall(frame(REPLY, prelogin.build(answer)))
    if answer not in (prelogin.ENCRYPT_ON, prelogin.ENCRYPT_REQ):
        return  # this fake speaks only fully encrypted connections
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.maximum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(args.cert, args.key)
    try:
        channel.start_tls(context)
    except (ssl.SSLError, ConnectionError) as e:
        log(args.log, {"event": "tls_failed", "reason": str(e)})
        return
    message = read_message(channel)
    if message is None or message[0] != LOGIN7:
        return
    login = login7.parse(message[1])
    with lock:
        refused = state["refuse_logins"] > 0
        state["refuse_logins"] = max(0, state["refuse_logins"] - 1)
    record = dict(login, event="login", refused=refused)
    record.pop("password")
    record.pop("sspi")
    log(args.log, record)
    if refused:
        return
    if login["integrated"] and args.keytab:
        reply = integrated_answer(channel, args, login, sock.getsockname()[1])
        if reply is None:
            return
    else:
        reply = login_answer(args, login)
    channel.write(frame(REPLY, reply))
    if b"\xad" != reply[:1] and t.loginack() not in reply:
        return
    session = answers.Session(db)
    while True:
        message = read_message(channel)
        if message is None:
            return
        kind, payload = message
        if kind == SQLBATCH:
            headers = struct.unpack("<I", payload[:4])[0]
            text, rpc = payload[headers:].decode("utf-16-le"), False
            log(args.log, {"event": "batch", "text": text})
        elif kind == RPC:
            proc, text = rpc_text(payload)
            rpc = True
            log(args.log, {"event": "rpc", "proc": proc, "text": text})
        else:
            log(args.log, {"event": "unexpected", "type": kind})
            return
        if text.strip() in FLOODS:
            flood(channel, FLOODS[text.strip()])
            return
        if text.strip().startswith("velmorine:drop"):
            if text.strip() == "velmorine:drop-and-refuse":
                with lock:
                    state["refuse_logins"] = 1
            return
        channel.write(frame(REPLY, session.answer(text, rpc), login["packet_size"] or 4096))


# Answers that never end: packets never marked end-of-message, without
# payload or full of it, until the client goes away.
FLOODS = {
    "velmorine:flood-headers": struct.pack(">BBHHBB", REPLY, 0, 8, 0, 1, 0),
    "velmorine:flood-payload": struct.pack(">BBHHBB", REPLY, 0, 4096, 0, 1, 0) + b"\xfd" * 4088,
}


def flood(channel, packet):
    burst = packet * max(1, 65536 // len(packet))
    try:
        while True:
            channel.write(burst)
    except (OSError, ssl.SSLError):
        pass


def listen(ports):
    for n, port in enumerate(ports):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            listener.bind(("127.0.0.1", int(port)))
        except OSError:
            listener.close()
            if n + 1 == len(ports):
                raise
            continue
        return listener


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--user", default="sa")
    p.add_argument("--password", default="Secret-1")
    p.add_argument("--encryption", choices=["on", "off", "notsup"], default="on")
    p.add_argument("--route", help="host:port to redirect every login to")
    p.add_argument("--security-token", action="store_true", help="answer every login with a security token")
    p.add_argument("--log")
    p.add_argument("--keytab", help="the service keytab of integrated logins")
    p.add_argument("--kerberos-user", help="the one principal an integrated login may be")
    p.add_argument("--krb5-config", help="the krb5.conf of the keytab's realm")
    p.add_argument("--ports", default="0", help="ports to try, the first free one is taken")
    args = p.parse_args()
    if args.keytab:
        os.environ["KRB5_KTNAME"] = args.keytab
    if args.krb5_config:
        os.environ["KRB5_CONFIG"] = args.krb5_config
    listener = listen(args.ports.split())
    listener.listen(16)
    print(listener.getsockname()[1], flush=True)
    db = answers.Database()

    def run(sock):
        try:
            serve(sock, args, db)
        except Exception as e:  # a fake: report and drop the connection
            log(args.log, {"event": "crash", "reason": repr(e)})
        finally:
            sock.close()

    while True:
        sock, _ = listener.accept()
        threading.Thread(target=run, args=(sock,), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())

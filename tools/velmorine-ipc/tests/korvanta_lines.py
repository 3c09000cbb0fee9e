#!/usr/bin/env python3
"""Korvanta end to end: JSON lines through velmorine-ipc to the loopback
Korvanta test server (components/korvanta/tests/server), which stands in for
Korvanta because none is packaged here. Covers test, connect, every SQL
command, the read-only flags, a wrong password, and a server killed in the
middle of a reply and restarted: the next query works without a new connect."""
import json, os, subprocess, sys, tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import packed  # noqa: E402

exe, server_exe = sys.argv[1], sys.argv[2]


class Server:
    def __init__(self, port=0):
        self.proc = subprocess.Popen([server_exe, "--port", str(port), "--password", "pw"], stdout=subprocess.PIPE, text=True)
        self.port = int(self.proc.stdout.readline().split()[1])

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()


class Ipc:
    def __init__(self, data):
        self.proc = subprocess.Popen([exe, "--data-dir", data], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def ask(self, cmd, args=None, window="db"):
        line = {"window": window, "cmd": cmd}
        if args is not None:
            line["args"] = args
        self.proc.stdin.write(json.dumps(line) + "\n")
        self.proc.stdin.flush()
        answer = json.loads(self.proc.stdout.readline())
        return {"ok": packed.decode(answer["bytes"])} if "bytes" in answer else answer

    def close(self):
        self.proc.stdin.close()
        return self.proc.wait(timeout=60)


def config(port, path, **over):
    options = {"host": "127.0.0.1", "port": port, "path": path, "password": "pw", "readonly": False, "initial": None}
    options.update(over)
    return {"type": "Korvanta", "options": options}


failed = 0
count = 0


def check(what, got, want):
    global failed, count
    count += 1
    if callable(want):
        problem = want(got)
    else:
        problem = None if got == want else "expected %s" % json.dumps(want)
    if problem:
        failed += 1
        print("FAIL %s\n  got %s\n  %s" % (what, json.dumps(got)[:400], problem))


def rows_of(rows, columns=None):
    def f(answer):
        ok = answer.get("ok")
        if not isinstance(ok, dict):
            return "no result"
        if columns is not None and [(c["name"], c["datatype"]) for c in ok["columns"]] != columns:
            return "columns %s" % ok["columns"]
        return None if ok["rows"] == rows else "rows %s" % ok["rows"]
    return f


def version(answer):
    ok = answer.get("ok")
    return None if isinstance(ok, str) and ok.startswith("SQLite version: 3.") else "no version"


with tempfile.TemporaryDirectory() as d:
    db = os.path.join(d, "shop.db")
    server = Server()
    ipc = Ipc(os.path.join(d, "data"))
    try:
        port = server.port
        check("test", ipc.ask("test", {"config": config(port, db)}), version)
        check("test, wrong password", ipc.ask("test", {"config": config(port, db, password="pw ")}),
              {"err": "Response: invalid password"})
        check("connect, failing initial SQL", ipc.ask("connect", {"config": config(port, db, initial="SELECT nope()")}, "bad"),
              {"err": "Response: no such function: nope"})
        check("connect", ipc.ask("connect", {"config": config(port, db, initial="PRAGMA foreign_keys = ON;")}), {"ok": None})
        check("execute", ipc.ask("sql_execute", {"sql": "CREATE TABLE k (a INTEGER PRIMARY KEY, b TEXT)"}), {"ok": None})
        check("transaction", ipc.ask("sql_transaction", {"sqls": ["INSERT INTO k VALUES (1, 'one')", "INSERT INTO k VALUES (2, 'two')"]}),
              {"ok": None})
        check("transaction, all or nothing",
              ipc.ask("sql_transaction", {"sqls": ["INSERT INTO k VALUES (3, 'three')", "INSERT INTO k VALUES (1, 'again')"]}),
              {"err": "Response: UNIQUE constraint failed: k.a"})
        check("query", ipc.ask("sql_query", {"sql": "SELECT a, b FROM k ORDER BY a"}),
              rows_of([[1, "one"], [2, "two"]], [("a", "INTEGER"), ("b", "TEXT")]))
        check("select", ipc.ask("sql_select", {"sql": "SELECT count(*) FROM k"}), {"ok": [[2]]})
        batch = {"options": {"entry": "k", "columns": [
            {"name": "a", "values": [{"type": "RandomInteger", "options": {"min": 500, "max": 500}}]}], "count": 1}}
        check("batch insert", ipc.ask("sql_batch_insert", batch), {"ok": None})
        check("batch insert, refused", ipc.ask("sql_batch_insert", batch),
              {"err": "Response: UNIQUE constraint failed: k.a"})
        check("refusal keeps the stream", ipc.ask("sql_select", {"sql": "SELECT count(*) FROM k"}), {"ok": [[3]]})
        check("read-only connect", ipc.ask("connect", {"config": config(port, db, readonly=True)}, "ro"), {"ok": None})
        check("read-only flags", ipc.ask("sql_select", {"sql": "SELECT korvanta_open_flags()"}, "ro"), {"ok": [[0x8041]]})
        check("read-only refusal", ipc.ask("sql_execute", {"sql": "DELETE FROM k"}, "ro"),
              {"err": "Response: attempt to write a readonly database"})

        # The server dies in the middle of a reply, and comes back.
        check("killed mid-reply", ipc.ask("sql_query", {"sql": "SELECT a, b FROM k /*cut*/"}),
              lambda a: None if str(a.get("err", "")).startswith("IO Error: ") else "expected an IO Error")
        server.proc.wait(timeout=30)
        server = Server(port)
        check("next query after the restart", ipc.ask("sql_select", {"sql": "SELECT count(*) FROM k"}), {"ok": [[3]]})
        check("one handshake since the restart", ipc.ask("sql_select", {"sql": "SELECT korvanta_handshakes()"}),
              {"ok": [[1]]})
        check("close", ipc.ask("close", {}), {"ok": None})
        check("closed", ipc.ask("sql_query", {"sql": "SELECT 1"}), {"err": "Database not connected"})
        rc = ipc.close()
        if rc != 0:
            failed += 1
            print("FAIL: velmorine-ipc exited with %d" % rc)
    finally:
        server.stop()

print("%d requests, %d failures" % (count, failed))
sys.exit(1 if failed else 0)

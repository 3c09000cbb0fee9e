#!/usr/bin/env python3
"""Presto and Trino end to end: JSON lines through velmorine-ipc to a scripted
coordinator on loopback, which stands in for Presto and Trino because neither
runs here. Each request takes the next reply of the script; the checks cover
test, connect, the query commands, paging, varbinary cells, the session
headers on the wire, transactions and an engine error."""
import http.server, json, os, sys, threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import ipc_run  # noqa: E402

exe = sys.argv[1]


class Coordinator(http.server.ThreadingHTTPServer):
    def __init__(self, script):
        super().__init__(("127.0.0.1", 0), Handler)
        self.script, self.seen, self.lock = list(script), [], threading.Lock()
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def base(self):
        return "http://127.0.0.1:%d" % self.server_address[1]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self):
        n = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(n).decode() if n else ""
        with self.server.lock:
            self.server.seen.append((self.command, self.path, dict(self.headers), body))
            status, headers, text = self.server.script.pop(0) if self.server.script else (500, {}, "script exhausted")
        text = text.replace("{base}", self.server.base()).encode()
        self.send_response(status)
        for k, v in headers.items():
            self.send_header(k, v)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(text)))
        self.end_headers()
        self.wfile.write(text)

    do_GET = do_POST = reply


def config(kind, port):
    return {"type": kind, "options": {"protocol": "http", "host": "127.0.0.1", "port": port, "user": "alice",
                                      "auth": {"type": "none"}, "catalog": "hive", "schema": "",
                                      "allow_invalid_certs": False, "readonly": False}}


def run(lines, env=None):
    return ipc_run.run_lines(exe, lines, env)


DONE = '{"stats":{"elapsedTimeMillis":3}}'
failed = 0
for kind, prefix, version in (("Presto", "X-Presto-", "Presto version: 0.289"), ("Trino", "X-Trino-", "Trino version: 450")):
    script = [
        (200, {}, '{"stats":{},"columns":[{"name":"_col0","type":"varchar"}],"data":[["%s"]]}' % version),
        (503, {}, ""),
        (200, {prefix + "Set-Schema": "web"},
         '{"nextUri":"{base}/v1/statement/q/1","stats":{},"columns":[{"name":"n","type":"BIGINT"},'
         '{"name":"b","type":"varbinary"}],"data":[[1,"AAE="]]}'),
        (200, {}, '{"stats":{"elapsedTimeMillis":42},"data":[[2,null]]}'),
        (200, {}, '{"stats":{},"columns":[{"name":"n","type":"integer"}],"data":[[7]]}'),
        (200, {}, DONE),
        (200, {prefix + "Started-Transaction-Id": "tx1"}, DONE),
        (200, {}, DONE),
        (200, {prefix + "Clear-Transaction-Id": "true"}, DONE),
        (200, {}, '{"stats":{},"error":{"errorCode":1,"errorName":"TABLE_NOT_FOUND","errorType":"USER_ERROR",'
                  '"message":"Table hive.web.x does not exist"}}'),
    ]
    server = Coordinator(script)
    port = server.server_address[1]
    checks = [
        ({"window": "db", "cmd": "test", "args": {"config": config(kind, port)}}, {"ok": version}),
        ({"window": "db", "cmd": "connect", "args": {"config": config(kind, port)}}, {"ok": None}),
        ({"window": "db", "cmd": "sql_query", "args": {"sql": "SELECT n, b FROM t;"}},
         {"ok": {"columns": [{"name": "n", "datatype": "bigint"}, {"name": "b", "datatype": "varbinary"}],
                 "rows": [[1, b"\x00\x01"], [2, None]], "rows_affected": None, "duration": 42}}),
        ({"window": "db", "cmd": "sql_select", "args": {"sql": "SELECT 7"}}, {"ok": [[7]]}),
        ({"window": "db", "cmd": "sql_execute", "args": {"sql": "DROP TABLE x"}}, {"ok": None}),
        ({"window": "db", "cmd": "sql_transaction", "args": {"sqls": ["INSERT INTO t VALUES (1)"]}}, {"ok": None}),
        ({"window": "db", "cmd": "sql_query", "args": {"sql": "SELECT * FROM x"}},
         {"err": "TABLE_NOT_FOUND: Table hive.web.x does not exist (USER_ERROR)"}),
        ({"window": "db", "cmd": "close", "args": {}}, {"ok": None}),
    ]
    answers = run([c[0] for c in checks])
    for (line, want), got in zip(checks, answers):
        if isinstance(got.get("ok"), dict) and isinstance(want.get("ok"), dict):
            got = {"ok": {k: got["ok"].get(k) for k in want["ok"]}}
        if got != want:
            failed += 1
            print("FAIL %s %s\n  got  %s\n  want %s" % (kind, json.dumps(line)[:160], got, want))
    if len(answers) != len(checks):
        failed += 1
        print("FAIL %s: %d answers for %d requests" % (kind, len(answers), len(checks)))
    seen = server.seen
    server.shutdown()
    bodies = [s[3] if s[0] == "POST" else s[1] for s in seen]
    want_bodies = [None, "SELECT n, b FROM t", "SELECT n, b FROM t", "/v1/statement/q/1", "SELECT 7", "DROP TABLE x",
                   "START TRANSACTION", "INSERT INTO t VALUES (1)", "COMMIT", "SELECT * FROM x"]
    if bodies[1:] != want_bodies[1:]:
        failed += 1
        print("FAIL %s: the coordinator saw %s" % (kind, bodies))
    headers = [{k.lower(): v for k, v in s[2].items()} for s in seen]
    if len(headers) == 10:
        expect = [(3, "schema", "web"), (4, "schema", "web"), (7, "transaction-id", "tx1"), (9, "transaction-id", "NONE"),
                  (1, "catalog", "hive"), (1, "user", "alice")]
        for at, suffix, value in expect:
            if headers[at].get((prefix + suffix).lower()) != value:
                failed += 1
                print("FAIL %s: request %d has %s%s = %s" % (kind, at, prefix, suffix, headers[at].get((prefix + suffix).lower())))

print("%d failures" % failed)
sys.exit(1 if failed else 0)

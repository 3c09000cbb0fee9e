#!/usr/bin/env python3
"""Databricks end to end: JSON lines through velmorine-ipc to the fake
warehouse (components/engines/databricks/tests/fake, Apache Thrift's own
Node.js library behind HTTP on loopback), which stands in for a Databricks SQL
warehouse because none runs here. The checks cover test, connect, the query
commands, polling and pages, transactions with their roll-back, an engine
error, and the calls the warehouse saw."""
import json, os, subprocess, sys, urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import ipc_run  # noqa: E402

exe = sys.argv[1]
fake = os.path.join(HERE, "..", "..", "..", "components", "engines", "databricks", "tests", "fake", "warehouse.js")
warehouse = subprocess.Popen(["node", fake], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
line = warehouse.stdout.readline()
if not line.startswith("listening "):
    sys.exit("the fake warehouse did not start: %r" % line)
port = int(line.split()[1])


def calls():
    with urllib.request.urlopen("http://127.0.0.1:%d/__log" % port) as r:
        return json.loads(r.read())


def config(token="dapi-test"):
    return {"type": "Databricks", "options": {"protocol": "http", "host": "127.0.0.1", "port": port,
                                              "http_path": "/sql/1.0/warehouses/w1",
                                              "auth": {"type": "token", "options": {"token": token}},
                                              "catalog": "main", "schema": None,
                                              "allow_invalid_certs": False, "readonly": False}}


def run(lines, env=None):
    return ipc_run.run_lines(exe, lines, env)


failed = 0
try:
    checks = [
        ({"window": "db", "cmd": "test", "args": {"config": config()}},
         {"ok": "Apache Spark: 3.5.0\nDatabricks Runtime: 15.4\nDatabricks SQL: null"}),
        ({"window": "db", "cmd": "test", "args": {"config": config("wrong")}},
         {"err": "HTTP error: HTTP 401 Unauthorized: invalid access token"}),
        ({"window": "db", "cmd": "connect", "args": {"config": config()}}, {"ok": None}),
        ({"window": "db", "cmd": "sql_query", "args": {"sql": "SELECT poll"}},
         {"ok": {"columns": [{"name": "id", "datatype": "INT"}, {"name": "name", "datatype": "STRING"}],
                 "rows": [[1, "a"], [None, "b"], [3, "c"]], "rows_affected": None, "duration": 500}}),
        ({"window": "db", "cmd": "sql_select", "args": {"sql": "SELECT pages"}}, {"ok": [[1], [2], [3], [4], [5], [6]]}),
        ({"window": "db", "cmd": "sql_query", "args": {"sql": "INSERT INTO t VALUES (1)"}},
         {"ok": {"columns": [], "rows": [], "rows_affected": 3, "duration": 500}}),
        ({"window": "db", "cmd": "sql_execute", "args": {"sql": "DELETE FROM t"}}, {"ok": None}),
        ({"window": "db", "cmd": "sql_transaction", "args": {"sqls": ["INSERT INTO t VALUES (2)", "FAIL x"]}},
         {"err": "Operation failed: [DIVIDE_BY_ZERO] Division by zero"}),
        ({"window": "db", "cmd": "sql_query", "args": {"sql": "SELECT arrow"}},
         {"err": "Unsupported result format: Arrow IPC result format is not supported; "
                 "disable Arrow results on the cluster"}),
        ({"window": "db", "cmd": "close", "args": {}}, {"ok": None}),
    ]
    answers = run([c[0] for c in checks])
    for (line, want), got in zip(checks, answers):
        if isinstance(got.get("ok"), dict) and isinstance(want.get("ok"), dict):
            got = {"ok": {k: got["ok"].get(k) for k in want["ok"]}}
        if got != want:
            failed += 1
            print("FAIL %s\n  got  %s\n  want %s" % (json.dumps(line)[:160], got, want))
    if len(answers) != len(checks):
        failed += 1
        print("FAIL: %d answers for %d requests" % (len(answers), len(checks)))
    seen = calls()
    statements = [c["statement"] for c in seen if c["method"] == "ExecuteStatement"]
    want = ["SELECT poll", "SELECT pages", "INSERT INTO t VALUES (1)", "DELETE FROM t", "BEGIN TRANSACTION",
            "INSERT INTO t VALUES (2)", "FAIL x", "ROLLBACK TRANSACTION", "SELECT arrow"]
    if statements[-len(want):] != want:
        failed += 1
        print("FAIL: the warehouse ran %s" % statements)
    opened = [c for c in seen if c["method"] == "OpenSession"]
    if not opened or opened[0].get("catalog") != "main":
        failed += 1
        print("FAIL: the sessions opened as %s" % opened)
    if not any(c["method"] == "CancelOperation" for c in seen):
        failed += 1
        print("FAIL: the refused Arrow result was not cancelled: %s" % [c["method"] for c in seen])
finally:
    warehouse.terminate()
    warehouse.wait()

print("%d failures" % failed)
sys.exit(1 if failed else 0)

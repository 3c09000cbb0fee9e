#!/usr/bin/env python3
"""Databend end to end: JSON lines through velmorine-ipc to the Databend
stand-in of sql_service_fakes.py (the one Databend's own driver is run
against in tests/clients), on SQLite: the version test, statements, rows in
pages with NULLs, and the server's error."""
import json, os, sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import ipc_run  # noqa: E402
import sql_service_fakes as fakes  # noqa: E402

exe = sys.argv[1]
failed = 0
fake = fakes.Databend("Basic YWxpY2U6cHc=")  # alice:pw
config = {"config": {"type": "Databend", "options": {"protocol": "http", "host": "127.0.0.1", "port": fake.server_address[1],
                                                     "user": "alice", "password": "pw", "database": "default",
                                                     "readonly": False, "proxy": None}}}
steps = [
    ("test", config, {"ok": "8.0.26-v1.2.800-fake(rust-1.88.0)"}),
    ("connect", config, {"ok": None}),
    ("sql_execute", {"sql": "CREATE TABLE t (id INTEGER, name TEXT, score REAL)"}, {"ok": None}),
    ("sql_execute", {"sql": "INSERT INTO t VALUES (1, 'one', 1.5), (2, NULL, NULL), (3, 'three', -2.25)"}, {"ok": None}),
    ("sql_select", {"sql": "SELECT id, name, score FROM t ORDER BY id"},
     {"ok": [[1, "one", 1.5], [2, None, None], [3, "three", -2.25]]}),
    ("sql_execute", {"sql": "SELECT * FROM nowhere"}, {"err": "Code: 1025, Message: no such table: nowhere"}),
]
answers = ipc_run.run_lines(exe, [{"window": "db", "cmd": c, "args": a} for c, a, _ in steps])
if len(answers) != len(steps):
    failed += 1
    print("FAIL: %d answers for %d requests" % (len(answers), len(steps)))
for (cmd, args, want), got in zip(steps, answers):
    if got != want:
        failed += 1
        print("FAIL %s %s\n  got  %s\n  want %s" % (cmd, json.dumps(args)[:160], json.dumps(got)[:600], want))
print("%d requests, %d failures" % (len(steps), failed))
sys.exit(1 if failed else 0)

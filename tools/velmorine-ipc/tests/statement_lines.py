#!/usr/bin/env python3
"""Presto and Trino end to end: JSON lines through velmorine-ipc to the stand-in
coordinator of tests/peers/trino (the statement protocol by each query's state,
proven there by npm's trino-client and presto-client), because neither engine
runs here. The checks cover test, connect, the query commands, paging, NULLs
and varbinary cells, the session the coordinator announces, transactions and
an engine error, and what the coordinator was sent."""
import json, os, subprocess, sys, urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import ipc_run  # noqa: E402

exe = sys.argv[1]
coordinator_js = os.path.join(HERE, "..", "..", "..", "tests", "peers", "trino", "coordinator.js")

# A coordinator of our own: the checks read its whole record in order, which
# other tests using the peer at the same time would interleave.
own = subprocess.Popen(["node", coordinator_js], stdout=subprocess.PIPE, text=True)
line = own.stdout.readline()
if not line.startswith("listening "):
    sys.exit("the coordinator did not start: %r" % line)
base = "http://127.0.0.1:%d" % int(line.split()[1])
port = int(base.rsplit(":", 1)[1])


def queries():
    with urllib.request.urlopen(base + "/__queries") as r:
        return json.load(r)


def config(kind):
    return {"type": kind, "options": {"protocol": "http", "host": "127.0.0.1", "port": port, "user": "alice",
                                      "auth": {"type": "none"}, "catalog": "memory", "schema": "default",
                                      "allow_invalid_certs": False, "readonly": False}}


failed = 0
for kind, prefix, version in (("Presto", "x-presto-", "Presto version: 0.289"), ("Trino", "x-trino-", "Trino version: 468")):
    insert = "INSERT INTO log VALUES (%d)" % len(kind)  # a text of this engine's own
    before = len(queries())
    checks = [
        ({"window": "db", "cmd": "test", "args": {"config": config(kind)}}, {"ok": version}),
        ({"window": "db", "cmd": "connect", "args": {"config": config(kind)}}, {"ok": None}),
        ({"window": "db", "cmd": "sql_query", "args": {"sql": "SELECT * FROM people;"}},
         {"ok": {"columns": [{"name": "id", "datatype": "integer"}, {"name": "name", "datatype": "varchar"}],
                 "rows": [[1, "ada"], [2, None], [None, "cy"]], "rows_affected": None}}),
        ({"window": "db", "cmd": "sql_query", "args": {"sql": "SELECT * FROM blobs"}},
         {"ok": {"rows": [[b"\x00\x01"], [None], [b""]]}}),
        ({"window": "db", "cmd": "sql_select", "args": {"sql": "SELECT * FROM numbers"}},
         {"ok": [[n] for n in range(1, 251)]}),
        ({"window": "db", "cmd": "sql_execute", "args": {"sql": "USE memory.web"}}, {"ok": None}),
        ({"window": "db", "cmd": "sql_select", "args": {"sql": "SELECT current_schema"}}, {"ok": [["web"]]}),
        ({"window": "db", "cmd": "sql_transaction", "args": {"sqls": [insert]}}, {"ok": None}),
        ({"window": "db", "cmd": "sql_query", "args": {"sql": "SELECT * FROM memory.default.nowhere"}},
         {"err": "TABLE_NOT_FOUND: line 1:15: Table 'memory.default.nowhere' does not exist (USER_ERROR)"}),
        ({"window": "db", "cmd": "close", "args": {}}, {"ok": None}),
    ]
    answers = ipc_run.run_lines(exe, [c[0] for c in checks])
    for (line, want), got in zip(checks, answers):
        if isinstance(got.get("ok"), dict) and isinstance(want.get("ok"), dict):
            got = {"ok": {k: got["ok"].get(k) for k in want["ok"]}}
        if got != want:
            failed += 1
            print("FAIL %s %s\n  got  %s\n  want %s" % (kind, json.dumps(line)[:160], str(got)[:300], str(want)[:300]))
    if len(answers) != len(checks):
        failed += 1
        print("FAIL %s: %d answers for %d requests" % (kind, len(answers), len(checks)))

    seen = queries()[before:]
    texts = [q["sql"] for q in seen]
    want_texts = [None, "SELECT * FROM people", "SELECT * FROM blobs", "SELECT * FROM numbers", "USE memory.web",
                  "SELECT current_schema", "START TRANSACTION", insert, "COMMIT", "SELECT * FROM memory.default.nowhere"]
    if texts[1:] != want_texts[1:] or len(texts) != len(want_texts):
        failed += 1
        print("FAIL %s: the coordinator ran %s" % (kind, texts))
    else:
        started = seen[7]["headers"].get(prefix + "transaction-id", "")
        expect = [(1, "user", "alice"), (1, "catalog", "memory"), (1, "schema", "default"), (5, "schema", "web"),
                  (8, "transaction-id", started), (9, "transaction-id", "NONE"), (9, "schema", "web")]
        if len(started) != 36:
            failed += 1
            print("FAIL %s: the statement in the transaction carried %r" % (kind, started))
        for at, suffix, value in expect:
            got = seen[at]["headers"].get(prefix + suffix)
            if got != value:
                failed += 1
                print("FAIL %s: statement %d (%s) had %s%s = %s, not %s" % (kind, at, texts[at], prefix, suffix, got, value))
        if any(q["state"] != "FINISHED" for q in seen[:9]) or seen[9]["state"] != "FAILED":
            failed += 1
            print("FAIL %s: the states were %s" % (kind, [q["state"] for q in seen]))

own.terminate()
own.wait()
print("%d failures" % failed)
sys.exit(1 if failed else 0)

#!/usr/bin/env python3
"""rqlite, remote Turso, Cloudflare D1, Workers Analytics Engine and R2 SQL
end to end: JSON lines through velmorine-ipc to the loopback stand-ins of
sql_service_fakes.py. rqlite, Turso and D1 run real SQL on SQLite: create,
insert, select, a transaction that commits and one that fails and leaves
nothing applied, a batch insert. The read-only services answer queries and
refuse every change without a request."""
import json, os, sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import ipc_run  # noqa: E402
import sql_service_fakes as fakes  # noqa: E402

exe = sys.argv[1]
failed = 0


def run(lines, env=None):
    return ipc_run.run_lines(exe, lines, env)


def check(name, steps, env=None):
    """steps: (cmd, args, want); want is the whole answer, or a function of it."""
    global failed
    answers = run([{"window": "db", "cmd": c, "args": a} for c, a, _ in steps], env)
    if len(answers) != len(steps):
        failed += 1
        print("FAIL %s: %d answers for %d requests" % (name, len(answers), len(steps)))
    for (cmd, args, want), got in zip(steps, answers):
        ok = want(got) if callable(want) else got == want
        if not ok:
            failed += 1
            print("FAIL %s %s %s\n  got  %s\n  want %s" % (name, cmd, json.dumps(args)[:120], got,
                                                       "(a check)" if callable(want) else want))


def query(columns, rows, affected=None):
    def match(got):
        out = got.get("ok")
        return isinstance(out, dict) and [c["name"] for c in out["columns"]] == columns and out["rows"] == rows \
            and (affected is None or out["rows_affected"] == affected)
    return match


def error_with(text):
    return lambda got: text in str(got.get("err", ""))


OK = {"ok": None}
BATCH = {"options": {"entry": "t", "columns": [
    {"name": "id", "values": [{"type": "RandomInteger", "options": {"min": 50, "max": 50}}]}], "count": 1}}


def sql_road(duplicate_error):
    """The same road for the three kinds that really run SQL."""
    return [
        ("sql_execute", {"sql": "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, data BLOB)"}, OK),
        ("sql_execute", {"sql": "INSERT INTO t VALUES (1, 'one', x'0001')"}, OK),
        ("sql_transaction", {"sqls": ["INSERT INTO t VALUES (2, 'two', NULL)", "INSERT INTO t VALUES (3, 'three', NULL);"]},
         OK),
        ("sql_transaction", {"sqls": ["INSERT INTO t VALUES (4, 'four', NULL)", "INSERT INTO t VALUES (1, 'again', NULL)"]},
         error_with(duplicate_error)),
        ("sql_query", {"sql": "SELECT id, name, data FROM t ORDER BY id"},
         query(["id", "name", "data"], [[1, "one", b"\x00\x01"], [2, "two", None], [3, "three", None]])),
        ("sql_batch_insert", BATCH, OK),
        ("sql_select", {"sql": "SELECT COUNT(*) FROM t"}, {"ok": [[4]]}),
        ("sql_query", {"sql": "SELECT * FROM missing"}, error_with("no such table: missing")),
        ("close", {}, OK),
        ("sql_query", {"sql": "SELECT 1"}, {"err": "Database not connected"}),
    ]


# rqlite, with credentials that must arrive as Basic authorization
rq = fakes.Rqlite("Basic dTpwQHNz")  # u:p@ss
rq_config = {"type": "Rqlite", "options": {"https": False, "host": "127.0.0.1", "port": rq.server_address[1],
                                           "user": "u", "password": "p@ss", "allow_invalid_certs": False,
                                           "readonly": False, "proxy": None}}
check("Rqlite", [("test", {"config": rq_config}, lambda g: str(g.get("ok", "")).startswith("rqlite: v8.36.0, SQLite: v")),
                 ("connect", {"config": rq_config}, OK)] + sql_road("Response: UNIQUE constraint failed: t.id"))
if any("@" in s[1] or "p%40ss" in s[1] for s in rq.seen):
    failed += 1
    print("FAIL Rqlite: a request target carried the credentials")
wrong = dict(rq_config, options=dict(rq_config["options"], password="nope"))
check("Rqlite refused", [("test", {"config": wrong}, {"err": "Response: HTTP Status: 401 Unauthorized"})])

# remote Turso over the pipeline protocol, bearer token
tu = fakes.TursoPipeline("Bearer tok")
tu_config = {"type": "Turso", "options": {"database": {"type": "remote", "options": {
    "url": "  %s/  " % tu.base(), "token": "tok"}}, "readonly": False, "initial": None}}
check("Turso", [("test", {"config": tu_config}, OK), ("connect", {"config": tu_config}, OK)] +
      sql_road("Code: SQLITE_CONSTRAINT_PRIMARYKEY, Message: UNIQUE constraint failed: t.id"))
seq = [json.loads(s[3]) for s in tu.seen if "sequence" in s[3]]
if not seq or seq[0]["requests"][0]["sql"] != \
        "BEGIN;\nINSERT INTO t VALUES (2, 'two', NULL);\nINSERT INTO t VALUES (3, 'three', NULL);\nCOMMIT;":
    failed += 1
    print("FAIL Turso: the transaction text was %s" % (seq[0] if seq else None))
local = {"type": "Turso", "options": {"database": {"type": "libsql", "options": {"path": "/dev/null/x.db"}}}}
# The local types go to the native driver engine: with no download endpoint
# answering, the libSQL driver that ships beside the executable is the one
# that opens the file, and says why it cannot.
check("Turso local", [("connect", {"config": local}, error_with("unable to open database file"))],
      env={"VELMORINE_DRIVER_ENDPOINT": "https://127.0.0.1:9"})

# Cloudflare D1 and Workers Analytics Engine on one fake API origin; the
# account id must arrive as one encoded path segment.
cf = fakes.CloudflareApi("Bearer cf-token", "acc%2F1%3Fx", "db-1")
env = {"VELMORINE_CLOUDFLARE_API_ORIGIN": cf.base()}
d1_config = {"type": "Cloudflare D1", "options": {"account_id": "acc/1?x", "database_id": "db-1",
                                                  "api_token": "cf-token", "readonly": False}}
check("Cloudflare D1", [("test", {"config": d1_config}, OK), ("connect", {"config": d1_config}, OK)] +
      sql_road("Response: HTTP Status: 400 Bad Request, Code: 7500, Message: UNIQUE constraint failed: t.id"), env)
dots = dict(d1_config, options=dict(d1_config["options"], database_id=".."))
check("Cloudflare D1 dots", [("connect", {"config": dots}, error_with("URL error: the database id may not be '..'"))], env)
origin = dict(d1_config, options=dict(d1_config["options"], api_origin=cf.base()))
check("Cloudflare D1 origin", [("test", {"config": origin}, OK)])

cf.db.execute("CREATE TABLE IF NOT EXISTS visits (site TEXT, hits INTEGER)")
cf.db.execute("INSERT INTO visits VALUES ('a', 3), ('b', 5)")
wae_config = {"type": "Workers Analytics Engine", "options": {"account_id": "acc/1?x", "api_token": "cf-token",
                                                              "readonly": False}}
check("Workers Analytics Engine", [
    ("test", {"config": wae_config}, OK),
    ("connect", {"config": wae_config}, OK),
    ("sql_query", {"sql": "SELECT site, hits FROM visits ORDER BY site"},
     lambda g: query(["site", "hits"], [["a", 3], ["b", 5]])(g) and g["ok"]["rows_affected"] is None
     and [c["datatype"] for c in g["ok"]["columns"]] == ["String", "UInt64"]),
    ("sql_select", {"sql": "SELECT hits FROM visits WHERE site = 'b'"}, {"ok": [[5]]}),
    ("sql_query", {"sql": "SELECT nope FROM visits"}, error_with("Response: HTTP Status: 422 Unprocessable Entity, no such column")),
    ("sql_execute", {"sql": "DELETE FROM visits"}, {"err": "Response: Workers Analytics Engine is read-only."}),
    ("sql_transaction", {"sqls": ["DELETE FROM visits"]}, {"err": "Response: Workers Analytics Engine is read-only."}),
    ("sql_batch_insert", dict(BATCH, options=dict(BATCH["options"], entry="visits")),
     {"err": "Response: Workers Analytics Engine is read-only."}),
    ("sql_select", {"sql": "SELECT COUNT(*) AS n FROM visits"}, {"ok": [[2]]}),
], env)

# R2 SQL, its own origin
r2 = fakes.R2Sql("Bearer r2-token", "acc", "bucket%20one", {
    "SHOW NAMESPACES;": {"schema": [{"name": "namespace", "descriptor": {"type": {"name": "string"}}}],
                         "rows": [{"namespace": "default"}]},
    "SELECT * FROM default.logs": {
        "schema": [{"name": "id", "descriptor": {"type": {"name": "int64"}}},
                   {"name": "raw", "descriptor": {"type": {"name": "bytes"}}},
                   {"name": "tags", "descriptor": {"type": {"name": "list"}}}],
        "rows": [{"tags": {"b": 1, "a": [2]}, "raw": "AAE=", "id": 7, "extra": True}]},
})
r2_env = {"VELMORINE_R2_SQL_API_ORIGIN": r2.base()}
r2_config = {"type": "R2 SQL", "options": {"account_id": "acc", "bucket_name": "bucket one", "api_token": "r2-token",
                                           "readonly": False}}
check("R2 SQL", [
    ("test", {"config": r2_config}, OK),
    ("connect", {"config": r2_config}, OK),
    ("sql_query", {"sql": "SELECT * FROM default.logs"},
     query(["id", "raw", "tags"], [[7, b"\x00\x01", '{\n  "a": [\n    2\n  ],\n  "b": 1\n}']], None)),
    ("sql_select", {"sql": "SHOW NAMESPACES;"}, {"ok": [["default"]]}),
    ("sql_query", {"sql": "SELECT * FROM x"},
     {"err": "400 Bad Request:\nCode: 40003, Message: `unknown table in SELECT * FROM x`\n"}),
    ("sql_execute", {"sql": "DELETE FROM x"}, {"err": "R2 SQL is read-only."}),
    ("sql_transaction", {"sqls": ["DELETE FROM x"]}, {"err": "R2 SQL is read-only."}),
], r2_env)
if len(r2.seen) != 4:
    failed += 1
    print("FAIL R2 SQL: %d requests, the refusals must send none" % len(r2.seen))

print("%d failures" % failed)
sys.exit(1 if failed else 0)

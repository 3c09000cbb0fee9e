#!/usr/bin/env python3
"""SQL Server end to end: JSON lines through velmorine-ipc to the fake TDS
server (components/tds/tests/fake), which stands in for SQL Server because
none runs on this platform. Checks connect, test, the query commands, the
value kinds, errors, execute's batch-or-call rule, transactions and the
reopening of a dropped connection; with the Kerberos peer's variables
(tests/peers/kerberos.sh), integrated logins with the user's ticket too."""
import json, os, subprocess, sys, tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "components", "tds", "tests", "fake"))
import certificate  # noqa: E402
sys.path.insert(0, HERE)
import packed  # noqa: E402
from start import FakeServer  # noqa: E402

exe = sys.argv[1]


def config(port, **over):
    options = {"host": "127.0.0.1", "port": port,
               "auth": {"type": "sqlserver", "options": {"user": "sa", "password": "Secret-1"}},
               "database": "", "readonly": False, "initial": None, "trust_server_certificate": True}
    options.update(over)
    return {"type": "MSSQL", "options": options}


def run(lines, env=None):
    with tempfile.TemporaryDirectory() as data:
        out = subprocess.run([exe, "--data-dir", data], input="\n".join(json.dumps(l) for l in lines) + "\n",
                             capture_output=True, text=True, timeout=120, env=env)
        if out.returncode != 0:
            sys.exit("velmorine-ipc exited with %d: %s" % (out.returncode, out.stderr))
        answers = [json.loads(l) for l in out.stdout.splitlines()]
        # sql_select and sql_query answer in the packed encoding
        return [{"ok": packed.decode(a["bytes"])} if "bytes" in a else a for a in answers]


def query_result(columns, rows):
    def check(answer):
        ok = answer.get("ok")
        if not isinstance(ok, dict):
            return "no result"
        got_cols = [(c["name"], c["datatype"]) for c in ok["columns"]]
        if got_cols != columns:
            return "columns %s" % got_cols
        if ok["rows"] != rows:
            return "rows %s" % json.dumps(ok["rows"])[:300]
        if ok.get("rows_affected") is not None:
            return "rows_affected present"
        return None
    return check


TYPES_ROW = [200, -2, 7, -5000000000, 1.5, 2.25, "12.3456", "-1.5000", True, "x\u00e9", "caf\u00e9", None,
             "6f9619ff-8b86-d011-b42d-00c04fc964ff", "123.0", "-0.005", "9" * 38 + ".0",
             "2024-02-29 13:45:10.123333333", "2024-01-01 8:30:00.0", "0001-01-01", "23:59:59.0",
             "0:00:00.0000001", "2024-01-01 0:00:00.0", "2024-01-01 10:00:00.0 +05:30:00",
             "2024-01-01 0:30:00.0 -01:00:00", "<a>1</a>", "y" * 5000, "legacy", 42]
TYPE_NAMES = ["int1", "int2", "int4", "int8", "float4", "float8", "money", "money", "bit", "varchar", "varchar",
              "binary", "guid", "decimal", "decimal", "decimal", "datetime", "datetime", "date", "time", "time",
              "datetime2", "datetime_offset", "datetime_offset", "xml", "varchar", "text", "variant"]


def types_check(answer):
    ok = answer.get("ok")
    if not isinstance(ok, dict):
        return "no result: %s" % json.dumps(answer)[:300]
    if [c["datatype"] for c in ok["columns"]] != TYPE_NAMES:
        return "type names %s" % [c["datatype"] for c in ok["columns"]]
    row = ok["rows"][0]
    for i, (got, want) in enumerate(zip(row, TYPES_ROW)):
        if want is not None and got != want:
            return "column %s: got %s, want %s" % (ok["columns"][i]["name"], json.dumps(got)[:80], json.dumps(want)[:80])
    if any(v is not None for v in ok["rows"][1]):
        return "the NULL row has values"
    return None


def error_containing(*parts):
    def check(answer):
        err = answer.get("err")
        if not isinstance(err, str) or not all(p in err for p in parts):
            return "expected an error with %s" % (parts,)
        return None
    return check


failed = 0
with tempfile.TemporaryDirectory() as d:
    cert, key = certificate.make(d)
    server = FakeServer(cert, key, os.path.join(d, "log.jsonl"))
    strict_server = FakeServer(cert, key, os.path.join(d, "strict.jsonl"))
    try:
        port = server.port
        checks = []

        def req(cmd, args=None, window="db", expect=None, check=None):
            line = {"window": window, "cmd": cmd}
            if args is not None:
                line["args"] = args
            checks.append((line, check or (lambda a, e=expect: None if a == e else "expected %s" % json.dumps(e))))

        req("test", {"config": config(port)},
            expect={"ok": "Microsoft SQL Server 2022 (fake TDS server for tests)"})
        req("test", {"config": config(strict_server.port, trust_server_certificate=None)},
            check=error_containing("TLS error"))
        req("test", {"config": config(port, auth={"type": "sqlserver", "options": {"user": "sa", "password": "no"}})},
            expect={"err": "Login failed for user 'sa'. (error 18456, state 1, class 14, server fake, line 1)"})
        req("connect", {"config": config(port, initial="SELECT 1/0")}, window="bad",
            check=error_containing("Divide by zero error encountered."))
        req("sql_query", {"sql": "SELECT 1 AS a"}, window="bad", expect={"err": "Database not connected"})
        req("connect", {"config": config(port, initial="SET NOCOUNT ON")}, expect={"ok": None})
        req("sql_query", {"sql": "SELECT 1 AS a, N'x' AS b"}, check=query_result([("a", "int4"), ("b", "varchar")], [[1, "x"]]))
        req("sql_select", {"sql": "SELECT 1 AS a, N'x' AS b"}, expect={"ok": [[1, "x"]]})
        req("sql_query", {"sql": "SELECT 1 AS first; SELECT 2 AS second"}, check=query_result([("first", "int4")], [[1]]))
        req("sql_query", {"sql": "SELECT 1 WHERE 1 = 0; SELECT 2 AS second"}, check=query_result([("", "int4")], []))
        req("sql_query", {"sql": "UPDATE t SET a = 1"}, check=query_result([], []))
        req("sql_query", {"sql": "PRINT 'hi'; SELECT 3 AS c"}, check=query_result([("c", "int4")], [[3]]))
        req("sql_query", {"sql": "SELECT 1 AS a; SELECT 1/0"},
            expect={"err": "Divide by zero error encountered. (error 8134, state 1, class 16, server fake, line 1)"})
        req("sql_query", {"sql": "SELECT velmorine_types"}, check=types_check)
        # execute: sp_executesql, except a text that begins with CREATE SCHEMA
        req("sql_execute", {"sql": "UPDATE t SET a = 1"}, expect={"ok": None})
        req("sql_execute", {"sql": "create schema s1"}, expect={"ok": None})
        req("sql_execute", {"sql": "CREATE SCHEMA s1"},
            check=error_containing("There is already an object named 's1' in the database."))
        req("sql_execute", {"sql": "-- note\nCREATE SCHEMA s2"}, expect={"ok": None})
        req("sql_execute", {"sql": "CREATE TABLE #t (a int)"}, expect={"ok": None})
        req("sql_query", {"sql": "SELECT * FROM #t"}, check=error_containing("Invalid object name '#t'."))
        req("sql_query", {"sql": "CREATE TABLE #t (a int)"}, check=query_result([], []))
        req("sql_query", {"sql": "SELECT * FROM #t"}, check=query_result([("a", "int4")], []))
        # transactions: all or nothing
        req("sql_transaction", {"sqls": ["INSERT INTO k VALUES (1);", "INSERT INTO k VALUES (2) -- two"]}, expect={"ok": None})
        req("sql_transaction", {"sqls": ["INSERT INTO k VALUES (3);", "INSERT INTO k VALUES (1);"]},
            check=error_containing("Violation of PRIMARY KEY constraint"))
        req("sql_query", {"sql": "SELECT COUNT(*) AS n FROM k"}, check=query_result([("n", "int4")], [[2]]))
        # the session's own XACT_ABORT outlives a transaction, off or on
        xact = "SELECT CAST(@@OPTIONS & 16384 AS int) AS xact_abort"
        req("sql_query", {"sql": xact}, check=query_result([("xact_abort", "int4")], [[0]]))
        req("sql_query", {"sql": "SET XACT_ABORT ON"}, check=query_result([], []))
        req("sql_transaction", {"sqls": ["INSERT INTO k VALUES (4);"]}, expect={"ok": None})
        req("sql_query", {"sql": xact}, check=query_result([("xact_abort", "int4")], [[16384]]))
        req("sql_query", {"sql": "SET XACT_ABORT OFF"}, check=query_result([], []))
        req("sql_execute", {"sql": "DELETE FROM k"}, expect={"ok": None})
        req("sql_transaction", {"sqls": ["INSERT INTO k VALUES (1);", "INSERT INTO k VALUES (2);"]}, expect={"ok": None})
        # batch inserts: on a client of their own, each statement an sp_executesql call
        batch = {"options": {"entry": "k", "columns": [
            {"name": "a", "values": [{"type": "RandomInteger", "options": {"min": 500, "max": 500}}]}], "count": 1}}
        req("sql_batch_insert", batch, expect={"ok": None})
        req("sql_query", {"sql": "SELECT COUNT(*) AS n FROM k"}, check=query_result([("n", "int4")], [[3]]))
        req("sql_batch_insert", batch, check=error_containing("Violation of PRIMARY KEY constraint"))
        # a dropped connection: the failure is reported, the next statement runs on a fresh client
        req("sql_query", {"sql": "SELECT * FROM #t"}, check=query_result([("a", "int4")], []))
        req("sql_query", {"sql": "velmorine:drop"}, check=error_containing("IO error"))
        req("sql_query", {"sql": "SELECT * FROM #t"}, check=error_containing("Invalid object name '#t'."))
        req("sql_execute", {"sql": "velmorine:drop-and-refuse"}, check=error_containing("IO error"))
        req("sql_query", {"sql": "SELECT 1 AS a"}, check=error_containing("IO error"))
        req("sql_query", {"sql": "SELECT 1 AS a"}, check=query_result([("a", "int4")], [[1]]))
        req("connect", {"config": config(port, readonly=True, database="shop")}, window="ro", expect={"ok": None})
        req("sql_execute", {"sql": "UPDATE t SET a = 1"}, window="ro", expect={"ok": None})
        req("close", {}, expect={"ok": None})
        req("sql_query", {"sql": "SELECT 1 AS a"}, expect={"err": "Database not connected"})

        answers = run([c[0] for c in checks])
        for (line, check), answer in zip(checks, answers):
            problem = check(answer)
            if problem:
                failed += 1
                print("FAIL %s\n  got %s\n  %s" % (json.dumps(line)[:200], json.dumps(answer)[:400], problem))
        if len(answers) != len(checks):
            failed += 1
            print("FAIL: %d answers for %d requests" % (len(answers), len(checks)))
        log = [json.loads(l) for l in open(server.log)]
    finally:
        server.stop()
        strict_server.stop()

    requests = [(r["event"], r.get("text")) for r in log if r["event"] in ("batch", "rpc")]
    expected_in_order = [
        ("rpc", "SET NOCOUNT ON"),  # initial, as an sp_executesql call
        ("batch", "SELECT 1 AS a, N'x' AS b"),
        ("rpc", "UPDATE t SET a = 1"),
        ("batch", "create schema s1"),
        ("rpc", "-- note\nCREATE SCHEMA s2"),
        ("batch", "SELECT CAST(@@OPTIONS & 16384 AS int) AS xact_abort; SET XACT_ABORT ON; BEGIN TRANSACTION;"),
        ("rpc", "INSERT INTO k VALUES (1);"),
        ("rpc", "INSERT INTO k VALUES (2) -- two"),
        ("batch", "COMMIT TRANSACTION;"),
        ("batch", "SET XACT_ABORT OFF;"),
        ("rpc", "INSERT INTO k VALUES (3);"),
        ("batch", "IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION;"),
        ("batch", "SET XACT_ABORT OFF;"),
        ("batch", "SELECT CAST(@@OPTIONS & 16384 AS int) AS xact_abort; SET XACT_ABORT ON; BEGIN TRANSACTION;"),
        ("rpc", "INSERT INTO k VALUES (4);"),
        ("batch", "COMMIT TRANSACTION;"),
        ("rpc", "SET NOCOUNT ON"),  # the batch insert's own client runs initial too
        ("rpc", "INSERT INTO k (a)\nVALUES\n(500);"),
    ]
    at = 0
    for item in requests:
        if at < len(expected_in_order) and item == expected_in_order[at]:
            at += 1
    if at != len(expected_in_order):
        failed += 1
        print("FAIL: the server did not receive %s in order" % (expected_in_order[at],))
    # a session that had XACT_ABORT on keeps it: nothing follows that COMMIT
    at = requests.index(("rpc", "INSERT INTO k VALUES (4);"))
    if requests[at + 1:at + 3] != [("batch", "COMMIT TRANSACTION;"),
                                   ("batch", "SELECT CAST(@@OPTIONS & 16384 AS int) AS xact_abort")]:
        failed += 1
        print("FAIL: after the transaction of a session with XACT_ABORT on: %s" % (requests[at + 1:at + 3],))
    logins = [r for r in log if r["event"] == "login"]
    if not any(r["readonly"] and r["database"] == "shop" for r in logins):
        failed += 1
        print("FAIL: no read-only login to shop")
    if any(r["event"] == "crash" for r in log):
        failed += 1
        print("FAIL: the fake crashed: %s" % [r for r in log if r["event"] == "crash"])


def integrated_logins():
    """Integrated logins: the ticket of the cache, and a clear error without one."""
    problems = []
    integrated = {"type": "integrated"}
    with tempfile.TemporaryDirectory() as d:
        user = os.environ.get("VELMORINE_KRB5_USER")
        kerberos = ["--keytab", os.environ["VELMORINE_KRB5_KEYTAB"], "--kerberos-user", user,
                    "--krb5-config", os.environ["VELMORINE_KRB5_CONFIG"],
                    "--ports", os.environ["VELMORINE_KRB5_SERVICE_PORTS"]] if user else []
        cert, key = certificate.make(d)
        server = FakeServer(cert, key, os.path.join(d, "kerberos.jsonl"), *kerberos)
        try:
            conf = config(server.port, host="localhost", auth=integrated)
            no_ticket = dict(os.environ, KRB5CCNAME="FILE:" + os.path.join(d, "none"))
            answers = run([{"window": "db", "cmd": "test", "args": {"config": conf}}], env=no_ticket)
            if error_containing("No Kerberos ticket is available", "run kinit")(answers[0]):
                problems.append("no ticket: %s" % json.dumps(answers[0]))
            if not user:
                return problems, 1
            ticket = dict(os.environ, KRB5_CONFIG=os.environ["VELMORINE_KRB5_CONFIG"],
                          KRB5CCNAME=os.environ["VELMORINE_KRB5_CCACHE"])
            lines = [{"window": "db", "cmd": "test", "args": {"config": conf}},
                     {"window": "db", "cmd": "connect", "args": {"config": conf}},
                     {"window": "db", "cmd": "sql_select", "args": {"sql": "SELECT 1 AS a, N'x' AS b"}}]
            answers = run(lines, env=ticket)
            want = [{"ok": "Microsoft SQL Server 2022 (fake TDS server for tests)"}, {"ok": None}, {"ok": [[1, "x"]]}]
            for line, got, expected in zip(lines, answers, want):
                if got != expected:
                    problems.append("%s: got %s" % (line["cmd"], json.dumps(got)[:300]))
            log = [json.loads(l) for l in open(server.log)]
        finally:
            server.stop()
        seen = [r["principal"] for r in log if r["event"] == "kerberos"]
        if seen != [user, user]:
            problems.append("the server saw the principals %s" % seen)
        return problems, 4


problems, count = integrated_logins()
for p in problems:
    print("FAIL integrated login: %s" % p)
failed += len(problems)
checks += [None] * count
print("%d requests, %d failures" % (len(checks), failed))
sys.exit(1 if failed else 0)

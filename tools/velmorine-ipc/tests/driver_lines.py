#!/usr/bin/env python3
"""The driver engines end to end: JSON lines through velmorine-ipc for DuckDB,
SQLCipher, PGlite, local libSQL and local Turso, every command of each: once
with the drivers that ship beside the build's executable and no endpoint
answering, once from a copy of the executable alone, each driver fetched from
a loopback HTTPS endpoint with a test CA (the stand-in for the driver download
server) and checked before it loads. argv: velmorine-ipc,
the served drivers folder."""
import json, os, shutil, subprocess, sys, tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import packed  # noqa: E402

exe, served = sys.argv[1], sys.argv[2]
ENDPOINT = os.path.join(HERE, "..", "..", "..", "components", "test-support", "scripts", "driver_endpoint.py")


def run(lines, env, data, program):
    out = subprocess.run([program, "--data-dir", data], input="\n".join(json.dumps(l) for l in lines) + "\n",
                         capture_output=True, text=True, timeout=240, env=env)
    if out.returncode != 0:
        sys.exit("velmorine-ipc exited with %d: %s" % (out.returncode, out.stderr))
    answers = [json.loads(l) for l in out.stdout.splitlines()]
    return [{"ok": packed.decode(a["bytes"])} if "bytes" in a else a for a in answers]


def query_result(columns, rows):
    def check(answer):
        ok = answer.get("ok")
        if not isinstance(ok, dict):
            return "no result"
        got = [(c["name"], c["datatype"]) for c in ok["columns"]]
        if got != columns:
            return "columns %s" % got
        if ok["rows"] != rows:
            return "rows %s" % json.dumps(ok["rows"])[:300]
        return None
    return check


def starts(prefix):
    return lambda a: None if str(a.get("ok", "")).startswith(prefix) else "expected ok starting %r" % prefix


def error_containing(*parts):
    return lambda a: None if isinstance(a.get("err"), str) and all(p in a["err"] for p in parts) \
        else "expected an error with %s" % (parts,)


failed = 0
checks = []


def req(cmd, args=None, window="db", expect=None, check=None):
    line = {"window": window, "cmd": cmd}
    if args is not None:
        line["args"] = args
    checks.append((line, check or (lambda a, e=expect: None if a == e else "expected %s" % json.dumps(e))))


def batch(entry, low):
    return {"options": {"entry": entry, "columns": [
        {"name": "a", "values": [{"type": "RandomInteger", "options": {"min": low, "max": low}}]}], "count": 1}}


def road(d):
    """The requests and their checks, on database files under d."""
    def cfg(kind, **options):
        return {"config": {"type": kind, "options": options}}

    duck = lambda **o: cfg("DuckDB", path=os.path.join(d, "duck.db"), readonly=False, **o)
    req("test", duck(initial=None), check=starts("DuckDB version: v"))
    req("connect", duck(initial="CREATE TABLE t(a INTEGER PRIMARY KEY, b VARCHAR);"), window="duck", expect={"ok": None})
    req("sql_execute", {"sql": "INSERT INTO t VALUES (1, 'one'), (2, 'two')"}, window="duck", expect={"ok": None})
    req("sql_query", {"sql": "SELECT a, b FROM t ORDER BY a"}, window="duck",
        check=query_result([("a", "INTEGER"), ("b", "VARCHAR")], [[1, "one"], [2, "two"]]))
    req("sql_select", {"sql": "SELECT count(*) AS n FROM t"}, window="duck", expect={"ok": [[2]]})
    req("sql_transaction", {"sqls": ["INSERT INTO t VALUES (3, 'x');", "INSERT INTO t VALUES (1, 'dup');"]},
        window="duck", check=error_containing("Constraint Error"))
    req("sql_batch_insert", batch("t", 500), window="duck", expect={"ok": None})
    req("sql_select", {"sql": "SELECT count(*) FROM t"}, window="duck", expect={"ok": [[3]]})
    req("close", {}, window="duck", expect={"ok": None})

    cipher = lambda key, **o: cfg("SQLCipher", path=os.path.join(d, "secret.db"), readonly=False, key=key, **o)
    req("connect", cipher("k1", initial="CREATE TABLE t(a INTEGER PRIMARY KEY);"), window="cipher", expect={"ok": None})
    req("sql_transaction", {"sqls": ["INSERT INTO t VALUES (1);", "INSERT INTO t VALUES (2);"]}, window="cipher",
        expect={"ok": None})
    req("sql_batch_insert", batch("t", 7), window="cipher", expect={"ok": None})
    req("sql_query", {"sql": "SELECT a FROM t ORDER BY a"}, window="cipher",
        check=query_result([("a", "INTEGER")], [[1], [2], [7]]))
    req("sql_execute", {"sql": "DELETE FROM t WHERE a = 2"}, window="cipher", expect={"ok": None})
    req("sql_select", {"sql": "SELECT count(*) FROM t"}, window="cipher", expect={"ok": [[2]]})
    req("close", {}, window="cipher", expect={"ok": None})
    req("test", cipher("k1", initial=None), check=starts("SQLite: 3.53.4\nSQLCipher: SQLite3 Multiple Ciphers"))
    req("test", cipher("wrong", initial=None), expect={"err": "file is not a database"})

    pgdir = os.path.join(d, "pgdata")  # missing: made on first use
    pglite = lambda **o: cfg("PGlite", path=pgdir, readonly=False, **o)
    req("connect", pglite(initial="CREATE TABLE t(a int8 PRIMARY KEY, b text);"), window="pg", expect={"ok": None})
    req("sql_execute", {"sql": "INSERT INTO t VALUES (1, 'one'), (2, 'two')"}, window="pg", expect={"ok": None})
    req("sql_query", {"sql": "SELECT a, b FROM t ORDER BY a"}, window="pg",
        check=query_result([("a", "int8"), ("b", "text")], [[1, "one"], [2, "two"]]))
    req("sql_transaction", {"sqls": ["INSERT INTO t VALUES (3, 'x');", "INSERT INTO t VALUES (1, 'dup');"]},
        window="pg", expect={"err": "duplicate key value violates unique constraint \"t_pkey\""})
    req("sql_transaction", {"sqls": ["INSERT INTO t VALUES (3, 'x');", "UPDATE t SET b = 'three' WHERE a = 3;"]},
        window="pg", expect={"ok": None})
    req("sql_batch_insert", batch("t", 40), window="pg", expect={"ok": None})
    req("sql_select", {"sql": "SELECT count(*) AS n FROM t"}, window="pg", expect={"ok": [[4]]})
    req("close", {}, window="pg", expect={"ok": None})
    req("test", pglite(initial=None), check=starts("PGlite (PostgreSQL 19.0 (PGlite 0.6.3)"))

    libsql = {"config": {"type": "Turso", "options": {
        "database": {"type": "libsql", "options": {"path": os.path.join(d, "lib.db")}},
        "readonly": False, "initial": "CREATE TABLE t(a);"}}}
    req("connect", libsql, window="lib", expect={"ok": None})
    req("sql_execute", {"sql": "INSERT INTO t VALUES ('x')"}, window="lib", expect={"ok": None})
    req("sql_select", {"sql": "SELECT a FROM t"}, window="lib", expect={"ok": [["x"]]})
    req("sql_transaction", {"sqls": ["INSERT INTO t VALUES ('y')", "INSERT INTO nowhere VALUES (1)"]}, window="lib",
        expect={"err": "no such table: nowhere"})
    req("sql_batch_insert", batch("t", 9), window="lib", expect={"ok": None})
    req("sql_query", {"sql": "SELECT a FROM t ORDER BY rowid"}, window="lib",
        check=query_result([("a", "")], [["x"], [9]]))
    req("close", {}, window="lib", expect={"ok": None})
    req("test", {"config": {"type": "Turso", "options": dict(libsql["config"]["options"], initial=None)}},
        expect={"ok": None})
    turso = {"config": {"type": "Turso", "options": {
        "database": {"type": "turso", "options": {"path": os.path.join(d, "turso.db"),
                                                  "encryption": {"cipher": "aegis256", "key": "00ff00ff"}}},
        "readonly": False, "initial": None}}}
    req("test", turso, expect={"ok": "Turso version: SQLite3 Multiple Ciphers 2.4.0"})
    req("connect", turso, window="turso", expect={"ok": None})
    req("sql_execute", {"sql": "CREATE TABLE t(a)"}, window="turso", expect={"ok": None})
    req("sql_query", {"sql": "SELECT count(*) AS n FROM t"}, window="turso", check=query_result([("n", "")], [[0]]))
    req("sql_transaction", {"sqls": ["INSERT INTO t VALUES (1)", "INSERT INTO t VALUES (2)"]}, window="turso",
        expect={"ok": None})
    req("sql_batch_insert", batch("t", 3), window="turso", expect={"ok": None})
    req("sql_select", {"sql": "SELECT sum(a) FROM t"}, window="turso", expect={"ok": [[6]]})
    req("close", {}, window="turso", expect={"ok": None})

    req("test", cfg("PGlite", path=" :memory: ", readonly=False, initial=None),
        expect={"err": "PGlite path cannot be empty or :memory:"})


total = 0


def answer_all(env, data, base, program):
    global failed, total
    del checks[:]
    road(base)
    total += len(checks)
    answers = run([c[0] for c in checks], env, data, program)
    for (line, check), answer in zip(checks, answers):
        problem = check(answer)
        if problem:
            failed += 1
            print("FAIL %s\n  got %s\n  %s" % (json.dumps(line)[:200], json.dumps(answer)[:400], problem))
    if len(answers) != len(checks):
        failed += 1
        print("FAIL: %d answers for %d requests" % (len(answers), len(checks)))


with tempfile.TemporaryDirectory() as d:
    # The build's own executable has the drivers beside it: every kind opens
    # with no endpoint answering, nothing is fetched and the data folder gets
    # no drivers folder.
    shipped = os.path.join(d, "shipped")
    os.makedirs(shipped)
    answer_all(dict(os.environ, VELMORINE_DRIVER_ENDPOINT="https://127.0.0.1:9"), os.path.join(shipped, "data"),
               shipped, exe)
    if os.path.exists(os.path.join(shipped, "data", "drivers")):
        failed += 1
        print("FAIL: the shipped drivers were fetched or copied: %s" % os.listdir(os.path.join(shipped, "data", "drivers")))

    # A copy of the executable alone has none beside it: each driver is
    # fetched from the endpoint into the data folder.
    fetching = os.path.join(d, "fetching")
    os.makedirs(os.path.join(fetching, "bin"))
    alone = os.path.join(fetching, "bin", "velmorine-ipc")
    shutil.copy2(exe, alone)
    data = os.path.join(fetching, "data")
    log = os.path.join(d, "requests.log")
    server = subprocess.Popen([sys.executable, ENDPOINT, "--root", served, "--dir", d, "--log", log],
                              stdout=subprocess.PIPE, text=True)
    try:
        _, port, _, ca = server.stdout.readline().split()
        env = dict(os.environ, VELMORINE_DRIVER_ENDPOINT="https://127.0.0.1:%s" % port, VELMORINE_DRIVER_CA=ca)
        answer_all(env, data, fetching, alone)
        # Each driver was fetched once and kept in the data directory's drivers folder.
        fetched = sorted(open(log).read().split())
        want = sorted("/drivers/%s-x86_64-unknown-linux-gnu-%s.so" % p for p in
                      [("libduckdb", "20260722"), ("duckdb", "20260722"), ("sqlcipher", "20260528"),
                       ("pglite", "20260701"), ("libsql", "20260506"), ("turso", "20260722")])
        if fetched != want:
            failed += 1
            print("FAIL: fetched %s" % fetched)
        kept = sorted(os.listdir(os.path.join(data, "drivers")))
        if kept != ["duckdb.so", "libduckdb.so", "libsql.so", "pglite.so", "sqlcipher.so", "turso.so"]:
            failed += 1
            print("FAIL: drivers folder holds %s" % kept)
    finally:
        server.terminate()
        server.wait()

print("%d requests, %d failures" % (total, failed))
sys.exit(1 if failed else 0)

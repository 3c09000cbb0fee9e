#!/usr/bin/env python3
"""Real PGlite end to end: PGlite's own package makes a database (tables, rows
of several types, the hstore and vector extensions), velmorine-ipc reads it
with sql_query and writes to it through the pglite driver (the one that ships
beside the executable, checked before it loads; the loopback driver endpoint
stands by for a build without it), and the package,
opening the directory again once the application has let go of it, reads the
change. argv: velmorine-ipc, the served drivers folder."""
import json, os, subprocess, sys, tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import packed  # noqa: E402

exe, served = sys.argv[1], sys.argv[2]
ENDPOINT = os.path.join(HERE, "..", "..", "..", "components", "test-support", "scripts", "driver_endpoint.py")
PACKAGE = os.path.join(HERE, "pglite_package.mjs")

failed = 0
checked = 0


def check(what, got, want):
    global failed, checked
    checked += 1
    if got != want:
        failed += 1
        print("FAIL %s\n  got  %s\n  want %s" % (what, json.dumps(got)[:600], json.dumps(want)[:600]))


def package(mode, directory):
    out = subprocess.run(["node", PACKAGE, mode, directory], capture_output=True, text=True, timeout=120)
    if out.returncode != 0:
        sys.exit("the PGlite package failed (%s): %s" % (mode, out.stderr))
    return out.stdout


def run(lines, env, data):
    out = subprocess.run([exe, "--data-dir", data], input="\n".join(json.dumps(l) for l in lines) + "\n",
                         capture_output=True, text=True, timeout=240, env=env)
    if out.returncode != 0:
        sys.exit("velmorine-ipc exited with %d: %s" % (out.returncode, out.stderr))
    answers = [json.loads(l) for l in out.stdout.splitlines()]
    return [{"ok": plain(packed.decode(a["bytes"]))} if "bytes" in a else a for a in answers]


def plain(value):
    """Blobs as lists of byte values, so answers compare as JSON."""
    if isinstance(value, bytes):
        return list(value)
    if isinstance(value, list):
        return [plain(v) for v in value]
    if isinstance(value, dict):
        return {k: plain(v) for k, v in value.items()}
    return value


def columns_and_rows(answer):
    ok = answer.get("ok")
    if not isinstance(ok, dict):
        return answer
    return {"columns": [[c["name"], c["datatype"]] for c in ok["columns"]], "rows": ok["rows"]}


with tempfile.TemporaryDirectory() as d:
    pgdir = os.path.join(d, "made-by-pglite")
    package("make", pgdir)
    data = os.path.join(d, "data")
    server = subprocess.Popen([sys.executable, ENDPOINT, "--root", served, "--dir", d, "--log", os.path.join(d, "log")],
                              stdout=subprocess.PIPE, text=True)
    try:
        _, port, _, ca = server.stdout.readline().split()
        env = dict(os.environ, VELMORINE_DRIVER_ENDPOINT="https://127.0.0.1:%s" % port, VELMORINE_DRIVER_CA=ca)
        config = {"config": {"type": "PGlite", "options": {"path": pgdir, "readonly": False, "initial": None}}}
        lines = [
            {"window": "pg", "cmd": "test", "args": config},
            {"window": "pg", "cmd": "connect", "args": config},
            {"window": "pg", "cmd": "sql_query", "args": {"sql": "SELECT * FROM items ORDER BY id"}},
            {"window": "pg", "cmd": "sql_query", "args": {
                "sql": "SELECT attrs -> 'colour' AS colour, embedding <-> '[1,2,4]' AS distance FROM items WHERE id = 1"}},
            {"window": "pg", "cmd": "sql_execute", "args": {
                "sql": "INSERT INTO items (id, name, attrs, embedding) VALUES (3, 'drei', 'size=>L', '[0,0,1]')"}},
            {"window": "pg", "cmd": "sql_transaction", "args": {"sqls": [
                "UPDATE items SET attrs = attrs || 'size=>S'::hstore WHERE id = 1;",
                "UPDATE items SET name = 'zwei' WHERE id = 2;"]}},
            {"window": "pg", "cmd": "sql_transaction", "args": {"sqls": [
                "UPDATE items SET name = 'lost' WHERE id = 3;", "INSERT INTO items (id) VALUES (1);"]}},
            {"window": "pg", "cmd": "sql_select", "args": {"sql": "SELECT count(*) FROM items"}},
            {"window": "pg", "cmd": "close", "args": {}},
        ]
        answers = run(lines, env, data)
    finally:
        server.terminate()
        server.wait()

    check("answer count", len(answers), len(lines))
    version = answers[0].get("ok") or ""
    check("test names real PGlite", version.startswith("PGlite (PostgreSQL ") and "(PGlite 0.6.3)" in version, True)
    check("connect", answers[1], {"ok": None})
    check("the package's table, read by sql_query", columns_and_rows(answers[2]), {
        "columns": [["id", "int8"], ["name", "text"], ["qty", "int4"], ["small", "int2"], ["ratio", "float8"],
                    ["ok", "bool"], ["price", "numeric"], ["born", "date"], ["payload", "bytea"], ["tags", "_text"],
                    ["attrs", "hstore"], ["embedding", "vector"], ["doc", "jsonb"], ["owner", "oid"]],
        "rows": [[1, "één", 7, -2, 2.5, True, "12345.678", "2024-02-29", [0, 255, 16], "{a,b}", "\"colour\"=>\"red\"",
                  "[1,2,3]", "{\"k\": [1, null]}", 42],
                 [2] + [None] * 13]})
    check("the extensions' operators", columns_and_rows(answers[3]),
          {"columns": [["colour", "text"], ["distance", "float8"]], "rows": [["red", 1.0]]})
    check("sql_execute", answers[4], {"ok": None})
    check("sql_transaction", answers[5], {"ok": None})
    check("a failing transaction", answers[6], {"err": "duplicate key value violates unique constraint \"items_pkey\""})
    check("sql_select", answers[7], {"ok": [[3]]})
    check("close", answers[8], {"ok": None})
    # The application's process and its PGlite are gone: the package opens
    # the directory again and sees what the application wrote.
    check("postmaster.pid left behind", os.path.exists(os.path.join(pgdir, "postmaster.pid")), False)
    check("read back by the package", json.loads(package("read", pgdir)), [
        {"id": 1, "name": "één", "size": "S", "embedding": "[1,2,3]"},
        {"id": 2, "name": "zwei", "size": None, "embedding": None},
        {"id": 3, "name": "drei", "size": "L", "embedding": "[0,0,1]"}])

print("%d checks, %d failures" % (checked, failed))
sys.exit(1 if failed else 0)

#!/usr/bin/env python3
"""MariaDB connections end to end through velmorine-ipc against the peer server:
test, connect, select, query, execute, transactions and batch inserts.

Replies of rows are compared with the replies a SQLite window gives for the
same text cells, so the test needs no decoder of the reply encoding.

    mariadb_peer.py VELMORINE_IPC
Skips (exit 0) without the peer variables unless VELMORINE_REQUIRE_PEERS=1.
"""
import base64
import json
import os
import subprocess
import sys
import tempfile

if "VELMORINE_MARIADB_PORT" not in os.environ:
    if os.environ.get("VELMORINE_REQUIRE_PEERS") == "1":
        sys.exit("VELMORINE_MARIADB_PORT is not set")
    print("skipped: VELMORINE_MARIADB_PORT is not set")
    sys.exit(0)

exe = sys.argv[1]
env = os.environ
config = {"type": "MariaDB", "options": {
    "host": env["VELMORINE_MARIADB_HOST"], "port": int(env["VELMORINE_MARIADB_PORT"]),
    "user": "velmorine", "password": env["VELMORINE_MARIADB_PASSWORD"],
    "database": env["VELMORINE_MARIADB_DATABASE"], "tls": {"mode": "Disabled", "config": {}}}}
tls_config = json.loads(json.dumps(config))
tls_config["options"]["user"] = "tls_user"
tls_config["options"]["tls"] = {"mode": "Required", "config": {}}
verify_config = json.loads(json.dumps(tls_config))
verify_config["options"]["tls"]["mode"] = "RequiredVerify"
lite = {"type": "SQLite", "options": {"path": ":memory:", "readonly": False}}

# (window, command, args, check) in order; check is a function of the answer.
steps = []
def step(window, cmd, args, check):
    steps.append((window, cmd, args, check))

def ok(value):
    return lambda a: a == {"ok": value}
def ok_text_starting(prefix):
    return lambda a: isinstance(a.get("ok"), str) and a["ok"].startswith(prefix)
def err_containing(text):
    return lambda a: text in json.dumps(a.get("err", ""), ensure_ascii=False)
def same_bytes_as(index):
    return lambda a, answers: "bytes" in a and a == answers[index]
def bytes_with(*pieces):
    def check(a):
        if "bytes" not in a:
            return False
        data = base64.b64decode(a["bytes"])
        return all(p.encode() in data for p in pieces)
    return check

step("lite", "connect", {"config": lite}, ok(None))
step("db", "test", {"config": config}, ok_text_starting("v10.11."))
step("db", "test", {"config": tls_config}, ok_text_starting("v10.11."))
step("db", "test", {"config": verify_config}, err_containing("SSL"))
step("db", "connect", {"config": config}, ok(None))
step("db", "sql_execute", {"sql": "DROP TABLE IF EXISTS ipc_t; CREATE TABLE ipc_t (id INT PRIMARY KEY, s VARCHAR(20))"}, ok(None))
step("db", "sql_transaction", {"sqls": ["INSERT INTO ipc_t VALUES (1, 'a')", "INSERT INTO ipc_t VALUES (2, 'b\\\\c')"]}, ok(None))
step("db", "sql_transaction", {"sqls": ["INSERT INTO ipc_t VALUES (3, 'x')", "INSERT INTO ipc_t VALUES (1, 'dup')"]},
     err_containing("Duplicate entry '1'"))
ref_rows = len(steps)
step("lite", "sql_select", {"sql": "SELECT 'a' UNION ALL SELECT 'b\\c'"}, lambda a: "bytes" in a)
step("db", "sql_select", {"sql": "SELECT s FROM ipc_t ORDER BY id"}, same_bytes_as(ref_rows))
step("db", "sql_query", {"sql": "SELECT id, s AS label FROM ipc_t ORDER BY id"}, bytes_with("id", "int", "label", "varchar", "b\\c"))
# A syntax error inside BEGIN keeps the transaction and the connection.
step("db", "sql_execute", {"sql": "BEGIN"}, ok(None))
step("db", "sql_execute", {"sql": "INSERT INTO ipc_t VALUES (5, 'in tx')"}, ok(None))
step("db", "sql_execute", {"sql": "INSERT INTO ipc_t VALUE oops"}, err_containing("ERROR 1064 (42000)"))
ref_open = len(steps)
step("lite", "sql_select", {"sql": "SELECT 'open'"}, lambda a: "bytes" in a)
step("db", "sql_select", {"sql": "SELECT IF(@@in_transaction, 'open', 'none')"}, same_bytes_as(ref_open))
step("db", "sql_execute", {"sql": "ROLLBACK"}, ok(None))
# Test data, with a quote and a backslash in the generated literals.
step("db", "sql_batch_insert", {"options": {"entry": "`ipc_t`", "columns": [
    {"name": "id", "values": [{"type": "RandomInteger", "options": {"min": 100, "max": 100}}]},
    {"name": "s", "values": [{"type": "Custom", "options": {"value": "O'B\\x", "raw": False}}]}], "count": 1}}, ok(None))
ref_batch = len(steps)
step("lite", "sql_select", {"sql": "SELECT 'O''B\\x'"}, lambda a: "bytes" in a)
step("db", "sql_select", {"sql": "SELECT s FROM ipc_t WHERE id = 100"}, same_bytes_as(ref_batch))
step("db", "sql_execute", {"sql": "DROP TABLE ipc_t"}, ok(None))

with tempfile.TemporaryDirectory() as data:
    lines = "".join(json.dumps({"window": w, "cmd": c, "args": a}) + "\n" for w, c, a, _ in steps)
    done = subprocess.run([exe, "--data-dir", data], input=lines.encode(), capture_output=True, timeout=120)
    if done.returncode != 0:
        sys.exit("velmorine-ipc exited with %d: %s" % (done.returncode, done.stderr.decode(errors="replace")))
    answers = [json.loads(line) for line in done.stdout.decode().splitlines()]

if len(answers) != len(steps):
    sys.exit("expected %d answers, got %d" % (len(steps), len(answers)))
failed = 0
for i, ((w, c, a, check), answer) in enumerate(zip(steps, answers)):
    good = check(answer, answers) if check.__code__.co_argcount == 2 else check(answer)
    if not good:
        failed += 1
        print("step %d (%s %s %s): unexpected %s" % (i, w, c, json.dumps(a)[:120], json.dumps(answer)[:300]))
sys.exit(1 if failed else 0)

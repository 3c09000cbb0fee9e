#!/usr/bin/env python3
"""BigQuery end to end: JSON lines through velmorine-ipc to the BigQuery
stand-in of sql_service_fakes.py (the one Google's own library is run against
in tests/clients): the service-account login at the key's token endpoint, a
query whose rows come in pages, a job still running at its first answer, a
DML count and the service's error."""
import json, os, subprocess, sys, tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import ipc_run  # noqa: E402
import sql_service_fakes as fakes  # noqa: E402

exe = sys.argv[1]
failed = 0
fake = fakes.BigQuery("tok-1", "proj")
with tempfile.TemporaryDirectory() as d:
    subprocess.run(["openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048",
                    "-out", os.path.join(d, "key.pem")], check=True, capture_output=True)
    pem = open(os.path.join(d, "key.pem")).read()
key = json.dumps({"type": "service_account", "project_id": "proj", "private_key_id": "k1", "private_key": pem,
                  "client_email": "reader@proj.iam.gserviceaccount.com", "token_uri": fake.base() + "/token"})
config = {"config": {"type": "BigQuery", "options": {
    "project_id": "proj", "dataset": None, "auth": {"type": "jsonkey", "options": {"content": key}}, "readonly": False}}}


def columns_and_rows(answer):
    ok = answer.get("ok")
    if not isinstance(ok, dict):
        return answer
    return {"columns": [[c["name"], c["datatype"]] for c in ok["columns"]], "rows": ok["rows"]}


steps = [
    ("connect", config, lambda a: a == {"ok": None}, {"ok": None}),
    ("sql_query", {"sql": "SELECT * FROM sales.orders ORDER BY id"}, columns_and_rows, {
        "columns": [["id", "int64"], ["item", "string"], ["price", "numeric"], ["paid", "bool"], ["at", "timestamp"],
                    ["score", "float64"], ["day", "date"], ["data", "bytes"]],
        "rows": [[1, "pen", "1.50", True, "1.704067200123456E9", 2.5, "2024-01-01", b"\x00\xff"],
                 [2, "ink", "0.25", False, "1.7041536E9", -1.0, "2024-01-02", None],
                 [3, None, None, None, None, None, None, None],
                 [4, "pad", "10", True, "0.0E0", 0.0, "1970-01-01", b""],
                 [5, "cap", "99999999999999999999999999999.999999999", False, "1.0E-6", 1e-07, "9999-12-31", b"a"]]}),
    ("sql_select", {"sql": "SELECT slow()"}, lambda a: a, {"ok": [[True]]}),
    ("sql_execute", {"sql": "UPDATE sales.orders SET paid = true WHERE true"}, lambda a: a, {"ok": None}),
    ("sql_select", {"sql": "SELEC 1"}, lambda a: a, {"err": "Syntax error: Unexpected identifier \"SELEC\" at [1:1]"}),
]
answers = ipc_run.run_lines(exe, [{"window": "bq", "cmd": c, "args": a} for c, a, _, _ in steps],
                            {"VELMORINE_BIGQUERY_ENDPOINT": fake.base()})
if len(answers) != len(steps):
    failed += 1
    print("FAIL: %d answers for %d requests" % (len(answers), len(steps)))
for (cmd, args, view, want), got in zip(steps, answers):
    seen = view(got)
    if seen is True:
        continue
    if seen != want:
        failed += 1
        print("FAIL %s %s\n  got  %s\n  want %s" % (cmd, json.dumps(args)[:160], json.dumps(got, default=list)[:800], want))

print("%d requests, %d failures" % (len(steps), failed))
sys.exit(1 if failed else 0)

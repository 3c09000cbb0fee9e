#!/usr/bin/env python3
"""ClickHouse, Databend and BigQuery end to end: JSON lines through
velmorine-ipc to scripted stand-ins on loopback, because none of the three
runs here. Each request takes the next reply of its server's script. The
BigQuery token endpoint verifies the RS256 signature of the assertion with
the public half of an RSA key made for this run (openssl), and refuses a
token otherwise."""
import base64, http.server, json, os, subprocess, sys, tempfile, threading, urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import ipc_run  # noqa: E402

exe = sys.argv[1]
work = tempfile.mkdtemp()
failed = 0


class Server(http.server.ThreadingHTTPServer):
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
        seen = (self.command, self.path, {k.lower(): v for k, v in self.headers.items()}, body)
        with self.server.lock:
            self.server.seen.append(seen)
            step = self.server.script.pop(0) if self.server.script else (500, {}, "script exhausted")
        status, headers, text = step(seen) if callable(step) else step
        text = text.encode()
        self.send_response(status)
        for k, v in headers.items():
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(text)))
        self.end_headers()
        self.wfile.write(text)

    do_GET = do_POST = reply


def run(lines, env=None):
    return ipc_run.run_lines(exe, lines, env)


def check(name, checks, env=None):
    global failed
    answers = run([c[0] for c in checks], env)
    for (line, want), got in zip(checks, answers):
        if isinstance(got.get("ok"), dict) and isinstance(want.get("ok"), dict):
            got = {"ok": {k: got["ok"].get(k) for k in want["ok"]}}
        if got != want:
            failed += 1
            print("FAIL %s %s\n  got  %s\n  want %s" % (name, json.dumps(line)[:160], got, want))
    if len(answers) != len(checks):
        failed += 1
        print("FAIL %s: %d answers for %d requests" % (name, len(answers), len(checks)))


def expect(name, got, want):
    global failed
    if got != want:
        failed += 1
        print("FAIL %s\n  got  %s\n  want %s" % (name, got, want))


def line(cmd, args):
    return {"window": "db", "cmd": cmd, "args": args}


# ClickHouse
JSON = {"Content-Type": "application/json"}
TEXT = {"Content-Type": "text/plain"}
ch = Server([
    (200, JSON, '{"meta":[{"name":"v","type":"String"}],"data":[["ClickHouse version: 24.3"]]}'),
    (200, dict(JSON, **{"X-ClickHouse-Summary": '{"elapsed_ns":"5000000"}'}),
     '{"meta":[{"name":"n","type":"UInt64"},{"name":"s","type":"Nullable(String)"}],"data":[["1",null]]}'),
    (200, JSON, '{"meta":[{"name":"b","type":"Bool"}],"data":[[true]]}'),
    (200, TEXT, ""),
    (200, TEXT, ""), (200, TEXT, ""),
    (404, {}, "Code: 60. DB::Exception: Table default.x does not exist. (UNKNOWN_TABLE)"),
])
ch_config = {"type": "ClickHouse", "options": {"protocol": "http", "host": "127.0.0.1", "port": ch.server_address[1],
                                               "user": "", "password": "", "database": "sales", "readonly": False,
                                               "proxy": None}}
check("ClickHouse", [
    (line("test", {"config": ch_config}), {"ok": "ClickHouse version: 24.3"}),
    (line("connect", {"config": ch_config}), {"ok": None}),
    (line("sql_query", {"sql": "SELECT n, s FROM t"}),
     {"ok": {"columns": [{"name": "n", "datatype": "UInt64"}, {"name": "s", "datatype": "Nullable(String)"}],
             "rows": [[1, None]], "rows_affected": None, "duration": 5}}),
    (line("sql_select", {"sql": "SELECT true"}), {"ok": [[True]]}),
    (line("sql_execute", {"sql": "CREATE TABLE t (a Int8) ENGINE = Memory"}), {"ok": None}),
    (line("sql_transaction", {"sqls": ["INSERT INTO t VALUES (1)", "INSERT INTO t VALUES (2)"]}), {"ok": None}),
    (line("sql_query", {"sql": "SELECT * FROM x"}),
     {"err": "Error: HTTP Status: 404 Not Found, Message: Code: 60. DB::Exception: Table default.x does not exist. (UNKNOWN_TABLE)"}),
    (line("close", {}), {"ok": None}),
])
targets = [urllib.parse.urlparse(s[1]) for s in ch.seen]
expect("ClickHouse database until the first success",
       [urllib.parse.parse_qs(t.query).get("database") for t in targets[1:3]], [["sales"], None])
expect("ClickHouse session check after it", urllib.parse.parse_qs(targets[2].query).get("session_check"), ["1"])
expect("ClickHouse user", ch.seen[0][2].get("x-clickhouse-user"), "default")
ch.shutdown()

# Databend
def dbreply(members):
    return (200, JSON, json.dumps(dict({"state": "Succeeded", "data": [], "stats": {"running_time_ms": 2}}, **members)))


db = Server([
    dbreply({"schema": [{"name": "version()", "type": "String"}], "data": [["v1.2.3"]]}),
    dbreply({"state": "Running", "schema": [{"name": "n", "type": "Int32"}], "data": [["1"]],
             "next_uri": "/v1/query/q1/page/1", "final_uri": "/v1/query/q1/final"}),
    dbreply({"data": [["2"]], "next_uri": "/v1/query/q1/final", "final_uri": "/v1/query/q1/final",
             "stats": {"running_time_ms": 9}}),
    dbreply({"stats": {"running_time_ms": 11}}),
    dbreply({"session": {"database": "default", "txn": "open"}}),
    dbreply({"session": {"database": "default", "txn": "open"}, "affect": {"count": 1}}),
    dbreply({"session": {"database": "default"}}),
    (200, JSON, json.dumps({"state": "Failed", "error": {"code": 1025, "message": "Unknown table 'x'"}, "data": [],
                            "stats": {"running_time_ms": 1}})),
])
db_config = {"type": "Databend", "options": {"protocol": "http", "host": "127.0.0.1", "port": db.server_address[1],
                                             "user": "", "password": "", "database": "", "readonly": False,
                                             "proxy": None}}
check("Databend", [
    (line("test", {"config": db_config}), {"ok": "v1.2.3"}),
    (line("connect", {"config": db_config}), {"ok": None}),
    (line("sql_query", {"sql": "SELECT n FROM t"}),
     {"ok": {"columns": [{"name": "n", "datatype": "int32"}], "rows": [[1], [2]], "duration": 11}}),
    (line("sql_transaction", {"sqls": ["INSERT INTO t VALUES (3)"]}), {"ok": None}),
    (line("sql_execute", {"sql": "SELECT * FROM x"}), {"err": "Code: 1025, Message: Unknown table 'x'"}),
])
paths = [s[1] for s in db.seen]
expect("Databend paths", paths, ["/v1/query", "/v1/query", "/v1/query/q1/page/1", "/v1/query/q1/final",
                                 "/v1/query", "/v1/query", "/v1/query", "/v1/query"])
sessions = [json.loads(s[3]).get("session") if s[0] == "POST" else None for s in db.seen]
expect("Databend session across BEGIN and COMMIT", [json.loads(s[3])["sql"] for s in db.seen[4:7]],
       ["BEGIN", "INSERT INTO t VALUES (3)", "COMMIT"])
expect("Databend sessions", sessions[5:8], [{"database": "default", "txn": "open"}, {"database": "default", "txn": "open"},
                                            {"database": "default"}])
expect("Databend authorization", db.seen[0][2].get("authorization"), "Basic " + base64.b64encode(b"root:").decode())
db.shutdown()

# BigQuery
key_pem = os.path.join(work, "key.pem")
pub_pem = os.path.join(work, "pub.pem")
subprocess.run(["openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", key_pem],
               check=True, capture_output=True)
subprocess.run(["openssl", "pkey", "-in", key_pem, "-pubout", "-out", pub_pem], check=True, capture_output=True)


def b64url(text):
    return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))


def token_endpoint(seen):
    form = urllib.parse.parse_qs(seen[3])
    assertion = form.get("assertion", [""])[0]
    head, claims, sig = (assertion.split(".") + ["", "", ""])[:3]
    signed, signature = os.path.join(work, "signed"), os.path.join(work, "sig")
    with open(signed, "w") as f:
        f.write(head + "." + claims)
    with open(signature, "wb") as f:
        f.write(b64url(sig))
    ok = subprocess.run(["openssl", "dgst", "-sha256", "-verify", pub_pem, "-signature", signature, signed],
                        capture_output=True).returncode == 0
    scope = json.loads(b64url(claims)).get("scope") if ok else None
    if not ok or scope != "https://www.googleapis.com/auth/bigquery":
        return (400, JSON, '{"error":"invalid_grant","error_description":"Invalid JWT Signature."}')
    return (200, JSON, '{"access_token":"tok-e2e","expires_in":3600,"token_type":"Bearer"}')


JOB = '"kind":"bigquery#queryResponse","jobReference":{"projectId":"proj","jobId":"j1","location":"US"}'
bq = Server([
    token_endpoint,
    (200, JSON, "{%s,\"jobComplete\":true}" % JOB),
    token_endpoint,
    (200, JSON, "{%s,\"jobComplete\":true,\"schema\":{\"fields\":[{\"name\":\"n\",\"type\":\"INT64\"},"
                "{\"name\":\"j\",\"type\":\"JSON\"}]},\"pageToken\":\"p2\",\"rows\":[{\"f\":[{\"v\":\"1\"},{\"v\":\"{\\\"b\\\":1,\\\"a\\\":2}\"}]}]}" % JOB),
    (200, JSON, "{%s,\"jobComplete\":true,\"rows\":[{\"f\":[{\"v\":\"2\"},{\"v\":null}]}]}" % JOB),
    (200, JSON, '{"kind":"bigquery#datasetList","etag":"e","datasets":[{"kind":"k","id":"proj:a",'
                '"datasetReference":{"datasetId":"a","projectId":"proj"}}],"nextPageToken":"n2"}'),
    (200, JSON, '{"kind":"bigquery#datasetList","etag":"e","datasets":[{"kind":"k","id":"proj:b",'
                '"datasetReference":{"datasetId":"b","projectId":"proj"}}]}'),
    (200, JSON, "{%s,\"jobComplete\":true,\"numDmlAffectedRows\":\"4\"}" % JOB),
    (400, JSON, '{"error":{"code":400,"message":"Unrecognized name: nope","status":"INVALID_ARGUMENT"}}'),
])
with open(key_pem) as f:
    key = json.dumps({"type": "service_account", "project_id": "proj", "private_key_id": "k1",
                      "private_key": f.read(), "client_email": "robot@proj.iam.gserviceaccount.com",
                      "token_uri": bq.base() + "/token"})
bq_config = {"type": "BigQuery", "options": {"project_id": None, "dataset": "sales",
                                             "auth": {"type": "jsonkey", "options": {"content": key}},
                                             "readonly": False}}
no_key = {"type": "BigQuery", "options": {"project_id": "p", "dataset": None,
                                          "auth": {"type": "jsonkey", "options": {"content": None}}, "readonly": False}}
check("BigQuery", [
    (line("test", {"config": no_key}), {"err": "JSON Key file is required for authentication"}),
    (line("test", {"config": bq_config}), {"ok": None}),
    (line("connect", {"config": bq_config}), {"ok": None}),
    (line("sql_query", {"sql": "SELECT n, j FROM t"}),
     {"ok": {"columns": [{"name": "n", "datatype": "int64"}, {"name": "j", "datatype": "json"}],
             "rows": [[1, '{\n  "a": 2,\n  "b": 1\n}'], [2, None]], "rows_affected": None}}),
    (line("sql_select", {"sql": "__VELMORINE_BIGQUERY_CALL_INFORMATION_SCHEMA.SCHEMATA"}),
     {"ok": [["sales", "a"], ["sales", "b"]]}),
    (line("sql_execute", {"sql": "UPDATE t SET n = 1 WHERE true"}), {"ok": None}),
    (line("sql_query", {"sql": "SELECT nope"}), {"err": "Unrecognized name: nope"}),
], env={"VELMORINE_BIGQUERY_ENDPOINT": bq.base()})
targets = [s[1] for s in bq.seen]
expect("BigQuery requests", targets, ["/token", "/bigquery/v2/projects/proj/queries", "/token",
                                      "/bigquery/v2/projects/proj/queries",
                                      "/bigquery/v2/projects/proj/queries/j1?location=US&pageToken=p2&timeoutMs=30000",
                                      "/bigquery/v2/projects/proj/datasets", "/bigquery/v2/projects/proj/datasets?pageToken=n2",
                                      "/bigquery/v2/projects/proj/queries", "/bigquery/v2/projects/proj/queries"])
expect("BigQuery bearer", {s[2].get("authorization") for s in bq.seen if s[1] != "/token"}, {"Bearer tok-e2e"})
bq.shutdown()

print("%d failures" % failed)
sys.exit(1 if failed else 0)

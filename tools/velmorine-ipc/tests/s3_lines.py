#!/usr/bin/env python3
"""The key-value commands on an S3 connection end to end: JSON lines through
velmorine-ipc to s3rver (tests/peers/s3rver.sh). Skipped without the peer
unless the run promised peers (VELMORINE_REQUIRE_PEERS=1)."""
import json, os, random, subprocess, sys, tempfile

exe = sys.argv[1]
endpoint = os.environ.get("VELMORINE_S3_ENDPOINT")
if not endpoint:
    if os.environ.get("VELMORINE_REQUIRE_PEERS") == "1":
        sys.exit("VELMORINE_S3_ENDPOINT is not set")
    print("skipped: VELMORINE_S3_ENDPOINT is not set")
    sys.exit(0)

bucket = os.environ["VELMORINE_S3_BUCKET"]
tag = "ipc-%08x" % random.getrandbits(32)
def config(readonly, list_all=True):
    return {"type": "S3", "options": {
        "access_key": os.environ["VELMORINE_S3_ACCESS_KEY"], "secret_key": os.environ["VELMORINE_S3_SECRET_KEY"],
        "endpoint": endpoint, "region": os.environ.get("VELMORINE_S3_REGION", ""), "default_bucket": bucket,
        "list_all_buckets": list_all, "readonly": readonly}}

def key(k): return {"type": "string", "value": "%s/%s" % (tag, k)}
def text(v): return {"type": "generic", "value": {"type": "string", "value": v}}

work = tempfile.mkdtemp()
target = os.path.join(work, "download.txt")
with open(target, "w") as f: f.write("old")

checks = []
def req(cmd, args=None, window="s3", expect=None, check=None):
    line = {"window": window, "cmd": cmd}
    if args is not None: line["args"] = args
    def default(answer):
        return None if answer == expect else "expected %s" % json.dumps(expect)
    checks.append((line, check or default))

def ok_where(pred, why):
    return lambda answer: None if "ok" in answer and pred(answer["ok"]) else why

req("test", {"config": config(False)}, expect={"ok": None})
req("connect", {"config": config(False)}, expect={"ok": None})
req("connect", {"config": config(True)}, window="ro", expect={"ok": None})
req("kv_namespaces", {}, check=ok_where(lambda ok: ok[0] == {"id": bucket, "title": None} and len(ok) >= 2, "default bucket first"))
req("kv_set", {"namespace": bucket, "key": key("a.txt"),
               "value": {"value": text("hello"), "s3": {"content_length": None, "content_type": "text/plain",
                                                         "metadata": {"who": "ipc"}, "raw": {}}}}, expect={"ok": None})
req("kv_get", {"namespace": bucket, "key": key("a.txt")},
    check=ok_where(lambda ok: ok["value"] == {"type": "string", "value": "hello"} and ok["s3"]["metadata"] == {"who": "ipc"}
                   and ok["s3"]["content_type"] == "text/plain" and len(ok["s3"]["raw"]) == 36 and ok["cloudflare"] is None,
                   "value and attributes"))
req("kv_get_content", {"namespace": bucket, "key": key("a.txt")}, expect={"ok": {"type": "string", "value": "hello"}})
req("kv_keys", {"namespace": bucket, "cursor": None, "search": tag + "/"},
    expect={"ok": {"keys": [key("a.txt")], "cursor": None}})
req("kv_download_content", {"namespace": bucket, "key": key("missing"), "path": target}, expect={"err": "Key does not exist"})
req("kv_download_content", {"namespace": bucket, "key": key("a.txt"), "path": target}, expect={"ok": None})
req("kv_run_command", {"namespace": bucket, "command": "search %s/" % tag, "readonly": False},
    expect={"ok": {"type": "keys", "value": [key("a.txt")["value"]]}})
req("kv_run_command", {"namespace": bucket, "command": "set %s/b.md \"two words\"" % tag, "readonly": False},
    expect={"ok": {"type": "done"}})
req("kv_run_command", {"namespace": bucket, "command": "delete %s/b.md" % tag, "readonly": True},
    expect={"err": "Error: The current connection is 'Read-only' mode"})
req("kv_delete", {"namespace": bucket, "key": key("a.txt")}, window="ro",
    expect={"err": "Error: The current connection is 'Read-only' mode"})
req("kv_set", {"namespace": bucket, "key": key("a.txt"), "value": {"value": text("x")}}, window="ro",
    expect={"err": "Error: The current connection is 'Read-only' mode"})
req("kv_delete", {"namespace": bucket, "key": key("a.txt")}, expect={"ok": None})
req("kv_get", {"namespace": bucket, "key": key("a.txt")}, expect={"err": "Key does not exist"})
req("kv_keys", {"namespace": bucket, "cursor": {"type": "number", "value": 1}},
    expect={"err": "Error: 'Cursor' should be a 'String', NOTE: this error should not occur."})
req("kv_get", {"namespace": "no-such-bucket", "key": key("x")},
    check=lambda a: None if a.get("err", "").startswith("Error: Status: 404, Source: ") else "missing bucket text")
bad = config(False)
bad["options"]["access_key"] = "NOT-A-KEY"
req("test", {"config": bad},
    check=lambda a: None if a.get("err", "").startswith("Error: Status: 403") and bad["options"]["secret_key"] not in a["err"] else "wrong credentials")
empty = config(False)
empty["options"]["endpoint"] = ""
req("test", {"config": empty}, expect={"err": "Error: S3 endpoint URL cannot be empty"})

with tempfile.TemporaryDirectory() as data:
    out = subprocess.run([exe, "--data-dir", data], input="\n".join(json.dumps(c[0]) for c in checks) + "\n",
                         capture_output=True, text=True, timeout=120)
if out.returncode != 0: sys.exit("velmorine-ipc exited with %d: %s" % (out.returncode, out.stderr))
answers = [json.loads(l) for l in out.stdout.splitlines()]
failed = 0
for (line, check), answer in zip(checks, answers):
    problem = check(answer)
    if problem:
        failed += 1
        print("FAIL %s\n  got %s\n  %s" % (json.dumps(line)[:200], json.dumps(answer)[:400], problem))
if len(answers) != len(checks):
    failed += 1
    print("FAIL: %d answers for %d requests" % (len(answers), len(checks)))
with open(target) as f:
    if f.read() != "hello":
        failed += 1
        print("FAIL: the downloaded file does not hold the object")
if os.listdir(work) != ["download.txt"]:
    failed += 1
    print("FAIL: files left beside the download: %s" % os.listdir(work))
print("%d of %d checks passed" % (len(checks) + 2 - failed, len(checks) + 2))
sys.exit(1 if failed else 0)

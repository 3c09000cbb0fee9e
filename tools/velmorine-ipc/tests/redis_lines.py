#!/usr/bin/env python3
"""The key-value commands end to end: JSON lines through velmorine-ipc to the
Redis peer (tests/peers/redis.sh). Skipped without the peer unless the run
promised peers (VELMORINE_REQUIRE_PEERS=1)."""
import json, os, random, subprocess, sys, tempfile

exe = sys.argv[1]
port = os.environ.get("VELMORINE_REDIS_PORT")
if not port:
    if os.environ.get("VELMORINE_REQUIRE_PEERS") == "1":
        sys.exit("VELMORINE_REDIS_PORT is not set")
    print("skipped: VELMORINE_REDIS_PORT is not set")
    sys.exit(0)

tag = "ipc:%08x" % random.getrandbits(32)
def config(readonly):
    return {"type": "Redis", "options": {
        "host": os.environ.get("VELMORINE_REDIS_HOST", "127.0.0.1"), "port": int(port),
        "username": os.environ.get("VELMORINE_REDIS_USER"), "password": os.environ.get("VELMORINE_REDIS_PASSWORD"),
        "readonly": readonly, "tls": {"enabled": False, "insecure": False, "config": {}}}}

def key(k): return {"type": "string", "value": "%s:%s" % (tag, k)}
def redis(t, v): return {"type": "generic", "value": {"type": "redis", "value": {"type": t, "value": v}}}

checks = []  # (request, check(answer) -> error text or None)
def req(cmd, args=None, window="kv", expect=None, check=None):
    line = {"window": window, "cmd": cmd}
    if args is not None: line["args"] = args
    def default(answer):
        return None if answer == expect else "expected %s" % json.dumps(expect)
    checks.append((line, check or default))

values = {
    "s": {"type": "string", "value": "héllo"},
    "l": {"type": "list", "value": ["a", "b", "a"]},
    "z": {"type": "zset", "value": [{"key": "m", "score": "2.5"}]},
    "h": {"type": "hash", "value": [{"key": "f", "value": "v"}]},
    "x": {"type": "stream", "value": [{"id": "1-1", "fields": [{"key": "b", "value": "2"}, {"key": "a", "value": "1"}]}]},
}

req("kv_namespaces", {}, expect={"err": "Database not connected"})
req("connect", {"config": {"type": "SQLite", "options": {"path": ":memory:", "readonly": False}}}, window="sql", expect={"ok": None})
req("kv_keys", {"namespace": "0"}, window="sql", expect={"err": "Invalid database type, NOTE: this error should not occur"})
req("connect", {"config": config(False)}, expect={"ok": None})
req("connect", {"config": config(True)}, window="ro", expect={"ok": None})
req("test", {"config": config(False)}, expect={"ok": None})
req("kv_namespaces", {}, expect={"ok": [{"id": str(i), "title": None} for i in range(4)]})
for k, v in values.items():
    req("kv_set", {"namespace": "2", "key": key(k), "value": {"value": redis(v["type"], v["value"])}}, expect={"ok": None})
    def same_value(answer, v=v):
        ok = answer.get("ok") or {}
        if ok.get("value") != {"type": "redis", "value": v}: return "value differs"
        if ok.get("redis", {}).get("type") != v["type"] or ok.get("cloudflare", 1) is not None: return "attributes differ"
        return None
    req("kv_get", {"namespace": "2", "key": key(k)}, check=same_value)
req("kv_get", {"namespace": "2", "key": key("missing")}, expect={"err": "Key does not exist"})
req("kv_get", {"namespace": "2", "key": {"type": "other", "value": "a"}},
    expect={"err": "invalid args `key` for command `kv_get`: unknown variant `other`, expected `string` or `bytes`"})
req("kv_set", {"namespace": "2", "key": key("s"), "value": {}},
    expect={"err": "invalid args `value` for command `kv_set`: missing field `value`"})
req("kv_keys", {"cursor": None}, expect={"err": "invalid args `namespace` for command `kv_keys`: command kv_keys missing required key namespace"})
req("kv_keys", {"namespace": "2", "cursor": {"type": "string", "value": "x"}},
    expect={"err": "Error: 'Cursor' should be a 'Number', NOTE: this error should not occur."})
req("kv_get_content", {"namespace": "2", "key": key("s")},
    expect={"err": "Error: 'get_content' is not supported by this database, NOTE: this error should not occur."})
req("kv_download_content", {"namespace": "2", "key": key("s")},
    expect={"err": "invalid args `path` for command `kv_download_content`: command kv_download_content missing required key path"})
# 150 keys under one prefix, listed page by page
req("kv_run_command", {"namespace": "2", "command": "MSET " + " ".join("%s:p:%d v" % (tag, i) for i in range(150)), "readonly": False},
    expect={"ok": {"type": "done"}})
req("kv_run_command", {"namespace": "2", "command": "GET %s:s" % tag, "readonly": False},
    expect={"ok": {"type": "redisresponse", "value": {"response": {"type": "string", "value": "héllo"}, "debug": "String(\n    \"héllo\",\n)"}}})
req("kv_run_command", {"namespace": "2", "command": "select 1", "readonly": False},
    expect={"err": "Error: The 'SELECT' command has been disabled, please select directly from the database list."})
req("kv_run_command", {"namespace": "2", "command": "  ", "readonly": False}, expect={"err": "Empty Command"})
req("kv_run_command", {"namespace": "2", "command": "SET %s:s x" % tag, "readonly": False}, window="ro",
    expect={"err": "Error: The current connection is 'Read-only' mode"})
req("kv_delete", {"namespace": "2", "key": key("s")}, window="ro", expect={"err": "Error: The current connection is 'Read-only' mode"})
req("kv_run_command", {"namespace": "2", "command": "STRLEN %s:s" % tag, "readonly": True}, window="ro",
    expect={"ok": {"type": "redisresponse", "value": {"response": {"type": "string", "value": "6"}, "debug": "Int(\n    6,\n)"}}})
req("kv_delete", {"namespace": "2", "key": key("s")}, expect={"ok": None})
req("kv_get", {"namespace": "2", "key": key("s")}, expect={"err": "Key does not exist"})
req("close", {}, expect={"ok": None})
req("kv_keys", {"namespace": "2"}, expect={"err": "Database not connected"})

def run(lines):
    with tempfile.TemporaryDirectory() as data:
        out = subprocess.run([exe, "--data-dir", data], input="\n".join(json.dumps(l) for l in lines) + "\n",
                             capture_output=True, text=True, timeout=120)
        if out.returncode != 0: sys.exit("velmorine-ipc exited with %d: %s" % (out.returncode, out.stderr))
        return [json.loads(l) for l in out.stdout.splitlines()]

answers = run([c[0] for c in checks])
failed = 0
for (line, check), answer in zip(checks, answers):
    problem = check(answer)
    if problem:
        failed += 1
        print("FAIL %s\n  got %s\n  %s" % (json.dumps(line)[:200], json.dumps(answer)[:400], problem))
if len(answers) != len(checks):
    failed += 1
    print("FAIL: %d answers for %d requests" % (len(answers), len(checks)))

# Paging: a second run, since each page's request needs the cursor of the one before.
seen, cursor, pages = set(), None, 0
while True:
    pre = [{"window": "kv", "cmd": "connect", "args": {"config": config(False)}}]
    batch = pre + [{"window": "kv", "cmd": "kv_keys", "args": {"namespace": "2", "cursor": cursor, "search": tag + ":p:*"}}]
    answer = run(batch)[1]
    if "ok" not in answer:
        failed += 1
        print("FAIL kv_keys: %s" % answer)
        break
    seen.update(k["value"] for k in answer["ok"]["keys"])
    cursor = answer["ok"]["cursor"]
    pages += 1
    if cursor is None or pages > 500: break
if len(seen) != 150:
    failed += 1
    print("FAIL: paging listed %d of 150 keys" % len(seen))

print("%d requests, %d pages, %d failures" % (len(checks), pages, failed))
sys.exit(1 if failed else 0)

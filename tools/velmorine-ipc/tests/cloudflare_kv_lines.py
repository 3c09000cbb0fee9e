#!/usr/bin/env python3
"""Cloudflare Workers KV end to end: JSON lines through velmorine-ipc to the
KV part of the Cloudflare API stand-in (sql_service_fakes.CloudflareApi, the
one Cloudflare's own library is run against in tests/clients): namespaces
with the default first, writes with metadata and expiration, reads, key
lists by prefix, deletes, and the stand-in's state after them."""
import json, os, sys, time, urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import ipc_run  # noqa: E402
import sql_service_fakes as fakes  # noqa: E402

exe = sys.argv[1]
failed = 0
fake = fakes.CloudflareApi("Bearer cf-token", "acc-1", "db-1")
ids = {}
for title in ["alpha", "prod", "staging"]:
    request = urllib.request.Request(fake.base() + "/client/v4/accounts/acc-1/storage/kv/namespaces", method="POST",
                                     data=json.dumps({"title": title}).encode(),
                                     headers={"Authorization": "Bearer cf-token", "Content-Type": "application/json"})
    ids[title] = json.load(urllib.request.urlopen(request))["result"]["id"]

expiration = int(time.time()) + 3600
config = {"config": {"type": "Cloudflare Workers KV", "options": {
    "account_id": "acc-1", "api_token": "cf-token", "default_namespace": "prod", "readonly": False}}}
prod = ids["prod"]


def text(value):
    return {"type": "generic", "value": {"type": "string", "value": value}}


steps = [
    ("connect", config, {"ok": None}),
    ("kv_namespaces", {}, {"ok": [{"id": ids[t], "title": t} for t in ["prod", "alpha", "staging"]]}),
    ("kv_set", {"namespace": prod, "key": {"type": "string", "value": "user:1"},
                "value": {"value": text("ann"), "cloudflare": {"expiration": expiration, "metadata": {"role": "admin"}}}},
     {"ok": None}),
    ("kv_set", {"namespace": prod, "key": {"type": "string", "value": "user:2"},
                "value": {"value": {"type": "generic", "value": {"type": "bytes", "value": [255, 0]}}}}, {"ok": None}),
    ("kv_set", {"namespace": prod, "key": {"type": "string", "value": "é/k"}, "value": {"value": text("x")}}, {"ok": None}),
    ("kv_get", {"namespace": prod, "key": {"type": "string", "value": "user:1"}},
     {"ok": {"value": {"type": "string", "value": "ann"},
             "cloudflare": {"expiration": expiration, "metadata": {"role": "admin"}}, "redis": None, "s3": None}}),
    ("kv_keys", {"namespace": prod, "cursor": None, "search": "user:"},
     {"ok": {"keys": [{"type": "string", "value": "user:1"}, {"type": "string", "value": "user:2"}], "cursor": None}}),
    ("kv_delete", {"namespace": prod, "key": {"type": "string", "value": "user:1"}}, {"ok": None}),
    ("kv_get", {"namespace": prod, "key": {"type": "string", "value": "user:1"}}, {"err": "Key does not exist"}),
]
answers = ipc_run.run_lines(exe, [{"window": "kv", "cmd": c, "args": a} for c, a, _ in steps],
                            {"VELMORINE_CLOUDFLARE_API_ORIGIN": fake.base()})
if len(answers) != len(steps):
    failed += 1
    print("FAIL: %d answers for %d requests" % (len(answers), len(steps)))
for (cmd, args, want), got in zip(steps, answers):
    if got != want:
        failed += 1
        print("FAIL %s %s\n  got  %s\n  want %s" % (cmd, json.dumps(args)[:160], got, want))

stored = fake.namespaces[prod]["keys"]
state = {name: (entry["value"], entry["metadata"], entry["expiration"]) for name, entry in stored.items()}
if state != {"user:2": (b"\xff\x00", None, None), "é/k": (b"x", None, None)}:
    failed += 1
    print("FAIL: the stand-in holds %s" % state)

print("%d requests, %d failures" % (len(steps) + 1, failed))
sys.exit(1 if failed else 0)

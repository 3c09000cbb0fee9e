#!/usr/bin/env python3
"""The local store's dashboard, chat, agent and provider commands end to end
through velmorine-ipc: an old data.db (made before chats, agents and
providers existed) upgraded in place, every command with its edges, and
several runners writing to one data.db at once."""
import json, os, sqlite3, subprocess, sys, tempfile, threading, time

exe = sys.argv[1]
failures = []

class Ipc:
    def __init__(self, data, env=None):
        self.p = subprocess.Popen([exe, "--data-dir", data], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True, env=env)
    def call(self, cmd, args=None):
        self.p.stdin.write(json.dumps({"cmd": cmd, "args": {} if args is None else args}) + "\n")
        self.p.stdin.flush()
        line = self.p.stdout.readline()
        if not line: raise RuntimeError("velmorine-ipc ended: " + self.p.stderr.read())
        return json.loads(line)
    def close(self):
        self.p.stdin.close()
        if self.p.wait(timeout=60) != 0: failures.append("velmorine-ipc exited with %d" % self.p.returncode)

def check(what, got, want):
    if got != want: failures.append("%s\n  got  %s\n  want %s" % (what, json.dumps(got), json.dumps(want)))

def ok(answer, what):
    if "ok" not in answer: failures.append("%s failed: %s" % (what, json.dumps(answer)))
    return answer.get("ok")

def invalid(key, cmd, reason): return {"err": "invalid args `%s` for command `%s`: %s" % (key, cmd, reason)}

TABLE = {"type": "table", "config": {}}

def old_store(path):
    """A data.db as the version before chats, agents and providers wrote it."""
    db = sqlite3.connect(path)
    db.executescript("""
        CREATE TABLE "connection" (cid TEXT NOT NULL PRIMARY KEY, name TEXT NOT NULL, config BLOB NOT NULL, sort INTEGER NOT NULL);
        CREATE TABLE "query" (qid TEXT NOT NULL PRIMARY KEY, cid TEXT NOT NULL, name TEXT NOT NULL, content TEXT NOT NULL, created_at INTEGER NOT NULL);
        CREATE TABLE "history" (hid TEXT NOT NULL PRIMARY KEY, cid TEXT NOT NULL, qid TEXT NOT NULL, content TEXT NOT NULL, error TEXT, created_at INTEGER NOT NULL);
        CREATE TABLE "dashboard" (wid TEXT NOT NULL PRIMARY KEY, cid TEXT NOT NULL, width INTEGER NOT NULL, height INTEGER NOT NULL, x INTEGER NOT NULL, y INTEGER NOT NULL, config TEXT NOT NULL);
        CREATE TABLE "storage" (cid TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL CHECK (JSON_VALID(value)), PRIMARY KEY(cid, key));
        INSERT INTO query VALUES ('q1', 'c1', 'kept', 'SELECT 1', 5);
        INSERT INTO storage VALUES ('c1', 'k', '[1]');
        INSERT INTO dashboard VALUES ('w-old', 'c1', 300, 200, 10, 0,
          '{"name":"Old","source":"SELECT 2","interval":5,"options":{"type":"pie","config":{"nameKey":"n","dataKey":"d","startColorIndex":3}}}');
    """)
    db.commit()
    db.close()

def upgrade_and_widgets(data):
    old_store(os.path.join(data, "data.db"))
    ipc = Ipc(data)
    old = {"wid": "w-old", "width": 300, "height": 200, "x": 10, "y": 0, "config": {"name": "Old", "source": "SELECT 2",
           "interval": 5, "options": {"type": "pie", "config": {"nameKey": "n", "dataKey": "d", "startColorIndex": 3}}}}
    check("old widget listed", ipc.call("widget_list", {"cid": "c1"}), {"ok": [old]})
    check("old query kept", ipc.call("query_list", {"cid": "c1"}), {"ok": [{"qid": "q1", "name": "kept"}]})
    check("old storage kept", ipc.call("get_storage", {"cid": "c1", "key": "k"}), {"ok": "[1]"})
    check("new table usable", ipc.call("chat_list", {"cid": "c1"}), {"ok": []})

    # The page's key order and extra keys do not survive; the stored form is one.
    sent = {"options": {"config": {"a": 1}, "type": "table", "z": 0}, "interval": 0, "source": "", "name": "T", "x": 1}
    wid = ok(ipc.call("create_widget", {"cid": "c1", "width": 4, "height": 3, "x": 0, "y": 0, "config": sent}), "create_widget")
    check("wid form", isinstance(wid, str) and len(wid) == 36 and wid == wid.lower() and wid[14] == "4", True)
    far = ok(ipc.call("create_widget", {"cid": "c1", "width": 1, "height": 1, "x": 4294967295, "y": 4294967295,
                                         "config": ["F", "", 20, ["table", {}]]}), "create_widget far")
    mid = ok(ipc.call("create_widget", {"cid": "c1", "width": 1, "height": 1, "x": 3, "y": 4, "config": {
        "name": "C", "source": "", "interval": 60, "options": {"type": "composed", "config": {
            "axis": {"x": {"hidden": False}, "y": {"hidden": True}}, "layout": {"vertical": None}, "categoryDataKey": "",
            "bars": [["b", 20, "#111111"]], "lines": [{"type": "stepAfter", "stroke": "", "dataKey": "l"}], "areas": []}}}}),
        "create_widget composed")
    check("config missing", ipc.call("create_widget", {"cid": "c1", "width": 1, "height": 1, "x": 0, "y": 0}),
          invalid("config", "create_widget", "command create_widget missing required key config"))
    check("bad config", ipc.call("create_widget", {"cid": "c1", "width": 1, "height": 1, "x": 0, "y": 0,
                                                   "config": {"name": "", "source": "", "interval": 0, "options": {"type": "Table", "config": {}}}}),
          invalid("config", "create_widget", "unknown variant `Table`, expected one of `table`, `composed`, `pie`"))
    check("negative x", ipc.call("update_widget_position", {"wid": wid, "x": -10, "y": 0}),
          invalid("x", "update_widget_position", "invalid value: integer `-10`, expected u32"))
    check("fractional width", ipc.call("update_widget_size", {"wid": wid, "width": 120.0, "height": 1}),
          invalid("width", "update_widget_size", "invalid type: floating point `120.0`, expected u32"))
    listed = ok(ipc.call("widget_list", {"cid": "c1"}), "widget_list")
    check("widget order", [w["wid"] for w in listed], [wid, mid, "w-old", far])
    check("stored form", listed[0]["config"], {"name": "T", "source": "", "interval": 0, "options": TABLE})
    check("composed form", listed[1]["config"]["options"]["config"], {
        "axis": {"x": {"hidden": False}, "y": {"hidden": True}}, "layout": "vertical", "categoryDataKey": "",
        "bars": [{"dataKey": "b", "barSize": 20, "fill": "#111111"}],
        "lines": [{"dataKey": "l", "stroke": "", "type": "stepAfter"}], "areas": []})
    check("size", ipc.call("update_widget_size", {"wid": wid, "width": 0, "height": 9}), {"ok": None})
    check("position", ipc.call("update_widget_position", {"wid": wid, "x": 6, "y": 8}), {"ok": None})
    check("config", ipc.call("update_widget_config", {"wid": wid, "config": ["U", "SELECT 3", 5, TABLE]}), {"ok": None})
    for cmd, args in [("update_widget_size", {"width": 1, "height": 1}), ("update_widget_position", {"x": 1, "y": 1}),
                      ("update_widget_config", {"config": ["", "", 0, TABLE]}), ("delete_widget", {})]:
        check(cmd + " of no widget", ipc.call(cmd, dict(args, wid="none")), {"ok": None})
    listed = ok(ipc.call("widget_list", {"cid": "c1"}), "widget_list")
    check("changed widget", listed[2], {"wid": wid, "width": 0, "height": 9, "x": 6, "y": 8,
                                        "config": {"name": "U", "source": "SELECT 3", "interval": 5, "options": TABLE}})
    check("other cid", ipc.call("widget_list", {"cid": "c2"}), {"ok": []})
    check("delete", ipc.call("delete_widget", {"wid": far}), {"ok": None})
    check("delete again", ipc.call("delete_widget", {"wid": far}), {"ok": None})
    ipc.close()

    # Rows written from outside: an unreadable config lists as the default
    # widget; a width out of range fails that connection's list only.
    db = sqlite3.connect(os.path.join(data, "data.db"))
    db.execute("INSERT INTO dashboard VALUES ('w-bad', 'c1', 1, 1, 0, 1, 'not json')")
    db.execute("INSERT INTO dashboard VALUES ('w-neg', 'c3', -1, 1, 0, 0, '{}')")
    db.commit()
    tables = [r[0] for r in db.execute("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")]
    check("tables after upgrade", tables, ["agent", "chat", "connection", "dashboard", "history", "provider", "query",
                                           "sqlite_sequence", "storage"])
    db.close()
    ipc = Ipc(data)
    listed = ok(ipc.call("widget_list", {"cid": "c1"}), "widget_list")
    check("default widget", [w for w in listed if w["wid"] == "w-bad"],
          [{"wid": "w-bad", "width": 1, "height": 1, "x": 0, "y": 1,
            "config": {"name": "", "source": "", "interval": 0, "options": TABLE}}])
    check("bad width", ipc.call("widget_list", {"cid": "c3"}),
          {"err": "Local data Deserialize: Deserialization failed for column: width error: invalid value: integer `-1`, expected u32"})
    check("delete bad row", ipc.call("delete_widget", {"wid": "w-neg"}), {"ok": None})
    check("list after delete", ipc.call("widget_list", {"cid": "c3"}), {"ok": []})
    ipc.close()

def chats(data):
    ipc = Ipc(data)
    first = ok(ipc.call("create_chat", {"cid": "c1"}), "create_chat")
    check("fresh detail", ipc.call("get_chat_detail", {"id": first}), {"ok": {"config": {}, "messages": []}})
    check("config", ipc.call("update_chat_config", {"id": first, "config": {"b": 1, "a": {"d": [1.50], "c": 2}}}), {"ok": None})
    before = ok(ipc.call("chat_list", {"cid": "c1"}), "chat_list")[0]
    time.sleep(0.01)
    check("messages", ipc.call("update_chat_messages", {"id": first, "messages": [{"role": "user", "b": 1, "a": 2}]}), {"ok": None})
    after = ok(ipc.call("chat_list", {"cid": "c1"}), "chat_list")[0]
    check("message time moved, access time kept", (after["lastMessageAt"] > before["lastMessageAt"],
          after["lastAccessedAt"] == before["lastAccessedAt"]), (True, True))
    time.sleep(0.01)
    ipc.call("update_chat_name", {"id": first, "name": "n"})
    ipc.call("update_chat_config", {"id": first, "config": {"b": 1, "a": {"d": [1.50], "c": 2}}})
    check("rename and settings keep both times", ok(ipc.call("chat_list", {"cid": "c1"}), "chat_list")[0],
          dict(after, name="n"))
    detail = ipc.call("get_chat_detail", {"id": first})
    check("detail", detail, {"ok": {"config": {"a": {"c": 2, "d": [1.5]}, "b": 1}, "messages": [{"a": 2, "b": 1, "role": "user"}]}})
    ipc.call("create_chat", {"cid": "other"})
    second = ok(ipc.call("create_chat", {"cid": "c1"}), "create_chat")
    check("ids grow", second > first, True)
    check("inherited config", ipc.call("get_chat_detail", {"id": second})["ok"]["config"], {"a": {"c": 2, "d": [1.5]}, "b": 1})
    check("rename", ipc.call("update_chat_name", {"id": first, "name": "q\"\n"}), {"ok": None})
    listed = ok(ipc.call("chat_list", {"cid": "c1"}), "chat_list")
    check("list order and names", [(c["id"], c["name"]) for c in listed], [(second, ""), (first, "q\"\n")])
    check("summary keys", list(listed[0].keys()), ["id", "name", "lastMessageAt", "lastAccessedAt"])
    check("opening moved the access time only", (listed[1]["lastMessageAt"], listed[1]["lastAccessedAt"] > after["lastAccessedAt"]),
          (after["lastMessageAt"], True))
    check("no chat", ipc.call("get_chat_detail", {"id": 999999}), {"err": "Local data database: Query returned no rows"})
    check("update no chat", ipc.call("update_chat_messages", {"id": 999999, "messages": []}), {"ok": None})
    check("messages object", ipc.call("update_chat_messages", {"id": first, "messages": {}}),
          invalid("messages", "update_chat_messages", "invalid type: map, expected a sequence"))
    check("config null", ipc.call("update_chat_config", {"id": first, "config": None}),
          invalid("config", "update_chat_config", "invalid type: null, expected a map"))
    check("id 1.5", ipc.call("delete_chat", {"id": 1.5}), invalid("id", "delete_chat", "invalid type: floating point `1.5`, expected i64"))
    check("id string", ipc.call("delete_chat", {"id": "1"}), invalid("id", "delete_chat", 'invalid type: string "1", expected i64'))
    check("delete none", ipc.call("delete_chat", {"id": -1}), {"ok": None})
    ipc.call("get_chat_detail", {"id": first})  # the most recently opened: its settings are kept
    fresh = ok(ipc.call("delete_all_chats", {"cid": "c1"}), "delete_all_chats")
    check("fresh chat", (fresh["id"] > second, fresh["name"], fresh["lastMessageAt"] == fresh["lastAccessedAt"]), (True, "", True))
    check("one chat left", ipc.call("chat_list", {"cid": "c1"}), {"ok": [fresh]})
    check("kept config", ipc.call("get_chat_detail", {"id": fresh["id"]}),
          {"ok": {"config": {"a": {"c": 2, "d": [1.5]}, "b": 1}, "messages": []}})
    check("other connection untouched", len(ok(ipc.call("chat_list", {"cid": "other"}), "chat_list")), 1)
    empty = ok(ipc.call("delete_all_chats", {"cid": "none"}), "delete_all_chats")
    check("fresh for none", ipc.call("get_chat_detail", {"id": empty["id"]}), {"ok": {"config": {}, "messages": []}})
    ipc.close()

    # The insert of delete_all_chats refused (a trigger stands in for a full
    # disk): the connection's chats stay as they were.
    db = sqlite3.connect(os.path.join(data, "data.db"))
    db.execute("CREATE TRIGGER refuse BEFORE INSERT ON chat WHEN NEW.cid = 'c1' BEGIN SELECT RAISE(ABORT, 'refused'); END")
    db.commit()
    ipc = Ipc(data)
    check("failed reset", ipc.call("delete_all_chats", {"cid": "c1"}), {"err": "Local data Deserialize: SQLite error: refused"})
    check("chats kept", [c["id"] for c in ok(ipc.call("chat_list", {"cid": "c1"}), "chat_list")], [fresh["id"]])
    ipc.close()
    db.execute("DROP TRIGGER refuse")
    db.commit()
    db.close()

def agents(data):
    ipc = Ipc(data)
    check("no agents", ipc.call("agent_list"), {"ok": []})
    a = ok(ipc.call("create_agent", {"name": "", "instructions": ""}), "create_agent")
    b = ok(ipc.call("create_agent", {"name": "é\t\"x\"", "instructions": "You are a {{database}} assistant.\n"}), "create_agent")
    check("update", ipc.call("update_agent", {"id": b, "name": "B", "instructions": "i"}), {"ok": None})
    check("list", ipc.call("agent_list"), {"ok": [{"id": a, "name": "", "instructions": ""}, {"id": b, "name": "B", "instructions": "i"}]})
    check("delete", ipc.call("delete_agent", {"id": b}), {"ok": None})
    check("delete again", ipc.call("delete_agent", {"id": b}), {"ok": None})
    check("built-in agent", ipc.call("update_agent", {"id": -1, "name": "x", "instructions": "x"}), {"ok": None})
    check("no reuse", ok(ipc.call("create_agent", {"name": "c", "instructions": ""}), "create_agent") > b, True)
    check("big id", ipc.call("delete_agent", {"id": 9223372036854775808}),
          invalid("id", "delete_agent", "invalid value: integer `9223372036854775808`, expected i64"))
    ipc.close()
    db = sqlite3.connect(os.path.join(data, "data.db"))
    check("agent config", [r[0] for r in db.execute("SELECT DISTINCT config FROM agent")], ["{}"])
    db.close()

def providers(data):
    key_file = os.path.join(data, "key.txt")
    with open(key_file, "w") as f: f.write("sk-from-file\n\n")
    env = dict(os.environ, VELMORINE_TEST_PROVIDER_KEY="sk-from-env")
    ipc = Ipc(data, env)
    check("no providers", ipc.call("provider_list"), {"ok": []})
    def create(key, name="OpenAI"):
        return ok(ipc.call("create_provider", {"name": name, "config": {"type": "OpenAI", "baseURL": "", "apiKey": key},
                                               "models": [{"name": "M", "id": "m"}]}), "create_provider")
    env_id = create("env:VELMORINE_TEST_PROVIDER_KEY")
    file_id = create("  file:" + key_file)
    exec_id = create("exec:printf 'sk-%s' run")
    plain_id = create("  sk-plain  ")
    missing_id = create("env:VELMORINE_NO_SUCH_VARIABLE")
    danger_id = create("exec:rm -rf /nothing")
    keyless = ok(ipc.call("create_provider", {"name": "Ollama", "config": {"type": "Ollama"}, "models": []}), "create_provider")
    for pid, want in [(env_id, {"ok": "sk-from-env"}), (file_id, {"ok": "sk-from-file"}), (exec_id, {"ok": "sk-run"}),
                      (plain_id, {"ok": "  sk-plain  "}), (keyless, {"ok": ""}),
                      (missing_id, {"err": "Environment variable `VELMORINE_NO_SUCH_VARIABLE` not found"}),
                      (danger_id, {"err": "Dangerous command not allowed: `rm -rf /nothing`"}),
                      (999999, {"err": "Local data database: Query returned no rows"})]:
        check("resolve %d" % pid, ipc.call("provider_resolve_secret", {"id": pid}), want)
    # The page cannot name a reference of its own.
    check("value refused", ipc.call("provider_resolve_secret", {"value": "exec:printf pwned"}),
          invalid("id", "provider_resolve_secret", "command provider_resolve_secret missing required key id"))
    listed = ok(ipc.call("provider_list"), "provider_list")
    check("listed", listed[0], {"id": env_id, "name": "OpenAI", "config": {"apiKey": "env:VELMORINE_TEST_PROVIDER_KEY",
                                "baseURL": "", "type": "OpenAI"}, "models": [{"id": "m", "name": "M"}]})
    check("key order", list(listed[0]["config"].keys()), ["apiKey", "baseURL", "type"])
    check("config as text", ipc.call("create_provider", {"name": "x", "config": '{"apiKey":"sk-secret"}', "models": []}),
          invalid("config", "create_provider", "invalid type: string, expected a map"))
    check("models as map", ipc.call("create_provider", {"name": "x", "config": {}, "models": {}}),
          invalid("models", "create_provider", "invalid type: map, expected a sequence"))
    check("id 3.0", ipc.call("delete_provider", {"id": 3.0}), invalid("id", "delete_provider", "invalid type: floating point `3.0`, expected i64"))
    check("update", ipc.call("update_provider", {"id": plain_id, "name": "P", "config": {"apiKey": "sk-2"}, "models": []}), {"ok": None})
    check("resolve updated", ipc.call("provider_resolve_secret", {"id": plain_id}), {"ok": "sk-2"})
    check("update none", ipc.call("update_provider", {"id": -5, "name": "", "config": {}, "models": []}), {"ok": None})
    check("delete", ipc.call("delete_provider", {"id": danger_id}), {"ok": None})
    check("delete again", ipc.call("delete_provider", {"id": danger_id}), {"ok": None})
    check("no reuse", create("k") > keyless, True)
    ipc.close()

    db = sqlite3.connect(os.path.join(data, "data.db"))
    stored = [r[0] for r in db.execute("SELECT config FROM provider")]
    check("sealed at rest", all(set(json.loads(s)) == {"sealed"} and "sk-" not in s and "env:" not in s for s in stored), True)
    check("json check holds", db.execute("SELECT count(*) FROM provider WHERE NOT json_valid(config)").fetchone()[0], 0)
    # A configuration written before sealing existed still lists; one that is
    # not an object fails the list, never shows its content, and can be deleted.
    db.execute("""INSERT INTO provider (id, name, config, models) VALUES (500, 'legacy', '{"apiKey":"sk-legacy"}', '[]')""")
    db.commit()
    ipc = Ipc(data)
    check("legacy listed", ok(ipc.call("provider_list"), "provider_list")[-1]["config"], {"apiKey": "sk-legacy"})
    check("legacy resolves", ipc.call("provider_resolve_secret", {"id": 500}), {"ok": "sk-legacy"})
    ipc.close()
    db.execute("""INSERT INTO provider (id, name, config, models) VALUES (501, 'broken', '"sk-broken"', '[]')""")
    db.commit()
    ipc = Ipc(data)
    check("broken list", ipc.call("provider_list"), {"err": "Local data Deserialize JSON: invalid type: string, expected a map"})
    check("broken deleted", ipc.call("delete_provider", {"id": 501}), {"ok": None})
    check("list mended", "ok" in ipc.call("provider_list"), True)
    ipc.close()
    db.close()

def concurrent_writers(data):
    """Four runners at once on one data.db: every write lands, ids stay distinct."""
    def worker(n, results):
        ipc = Ipc(data)
        cid = "p%d" % n
        got = {"agents": [], "chats": [], "widgets": []}
        for i in range(20):
            got["agents"].append(ipc.call("create_agent", {"name": "%s-%d" % (cid, i), "instructions": ""}).get("ok"))
            got["chats"].append(ipc.call("create_chat", {"cid": cid}).get("ok"))
            got["widgets"].append(ipc.call("create_widget", {"cid": cid, "width": i, "height": 1, "x": i, "y": 0,
                                                             "config": ["w", "", 0, TABLE]}).get("ok"))
        got["reset"] = ipc.call("delete_all_chats", {"cid": cid}).get("ok")
        for i in range(5): ipc.call("create_chat", {"cid": cid})
        got["chat_list"] = ipc.call("chat_list", {"cid": cid}).get("ok")
        got["widget_list"] = ipc.call("widget_list", {"cid": cid}).get("ok")
        ipc.close()
        results[n] = got
    results = {}
    threads = [threading.Thread(target=worker, args=(n, results)) for n in range(4)]
    for t in threads: t.start()
    for t in threads: t.join(timeout=300)
    agents = [a for r in results.values() for a in r["agents"]]
    chats = [c for r in results.values() for c in r["chats"]]
    check("runners finished", len(results), 4)
    check("agent ids distinct", (len(agents), len(set(agents)), None in agents), (80, 80, False))
    check("chat ids distinct", (len(chats), len(set(chats)), None in chats), (80, 80, False))
    for n, r in results.items():
        check("p%d chats after reset" % n, len(r["chat_list"] or []), 6)
        check("p%d reset kept" % n, r["reset"] is not None and r["reset"]["id"] in [c["id"] for c in r["chat_list"]], True)
        check("p%d widgets" % n, [w["wid"] for w in r["widget_list"] or []], r["widgets"])

with tempfile.TemporaryDirectory() as data:
    for step in (upgrade_and_widgets, chats, agents, providers):
        try:
            step(data)
        except Exception as e:  # a crashed runner is one more failure, the other steps still run
            failures.append("%s: %r" % (step.__name__, e))
with tempfile.TemporaryDirectory() as data:
    concurrent_writers(data)

for f in failures: print("FAIL " + f)
print("%d failures" % len(failures))
sys.exit(1 if failures else 0)

#!/usr/bin/env python3
"""What the store and the writers guard, end to end through velmorine-ipc: a
FIFO at the store key's name ends start-up at once with an error; a
connection sealed under another key is never overwritten by an update; an
export onto a symbolic link replaces the link and leaves what it named
alone; a backup whose tool warns on standard error (exit 0) is made, and the
end of the input waits for it."""
import json, os, subprocess, sys, tempfile, time

exe = sys.argv[1]
failures = []


def run(data, lines, env=None, timeout=60):
    p = subprocess.run([exe, "--data-dir", data], input="".join(l + "\n" for l in lines), capture_output=True,
                       text=True, timeout=timeout, env=dict(os.environ, **(env or {})))
    return p, [json.loads(l) for l in p.stdout.splitlines()]


def call(cmd, args): return json.dumps({"cmd": cmd, "args": args})


def check(what, got, want):
    if got != want: failures.append("%s\n  got  %s\n  want %s" % (what, json.dumps(got), json.dumps(want)))


sqlite = {"type": "SQLite", "options": {"path": "a.db", "readonly": False}}
other_key = {"VELMORINE_STORE_KEY": "0123456789abcdef0123456789ABCDEF"}

with tempfile.TemporaryDirectory() as tmp:
    # A FIFO at the key file's name: an error, not a start-up that waits forever.
    data = os.path.join(tmp, "fifo-data")
    os.mkdir(data, 0o700)
    os.mkfifo(os.path.join(data, ".store-key"))
    started = time.monotonic()
    p, _ = run(data, [call("connection_list", {})], timeout=30)
    check("FIFO key: exit status", p.returncode, 1)
    check("FIFO key: the error", "is not a key file (not a regular file)" in p.stderr, True)
    if time.monotonic() - started > 20: failures.append("FIFO key: start-up took %.1f s" % (time.monotonic() - started))

    # A key change and an update: refused, and the row is unchanged under its own key.
    data = os.path.join(tmp, "data")
    os.mkdir(data, 0o700)
    _, out = run(data, [call("create_connection", {"name": "kept", "config": sqlite})])
    cid = out[0].get("ok")
    renamed = dict(sqlite, options={"path": "b.db", "readonly": False})
    _, out = run(data, [call("update_connection", {"cid": cid, "name": "lost", "config": renamed}),
                        call("connection_list", {})], env=other_key)
    check("update under another key", out, [
        {"err": "Local data Crypto: Decrypt failed: this connection was saved under another store key and is left "
                "unchanged"},
        {"ok": []}])
    _, out = run(data, [call("connection_list", {})])
    listed = out[0].get("ok") or [{}]
    check("the row under its own key", [(i.get("name"), i.get("config", {}).get("options", {}).get("path"))
                                        for i in listed], [("kept", "a.db")])

    # An export onto a symbolic link replaces the link, never writes through it.
    victim = os.path.join(tmp, "victim.txt")
    with open(victim, "w") as f: f.write("not to be touched")
    link = os.path.join(tmp, "report.sql")
    os.symlink(victim, link)
    _, out = run(data, [call("create_query", {"cid": cid, "name": "q", "content": "SELECT 1"})])
    _, out = run(data, [call("export_query", {"qid": out[0].get("ok"), "path": link})])
    check("export onto a link", out, [{"ok": None}])
    check("the link replaced", (os.path.islink(link), open(link).read()), (False, "SELECT 1"))
    check("what it named kept", open(victim).read(), "not to be touched")

    # A backup whose tool warns and exits 0; the input ends right after the start.
    tool = os.path.join(tmp, "sqlite3-warns")
    with open(tool, "w") as f:
        f.write("#!/bin/sh\nsleep 1\necho 'Warning: unknown locale' >&2\n"
                "printf 'PRAGMA foreign_keys=OFF;\\nBEGIN TRANSACTION;\\nCREATE TABLE t(x);\\nCOMMIT;\\n'\n")
    os.chmod(tool, 0o755)
    db = os.path.join(tmp, "shop.db")
    with open(db, "wb") as f: f.write(b"SQLite format 3\0" + b"\0" * 84)
    target = os.path.join(tmp, "shop.sql")
    config = {"type": "SQLite", "options": {"sqlite3_path": tool, "database_path": db, "tables": []}}
    p, out = run(data, [call("start_backup", {"config": config, "path": target})])
    check("backup started", out, [{"ok": 0}])
    check("velmorine-ipc waited for it", p.stderr.count("waiting for 1 running backup to end"), 1)
    check("the backup written", open(target).read() if os.path.exists(target) else None,
          "PRAGMA foreign_keys=OFF;\nBEGIN TRANSACTION;\nCREATE TABLE t(x);\nCOMMIT;\n")
    check("its mode", oct(os.stat(target).st_mode & 0o777) if os.path.exists(target) else None, "0o600")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("guard lines: ok")

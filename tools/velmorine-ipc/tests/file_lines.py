#!/usr/bin/env python3
"""Files the user names, end to end through velmorine-ipc: saved-query import
refuses a device, a FIFO, a sparse 1.2 GB file and a folder at once (a hang
ends the test through its timeout), export writes a private file that a full
disk never destroys, and configurations with a repeated "type" or a number
no double holds are refused with texts naming them."""
import json, os, stat, subprocess, sys, tempfile

exe = sys.argv[1]
failures = []

def run(data, lines):
    p = subprocess.run([exe, "--data-dir", data], input="".join(l + "\n" for l in lines), capture_output=True,
                       text=True, timeout=120)
    if p.returncode != 0: failures.append("velmorine-ipc exited with %d: %s" % (p.returncode, p.stderr))
    return [json.loads(l) for l in p.stdout.splitlines()]

def call(cmd, args): return json.dumps({"cmd": cmd, "args": args})

def check(what, got, want):
    if got != want: failures.append("%s\n  got  %s\n  want %s" % (what, json.dumps(got), json.dumps(want)))

with tempfile.TemporaryDirectory() as tmp:
    data = os.path.join(tmp, "data")
    os.mkdir(data)
    fifo = os.path.join(tmp, "pipe.sql")
    os.mkfifo(fifo)
    huge = os.path.join(tmp, "huge.sql")
    with open(huge, "w") as f: f.truncate(1200 * 1024 * 1024)
    folder = os.path.join(tmp, "folder.sql")
    os.mkdir(folder)
    out = run(data, [call("import_query", {"cid": "c", "path": p}) for p in ("/dev/zero", fifo, huge, folder)] +
              [call("query_list", {"cid": "c"})])
    check("hostile imports", out, [{"err": "Local data IO: not a regular file"},
                                   {"err": "Local data IO: not a regular file"},
                                   {"err": "Local data IO: file is larger than 67108864 bytes"},
                                   {"err": "Local data IO: Is a directory (os error 21)"},
                                   {"ok": []}])

    # Export: private, and the old file kept whole when the disk is full.
    disk = os.path.join(tmp, "disk")
    os.mkdir(disk)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", disk], capture_output=True).returncode == 0
    target = os.path.join(disk if mounted else tmp, "report.sql")
    with open(target, "w") as f: f.write("earlier")
    os.chmod(target, 0o644)
    big = "SELECT '" + "x" * 200000 + "';"
    out = run(data, [call("create_query", {"cid": "c", "name": "big", "content": big}),
                     call("create_query", {"cid": "c", "name": "small", "content": "SELECT 1"})])
    big_id, small_id = out[0].get("ok"), out[1].get("ok")
    lines = [call("export_query", {"qid": big_id, "path": target})] if mounted else []
    lines.append(call("export_query", {"qid": small_id, "path": os.path.join(tmp, "fresh.sql")}))
    out = run(data, lines)
    if mounted:
        check("export onto a full disk", out[0], {"err": "Local data IO: No space left on device (os error 28)"})
        with open(target) as f: check("old export kept", f.read(), "earlier")
        check("nothing left beside it", sorted(os.listdir(disk)), ["report.sql"])
        subprocess.run(["umount", disk])
    check("export written", out[-1], {"ok": None})
    check("export private", stat.S_IMODE(os.stat(os.path.join(tmp, "fresh.sql")).st_mode), 0o600)

    # Configurations as a script might send them, byte for byte.
    pg = '"user":"u","password":"p","database":"d","tls":{"mode":"Disabled","config":{}}'
    out = run(data, [
        '{"cmd":"create_connection","args":{"name":"x","config":{"type":"SQLite","options":{"path":"a.db","readonly":false},"type":"PostgreSQL"}}}',
        '{"cmd":"create_connection","args":{"name":"x","config":{"type":"PostgreSQL","options":{"port":1e400,' + pg + '}}}}',
        call("connection_list", {}),
    ])
    check("hostile configurations", out, [
        {"err": "invalid args `config` for command `create_connection`: duplicate field `type`"},
        {"err": "invalid args `config` for command `create_connection`: number out of range at line 1 column 65"},
        {"ok": []},
    ])

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("file lines: ok")

"""Runs JSON lines through velmorine-ipc in a fresh data folder and reads its
answers, a query reply's packed bytes decoded into the plain JSON value."""
import json, os, subprocess, sys, tempfile

import packed


def run_lines(exe, lines, env=None, timeout=120):
    with tempfile.TemporaryDirectory() as data:
        out = subprocess.run([exe, "--data-dir", data], input="\n".join(json.dumps(l) for l in lines) + "\n",
                             capture_output=True, text=True, timeout=timeout, env=dict(os.environ, **(env or {})))
        if out.returncode != 0:
            sys.exit("velmorine-ipc exited with %d: %s" % (out.returncode, out.stderr))
        answers = [json.loads(l) for l in out.stdout.splitlines()]
        return [{"ok": packed.decode(a["bytes"])} if "bytes" in a else a for a in answers]

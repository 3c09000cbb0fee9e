#!/usr/bin/env python3
"""A request line near the runner's 1 GiB limit is held about once: the
runner's peak resident size stays within 1.25 times the limit; a line past
the limit is answered with an error, dropped as the rest of it is read (it
is held up to the limit first), and the next line runs; a command that reads
such a text as its argument (sql_query) holds it about once too. Each case is a runner process of its own, whose peak the parent reads
from wait4."""
import json
import os
import subprocess
import sys
import tempfile

LIMIT = 1 << 30
CHUNK = 16 << 20


def run(exe, data_dir, parts, tail_lines):
    """Feeds the line made of `parts` (a generator of byte chunks) and then
    `tail_lines`; the output lines and the peak resident size in bytes."""
    proc = subprocess.Popen([exe, "--data-dir", data_dir], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    for part in parts:
        proc.stdin.write(part)
    proc.stdin.write(b"\n")
    for line in tail_lines:
        proc.stdin.write(line.encode() + b"\n")
    proc.stdin.close()
    out = proc.stdout.read().decode().splitlines()
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    assert proc.returncode == 0, proc.returncode
    return out, usage.ru_maxrss * 1024


def line_of(size, head=b'{"cmd":"no_such_command","args":{"text":"'):
    """A request line of exactly `size` bytes whose argument holds one long text."""
    tail = b'"}}'
    left = size - len(head) - len(tail)
    yield head
    while left > 0:
        n = min(CHUNK, left)
        yield b"x" * n
        left -= n
    yield tail


def main():
    exe = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as data_dir:
        out, peak = run(exe, data_dir, line_of(LIMIT), ['{"cmd":"is_portable"}'])
        if len(out) != 2 or "err" not in json.loads(out[0]) or "ok" not in json.loads(out[1]):
            failures.append(f"a line at the limit: {out!r:.300}")
        if peak > LIMIT * 5 // 4:
            failures.append(f"a line at the limit peaked at {peak >> 20} MiB")
        print(f"at the limit: {peak >> 20} MiB")

        # A command that reads the long text as its argument takes it out of
        # the line where it lies, without a copy.
        out, peak = run(exe, data_dir, line_of(LIMIT, b'{"cmd":"sql_query","args":{"sql":"'), ['{"cmd":"is_portable"}'])
        if len(out) != 2 or "invalid args" in out[0] or "err" not in json.loads(out[0]) or "ok" not in json.loads(out[1]):
            failures.append(f"a sql_query line at the limit: {out!r:.300}")
        if peak > LIMIT * 5 // 4:
            failures.append(f"a sql_query line at the limit peaked at {peak >> 20} MiB")
        print(f"sql_query at the limit: {peak >> 20} MiB")

        out, peak = run(exe, data_dir, line_of(LIMIT + CHUNK), ['{"cmd":"is_portable"}'])
        expected = [json.dumps({"err": f"Invalid request line: longer than {LIMIT} bytes"}, separators=(",", ":")),
                    '{"ok":true}']
        if out != expected:
            failures.append(f"a line past the limit: {out!r:.300}")
        # It is held up to the limit before it is found too long.
        if peak > LIMIT * 5 // 4:
            failures.append(f"a line past the limit peaked at {peak >> 20} MiB")
        print(f"past the limit: {peak >> 20} MiB")
    for f in failures:
        print("FAIL:", f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()

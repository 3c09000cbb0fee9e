#!/usr/bin/env python3
"""Batch inserts on the HTTP services end to end: velmorine-ipc against the
SQLite-backed stand-ins of sql_service_fakes.py (rqlite, remote Turso,
Cloudflare D1). 100,000 rows (1,000 statements) land whole with several
statements outstanding at once, never more than the service's limit (100; 20
for D1); a statement that fails in the middle stops the batch with the
service's error text, and no statement is sent after the ones that were
already out."""
import json, os, sys, threading, time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import ipc_run  # noqa: E402
import sql_service_fakes as fakes  # noqa: E402

# A hundred requests arrive at once: the stand-ins must accept them all.
fakes.Fake.request_queue_size = 256
# Statements cancelled after a failure drop their connections mid-answer.
fakes.Fake.handle_error = lambda self, request, address: None

exe = sys.argv[1]
failed = 0
ROWS = 100_000
FULL = 50_000  # the trigger refuses rows past this many


class CountingLock:
    """Stands in for a fake's request lock: counts the requests that have
    arrived and not yet been answered, and holds each a moment before it
    takes the real lock, so concurrent requests overlap visibly."""

    def __init__(self):
        self.real, self.meta = threading.Lock(), threading.Lock()
        self.open = self.most = 0

    def __enter__(self):
        with self.meta:
            self.open += 1
            self.most = max(self.most, self.open)
        time.sleep(0.002)
        self.real.acquire()

    def __exit__(self, *exc):
        self.real.release()
        with self.meta:
            self.open -= 1


def batch(count):
    return {"options": {"entry": "t", "count": count, "columns": [
        {"name": "v", "values": [{"type": "RandomInteger", "options": {"min": 1, "max": 9}}]}]}}


def inserts(fake):
    return sum(1 for s in fake.seen if "INSERT INTO" in s[3])


def check(name, fake, config, limit, env=None, want_error=""):
    global failed
    fake.lock = CountingLock()
    lines = [{"window": "db", "cmd": "connect", "args": {"config": config}},
             {"window": "db", "cmd": "sql_execute", "args": {"sql": "CREATE TABLE t (v INTEGER)"}},
             {"window": "db", "cmd": "sql_batch_insert", "args": batch(ROWS)},
             {"window": "db", "cmd": "sql_select", "args": {"sql": "SELECT COUNT(*) FROM t"}}]
    if want_error:
        lines[1:2] = [lines[1], {"window": "db", "cmd": "sql_execute", "args": {"sql":
                      "CREATE TRIGGER full BEFORE INSERT ON t WHEN (SELECT COUNT(*) FROM t) >= %d "
                      "BEGIN SELECT RAISE(ABORT, 'the table is full'); END" % FULL}}]
    answers = ipc_run.run_lines(exe, lines, env, timeout=240)
    got_batch, got_count = answers[-2], answers[-1].get("ok")
    most = fake.lock.most
    if not want_error:
        ok = got_batch == {"ok": None} and got_count == [[ROWS]] and 1 < most <= limit
        detail = "batch %s, count %s, at most %d outstanding" % (got_batch, got_count, most)
    else:
        sent = inserts(fake)
        ok = (want_error in str(got_batch.get("err", "")) and got_count == [[FULL]]
              and sent <= FULL // 100 + limit + 1 and most <= limit)
        detail = "batch %s, count %s, %d statements sent" % (got_batch, got_count, sent)
    print("%s %s: %s" % ("ok  " if ok else "FAIL", name, detail))
    failed += 0 if ok else 1


rq = lambda: fakes.Rqlite(None)  # noqa: E731
def rq_config(f):
    return {"type": "Rqlite", "options": {"https": False, "host": "127.0.0.1", "port": f.server_address[1],
                                          "user": None, "password": None, "allow_invalid_certs": False,
                                          "readonly": False, "proxy": None}}
for want in ("", "the table is full"):
    f = rq()
    check("Rqlite" + (" failing" if want else ""), f, rq_config(f), 100, want_error=want)

for want in ("", "the table is full"):
    f = fakes.TursoPipeline(None)
    config = {"type": "Turso", "options": {"database": {"type": "remote", "options": {
        "url": f.base(), "token": "tok"}}, "readonly": False, "initial": None}}
    check("Turso" + (" failing" if want else ""), f, config, 100, want_error=want)

for want in ("", "the table is full"):
    f = fakes.CloudflareApi("Bearer cf-token", "acc", "db-1")
    config = {"type": "Cloudflare D1", "options": {"account_id": "acc", "database_id": "db-1",
                                                   "api_token": "cf-token", "readonly": False}}
    check("Cloudflare D1" + (" failing" if want else ""), f, config, 20,
          env={"VELMORINE_CLOUDFLARE_API_ORIGIN": f.base()}, want_error=want)

print("batch lines: %d failed" % failed)
sys.exit(1 if failed else 0)

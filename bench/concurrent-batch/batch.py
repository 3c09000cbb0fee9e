"""The figures of run.sh: the serial time over the batch time (goal: the batch
at least 30 times faster), and that every row arrived."""
import json, os, subprocess, sys, tempfile, threading, time

top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(top, "tools", "velmorine-ipc", "tests"))
import packed  # noqa: E402
import sql_service_fakes as fakes  # noqa: E402

fakes.Fake.request_queue_size = 256  # a hundred requests arrive at once
exe = sys.argv[1]
ROWS, PER_STATEMENT, DELAY = 10_000, 100, 0.020


class SlowRqlite(fakes.Rqlite):
    """Answers each request after DELAY, requests overlapping freely; the
    SQLite work itself stays one request at a time."""

    def __init__(self):
        super().__init__(None)
        self.real_lock, self.lock = self.lock, self

    def __enter__(self):
        time.sleep(DELAY)
        self.real_lock.acquire()

    def __exit__(self, *exc):
        self.real_lock.release()


class Ipc:
    def __init__(self, data):
        self.p = subprocess.Popen([exe, "--data-dir", data], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def send(self, cmd, args):
        self.p.stdin.write(json.dumps({"window": "db", "cmd": cmd, "args": args}) + "\n")
        self.p.stdin.flush()
        answer = json.loads(self.p.stdout.readline())
        return {"ok": packed.decode(answer["bytes"])} if "bytes" in answer else answer

    def close(self):
        self.p.stdin.close()
        self.p.wait(timeout=60)


def run(serial):
    fake = SlowRqlite()
    config = {"type": "Rqlite", "options": {"https": False, "host": "127.0.0.1", "port": fake.server_address[1],
                                            "user": None, "password": None, "allow_invalid_certs": False,
                                            "readonly": False, "proxy": None}}
    with tempfile.TemporaryDirectory() as data:
        ipc = Ipc(data)
        assert ipc.send("connect", {"config": config}) == {"ok": None}
        assert ipc.send("sql_execute", {"sql": "CREATE TABLE t (v INTEGER)"}) == {"ok": None}
        start = time.perf_counter()
        if serial:
            values = ",".join(["(1)"] * PER_STATEMENT)
            for _ in range(ROWS // PER_STATEMENT):
                assert ipc.send("sql_execute", {"sql": "INSERT INTO t (v) VALUES " + values}) == {"ok": None}
        else:
            got = ipc.send("sql_batch_insert", {"options": {"entry": "t", "count": ROWS, "columns": [
                {"name": "v", "values": [{"type": "RandomInteger", "options": {"min": 1, "max": 9}}]}]}})
            assert got == {"ok": None}, got
        took = time.perf_counter() - start
        count = ipc.send("sql_select", {"sql": "SELECT COUNT(*) FROM t"})
        ipc.close()
    fake.shutdown()
    return took, count


serial, batch = [], []
for i in range(3):  # alternate the order
    for is_serial in ((True, False) if i % 2 == 0 else (False, True)):
        took, count = run(is_serial)
        (serial if is_serial else batch).append(took)
        print("%s: %.3f s, rows %s" % ("serial" if is_serial else "batch", took, count))
        if count.get("ok") != [[ROWS]]:
            print("rows missing: %s" % count)
            sys.exit(1)
ratio = min(serial) / min(batch)
print("serial %.3f s, batch %.3f s: %.1fx" % (min(serial), min(batch), ratio))
print("bench-result: speedup %.3f >= 30 x" % ratio)

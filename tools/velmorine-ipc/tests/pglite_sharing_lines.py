#!/usr/bin/env python3
"""One database, several holders, end to end through velmorine-ipc on the
real drivers (fetched from the loopback driver endpoint and checked):

- two processes on one PGlite directory: the second is refused with a text,
  by any name of the directory, and no acknowledged write of the first is lost;
- a transaction held open in one window: another window's command on the
  same database answers within a bound, for PGlite with a text that says so,
  and for the other in-process engines as they answer (DuckDB shares its
  database between windows, SQLite-family files report "database is locked");
- a process killed with a PGlite connection open leaves its run folder, and
  the next start of a PGlite server removes it while a live one's stays.
argv: velmorine-ipc, the served drivers folder."""
import json, os, queue, signal, subprocess, sys, tempfile, threading, time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import packed  # noqa: E402

exe, served = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
ENDPOINT = os.path.join(HERE, "..", "..", "..", "components", "test-support", "scripts", "driver_endpoint.py")
IN_USE = " is in use by another process: close its connections there, then try again"
HELD = "Another window holds a transaction on this PGlite database: commit or roll it back there, then try again"
BOUND = 5.0  # the driver's wait for another window's transaction

failed = 0
checked = 0


def check(what, got, want):
    global failed, checked
    checked += 1
    problem = want(got) if callable(want) else (None if got == want else "want %s" % json.dumps(want)[:300])
    if problem:
        failed += 1
        print("FAIL %s\n  got  %s\n  %s" % (what, json.dumps(got)[:400], problem))


class Ipc:
    """One velmorine-ipc process, asked one line at a time; each answer is
    read with a time limit and timed."""

    def __init__(self, data, env, cwd=None):
        self.proc = subprocess.Popen([exe, "--data-dir", data], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True, env=env, cwd=cwd)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.took = 0.0

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line)
        self.lines.put(None)

    def ask(self, cmd, args=None, window="db", limit=90):
        line = {"window": window, "cmd": cmd}
        if args is not None:
            line["args"] = args
        started = time.monotonic()
        self.proc.stdin.write(json.dumps(line) + "\n")
        self.proc.stdin.flush()
        try:
            answer = self.lines.get(timeout=limit)
        except queue.Empty:
            self.took = time.monotonic() - started
            return {"no answer within": limit}
        self.took = time.monotonic() - started
        if answer is None:
            return {"exited": self.proc.poll()}
        answer = json.loads(answer)
        return {"ok": packed.decode(answer["bytes"])} if "bytes" in answer else answer

    def close(self):
        self.proc.stdin.close()
        return self.proc.wait(timeout=120)

    def kill(self):
        self.proc.send_signal(signal.SIGKILL)
        return self.proc.wait(timeout=60)


def pglite(path, initial=None):
    return {"config": {"type": "PGlite", "options": {"path": path, "readonly": False, "initial": initial}}}


def count_of(ipc, table, window):
    answer = ipc.ask("sql_select", {"sql": "SELECT count(*) FROM %s" % table}, window=window)
    return answer["ok"][0][0] if isinstance(answer.get("ok"), list) else answer


def connect_when_free(ipc, config, window):
    """Connects once the directory is no longer served elsewhere: a process
    that ended or was killed serves it until its PGlite has closed it."""
    deadline = time.monotonic() + 60
    while True:
        answer = ipc.ask("connect", config, window=window)
        if answer == {"ok": None} or time.monotonic() > deadline or IN_USE not in str(answer.get("err")):
            return answer
        time.sleep(0.5)


def within(lo, hi):
    return lambda took: None if lo <= took <= hi else "want between %.1f and %.1f s" % (lo, hi)


def run_folders(base):
    """The run folders under `base`, by the pid their owner record names."""
    found = {}
    for name in os.listdir(base):
        if name.startswith("velmorine-pglite-"):
            try:
                found[int(open(os.path.join(base, name, "owner")).read().split()[0])] = name
            except (OSError, ValueError, IndexError):
                found[None] = name
    return found


def two_processes(d, env):
    pgdir = os.path.join(d, "shared")
    os.symlink(pgdir, os.path.join(d, "shared-link"))
    first = Ipc(os.path.join(d, "data1"), env)
    try:
        second = Ipc(os.path.join(d, "data2"), env, cwd=d)
        check("first process connects", first.ask("connect", pglite(pgdir, "CREATE TABLE t(a int8 PRIMARY KEY)"),
                                                 window="pg"), {"ok": None})
        acknowledged = 0
        for i in range(300):
            if first.ask("sql_execute", {"sql": "INSERT INTO t VALUES (%d)" % i}, window="pg") == {"ok": None}:
                acknowledged += 1
            if i == 150:
                # The second process meets the first by every name of the directory.
                for name in (pgdir, os.path.join(d, "shared-link"), "shared", "./shared-link/"):
                    check("second process refused on %s" % name, second.ask("connect", pglite(name), window="pg"),
                          {"err": "The PGlite data directory %s%s" % (name, IN_USE)})
                    check("connection test refused on %s" % name, second.ask("test", pglite(name)),
                          {"err": "The PGlite data directory %s%s" % (name, IN_USE)})
        check("every insert acknowledged", acknowledged, 300)
        # Within one process, two windows share the one server, also by another name.
        check("a second window of the first process",
              first.ask("connect", pglite(os.path.join(d, "shared-link")), window="pg2"), {"ok": None})
        check("it sees the first window's rows", count_of(first, "t", "pg2"), 300)
        check("first process ends", first.close(), 0)
        check("second process connects once the first is gone", connect_when_free(second, pglite(pgdir), "pg"),
              {"ok": None})
        check("no acknowledged write lost", count_of(second, "t", "pg"), acknowledged)
        check("second process ends", second.close(), 0)
    finally:
        for p in (first, locals().get("second")):
            if p and p.proc.poll() is None:
                p.kill()


def transaction_held(d, env):
    ipc = Ipc(os.path.join(d, "data3"), env)
    try:
        pgdir = os.path.join(d, "held")
        check("window 1 connects", ipc.ask("connect", pglite(pgdir, "CREATE TABLE t(a int8)"), window="w1"),
              {"ok": None})
        check("window 1 begins", ipc.ask("sql_execute", {"sql": "BEGIN"}, window="w1"), {"ok": None})
        check("window 1 writes", ipc.ask("sql_execute", {"sql": "INSERT INTO t VALUES (1)"}, window="w1"),
              {"ok": None})
        # Before, this waited without end: the server's start-up of a new
        # session queues behind the open transaction too.
        check("window 2's connect while window 1 holds a transaction",
              ipc.ask("connect", pglite(pgdir), window="w2"), {"err": HELD})
        check("answered within the bound", ipc.took, within(BOUND - 0.5, BOUND + 10))
        check("window 1 goes on", count_of(ipc, "t", "w1"), 1)
        check("window 1 commits", ipc.ask("sql_execute", {"sql": "COMMIT"}, window="w1"), {"ok": None})
        check("window 2 connects", ipc.ask("connect", pglite(pgdir), window="w2"), {"ok": None})
        check("window 2 reads the committed row", count_of(ipc, "t", "w2"), 1)
        check("window 1 begins again", ipc.ask("sql_execute", {"sql": "BEGIN; INSERT INTO t VALUES (2)"},
                                               window="w1"), {"ok": None})
        # The first command waits the bound out; while that same transaction
        # stays open, the window's next ones hear so at once.
        for cmd, args, took in (("sql_select", {"sql": "SELECT 1"}, within(BOUND - 0.5, BOUND + 10)),
                                ("sql_execute", {"sql": "INSERT INTO t VALUES (3)"}, within(0, 2)),
                                ("sql_transaction", {"sqls": ["INSERT INTO t VALUES (4);"]}, within(0, 2))):
            check("window 2's %s while window 1 holds a transaction" % cmd, ipc.ask(cmd, args, window="w2"),
                  {"err": HELD})
            check("%s answered within the bound" % cmd, ipc.took, took)
        # Closing window 1 rolls its transaction back and frees the session.
        check("window 1 closes", ipc.ask("close", {}, window="w1"), {"ok": None})
        check("window 2 goes on; the open transaction was rolled back", count_of(ipc, "t", "w2"), 1)
        check("window 2 answers at once", ipc.took, within(0, 3))

        # The other in-process engines, each with a transaction held open in
        # window 1 and window 2 writing to the same database.
        cases = [
            ("DuckDB", {"type": "DuckDB", "options": {"path": os.path.join(d, "t.duckdb"), "readonly": False,
                                                      "initial": None}},
             # One shared database: window 2 does not see the uncommitted
             # row, writes its own at once, and both stay.
             {"ok": None}, within(0, 3), 2),
            ("SQLCipher", {"type": "SQLCipher", "options": {"path": os.path.join(d, "t.cipher"), "readonly": False,
                                                            "key": "k", "initial": None}},
             {"err": "database is locked"}, within(BOUND - 0.5, BOUND + 10), 1),
            ("libSQL", {"type": "Turso", "options": {"database": {"type": "libsql", "options": {
                "path": os.path.join(d, "t.libsql")}}, "readonly": False, "initial": None}},
             {"err": "database is locked"}, within(BOUND - 0.5, BOUND + 10), 1),
        ]
        for kind, config, answer, took, rows in cases:
            check("%s window 1 connects" % kind, ipc.ask("connect", {"config": config}, window="a"), {"ok": None})
            check("%s window 2 connects" % kind, ipc.ask("connect", {"config": config}, window="b"), {"ok": None})
            check("%s table" % kind, ipc.ask("sql_execute", {"sql": "CREATE TABLE t(a INTEGER)"}, window="a"),
                  {"ok": None})
            check("%s window 1 begins" % kind, ipc.ask("sql_execute", {"sql": "BEGIN TRANSACTION"}, window="a"),
                  {"ok": None})
            check("%s window 1 writes" % kind, ipc.ask("sql_execute", {"sql": "INSERT INTO t VALUES (1)"}, window="a"),
                  {"ok": None})
            check("%s window 2 writes" % kind, ipc.ask("sql_execute", {"sql": "INSERT INTO t VALUES (2)"}, window="b"),
                  answer)
            check("%s window 2 answered within the bound" % kind, ipc.took, took)
            check("%s window 1 commits" % kind, ipc.ask("sql_execute", {"sql": "COMMIT"}, window="a"), {"ok": None})
            check("%s rows seen by window 2" % kind, count_of(ipc, "t", "b"), rows)
            for w in ("a", "b"):
                ipc.ask("close", {}, window=w)
        check("process ends", ipc.close(), 0)
    finally:
        if ipc.proc.poll() is None:
            ipc.kill()


def killed_process(d, env):
    base = env["XDG_RUNTIME_DIR"]
    live = Ipc(os.path.join(d, "data4"), env)
    try:
        doomed = Ipc(os.path.join(d, "data5"), env)
        check("live process connects", live.ask("connect", pglite(os.path.join(d, "live"), "CREATE TABLE t(a int8)"),
                                                window="pg"), {"ok": None})
        pgdir = os.path.join(d, "doomed")
        check("doomed process connects", doomed.ask("connect", pglite(pgdir, "CREATE TABLE t(a int8)"), window="pg"),
              {"ok": None})
        check("doomed process writes", doomed.ask("sql_execute", {"sql": "INSERT INTO t VALUES (7)"}, window="pg"),
              {"ok": None})
        folders = run_folders(base)
        check("a run folder each", sorted(p for p in folders if p), sorted([live.proc.pid, doomed.proc.pid]))
        doomed_pid = doomed.proc.pid
        doomed.kill()
        # Its PGlite closes the directory and ends; the folder stays behind.
        time.sleep(1)
        check("the killed process's folder is left", doomed_pid in run_folders(base), True)

        # A new process starts a PGlite server: the directory is served again
        # once the killed one's PGlite has closed it (until then it is refused).
        fresh = Ipc(os.path.join(d, "data6"), env)
        try:
            check("a new process connects to the killed one's directory", connect_when_free(fresh, pglite(pgdir), "pg"),
                  {"ok": None})
            check("the killed process's acknowledged row is there", count_of(fresh, "t", "pg"), 1)
            after = run_folders(base)
            check("the killed process's folder is removed", doomed_pid in after, False)
            check("the live process's folder stays", after.get(live.proc.pid), folders[live.proc.pid])
            check("the new process has its own", fresh.proc.pid in after, True)
            check("the live process still works", count_of(live, "t", "pg"), 0)
            check("new process ends", fresh.close(), 0)
        finally:
            if fresh.proc.poll() is None:
                fresh.kill()
        check("live process ends", live.close(), 0)
        check("no folder left by the processes that ended", run_folders(base), {})
    finally:
        for p in (live, locals().get("doomed")):
            if p and p.proc.poll() is None:
                p.kill()


with tempfile.TemporaryDirectory() as d:
    run = os.path.join(d, "run")
    os.mkdir(run, 0o700)
    server = subprocess.Popen([sys.executable, ENDPOINT, "--root", served, "--dir", d, "--log", os.path.join(d, "log")],
                              stdout=subprocess.PIPE, text=True)
    try:
        _, port, _, ca = server.stdout.readline().split()
        env = dict(os.environ, VELMORINE_DRIVER_ENDPOINT="https://127.0.0.1:%s" % port, VELMORINE_DRIVER_CA=ca,
                   XDG_RUNTIME_DIR=run)
        two_processes(d, env)
        transaction_held(d, env)
        killed_process(d, env)
    finally:
        server.terminate()
        server.wait()

print("%d checks, %d failures" % (checked, failed))
sys.exit(1 if failed else 0)

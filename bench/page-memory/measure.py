"""The web process memory of the application's database window, in
WebKitGTK, against a bare WebKitGTK window in the same run. Started by run.sh
in the desktop lane's X session, as `measure.py BUILD_DIR LOG_DIR`.

Memory is the private resident memory of the window's web process (the one
that appeared when the database window opened): what the process alone holds,
as the system monitor's Memory column shows it. Its whole resident size,
which also counts the pages of the web engine's libraries that every web
process shares, is printed beside it.
  idle: the database window with a query tab, settled, against the bare
        window's web process;
  one result: a 1,000,000-row result shown (its growth against the packed
        reply's size), then closed (the share of the growth given back within
        10 s);
  cycles: the memory after 20 open-close cycles of that result against after
        the first."""
import importlib.util
import os
import subprocess
import sys
import tempfile
import shutil
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "desktop"))

import lane  # noqa: E402  (reads BUILD_DIR and LOG_DIR from the command line)

_spec = importlib.util.spec_from_file_location("desktop_grid", os.path.join(here, "..", "desktop-grid", "measure.py"))
grid = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(grid)

TAB = grid.TAB
CYCLES = int(os.environ.get("PAGE_MEMORY_CYCLES", "20"))
MB = 1e6


def processes():
    """pid -> (parent pid, command name) of every process."""
    out = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        out[int(entry)] = (ppid, name)
    return out


def web_processes(root):
    """The web processes below the process `root`."""
    table = processes()

    def below(pid):
        while pid > 1:
            if pid == root:
                return True
            pid = table.get(pid, (0, ""))[0]
        return False
    return {pid for pid, (_, name) in table.items() if name.startswith("WebKitWebProces") and below(pid)}


def rollup(pid):
    """The kernel's memory totals of a process (bytes by name)."""
    out = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            parts = line.split()
            if len(parts) == 3 and parts[2] == "kB":
                out[parts[0].rstrip(":")] = int(parts[1]) * 1024
    return out


def resident(pid):
    """Private resident bytes of a process."""
    r = rollup(pid)
    return r.get("Private_Clean", 0) + r.get("Private_Dirty", 0)


def breakdown(pid, top=8):
    """Where the private memory of a process sits: the largest kinds of
    mapping (anonymous, the heap, memory files, each library) in MB."""
    sizes, name = {}, "?"
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 5 and "-" in parts[0] and not parts[0].endswith(":"):
                path = parts[5] if len(parts) > 5 else ""
                name = ("anonymous" if not path else path if path.startswith("[") else
                        "memory files" if path.startswith("/memfd:") or path.startswith("/dev/shm") else
                        os.path.basename(path))
            elif parts and parts[0] in ("Private_Clean:", "Private_Dirty:"):
                sizes[name] = sizes.get(name, 0) + int(parts[1]) * 1024
    largest = sorted(sizes.items(), key=lambda kv: -kv[1])[:top]
    return ", ".join(f"{k} {v / MB:.0f}" for k, v in largest)


def whole(pid):
    """Whole resident size (MB), shared library pages included."""
    return rollup(pid).get("Rss", 0) / MB


def settled(pid, seconds=3.0):
    """The resident size once it has stopped moving (at most 15 s)."""
    last, deadline = resident(pid), time.monotonic() + 15
    while time.monotonic() < deadline:
        time.sleep(seconds / 3)
        now = resident(pid)
        if abs(now - last) < 2 * MB:
            return now
        last = now
    return last


def bare_window():
    """The bare window's web process, settled (bytes)."""
    proc = subprocess.Popen([os.environ["PAGE_MEMORY_BARE"]], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        pids = grid.wait_for("the bare window's web process", lambda: web_processes(proc.pid), 30)
        time.sleep(3)
        pid = max(pids, key=resident)
        print(f"page-memory: bare window's private memory by mapping (MB): {breakdown(pid)}", flush=True)
        return settled(pid), whole(pid)
    finally:
        proc.terminate()
        proc.wait(10)


def close_result(p):
    p.click("css", f"{TAB} [data-testid=query-results-close]")
    p.gone("css", f"{TAB} [data-testid=grid-footer]")


def main():
    bare, bare_whole = bare_window()
    print(f"page-memory: bare WebKitGTK window's web process {bare / MB:.0f} MB ({bare_whole:.0f} MB resident in all)",
          flush=True)
    work = tempfile.mkdtemp(prefix="velmorine-page-memory-")
    app = lane.App(work)
    try:
        app.page.find("button", "New Connection", timeout=60)
        root = app.driver_proc.pid
        before = web_processes(root)
        p, name = grid.open_connection(app)
        grid.open_query_tab(app, p, name)
        pids = grid.wait_for("the database window's web process", lambda: web_processes(root) - before, 30)
        pid = max(pids, key=resident)
        time.sleep(5)
        idle = settled(pid)
        print(f"page-memory: idle database window (a query tab) {idle / MB:.0f} MB ({whole(pid):.0f} MB resident in all); "
              f"bare window {bare / MB:.0f} MB", flush=True)
        print(f"page-memory: idle window's private memory by mapping (MB): {breakdown(pid)}", flush=True)
        lane.shot("memory-idle", app.d)

        seen = grid.run_once(app, p)
        reply = seen["replyBytes"]
        shown = settled(pid)
        print(f"page-memory: with the result, by mapping (MB): {breakdown(pid)}", flush=True)
        lane.shot("memory-result", app.d)
        close_result(p)
        closed_at = time.monotonic()
        after = shown
        while time.monotonic() - closed_at < 10:
            time.sleep(1)
            after = resident(pid)
        print(f"page-memory: 10 s after closing it, by mapping (MB): {breakdown(pid)}", flush=True)
        growth = shown - idle
        returned = (shown - after) / growth if growth > 0 else 1.0
        print(f"page-memory: a 1,000,000-row result ({reply / MB:.1f} MB reply) shown: {shown / MB:.0f} MB "
              f"(+{growth / MB:.0f} MB = {growth / reply:.2f} x the reply); 10 s after closing it {after / MB:.0f} MB "
              f"({returned * 100:.0f} % of the growth given back)", flush=True)
        first = after
        for i in range(1, CYCLES):
            grid.run_once(app, p)
            close_result(p)
            time.sleep(1)
            print(f"page-memory:   cycle {i + 1}: {resident(pid) / MB:.0f} MB", flush=True)
        time.sleep(10)
        last = resident(pid)
        print(f"page-memory: after {CYCLES} open-close cycles {last / MB:.0f} MB, after the first {first / MB:.0f} MB",
              flush=True)
        lane.shot("memory-cycles", app.d)
    finally:
        app.close()
        shutil.rmtree(work, ignore_errors=True)
    print(f"bench-result: page_memory_idle_database_window {idle / MB:.0f} <= 200 MB")
    print(f"bench-result: page_memory_1m_result_vs_reply {growth / reply:.2f} <= 2 x")
    print(f"bench-result: page_memory_1m_result_returned_in_10s {returned * 100:.0f} >= 90 %")
    print(f"bench-result: page_memory_after_{CYCLES}_cycles_vs_first {last / first:.3f} <= 1.1 x")
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""What a focused SQL editor costs while nothing else happens. Started by
run.sh in the desktop lane's X session, as `measure.py BUILD_DIR LOG_DIR`.

A SQLite file given on the command line opens its database window; it is
maximized, a Query tab opened and its editor clicked with the X pointer, as a
person does. The CPU time of the window's web processes and of the X server
(from /proc, in shares of one core) is then sampled:
  baseline: the same window with the editor's focus taken away (nothing
            blinks, nothing moves), 20 s;
  focused:  the editor focused and the pointer still, 20 s: the caret blinks
            (until the desktop's blink timeout, if it stops) and nothing else
            happens;
  blinking: the first 8 s of the focused sample, while the caret blinks
            whatever the timeout: the cost of the blinks themselves.
The phases alternate over ROUNDS rounds; the medians count."""
import importlib.util
import os
import shutil
import sqlite3
import statistics
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "desktop"))

import lane  # noqa: E402  (reads BUILD_DIR and LOG_DIR from the command line)
import native  # noqa: E402
from webdriver import wait_for  # noqa: E402

# The process table helpers of the page-memory benchmark.
_spec = importlib.util.spec_from_file_location("page_memory", os.path.join(here, "..", "page-memory", "measure.py"))
memory = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(memory)

ROUNDS = int(os.environ.get("IDLE_CARET_ROUNDS", "2"))
SECONDS = float(os.environ.get("IDLE_CARET_SECONDS", "20"))
BLINKING = 8.0
TICK = os.sysconf("SC_CLK_TCK")
FILE = "idle-caret.db"


def x_server():
    """The Xvfb that run.sh started: a child of one of this script's ancestors."""
    table = memory.processes()
    mine, pid = set(), os.getpid()
    while pid in table and table[pid][0] > 1:
        pid = table[pid][0]
        mine.add(pid)
    found = [pid for pid, (ppid, name) in table.items() if name == "Xvfb" and ppid in mine]
    assert len(found) == 1, ("the lane's X server", found)
    return found[0]


def ticks(pid):
    """The CPU time a process has used (clock ticks)."""
    with open(f"/proc/{pid}/stat") as f:
        rest = f.read().rsplit(")", 1)[1].split()
    return int(rest[11]) + int(rest[12])


def cpu_ticks(pids):
    total = 0
    for pid in pids:
        try:
            total += ticks(pid)
        except OSError:
            pass
    return total


def sample(web, xvfb, seconds):
    """Shares of one core (%) of the web processes and of the X server, over
    the whole sample and over its first BLINKING seconds."""
    start = time.monotonic()
    w0, x0 = cpu_ticks(web), cpu_ticks([xvfb])
    time.sleep(BLINKING)
    w1, x1, t1 = cpu_ticks(web), cpu_ticks([xvfb]), time.monotonic()
    time.sleep(max(0.0, seconds - BLINKING))
    w2, x2, t2 = cpu_ticks(web), cpu_ticks([xvfb]), time.monotonic()

    def share(a, b, t):
        return 100.0 * (b - a) / TICK / t
    return {"web": share(w0, w2, t2 - start), "x": share(x0, x2, t2 - start),
            "web_blinking": share(w0, w1, t1 - start), "x_blinking": share(x0, x1, t1 - start)}


BLUR = "document.activeElement?.blur(); return document.activeElement === document.body;"
FOCUSED = "return !!document.activeElement?.closest('[data-testid=query-tab] .monaco-editor');"


def main():
    work = tempfile.mkdtemp(prefix="velmorine-idle-caret-")
    db = sqlite3.connect(os.path.join(work, FILE))
    db.execute("CREATE TABLE IF NOT EXISTS notes (id INTEGER PRIMARY KEY, body TEXT)")
    db.commit()
    db.close()
    app = lane.App(work, [os.path.join(work, FILE)])
    try:
        ws = lane.Workspace(app, FILE, lane.SQL_TABS)
        p = ws.p
        lane.window_size(p, ws.wid, "maximized")
        ws.show("query")
        web = memory.web_processes(app.driver_proc.pid)
        xvfb = x_server()
        # the pointer goes out of the page's way, over the title bar's empty middle
        native.xdotool("mousemove", 800, 4)
        time.sleep(3)
        figures = {"baseline": [], "focused": []}
        for i in range(ROUNDS):
            for phase in (("baseline", "focused") if i % 2 == 0 else ("focused", "baseline")):
                if phase == "focused":
                    ws.click(lane.QUERY_EDITOR + " .monaco-editor .view-lines")
                    native.xdotool("mousemove", 800, 4)
                    wait_for("the editor focused", lambda: p.js(FOCUSED))
                else:
                    wait_for("nothing focused", lambda: p.js(BLUR))
                time.sleep(0.5)
                seen = sample(web, xvfb, SECONDS)
                figures[phase].append(seen)
                print(f"idle-caret: round {i + 1} {phase}: web process {seen['web']:.1f} %, X server {seen['x']:.1f} % "
                      f"of a core over {SECONDS:.0f} s (first {BLINKING:.0f} s: {seen['web_blinking']:.1f} %, "
                      f"{seen['x_blinking']:.1f} %)", flush=True)
                if i == 0:
                    lane.shot(f"idle-caret-{phase}")
    finally:
        app.close()
        shutil.rmtree(work, ignore_errors=True)

    def median(phase, key):
        return statistics.median(f[key] for f in figures[phase])
    for key, what in (("web", "web process"), ("x", "X server")):
        print(f"idle-caret: medians of {ROUNDS}: {what} {median('focused', key):.1f} % with the editor focused, "
              f"{median('focused', key + '_blinking'):.1f} % while it blinks, {median('baseline', key):.1f} % idle")
    print(f"bench-result: idle_caret_web_process {median('focused', 'web'):.1f} <= 2 %")
    print(f"bench-result: idle_caret_x_server {median('focused', 'x'):.1f} <= 2 %")
    print(f"bench-result: idle_caret_web_process_blinking {median('focused', 'web_blinking'):.1f} <= 2 %")
    print(f"bench-result: idle_caret_x_server_blinking {median('focused', 'x_blinking'):.1f} <= 2 %")
    print(f"bench-result: idle_caret_web_process_baseline {median('baseline', 'web'):.1f} <= 2 %")
    return 0


if __name__ == "__main__":
    sys.exit(main())

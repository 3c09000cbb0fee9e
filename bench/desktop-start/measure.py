"""Launch to first rendered page and to the window shown, for the application
(BUILD/app/velmorine on a data folder of its own) and for the floor (a bare
GTK 3 + WebKitGTK window with a static page), each started several times in
the same X session; warm starts only (the first start of each is dropped).

    measure.py APP FLOOR WORK RUNS"""
import os
import shutil
import statistics
import subprocess
import sys
import time

app_exe, floor_exe, work, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
GOAL = 0.5


def one_start(argv, label, log_path, env):
    with open(log_path, "w") as log:
        launched = time.monotonic()
        proc = subprocess.Popen(argv, stdout=log, stderr=subprocess.STDOUT, env=env)
        try:
            end = launched + 60
            while time.monotonic() < end:
                steps = {}
                with open(log_path) as f:
                    for line in f:
                        parts = line.split()
                        if len(parts) == 4 and parts[0] == "velmorine-start:" and parts[1] == label:
                            steps.setdefault(parts[2], int(parts[3]) / 1e6)
                if "render" in steps and "shown" in steps:
                    if "created" in steps:
                        print(f"  {label}: launch to window created {steps['created'] - launched:.3f} s, "
                              f"created to first rendered page {steps['render'] - steps['created']:.3f} s")
                    return steps["render"] - launched, steps["shown"] - launched
                if proc.poll() is not None:
                    raise RuntimeError(f"{argv[0]} ended before its window showed (see {log_path})")
                time.sleep(0.01)
            raise RuntimeError(f"{argv[0]} showed no window in 60 s (see {log_path})")
        finally:
            proc.terminate()
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()


def series(name, argv, label, env_for):
    render, shown = [], []
    for i in range(runs + 1):
        r, s = one_start(argv, label, os.path.join(work, f"{name}-{i}.log"), env_for(i))
        print(f"{name} start {i}: first rendered page {r:.3f} s, window shown {s:.3f} s" + (" (cold, dropped)" if i == 0 else ""))
        if i > 0:
            render.append(r)
            shown.append(s)
    return statistics.median(render), statistics.median(shown)


def app_env(i):
    run_dir = os.path.join(work, f"run-{i}")
    os.makedirs(run_dir, mode=0o700, exist_ok=True)
    return {**os.environ, "VELMORINE_START_TRACE": "1", "XDG_RUNTIME_DIR": run_dir}


bin_dir = os.path.join(work, "bin")
os.makedirs(bin_dir, exist_ok=True)
exe = os.path.join(bin_dir, "velmorine")
shutil.copy(app_exe, exe)  # its data folder is beside it: a new one, kept across the starts

floor_render, floor_shown = series("floor", [floor_exe], "floor", lambda i: dict(os.environ))
app_render, app_shown = series("application", [exe], "connections", app_env)
print(f"floor (bare GTK 3 + WebKitGTK window, static page): first rendered page {floor_render:.3f} s, "
      f"window shown {floor_shown:.3f} s")
print(f"application: first rendered page {app_render:.3f} s, window shown {app_shown:.3f} s")
# The goal is the application's time over the floor's, measured the same way in the same run.
print(f"bench-result: launch-to-first-render-over-floor {app_render - floor_render:.3f} <= {GOAL} s")
print(f"bench-result: launch-to-window-shown-over-floor {app_shown - floor_shown:.3f} <= {GOAL} s")

"""Another user and the owner's WebKitWebDriver. A driver starts whatever
browser a session asks for, as its own user; another user who reaches the
owner's driver could start the application on the owner's data folder and
read the saved connections through it. Two walls, each tried as user 65534
(setpriv, so as root only):

- the lane's own driver runs with the driver guard preloaded: its port
  closes another user's connection on arrival, so no session request of
  theirs is even read;
- a driver without the guard, as a careless owner might run one (with the
  automation token in its environment, or without): the application it
  starts for the other user refuses to start ("velmorine: automation
  refused: ..."), so the other user gets no session and no data."""
import json
import os
import socket
import subprocess
import time

from webdriver import wait_for

OTHER = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]

# Asks the driver on PORT for a session of BINARY --automation, as whoever
# runs it, and prints what came back: the HTTP status and whether a session
# was opened, or how the connection ended.
ASK = """
import http.client, json, sys
port, binary = int(sys.argv[1]), sys.argv[2]
caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {"binary": binary, "args": ["--automation"]}}}}
try:
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=15)
    c.request("POST", "/session", json.dumps(caps), {"Content-Type": "application/json"})
    r = c.getresponse()
    body = json.loads(r.read() or b"{}")
    value = body.get("value") or {}
    print(json.dumps({"status": r.status, "session": bool(value.get("sessionId")) if isinstance(value, dict) else False}))
except Exception as e:
    print(json.dumps({"ended": type(e).__name__}))
"""


def _free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def _listening(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=1).close()
        return True
    except OSError:
        return False


def _ask_as_other_user(port, binary):
    out = subprocess.run(OTHER + ["/usr/bin/python3", "-c", ASK, str(port), binary], capture_output=True, text=True,
                         timeout=120, cwd="/")
    assert out.stdout.strip(), out.stderr
    return json.loads(out.stdout.strip().splitlines()[-1])


def _velmorine_children(pid):
    kids = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                if int(fields[1]) == pid and fields[0] != "Z":
                    kids.append(int(entry))
            except (OSError, ValueError, IndexError):
                pass
    return kids


def another_user_gets_no_session(app, work):
    """Another user asking the lane's (guarded) driver, or an unguarded driver
    of the owner's, for a session of the application gets none, and the
    application it would have started never runs."""
    if os.getuid() != 0:
        print("desktop: another user's session not asked for: acting as another user needs root")
        return
    # The lane's own driver: the guard closes the other user's connection.
    before = open(app.log_path).read().count("refused a connection from user 65534")
    asked = _ask_as_other_user(app.d.port, app.exe)
    assert "ended" in asked or not asked.get("session"), asked
    wait_for("the driver's refusal in the log",
             lambda: open(app.log_path).read().count("refused a connection from user 65534") > before, 10)
    print(f"desktop: another user asking the lane's driver: {asked}")

    # Unguarded drivers of the owner's: the application refuses the session.
    token = app.driver_env["VELMORINE_AUTOMATION_TOKEN"]
    cases = [
        ("with the token", {"VELMORINE_AUTOMATION_TOKEN": token},
         "velmorine: automation refused: the WebDriver that started this application has a connection from user 65534"),
        ("without the token", {},
         "velmorine: automation refused: --automation needs VELMORINE_AUTOMATION_TOKEN"),
    ]
    for name, extra, refusal in cases:
        env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "VELMORINE_AUTOMATION_TOKEN")}
        env.update(extra)
        env["XDG_RUNTIME_DIR"] = os.path.join(work, "run")
        log_path = os.path.join(os.path.dirname(app.log_path), f"unguarded-driver-{name.replace(' ', '-')}.log")
        port = _free_port()
        with open(log_path, "w") as log:
            driver = subprocess.Popen(["WebKitWebDriver", f"--port={port}"], stdout=log, stderr=subprocess.STDOUT,
                                      env=env, cwd=work)
        try:
            wait_for("the unguarded driver", lambda: _listening(port), 20)
            started = time.monotonic()
            asked = _ask_as_other_user(port, app.exe)
            assert not asked.get("session"), (name, asked)
            wait_for("the application's refusal", lambda: refusal in open(log_path).read(), 30)
            assert not _velmorine_children(driver.pid), (name, "an application is still running")
            print(f"desktop: another user asking an unguarded driver {name}: {asked} "
                  f"({time.monotonic() - started:.1f} s)")
        finally:
            driver.terminate()
            try:
                driver.wait(10)
            except subprocess.TimeoutExpired:
                driver.kill()
    # the owner's own session goes on
    assert app.page.js("return document.title;")

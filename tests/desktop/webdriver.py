"""A WebDriver client over plain HTTP for WebKitGTK's own driver
(WebKitWebDriver): a session, windows, elements, scripts and screenshots.
Only what the desktop lane uses."""
import base64
import http.client
import json
import time

ELEMENT = "element-6066-11e4-a52e-4f735466cecf"


class WebDriverError(Exception):
    pass


class Driver:
    def __init__(self, port):
        self.port = port
        self.session = None

    def _call(self, method, path, body=None, timeout=60):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        data = None if body is None else json.dumps(body)
        conn.request(method, path, data, {"Content-Type": "application/json"})
        res = conn.getresponse()
        raw = res.read()
        conn.close()
        answer = json.loads(raw or b"{}")
        value = answer.get("value")
        if res.status != 200:
            raise WebDriverError(f"{method} {path}: {res.status} {value}")
        return value

    def _s(self, method, path, body=None, timeout=60):
        return self._call(method, f"/session/{self.session}{path}", body, timeout)

    def start(self, binary, args, timeout=90):
        caps = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": binary, "args": args},
        }}}
        value = self._call("POST", "/session", caps, timeout=timeout)
        self.session = value["sessionId"]
        return value

    def attach(self, timeout=60):
        """A session with a browser that is already running (a driver started
        with --target=HOST:PORT)."""
        value = self._call("POST", "/session", {"capabilities": {}}, timeout=timeout)
        self.session = value["sessionId"]
        return value

    def quit(self):
        if self.session:
            try:
                self._call("DELETE", f"/session/{self.session}", timeout=30)
            except Exception:
                pass
            self.session = None

    # windows
    def handles(self):
        return self._s("GET", "/window/handles")

    def handle(self):
        return self._s("GET", "/window")

    def switch_to(self, handle):
        self._s("POST", "/window", {"handle": handle})

    def title(self):
        return self._s("GET", "/title")

    # The web views paint only what changes, and the driver's screenshot waits
    # for the page's next painted frame: a page at rest would keep it waiting
    # until the request's time limit. A nearly transparent pixel in a corner,
    # drawn a moment after the request and gone a second later, is that frame.
    NEXT_FRAME = """
        const dot = document.createElement('div');
        dot.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;opacity:0.01;' +
          'background:#000;pointer-events:none;z-index:2147483647';
        setTimeout(() => document.documentElement.appendChild(dot), 50);
        setTimeout(() => dot.remove(), 1000);
    """

    def screenshot(self, path):
        self.run(self.NEXT_FRAME)
        png = base64.b64decode(self._s("GET", "/screenshot"))
        with open(path, "wb") as f:
            f.write(png)

    # scripts
    def run(self, script, *args):
        return self._s("POST", "/execute/sync", {"script": script, "args": list(args)})

    def run_async(self, script, *args):
        return self._s("POST", "/execute/async", {"script": script, "args": list(args)})

    # elements
    def find_all(self, css):
        return [e[ELEMENT] for e in self._s("POST", "/elements", {"using": "css selector", "value": css})]

    def click(self, element):
        self._s("POST", f"/element/{element}/click", {})

    def send_keys(self, element, text):
        self._s("POST", f"/element/{element}/value", {"text": text})

    def clear(self, element):
        self._s("POST", f"/element/{element}/clear", {})

    def text(self, element):
        return self._s("GET", f"/element/{element}/text")

    def actions(self, actions):
        self._s("POST", "/actions", {"actions": actions})

    def release_actions(self):
        self._s("DELETE", "/actions")


def wait_for(what, check, timeout=30, interval=0.1):
    """Polls `check` until it returns a true value and returns that value."""
    end = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = check()
            if value:
                return value
        except WebDriverError as e:
            last_error = e
        if time.monotonic() > end:
            raise TimeoutError(f"waited {timeout}s for {what}" + (f" ({last_error})" if last_error else ""))
        time.sleep(interval)

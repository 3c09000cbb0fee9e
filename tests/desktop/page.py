"""The page side of the real window through WebDriver: elements found as a
person names them (a button's text, a field's label), clicked and typed into
with the driver's synthesised input, which reaches the page as pointer and key
events (not through the toolkit: the page itself tells the shell where its
pointer went down when it asks for a native menu)."""
from webdriver import wait_for

# Helpers the lookups run in the page.
_HELPERS = r"""
const visible = (e) => !!(e && (e.offsetWidth || e.offsetHeight || e.getClientRects().length));
const named = (e) => [e.getAttribute("aria-label"), e.getAttribute("title"), (e.innerText || e.textContent || "").trim()];
const H = {
  button: (name) => [...document.querySelectorAll("button, [role=button], [role=tab], [role=menuitem]")]
    .find((e) => visible(e) && named(e).includes(name)),
  field: (label) => [...document.querySelectorAll("input, textarea, select")]
    .find((e) => visible(e) && e.getAttribute("aria-label") === label),
  css: (sel, text) => [...document.querySelectorAll(sel)]
    .find((e) => visible(e) && (text === undefined || text === null || (e.innerText || e.textContent || "").includes(text))),
};
"""


class Page:
    def __init__(self, driver):
        self.d = driver

    def js(self, body, *args):
        return self.d.run(_HELPERS + body, *args)

    def find(self, kind, *args, timeout=30):
        """Waits for H[kind](...args) to give an element and returns it."""
        return wait_for(f"{kind}{args}", lambda: self.js(f"return H.{kind}(...arguments) || null;", *args), timeout)

    def gone(self, kind, *args, timeout=30):
        wait_for(f"{kind}{args} to go", lambda: self.js(f"return !H.{kind}(...arguments);", *args), timeout)

    def click(self, kind, *args, timeout=30):
        self.d.click(self.find(kind, *args, timeout=timeout)["element-6066-11e4-a52e-4f735466cecf"])

    def fill(self, label, text):
        el = self.find("field", label)["element-6066-11e4-a52e-4f735466cecf"]
        self.d.clear(el)
        if text:
            self.d.send_keys(el, text)
        wait_for(f"the field {label!r} to read {text!r}",
                 lambda: self.js("return H.field(arguments[0]).value;", label) == text)

    def value(self, label):
        return self.js("return H.field(arguments[0])?.value ?? null;", label)

    def text_of(self, sel):
        return self.js("const e = H.css(arguments[0]); return e ? e.innerText : null;", sel)

    def wait_text(self, sel, text, timeout=30):
        return self.find("css", sel, text, timeout=timeout)

    def rect(self, sel, text=None):
        return self.js("const r = H.css(arguments[0], arguments[1]).getBoundingClientRect();"
                       "return {x: r.left, y: r.top, w: r.width, h: r.height};", sel, text)

    def invoke(self, cmd, args=None):
        """A back-end command from the page, as its own code sends it."""
        return self.d.run_async("const done = arguments[arguments.length - 1];"
                                "window.__VELMORINE_IPC__.invoke(arguments[0], arguments[1])"
                                ".then((v) => done({ok: v}), (e) => done({error: String(e)}));",
                                cmd, args or {})

    # pointer input at page coordinates
    def _pointer(self, x, y, button, clicks):
        steps = [{"type": "pointerMove", "duration": 0, "origin": "viewport", "x": int(x), "y": int(y)}]
        for _ in range(clicks):
            steps += [{"type": "pointerDown", "button": button}, {"type": "pointerUp", "button": button}]
        self.d.actions([{"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"}, "actions": steps}])

    def click_at(self, x, y, button=0, clicks=1):
        self._pointer(x, y, button, clicks)

    def right_click(self, sel, text=None):
        r = self.rect(sel, text)
        self._pointer(r["x"] + min(20, r["w"] / 2), r["y"] + r["h"] / 2, 2, 1)

    def double_click(self, sel, text=None):
        r = self.rect(sel, text)
        self._pointer(r["x"] + min(20, r["w"] / 2), r["y"] + r["h"] / 2, 0, 2)


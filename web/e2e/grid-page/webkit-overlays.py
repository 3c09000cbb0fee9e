# Whether WebKitGTK paints floating controls where they are laid out: loads a
# page in a web view of the given size (under Xvfb, with the compositing the
# desktop window uses), then for each step runs its script, finds the step's
# element, and reads what the X server shows inside the element's box with
# the element shown and with it hidden. A control that is laid out but painted
# under another layer changes nothing there.
#   python3 webkit-overlays.py URL WIDTH HEIGHT STEPS.json OUT_DIR
# STEPS.json: {"ready": js expression, "steps": [{"name", "js", "probe": selector}]}
# Prints one line "RESULT [{name, found, hit, changed}]": `hit` is whether the
# point at the box's centre belongs to the element, `changed` the fraction of
# the box's pixels that hiding it changed.
import json
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import Gdk, GLib, Gtk, WebKit2  # noqa: E402

url, width, height, steps_file, out_dir = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
plan = json.load(open(steps_file))
window = Gtk.Window()
window.set_default_size(width, height)
window.move(0, 0)
view = WebKit2.WebView()
window.add(view)
window.show_all()
results = []

BOX = """(() => { const e = [...document.querySelectorAll(%s)].find((x) => x.getClientRects().length);
  if (!e) return "null"; const r = e.getBoundingClientRect(); const hit = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
  return JSON.stringify({ r: [r.x, r.y, r.width, r.height], hit: !!hit && e.contains(hit) }); })()"""
HIDE = """(() => { const e = [...document.querySelectorAll(%s)].find((x) => x.getClientRects().length); if (e) e.style.visibility = %s; return ""; })()"""


def js(code, then=None):
    view.evaluate_javascript(code, -1, None, None, None, (lambda v, r: then(v.evaluate_javascript_finish(r).to_string())) if then else None)


def screen():
    gw = window.get_window()
    return Gdk.pixbuf_get_from_window(gw, 0, 0, gw.get_width(), gw.get_height())


def changed(a, b, box):
    x, y, w, h = [int(round(v)) for v in box]
    pa, pb, stride, n = a.get_pixels(), b.get_pixels(), a.get_rowstride(), a.get_n_channels()
    diff = total = 0
    for yy in range(max(0, y), min(a.get_height(), y + h)):
        for xx in range(max(0, x), min(a.get_width(), x + w)):
            o = yy * stride + xx * n
            total += 1
            if max(abs(pa[o + k] - pb[o + k]) for k in range(3)) > 24:
                diff += 1
    return round(diff / max(total, 1), 3)


def run_step(i):
    if i == len(plan["steps"]):
        print("RESULT " + json.dumps(results), flush=True)
        Gtk.main_quit()
        return False
    step = plan["steps"][i]
    js(step["js"])
    GLib.timeout_add(150, lambda: wait_for(i, step, 60) and False)
    return False


def wait_for(i, step, tries):
    """Polls for the step's element (a fetch may take a while on a busy machine), then lets it settle and be painted."""
    def seen(text):
        if text != "null":
            GLib.timeout_add(600, lambda: measure(i, step) and False)
        elif tries > 0:
            GLib.timeout_add(150, lambda: wait_for(i, step, tries - 1) and False)
        else:
            results.append({"name": step["name"], "found": False})
            GLib.idle_add(run_step, i + 1)
    js(BOX % json.dumps(step["probe"]), seen)
    return True


def measure(i, step, again=2):
    """Grabs the control's box shown and hidden. A control painted under
    another layer never changes; one whose first paint had not come yet on a
    busy machine is grabbed again, a second later."""
    probe = json.dumps(step["probe"])

    def boxed(text):
        found = json.loads(text)
        if not found:
            results.append({"name": step["name"], "found": False})
            GLib.idle_add(run_step, i + 1)
            return
        shown = screen()
        shown.savev(f"{out_dir}/{step['name']}.png", "png", [], [])

        def hidden(_):
            def compare():
                share = changed(shown, screen(), found["r"])
                if share < 0.02 and again > 0:
                    js(HIDE % (probe, json.dumps("")), lambda _: GLib.timeout_add(1000, lambda: measure(i, step, again - 1) and False))
                    return False
                results.append({"name": step["name"], "found": True, "hit": found["hit"], "changed": share})
                js(HIDE % (probe, json.dumps("")), lambda _: GLib.timeout_add(200, lambda: run_step(i + 1)))
                return False
            GLib.timeout_add(600, compare)
        js(HIDE % (probe, json.dumps("hidden")), hidden)
    js(BOX % probe, boxed)
    return True


def wait_ready():
    def check(text):
        if text == "true":
            GLib.timeout_add(500, lambda: run_step(0))
        else:
            GLib.timeout_add(200, wait_ready)
    js(f"String(!!({plan['ready']}))", check)
    return False


view.load_uri(url)
GLib.timeout_add(500, wait_ready)
GLib.timeout_add(90_000, lambda: (print("RESULT timeout", flush=True), Gtk.main_quit()))
Gtk.main()

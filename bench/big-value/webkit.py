# See run.sh: the WebKitGTK half. Loads the single-value views' test page in a
# WebKitGTK web view (the engine of the real window) with #run, which measures
# every view itself, waits for it to finish and writes its figures as JSON.
#   python3 webkit.py URL OUT.json [minutes]
import json
import sys
import gi
gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import GLib, Gtk, WebKit2  # noqa: E402

url, out = sys.argv[1], sys.argv[2]
limit = float(sys.argv[3]) if len(sys.argv) > 3 else 20.0
window = Gtk.Window()
window.set_default_size(1280, 800)
view = WebKit2.WebView()
window.add(view)
window.show_all()
state = {"code": 1}


def answered(v, result):
    try:
        text = v.evaluate_javascript_finish(result).to_string()
    except Exception as error:  # the page not there yet
        print("page:", error)
        return
    page = json.loads(text)
    if page["state"] in ("done", "failed"):
        rows = page["results"]
        if page["state"] == "done":
            with open(out, "w") as f:
                json.dump([dict(r, engine="webkitgtk") for r in rows], f)
            state["code"] = 0
        else:
            print("page failed:", rows)
        Gtk.main_quit()


def poll():
    view.evaluate_javascript("JSON.stringify({state: window.__bigValue ? window.__bigValue.state : 'loading', results: window.__bigValue ? window.__bigValue.results : null})",
                             -1, None, None, None, answered)
    return True


def give_up():
    print(f"the page did not finish in {limit} minutes")
    Gtk.main_quit()
    return False


view.load_uri(url)
GLib.timeout_add(1000, poll)
GLib.timeout_add(int(limit * 60_000), give_up)
Gtk.main()
sys.exit(state["code"])

# Loads a database window of a key-value connection in a WebKitGTK web view,
# opens a key (and the console, when asked) as a user would, and saves what
# it shows as a PNG.
#   python3 webkit-snapshot.py URL KEY OUT.png [console]
import json
import sys
import gi
gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import GLib, Gtk, WebKit2  # noqa: E402

url, key, out = sys.argv[1], sys.argv[2], sys.argv[3]
console = len(sys.argv) > 4 and sys.argv[4] == "console"
window = Gtk.Window()
window.set_default_size(1200, 760)
view = WebKit2.WebView()
view.get_settings().set_enable_write_console_messages_to_stdout(True)
window.add(view)
window.show_all()

OPEN_KEY = "document.querySelector(`[data-testid=key-list] [data-key=%s]`)?.click(); 'clicked'" % json.dumps(key)
SEND = """(() => {
  const input = document.querySelector("input[aria-label=Command]");
  if (!input) return "no console";
  const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
  for (const line of ["HGETALL " + %s, "LRANGE no-such-list 0 -1", "SELECT 1"]) {
    set.call(input, line);
    input.dispatchEvent(new Event("input", { bubbles: true }));
    input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
  }
  return "sent";
})()""" % json.dumps(key)


def report(v, result):
    try:
        print("page:", v.evaluate_javascript_finish(result).to_string())
    except Exception as error:  # the page's own state is only a diagnostic
        print("page:", error)


def run(script):
    view.evaluate_javascript(script, -1, None, None, None, report)
    return False


def saved(v, result):
    v.get_snapshot_finish(result).write_to_png(out)
    Gtk.main_quit()


def snap():
    view.get_snapshot(WebKit2.SnapshotRegion.VISIBLE, WebKit2.SnapshotOptions.NONE, None, saved)
    return False


view.load_uri(url)
GLib.timeout_add(4000, run, OPEN_KEY)
if console:
    GLib.timeout_add(5000, run, "window.dispatchEvent(new KeyboardEvent('keydown', { key: 'p', ctrlKey: true })); 'search'")
    GLib.timeout_add(5500, run, """(() => { const i = document.querySelector("[role=dialog] input"); if (!i) return "no search";
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set; set.call(i, "Console");
      i.dispatchEvent(new Event("input", { bubbles: true })); setTimeout(() => i.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true })), 300); return "console"; })()""")
    GLib.timeout_add(6500, run, SEND)
GLib.timeout_add(8000, snap)
GLib.timeout_add(60_000, Gtk.main_quit)
Gtk.main()

# Loads one address in a WebKitGTK web view and saves what it shows as a PNG.
#   python3 webkit-snapshot.py URL OUT.png [seconds to wait]
import sys
import gi
gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import GLib, Gtk, WebKit2  # noqa: E402

url, out = sys.argv[1], sys.argv[2]
wait = float(sys.argv[3]) if len(sys.argv) > 3 else 4.0
window = Gtk.Window()
window.set_default_size(960, 600)
view = WebKit2.WebView()
view.get_settings().set_enable_write_console_messages_to_stdout(True)
window.add(view)
window.show_all()

def saved(v, result):
    surface = v.get_snapshot_finish(result)
    surface.write_to_png(out)
    Gtk.main_quit()

def report(v, result):
    try:
        print("page:", v.evaluate_javascript_finish(result).to_string())
    except Exception as error:  # the page's own state is only a diagnostic
        print("page:", error)

def snap():
    view.evaluate_javascript("JSON.stringify({s: window.__gridTest && window.__gridTest.state, e: window.__gridTest && window.__gridTest.error, b: document.body.innerText.slice(0, 200)})", -1, None, None, None, report)
    view.get_snapshot(WebKit2.SnapshotRegion.VISIBLE, WebKit2.SnapshotOptions.NONE, None, saved)
    return False

view.load_uri(url)
GLib.timeout_add(int(wait * 1000), snap)
GLib.timeout_add(60_000, Gtk.main_quit)
Gtk.main()

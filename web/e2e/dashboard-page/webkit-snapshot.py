# Loads a PostgreSQL connection's database window in a WebKitGTK web view,
# stores two widgets (a composed chart and a pie chart) when the connection has
# none, opens the dashboard through the command search as a user would, and
# saves what it shows as a PNG.
#   python3 webkit-snapshot.py URL CID SCHEMA OUT.png
import json
import sys
import gi
gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import GLib, Gtk, WebKit2  # noqa: E402

url, cid, schema, out = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
window = Gtk.Window()
window.set_default_size(1200, 760)
view = WebKit2.WebView()
view.get_settings().set_enable_write_console_messages_to_stdout(True)
window.add(view)
window.show_all()

composed = {"name": "Sales by region", "source": f"SELECT region, amount, target FROM {schema}.sales ORDER BY region", "interval": 20,
            "options": {"type": "composed", "config": {"layout": "horizontal", "categoryDataKey": "region",
                        "axis": {"x": {"hidden": False}, "y": {"hidden": False}},
                        "bars": [{"dataKey": "amount", "barSize": 20, "fill": "#4f46e5"}],
                        "lines": [{"dataKey": "target", "stroke": "#e11d48", "type": "monotone"}], "areas": []}}}
pie = {"name": "Share", "source": f"SELECT region, amount FROM {schema}.sales ORDER BY amount DESC", "interval": 0,
       "options": {"type": "pie", "config": {"nameKey": "region", "dataKey": "amount", "startColorIndex": 0}}}
table = {"name": "Rows", "source": f"SELECT * FROM {schema}.sales", "interval": 0, "options": {"type": "table", "config": {}}}
SEED = """(async () => {
  const ipc = window.__VELMORINE_IPC__, cid = %s;
  if ((await ipc.invoke("widget_list", { cid })).length > 0) return "kept";
  await ipc.invoke("create_widget", { cid, x: 0, y: 0, width: 420, height: 300, config: %s });
  await ipc.invoke("create_widget", { cid, x: 432, y: 0, width: 300, height: 300, config: %s });
  await ipc.invoke("create_widget", { cid, x: 744, y: 0, width: 360, height: 240, config: %s });
  return "seeded";
})()""" % (json.dumps(cid), json.dumps(composed), json.dumps(pie), json.dumps(table))
OPEN = """(() => {
  window.dispatchEvent(new KeyboardEvent("keydown", { key: "p", ctrlKey: true }));
  setTimeout(() => {
    const i = document.querySelector("[role=dialog] input");
    const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
    set.call(i, "Dashboard");
    i.dispatchEvent(new Event("input", { bubbles: true }));
    setTimeout(() => i.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true })), 300);
  }, 300);
  return "opening";
})()"""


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
GLib.timeout_add(4000, run, SEED)
GLib.timeout_add(5000, run, OPEN)
GLib.timeout_add(9000, snap)
GLib.timeout_add(60_000, Gtk.main_quit)
Gtk.main()

"""The native side of the real window as a person meets it: menus and dialogs
found in the accessibility tree and pressed with the X pointer and keyboard
(xdotool), the clipboard and whole-screen screenshots."""
import subprocess
import time

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

import pyatspi  # noqa: E402

from webdriver import wait_for  # noqa: E402

APP_NAME = "velmorine"


def xdotool(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True)


def screenshot(path):
    root = Gdk.get_default_root_window()
    pixbuf = Gdk.pixbuf_get_from_window(root, 0, 0, root.get_width(), root.get_height())
    pixbuf.savev(path, "png", [], [])


def clipboard_text():
    """The CLIPBOARD selection's text, as another program reads it."""
    return Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text()


def _app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        a = desktop.getChildAtIndex(i)
        if a is not None and a.name == APP_NAME:
            return a
    return None


def _walk(node, keep, out, depth=0):
    if node is None or depth > 40:
        return
    try:
        if keep(node):
            out.append(node)
        for i in range(node.childCount):
            _walk(node.getChildAtIndex(i), keep, out, depth + 1)
    except Exception:  # a node that went away while walking
        pass


def _showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def find_nodes(keep):
    app = _app()
    out = []
    if app is not None:
        _walk(app, keep, out)
    return out


def open_menu_items():
    """The labels of the menu items on screen now, in order."""
    items = find_nodes(lambda n: n.getRole() == pyatspi.ROLE_MENU_ITEM and _showing(n))
    return [n.name for n in items]


def menu_item(label, timeout=20):
    return wait_for(f"the menu item {label!r}", lambda: next(iter(find_nodes(
        lambda n: n.getRole() == pyatspi.ROLE_MENU_ITEM and n.name == label and _showing(n))), None), timeout)


def _center(node):
    ext = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return ext.x + ext.width // 2, ext.y + ext.height // 2


def wait_menu_open(timeout=20):
    return wait_for("a native menu", lambda: open_menu_items(), timeout)


def wait_menu_closed(timeout=20):
    wait_for("the native menu to close", lambda: not open_menu_items(), timeout)


def choose(*path, timeout=20):
    """Picks a menu item with the pointer, through submenus: hover each parent
    so its submenu opens, click the last."""
    for i, label in enumerate(path):
        item = menu_item(label, timeout)
        x, y = _center(item)
        xdotool("mousemove", x, y)
        if i == len(path) - 1:
            xdotool("click", 1)
        else:
            # The submenu opens on hover; wait for its first entry to show.
            wait_for(f"the submenu of {label!r}", lambda: item.childCount > 0 and any(
                _showing(item.getChildAtIndex(0).getChildAtIndex(j))
                for j in range(item.getChildAtIndex(0).childCount)) if item.getChildAtIndex(0) else False, timeout)


def press(*keys):
    xdotool("key", "--clearmodifiers", *keys)


def type_text(text):
    xdotool("type", "--delay", "5", text)


def file_chooser(timeout=30):
    return wait_for("a file chooser", lambda: next(iter(find_nodes(
        lambda n: n.getRole() == pyatspi.ROLE_FILE_CHOOSER and _showing(n))), None), timeout)


def answer_file_chooser(path, timeout=30):
    """Types `path` into the file chooser's location entry and accepts it."""
    file_chooser(timeout)
    time.sleep(0.3)  # the dialog takes the focus as it maps; keys sent before that are lost
    press("ctrl+l")
    type_text(path)
    press("Return")
    wait_for("the file chooser to close", lambda: not find_nodes(
        lambda n: n.getRole() == pyatspi.ROLE_FILE_CHOOSER and _showing(n)), timeout)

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
# A menu entry, and one that opens a submenu.
MENU_ROLES = (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_MENU)


def xdotool(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True)


def screen():
    """The whole screen's pixels now, as a person sees them."""
    root = Gdk.get_default_root_window()
    return Gdk.pixbuf_get_from_window(root, 0, 0, root.get_width(), root.get_height())


def _changed_rows(before, after):
    """How many pixel rows two screens show differently (compared whole, so
    it costs little next to a pixel count)."""
    a, b, stride = before.get_pixels(), after.get_pixels(), before.get_rowstride()
    return sum(a[i:i + stride] != b[i:i + stride] for i in range(0, len(a), stride))


def settled_screen(timeout=3.0, pause=0.15, steady=3, rows=30):
    """The screen once the windows have presented their last frames: the
    page draws a change before the window shows it on the screen, later the
    larger the window. Settled when `steady` grabs in a row differ in fewer
    than `rows` rows (a blinking caret is allowed); at most `timeout` s."""
    last = screen()
    calm = 0
    deadline = time.monotonic() + timeout
    while calm < steady - 1 and time.monotonic() < deadline:
        time.sleep(pause)
        now = screen()
        calm = calm + 1 if _changed_rows(last, now) < rows else 0
        last = now
    return last


def screenshot(path):
    settled_screen().savev(path, "png", [], [])


def changed_share(before, after, x, y, w, h, tolerance=40):
    """The share of the pixels of a rectangle (screen coordinates) that two
    screens show in different colours: what was drawn there in between."""
    x, y = max(0, int(x)), max(0, int(y))
    w, h = min(int(w), before.get_width() - x), min(int(h), before.get_height() - y)
    if w <= 0 or h <= 0:
        return 0.0
    a, b = before.get_pixels(), after.get_pixels()
    stride, step = before.get_rowstride(), before.get_n_channels()
    changed = 0
    for row in range(y, y + h):
        start = row * stride + x * step
        for i in range(start, start + w * step, step):
            if abs(a[i] - b[i]) + abs(a[i + 1] - b[i + 1]) + abs(a[i + 2] - b[i + 2]) > tolerance:
                changed += 1
    return changed / (w * h)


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


# The page's own tree (its select options are menu items too) is not native.
PAGE_ROLES = (pyatspi.ROLE_DOCUMENT_WEB, pyatspi.ROLE_DOCUMENT_FRAME)


def _walk(node, keep, out, depth=0):
    if node is None or depth > 40:
        return
    try:
        if node.getRole() in PAGE_ROLES:
            return
        if keep(node):
            out.append(node)
        for i in range(node.childCount):
            _walk(node.getChildAtIndex(i), keep, out, depth + 1)
    except Exception:  # a node that went away while walking
        pass


def _showing(node):
    try:
        state = node.getState()
        if not (state.contains(pyatspi.STATE_SHOWING) and state.contains(pyatspi.STATE_VISIBLE)):
            return False
        ext = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return ext.width > 0 and ext.height > 0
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
    items = find_nodes(lambda n: n.getRole() in MENU_ROLES and n.name and _showing(n))
    return [n.name for n in items]


def menu_item(label, timeout=20):
    return wait_for(f"the menu item {label!r}", lambda: next(iter(find_nodes(
        lambda n: n.getRole() in MENU_ROLES and n.name == label and _showing(n))), None), timeout)


def _center(node):
    ext = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return ext.x + ext.width // 2, ext.y + ext.height // 2


def wait_menu_open(timeout=20):
    return wait_for("a native menu", lambda: open_menu_items(), timeout)


def wait_menu_closed(timeout=20):
    try:
        wait_for("the native menu to close", lambda: not open_menu_items(), timeout)
    except TimeoutError as e:
        raise TimeoutError(f"{e}: still showing {open_menu_items()}") from None


def choose(*path, timeout=20):
    """Picks a menu item with the pointer, through submenus: hover each parent
    so its submenu opens, click the last."""
    for i, label in enumerate(path):
        item = menu_item(label, timeout)
        x, y = _center(item)
        xdotool("mousemove", x, y)
        if i == len(path) - 1:
            xdotool("click", 1)


def press(*keys):
    xdotool("key", "--clearmodifiers", *keys)


def type_text(text):
    xdotool("type", "--delay", "5", "--", text)


def type_lines(text, newline):
    """Types a text whose line feeds are entered with the key `newline` (the
    key that starts a new line in that field: Return, or Shift+Return where
    Return sends or confirms)."""
    for i, line in enumerate(text.split("\n")):
        if i:
            press(newline)
        if line:
            type_text(line)


def file_chooser(timeout=30):
    return wait_for("a file chooser", lambda: next(iter(find_nodes(
        lambda n: n.getRole() == pyatspi.ROLE_FILE_CHOOSER and _showing(n))), None), timeout)


def _text(node):
    try:
        t = node.queryText()
        return t.getText(0, t.characterCount)
    except Exception:
        return None


def _active_window_has(node):
    try:
        while node is not None and node.getRole() not in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_FRAME, pyatspi.ROLE_FILE_CHOOSER):
            node = node.parent
        while node is not None:
            if node.getState().contains(pyatspi.STATE_ACTIVE):
                return True
            node = node.parent
    except Exception:
        pass
    return False


def answer_file_chooser(path, timeout=30, save=False):
    """Types `path` into the file chooser's location entry (a save dialog's
    name entry) and accepts it with Return, the dialog's default."""
    chooser = file_chooser(timeout)
    # Keys reach the dialog once it has the focus.
    wait_for("the file chooser to take the focus", lambda: _active_window_has(chooser), timeout)
    press("ctrl+a" if save else "ctrl+l")
    type_text(path)
    entry = wait_for("the typed path", lambda: next(iter(find_nodes(
        lambda n: n.getRole() == pyatspi.ROLE_TEXT and _showing(n) and _text(n) == path)), None), timeout)
    x, y = _center(entry)
    xdotool("mousemove", x, y, "click", 1)  # closes a completion popup, keeps the text
    press("End", "Return")
    closed = lambda: not find_nodes(lambda n: n.getRole() == pyatspi.ROLE_FILE_CHOOSER and _showing(n))  # noqa: E731
    for _ in range(3):
        try:
            wait_for("the file chooser to close", closed, 5)
            return
        except TimeoutError:
            pass
        # Return may have gone to the completion or the file list: the
        # dialog's own button accepts what the entry holds.
        accept = next(iter(find_nodes(lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and _showing(n)
                                      and n.name.replace("_", "") in ("Open", "Save"))), None)
        if accept is not None:
            bx, by = _center(accept)
            xdotool("mousemove", bx, by, "click", 1)
    wait_for("the file chooser to close", lambda: not find_nodes(
        lambda n: n.getRole() == pyatspi.ROLE_FILE_CHOOSER and _showing(n)), timeout)


class _CursorImage(__import__("ctypes").Structure):
    import ctypes as _c
    _fields_ = [("x", _c.c_short), ("y", _c.c_short), ("width", _c.c_ushort), ("height", _c.c_ushort),
                ("xhot", _c.c_ushort), ("yhot", _c.c_ushort), ("cursor_serial", _c.c_ulong),
                ("pixels", _c.POINTER(_c.c_ulong)), ("atom", _c.c_ulong), ("name", _c.c_char_p)]


def cursor_name():
    """The name of the pointer's cursor on screen now (XFixes), or None for
    a cursor without one."""
    import ctypes
    import os
    x11 = ctypes.CDLL("libX11.so.6")
    xfixes = ctypes.CDLL("libXfixes.so.3")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(_CursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(os.environ["DISPLAY"].encode())
    try:
        image = xfixes.XFixesGetCursorImage(display)
        if not image:
            return None
        name = image.contents.name
        x11.XFree(image)
        return name.decode() if name else None
    finally:
        x11.XCloseDisplay(display)

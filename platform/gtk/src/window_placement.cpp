// Where a window without saved geometry opens: centred on the monitor of the
// window it was opened from (the application's focused window), each further
// window there a step down and to the right of the last, and always wholly
// inside that monitor's work area as far as its size allows.
#include "gtk_shell_impl.hpp"

#include <algorithm>
#include <cstdlib>

namespace velmorine::platform_gtk {
namespace {

constexpr int kCascadeStep = 32;
constexpr int kMaxCascade = 32;

GdkMonitor* monitor_for(GtkWin* opener) {
  GdkDisplay* display = gdk_display_get_default();
  if (opener != nullptr) {
    if (GdkWindow* w = gtk_widget_get_window(opener->window); w != nullptr && gtk_widget_get_visible(opener->window))
      return gdk_display_get_monitor_at_window(display, w);
  }
  // No window to go by: the monitor under the pointer, else the primary one.
  if (GdkSeat* seat = gdk_display_get_default_seat(display)) {
    if (GdkDevice* pointer = gdk_seat_get_pointer(seat)) {
      int x = 0, y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      if (GdkMonitor* m = gdk_display_get_monitor_at_point(display, x, y)) return m;
    }
  }
  if (GdkMonitor* m = gdk_display_get_primary_monitor(display)) return m;
  return gdk_display_get_monitor(display, 0);
}

// `start` moved into [low, low + room - size]; a window larger than the room
// keeps its top-left corner on screen.
int keep_inside(int start, int size, int low, int room) { return std::max(low, std::min(start, low + room - size)); }

}  // namespace

GtkWin* GtkShell::focused_window() const {
  for (const auto& [label, w] : windows_)
    if (gtk_window_is_active(GTK_WINDOW(w->window))) return w.get();
  return nullptr;
}

std::pair<int, int> GtkShell::place_new_window(int width, int height) const {
  GdkMonitor* monitor = monitor_for(focused_window());
  if (monitor == nullptr) return {0, 0};
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  const int cx = area.x + (area.width - width) / 2, cy = area.y + (area.height - height) / 2;
  // Every window placed counts, shown or not: windows opened together (the
  // files of one command line) are all still hidden until their pages draw.
  auto taken = [&](int x, int y) {
    for (const auto& [label, w] : windows_) {
      int wx = 0, wy = 0;
      gtk_window_get_position(GTK_WINDOW(w->window), &wx, &wy);
      if (std::abs(wx - x) < kCascadeStep / 2 && std::abs(wy - y) < kCascadeStep / 2) return true;
    }
    return false;
  };
  // Down and to the right from the centre while the window still fits, then
  // around again from the work area's top-left corner.
  int x = cx, y = cy;
  for (int step = 0; step < kMaxCascade && taken(x, y); ++step) {
    x += kCascadeStep;
    y += kCascadeStep;
    if (x + width > area.x + area.width || y + height > area.y + area.height) {
      x = area.x + kCascadeStep * (step % 8);
      y = area.y + kCascadeStep * (step % 8);
    }
  }
  return {keep_inside(x, width, area.x, area.width), keep_inside(y, height, area.y, area.height)};
}

bool position_on_some_monitor(int x, int y, int width, int height) {
  GdkDisplay* display = gdk_display_get_default();
  const GdkRectangle window{x, y, std::max(width, 1), std::max(height, 1)};
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkRectangle geometry{};
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &geometry);
    GdkRectangle common{};
    if (gdk_rectangle_intersect(&window, &geometry, &common) && common.width >= 40 && common.height >= 20) return true;
  }
  return false;
}

}  // namespace velmorine::platform_gtk

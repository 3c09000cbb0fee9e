// A window is seen only once its page has drawn. Until then it is mapped (a
// web view that is not mapped draws nothing) but shows nothing of itself:
// fully transparent where the screen composites, and with an empty shape
// where it does not (a plain X window manager), so no empty window frame in
// the toolkit's grey ever reaches the screen.
#include "gtk_shell_impl.hpp"

namespace velmorine::platform_gtk {

void conceal_until_drawn(GtkWin* win) {
  gtk_widget_set_opacity(win->window, 0.0);
  // One pixel in the corner, not none: a window with nothing left to paint
  // would never paint, and the page's frames wait for the window's.
  const cairo_rectangle_int_t corner{0, 0, 1, 1};
  cairo_region_t* pixel = cairo_region_create_rectangle(&corner);
  gtk_widget_shape_combine_region(win->window, pixel);
  cairo_region_destroy(pixel);
}

void reveal(GtkWin* win) {
  if (win->revealed) return;
  win->revealed = true;
  gtk_widget_shape_combine_region(win->window, nullptr);
  gtk_widget_set_opacity(win->window, 1.0);
  trace_start(win->label, "shown");
}

}  // namespace velmorine::platform_gtk

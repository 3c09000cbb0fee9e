// A window is seen only once its page has drawn. Until then it is mapped (a
// web view that is not mapped draws nothing) but fully transparent, where the
// screen composites; a plain X window manager without a compositor shows it
// at once.
#include "gtk_shell_impl.hpp"

namespace velmorine::platform_gtk {

void conceal_until_drawn(GtkWin* win) { gtk_widget_set_opacity(win->window, 0.0); }

void reveal(GtkWin* win) {
  if (win->revealed) return;
  win->revealed = true;
  gtk_widget_set_opacity(win->window, 1.0);
  trace_start(win->label, "shown");
}

}  // namespace velmorine::platform_gtk

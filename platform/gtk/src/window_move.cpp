// Moving a window by the page's title bar. The page asks for the move when
// its pointer goes down on the bar, but the request arrives after a round
// trip through the page's IPC: the move starts from the press the toolkit saw,
// and only while that button is still held, so a quick click (press and
// release before the request arrives) never leaves the window stuck to the
// pointer.
#include "gtk_shell_impl.hpp"

namespace velmorine::platform_gtk {
namespace {

GdkModifierType button_mask(guint button) {
  switch (button) {
    case 1: return GDK_BUTTON1_MASK;
    case 2: return GDK_BUTTON2_MASK;
    case 3: return GDK_BUTTON3_MASK;
    default: return static_cast<GdkModifierType>(0);
  }
}

gboolean on_view_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* win = static_cast<GtkWin*>(data);
  if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
    if (win->last_press != nullptr) gdk_event_free(win->last_press);
    win->last_press = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
  }
  return FALSE;  // the page gets the press as before
}

gboolean on_view_release(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* win = static_cast<GtkWin*>(data);
  if (event->button == GDK_BUTTON_PRIMARY && win->last_press != nullptr) {
    gdk_event_free(win->last_press);
    win->last_press = nullptr;
  }
  return FALSE;
}

}  // namespace

void watch_presses_for_move(GtkWin* win) {
  gtk_widget_add_events(GTK_WIDGET(win->view), GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  g_signal_connect(win->view, "button-press-event", G_CALLBACK(on_view_press), win);
  g_signal_connect(win->view, "button-release-event", G_CALLBACK(on_view_release), win);
}

void start_move_from_last_press(GtkWin* win) {
  GdkEvent* press = win->last_press;
  if (press == nullptr) return;  // released already, or no press at all
  GdkDevice* device = gdk_event_get_device(press);
  GdkWindow* target = gtk_widget_get_window(win->window);
  if (device == nullptr || target == nullptr) return;
  // The release may still be on its way: ask the display server directly.
  GdkModifierType state = static_cast<GdkModifierType>(0);
  gdk_window_get_device_position(target, device, nullptr, nullptr, &state);
  if ((state & button_mask(press->button.button)) == 0) return;
  gtk_window_begin_move_drag(GTK_WINDOW(win->window), static_cast<gint>(press->button.button),
                             static_cast<gint>(press->button.x_root), static_cast<gint>(press->button.y_root),
                             press->button.time);
  // One press starts at most one move.
  gdk_event_free(win->last_press);
  win->last_press = nullptr;
}

}  // namespace velmorine::platform_gtk

// Resize edges for windows without the platform's frame: the page draws its
// own title bar, so nothing else would let the pointer resize the window.
#include "gtk_shell_impl.hpp"

namespace velmorine::platform_gtk {
namespace {

// Thin enough to leave the page's own controls at the border usable, wide
// enough to hit; corners are larger so the diagonal drags are easy to find.
constexpr int kEdge = 5;
constexpr int kCorner = 12;

struct EdgeSpec {
  GdkWindowEdge edge;
  GtkAlign halign, valign;
  int width, height;  // -1: the band runs along the whole side
  const char* cursor;
};

// Corners last: they lie over the ends of the bands.
constexpr EdgeSpec kEdges[] = {
    {GDK_WINDOW_EDGE_NORTH, GTK_ALIGN_FILL, GTK_ALIGN_START, -1, kEdge, "n-resize"},
    {GDK_WINDOW_EDGE_SOUTH, GTK_ALIGN_FILL, GTK_ALIGN_END, -1, kEdge, "s-resize"},
    {GDK_WINDOW_EDGE_WEST, GTK_ALIGN_START, GTK_ALIGN_FILL, kEdge, -1, "w-resize"},
    {GDK_WINDOW_EDGE_EAST, GTK_ALIGN_END, GTK_ALIGN_FILL, kEdge, -1, "e-resize"},
    {GDK_WINDOW_EDGE_NORTH_WEST, GTK_ALIGN_START, GTK_ALIGN_START, kCorner, kCorner, "nw-resize"},
    {GDK_WINDOW_EDGE_NORTH_EAST, GTK_ALIGN_END, GTK_ALIGN_START, kCorner, kCorner, "ne-resize"},
    {GDK_WINDOW_EDGE_SOUTH_WEST, GTK_ALIGN_START, GTK_ALIGN_END, kCorner, kCorner, "sw-resize"},
    {GDK_WINDOW_EDGE_SOUTH_EAST, GTK_ALIGN_END, GTK_ALIGN_END, kCorner, kCorner, "se-resize"},
};

const EdgeSpec* spec_of(GtkWidget* box) {
  return static_cast<const EdgeSpec*>(g_object_get_data(G_OBJECT(box), "velmorine-edge"));
}

// The band's cursor goes on the input windows that belong to it (an event
// box without a visible window has one of its own, under the overlay's).
void on_edge_realize(GtkWidget* box, gpointer) {
  GdkWindow* parent = gtk_widget_get_window(box);
  GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(parent), spec_of(box)->cursor);
  if (cursor == nullptr) return;
  gpointer owner = nullptr;
  gdk_window_get_user_data(parent, &owner);
  if (owner == box) gdk_window_set_cursor(parent, cursor);
  for (GList* l = gdk_window_peek_children(parent); l != nullptr; l = l->next) {
    gdk_window_get_user_data(GDK_WINDOW(l->data), &owner);
    if (owner == box) gdk_window_set_cursor(GDK_WINDOW(l->data), cursor);
  }
  g_object_unref(cursor);
}

gboolean on_edge_press(GtkWidget* box, GdkEventButton* event, gpointer data) {
  auto* win = static_cast<GtkWin*>(data);
  if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return FALSE;
  // The toolkit's own resize, from this very press: the window manager
  // takes over the pointer and keeps to the window's minimum size.
  gtk_window_begin_resize_drag(GTK_WINDOW(win->window), spec_of(box)->edge, static_cast<gint>(event->button),
                               static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time);
  return TRUE;
}

constexpr GdkWindowState kNoResize = static_cast<GdkWindowState>(
    GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED);

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* win = static_cast<GtkWin*>(data);
  const bool resizable = (event->new_window_state & kNoResize) == 0;
  for (GtkWidget* box : win->edges) gtk_widget_set_visible(box, resizable);
  return FALSE;
}

}  // namespace

void add_resize_edges(GtkWin* win) {
  if (!win->settings.resizable || win->settings.decorations) return;
  for (const auto& spec : kEdges) {
    GtkWidget* box = gtk_event_box_new();
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), FALSE);
    gtk_widget_set_halign(box, spec.halign);
    gtk_widget_set_valign(box, spec.valign);
    gtk_widget_set_size_request(box, spec.width, spec.height);
    gtk_widget_add_events(box, GDK_BUTTON_PRESS_MASK);
    g_object_set_data(G_OBJECT(box), "velmorine-edge", const_cast<EdgeSpec*>(&spec));
    g_signal_connect_after(box, "realize", G_CALLBACK(on_edge_realize), nullptr);
    g_signal_connect(box, "button-press-event", G_CALLBACK(on_edge_press), win);
    gtk_overlay_add_overlay(GTK_OVERLAY(win->overlay), box);
    gtk_widget_show(box);
    win->edges.push_back(box);
  }
  g_signal_connect(win->window, "window-state-event", G_CALLBACK(on_window_state), win);
}

}  // namespace velmorine::platform_gtk

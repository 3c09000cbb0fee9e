// A window is seen only with its page drawn. A web view paints only once its
// window is mapped, and its first frame after the map comes later, a second
// or more on a busy machine; a window manager without a compositor shows the
// window at once, with the toolkit's grey background inside until then. So
// the page is painted into a picture before the window is mapped (a web view
// renders a snapshot of its page whether it is on the screen or not), and
// the picture lies over the page from the map until the page's own first
// frame is on the window. Where the screen composites, the window is besides
// transparent until then.
#include "gtk_shell_impl.hpp"

namespace velmorine::platform_gtk {
namespace {

// A page that takes longer than this for its picture (a machine very busy)
// is mapped without one.
constexpr guint kPictureBoundMs = 2000;

struct PictureWait {
  GtkShell* shell;
  std::string label;
  std::function<void(GtkWin*)> then;
  bool done = false;
  int pending = 2;  // the snapshot's answer and the bound, each drops one
};

void picture_done(PictureWait* wait, cairo_surface_t* picture) {
  GtkWin* win = wait->done ? nullptr : wait->shell->find(wait->label);
  if (win != nullptr) {
    wait->done = true;
    if (picture != nullptr && !win->revealed) cover_with_picture(win, picture);
    wait->then(win);
  }
  if (--wait->pending == 0) delete wait;
}

gboolean draw_picture(GtkWidget*, cairo_t* cr, gpointer picture) {
  cairo_set_source_surface(cr, static_cast<cairo_surface_t*>(picture), 0, 0);
  cairo_paint(cr);
  return TRUE;
}

}  // namespace

void conceal_until_drawn(GtkWin* win) { gtk_widget_set_opacity(win->window, 0.0); }

void picture_page(GtkShell* shell, GtkWin* win, std::function<void(GtkWin*)> then) {
  auto* wait = new PictureWait{shell, win->label, std::move(then)};
  webkit_web_view_get_snapshot(
      win->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        cairo_surface_t* picture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        picture_done(static_cast<PictureWait*>(data), picture);
        if (picture != nullptr) cairo_surface_destroy(picture);
      },
      wait);
  g_timeout_add(kPictureBoundMs, [](gpointer data) -> gboolean {
    picture_done(static_cast<PictureWait*>(data), nullptr);
    return G_SOURCE_REMOVE;
  }, wait);
}

void cover_with_picture(GtkWin* win, cairo_surface_t* picture) {
  uncover(win);
  GtkWidget* cover = gtk_drawing_area_new();
  g_signal_connect_data(cover, "draw", G_CALLBACK(draw_picture), cairo_surface_reference(picture),
                        [](gpointer p, GClosure*) { cairo_surface_destroy(static_cast<cairo_surface_t*>(p)); },
                        GConnectFlags(0));
  gtk_overlay_add_overlay(GTK_OVERLAY(win->overlay), cover);
  // Under the resize edges, and input goes through it to the page.
  gtk_overlay_reorder_overlay(GTK_OVERLAY(win->overlay), cover, 0);
  gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(win->overlay), cover, TRUE);
  gtk_widget_show(cover);
  win->cover = cover;
}

void uncover(GtkWin* win) {
  if (win->cover == nullptr) return;
  gtk_widget_destroy(win->cover);
  win->cover = nullptr;
}

void reveal(GtkWin* win) {
  if (win->revealed) return;
  win->revealed = true;
  uncover(win);
  gtk_widget_set_opacity(win->window, 1.0);
  trace_start(win->label, "shown");
}

}  // namespace velmorine::platform_gtk

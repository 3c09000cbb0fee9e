/* The floor of the desktop start-up benchmark: a bare GTK 3 + WebKitGTK
 * window, created hidden, showing a static page and shown once that page has
 * run its script, traced the way the application traces its windows. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <webkit2/webkit2.h>

static gboolean shown = FALSE, drawn = FALSE;

static void trace(const char* step) {
  fprintf(stderr, "velmorine-start: floor %s %lld\n", step, (long long)g_get_monotonic_time());
  fflush(stderr);
}

static gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  (void)widget, (void)cr, (void)data;
  if (shown && !drawn) {
    drawn = TRUE;
    trace("shown");
  }
  return FALSE;
}

static void on_rendered(WebKitUserContentManager* m, WebKitJavascriptResult* r, gpointer window) {
  (void)m, (void)r;
  if (shown) return;
  shown = TRUE;
  trace("render");
  gtk_window_present(GTK_WINDOW(window));
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 660, 440);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content, "rendered");
  g_signal_connect(content, "script-message-received::rendered", G_CALLBACK(on_rendered), window);
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show(view);
  g_signal_connect_after(window, "draw", G_CALLBACK(on_draw), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  trace("created");
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                            "<!doctype html><html><body><h1>Velmorine</h1>"
                            "<script>window.webkit.messageHandlers.rendered.postMessage(1)</script></body></html>",
                            NULL);
  gtk_main();
  return 0;
}

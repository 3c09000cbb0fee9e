/* The floor of the desktop start-up benchmark: a bare GTK 3 + WebKitGTK
 * window, created hidden, showing a static page, and revealed the way the
 * application reveals its windows: once the page has run its script the
 * window is mapped transparent, and made seen after two animation frames of
 * the page (its first frame drawn). Traced the way the application traces. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <webkit2/webkit2.h>

static gboolean shown = FALSE, revealed = FALSE;

static void trace(const char* step) {
  fprintf(stderr, "velmorine-start: floor %s %lld\n", step, (long long)g_get_monotonic_time());
  fflush(stderr);
}

static void reveal(GtkWidget* window) {
  if (revealed) return;
  revealed = TRUE;
  gtk_widget_set_opacity(window, 1.0);
  trace("shown");
}

static void on_frames(GObject* source, GAsyncResult* result, gpointer window) {
  JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, NULL);
  if (v != NULL) g_object_unref(v);
  reveal(GTK_WIDGET(window));
}

static gboolean on_timeout(gpointer window) {
  reveal(GTK_WIDGET(window));
  return G_SOURCE_REMOVE;
}

static void on_rendered(WebKitUserContentManager* m, WebKitJavascriptResult* r, gpointer window) {
  (void)m, (void)r;
  if (shown) return;
  shown = TRUE;
  trace("render");
  GtkWidget* view = gtk_bin_get_child(GTK_BIN(window));
  gtk_widget_set_opacity(GTK_WIDGET(window), 0.0);
  gtk_window_present(GTK_WINDOW(window));
  webkit_web_view_call_async_javascript_function(
      WEBKIT_WEB_VIEW(view), "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));", -1,
      NULL, NULL, NULL, NULL, on_frames, window);
  g_timeout_add(500, on_timeout, window);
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
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  trace("created");
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                            "<!doctype html><html><body><h1>Velmorine</h1>"
                            "<script>window.webkit.messageHandlers.rendered.postMessage(1)</script></body></html>",
                            NULL);
  gtk_main();
  return 0;
}

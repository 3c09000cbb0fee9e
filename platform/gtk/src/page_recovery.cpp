// A window whose web process ended (a crash, the memory limit) would keep a
// dead grey page and, since the page draws the title bar, no way to close
// it. The page is loaded again and told what happened; until it is back the
// window shows a close button of its own. The back end is not involved: the
// window keeps its label, and its connection stays in the registry.
#include "gtk_shell_impl.hpp"

#include <cstdio>
#include <string>

namespace velmorine::platform_gtk {
namespace {

// A page that ends this often within this time is not loaded again: it would
// only end again. The window then keeps its own close button.
constexpr int kMaxReloads = 3;
constexpr gint64 kReloadWindowUs = 60 * G_USEC_PER_SEC;

const char* reason_name(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "memory";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "ended";
    case WEBKIT_WEB_PROCESS_CRASHED:
    default: return "crashed";
  }
}

void show_page_gone_bar(GtkWin* win, bool visible) {
  if (win->page_gone_bar != nullptr) gtk_widget_set_visible(win->page_gone_bar, visible);
}

void drop_recovery_script(GtkWin* win) {
  if (win->recovery_script == nullptr) return;
  webkit_user_content_manager_remove_script(webkit_web_view_get_user_content_manager(win->view), win->recovery_script);
  webkit_user_script_unref(win->recovery_script);
  win->recovery_script = nullptr;
}

void on_close_clicked(GtkButton*, gpointer data) {
  auto* win = static_cast<GtkWin*>(data);
  // The same close a user's close request makes: geometry saved, the
  // window's connection closed, the connections window kept.
  gtk_window_close(GTK_WINDOW(win->window));
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* win = static_cast<GtkWin*>(data);
  // The new page has its notice from the start of its load; later loads
  // (the page reloading itself) come back without it.
  if (event == WEBKIT_LOAD_COMMITTED) drop_recovery_script(win);
  if (event == WEBKIT_LOAD_FINISHED && win->page_gone_bar != nullptr && gtk_widget_get_visible(win->page_gone_bar)) {
    std::fprintf(stderr, "velmorine: the page of window %s is loaded again\n", win->label.c_str());
    std::fflush(stderr);
    show_page_gone_bar(win, false);
  }
}

void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* win = static_cast<GtkWin*>(data);
  if (win->closing) return;
  show_page_gone_bar(win, true);
  // A hidden window (its page never rendered) is shown now: it must not stay
  // invisible with its page gone.
  reveal(win);
  gtk_widget_show(win->window);

  const gint64 now = g_get_monotonic_time();
  if (win->recent_terminations == 0 || now - win->first_recent_termination > kReloadWindowUs) {
    win->recent_terminations = 0;
    win->first_recent_termination = now;
  }
  if (++win->recent_terminations > kMaxReloads) {
    std::fprintf(stderr, "velmorine: the page of window %s ended (%s) and keeps ending; it is not loaded again\n",
                 win->label.c_str(), reason_name(reason));
    std::fflush(stderr);
    if (win->page_gone_message != nullptr) gtk_widget_show(win->page_gone_message);
    return;
  }
  std::fprintf(stderr, "velmorine: the page of window %s ended (%s); loading it again\n", win->label.c_str(),
               reason_name(reason));
  std::fflush(stderr);
  drop_recovery_script(win);
  const std::string script = std::string("window.__VELMORINE_PAGE_RECOVERED = '") + reason_name(reason) + "';";
  win->recovery_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), win->recovery_script);
  webkit_web_view_load_uri(view, win->page_uri.c_str());
}

// A small bar over the top right corner: where the page's own close button
// was. Icons only, so it needs no texts of its own.
GtkWidget* make_page_gone_bar(GtkWin* win) {
  GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_halign(bar, GTK_ALIGN_END);
  gtk_widget_set_valign(bar, GTK_ALIGN_START);
  gtk_widget_set_margin_top(bar, 6);
  gtk_widget_set_margin_end(bar, 6);
  GtkWidget* close = gtk_button_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_BUTTON);
  gtk_widget_set_name(close, "velmorine-page-gone-close");
  gtk_widget_set_tooltip_text(close, "Close");
  atk_object_set_name(gtk_widget_get_accessible(close), "Close");
  g_signal_connect(close, "clicked", G_CALLBACK(on_close_clicked), win);
  gtk_container_add(GTK_CONTAINER(bar), close);
  gtk_widget_show(close);
  gtk_widget_set_no_show_all(bar, TRUE);
  return bar;
}

// What a window whose page is not loaded again says, in the interface
// language the system asks for (the pages fall back to it too).
const char* page_gone_text() {
  struct Text {
    const char* language;
    const char* text;
  };
  static constexpr Text texts[] = {
      {"de", "Die Seite dieses Fensters ist mehrmals abgestürzt und wird nicht mehr neu geladen. "
             "Schließen Sie das Fenster und öffnen Sie es erneut."},
      {"fr", "La page de cette fenêtre a cessé de fonctionner plusieurs fois et n'est plus rechargée. "
             "Fermez la fenêtre et rouvrez-la."},
      {"zh_CN", "此窗口的页面多次停止工作，不再重新加载。请关闭此窗口后重新打开。"},
      {"ja", "このウィンドウのページは何度も停止したため、再読み込みされません。ウィンドウを閉じて、もう一度開いてください。"},
  };
  for (const char* const* name = g_get_language_names(); *name != nullptr; ++name)
    for (const auto& t : texts)
      if (g_str_has_prefix(*name, t.language)) return t.text;
  return "This window's page stopped working several times and is not loaded again. "
         "Close the window and open it again.";
}

GtkWidget* make_page_gone_message() {
  GtkWidget* label = gtk_label_new(page_gone_text());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 48);
  gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
  gtk_widget_set_halign(label, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(label, GTK_ALIGN_CENTER);
  gtk_widget_set_no_show_all(label, TRUE);
  return label;
}

}  // namespace

void watch_web_process(GtkWin* win) {
  win->page_gone_message = make_page_gone_message();
  gtk_overlay_add_overlay(GTK_OVERLAY(win->overlay), win->page_gone_message);
  win->page_gone_bar = make_page_gone_bar(win);
  gtk_overlay_add_overlay(GTK_OVERLAY(win->overlay), win->page_gone_bar);
  g_signal_connect(win->view, "web-process-terminated", G_CALLBACK(on_terminated), win);
  g_signal_connect(win->view, "load-changed", G_CALLBACK(on_load_changed), win);
}

}  // namespace velmorine::platform_gtk

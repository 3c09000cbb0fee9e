#include "gtk_shell_impl.hpp"
#include "reply_handoff.hpp"

#include <platform/bridge_script.hpp>
#include <platform/page_security.hpp>
#include <platform_gtk/gtk_shell.hpp>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace velmorine::platform_gtk {
namespace {

struct PostedJob {
  runtime::Job job;
};

gboolean run_posted(gpointer data) {
  auto* p = static_cast<PostedJob*>(data);
  p->job();
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<PostedJob*>(data); }

void on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
  static_cast<GtkShell*>(self)->serve(request);
}

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* win = static_cast<GtkWin*>(data);
  auto* shell = static_cast<GtkShell*>(g_object_get_data(G_OBJECT(win->window), "velmorine-shell"));
  shell->close_requested_by_user(win);
  return TRUE;  // close_requested_by_user destroys the window itself
}

void on_destroy(GtkWidget* widget, gpointer data) {
  auto* shell = static_cast<GtkShell*>(g_object_get_data(G_OBJECT(widget), "velmorine-shell"));
  shell->window_destroyed(static_cast<GtkWin*>(data));
}

void open_externally(const char* uri) {
  if (uri != nullptr && is_openable_url(uri)) g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
}

// A page of the development server is loaded (and loaded again, when it
// reloads itself) only while its port is still this user's. Why not, also
// on standard error.
std::optional<std::string> refuse_dev_server_page() {
  auto refusal = dev_server_refusal();
  if (refusal) {
    std::fprintf(stderr, "velmorine: %s\n", refusal->c_str());
    std::fflush(stderr);
  }
  return refusal;
}

// Pages stay on the pages' origin; links elsewhere go to the system's opener.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer self) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* req = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(req);
  const PageSource pages = static_cast<GtkShell*>(self)->pages();
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri != nullptr && is_page_uri(pages, uri)) {
    if (pages == PageSource::DevServer && refuse_dev_server_page()) webkit_policy_decision_ignore(decision);
    else webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && g_strcmp0(uri, "about:blank") == 0) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (webkit_navigation_action_is_user_gesture(action)) open_externally(uri);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
  if (webkit_navigation_action_is_user_gesture(action))
    open_externally(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
  return nullptr;  // no window other than the ones the back end builds
}

// The web view's own context menu comes only where the page lets it (text
// fields and selectable text: the page stops it everywhere else and draws its
// own menus), and only with its editing and copying items: nothing that
// navigates, reloads or opens a window.
bool editing_item(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
      return true;
    default:
      return false;
  }
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  std::vector<WebKitContextMenuItem*> drop;
  bool separator_due = false, any = false;
  for (GList* l = webkit_context_menu_get_items(menu); l != nullptr; l = l->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(l->data);
    if (webkit_context_menu_item_is_separator(item)) {
      // kept only between two kept items, once
      if (!any || separator_due) drop.push_back(item);
      else separator_due = true;
      continue;
    }
    if (editing_item(webkit_context_menu_item_get_stock_action(item))) {
      any = true;
      separator_due = false;
    } else {
      drop.push_back(item);
    }
  }
  for (auto* item : drop) webkit_context_menu_remove(menu, item);
  // a separator left at the end
  if (GList* last = g_list_last(webkit_context_menu_get_items(menu));
      last != nullptr && webkit_context_menu_item_is_separator(static_cast<WebKitContextMenuItem*>(last->data)))
    webkit_context_menu_remove(menu, static_cast<WebKitContextMenuItem*>(last->data));
  return any ? FALSE : TRUE;
}

gboolean wake_timer(gpointer) { return G_SOURCE_CONTINUE; }

// The pointer's last place over the page, from real events and from the
// ones an automation session synthesises alike.
gboolean on_view_pointer(GtkWidget*, GdkEvent* event, gpointer data) {
  auto* win = static_cast<GtkWin*>(data);
  gdouble x = 0, y = 0;
  if (gdk_event_get_coords(event, &x, &y)) {
    win->pointer_x = x;
    win->pointer_y = y;
    win->pointer_known = true;
  }
  return FALSE;  // the page gets the event as before
}

GtkWidget* on_automation_create_web_view(WebKitAutomationSession*, gpointer self) {
  return GTK_WIDGET(static_cast<GtkShell*>(self)->view_for_automation());
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "velmorine");
  webkit_application_info_set_version(info, 1, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), self);
}

}  // namespace

void trace_start(const std::string& label, const char* step) {
  static const bool on = [] {
    const char* v = std::getenv("VELMORINE_START_TRACE");
    return v != nullptr && *v != '\0';
  }();
  if (!on) return;
  std::fprintf(stderr, "velmorine-start: %s %s %lld\n", label.c_str(), step,
               static_cast<long long>(g_get_monotonic_time()));
  std::fflush(stderr);
}

GtkShell::GtkShell(std::string invoke_key, const AssetSource& assets, bool automation, PageSource pages)
    : invoke_key_(std::move(invoke_key)),
      assets_(assets),
      automation_(automation),
      pages_(pages),
      main_thread_(std::this_thread::get_id()) {}

WebKitWebView* GtkShell::view_for_automation() {
  // The connections window is the one every start opens first.
  if (auto* w = find("connections")) return w->view;
  return windows_.empty() ? nullptr : windows_.begin()->second->view;
}

namespace {

// A page busy starting (or a machine busy with much else) may take a while
// for its first frame; a window is seen without it only after this long.
constexpr guint kRevealBoundMs = 3000;

struct RevealWait {
  GtkShell* shell;
  std::string label;
};

void reveal_later(GtkShell* shell, const std::string& label) {
  if (auto* w = shell->find(label)) reveal(w);
}

}  // namespace

void GtkShell::show_for_page(GtkWin* win) {
  if (win->shown) {
    gtk_window_present(GTK_WINDOW(win->window));
    return;
  }
  win->shown = true;
  trace_start(win->label, "render");
  // The page's picture first, laid over it, so the window's first frame on
  // the screen is the page; then mapped (transparent where the screen
  // composites), so the page paints once it counts as visible. Seen, and the
  // picture taken away, after two animation frames of the page (its own
  // first frame is then on the window), or after a bound for a page that
  // never draws.
  conceal_until_drawn(win);
  picture_page(this, win, [this](GtkWin* w) { map_for_page(w); });
}

void GtkShell::map_for_page(GtkWin* win) {
  trace_start(win->label, "pictured");
  gtk_window_present(GTK_WINDOW(win->window));
  webkit_web_view_call_async_javascript_function(
      win->view, "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));", -1, nullptr,
      nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<RevealWait> w(static_cast<RevealWait*>(data));
        if (JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr))
          g_object_unref(v);
        trace_start(w->label, "drawn");
        reveal_later(w->shell, w->label);
      },
      new RevealWait{this, win->label});
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, kRevealBoundMs,
      [](gpointer data) -> gboolean {
        auto* w = static_cast<RevealWait*>(data);
        reveal_later(w->shell, w->label);
        return G_SOURCE_REMOVE;
      },
      new RevealWait{this, win->label}, [](gpointer data) { delete static_cast<RevealWait*>(data); });
}

GtkShell::~GtkShell() {
  for (auto& [label, win] : windows_)
    if (win->window != nullptr) g_signal_handlers_disconnect_by_data(win->window, win.get());
  if (context_ != nullptr) g_object_unref(context_);
}

void post_to_main_loop(runtime::Job job) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new PostedJob{std::move(job)}, free_posted);
}

void GtkShell::post(runtime::Job job) { post_to_main_loop(std::move(job)); }

void GtkShell::pump_until(const std::function<bool()>& done) {
  if (done()) return;
  // A slow tick as a safety net: `done` is re-tested even if nothing wakes us.
  guint timer = g_timeout_add(50, wake_timer, nullptr);
  while (!done()) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(timer);
}

int GtkShell::run() {
  running_ = true;
  post([this] {
    if (!hooks_.setup) return;
    auto r = hooks_.setup();
    if (!r) {
      std::fprintf(stderr, "error while running application: %s\n", r.error().text.c_str());
      std::fflush(stderr);
      quit(1);
    }
  });
  const auto signals = quit_on_signals(*this);
  if (!quitting_) gtk_main();
  for (guint source : signals) g_source_remove(source);
  // Windows still open after the loop ended (an explicit quit) go now.
  while (!windows_.empty()) {
    auto* win = windows_.begin()->second.get();
    win->closing = true;
    gtk_widget_destroy(win->window);
  }
  return exit_status_;
}

void GtkShell::quit(int status) {
  on_main([this, status] {
    if (quitting_) return;
    quitting_ = true;
    exit_status_ = status;
    auto end = [this] {
      if (hooks_.exiting) hooks_.exiting();
      if (running_ && gtk_main_level() > 0) gtk_main_quit();
    };
    // The pages settle while the loop still runs; without one there is
    // nothing to wait for.
    if (!running_ || gtk_main_level() == 0) return end();
    std::vector<GtkWin*> open;
    for (auto& [label, w] : windows_) open.push_back(w.get());
    settle_pages(open, end);
  });
}

void GtkShell::refresh_labels() {
  std::lock_guard lock(labels_mutex_);
  labels_.clear();
  for (const auto& [label, w] : windows_) labels_.push_back(label);
}

GtkWin* GtkShell::find(const std::string& label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

GtkWin* GtkShell::find_by_view(WebKitWebView* view) const {
  for (const auto& [label, w] : windows_)
    if (w->view == view) return w.get();
  return nullptr;
}

void GtkShell::ensure_context(const std::filesystem::path& data_dir) {
  if (context_ != nullptr) return;
  auto data = data_dir.string();
  auto cache = (data_dir / "cache").string();
  WebKitWebsiteDataManager* manager = WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(
      WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(),
      nullptr));
  context_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager, nullptr));
  g_object_unref(manager);
  // The windows show only our own pages, served from the application's memory (or, in development,
  // from the local dev server), one page per window that never navigates away. A browser's caches
  // buy nothing here: decoded copies of resources no page uses any more, pages kept for going back,
  // a disk cache of responses that are already in memory. Each web process held them all the same.
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  if (automation_) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }
  webkit_web_context_register_uri_scheme(context_, "app", on_scheme_request, this, nullptr);
  load_reply_receiver(context_);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context_), "app");
}

ShellResult<> GtkShell::create_window(const WindowSettings& s) {
  return on_main([this, s]() -> ShellResult<> {
    if (quitting_) return fail(ShellError{"the application is exiting"});
    if (find(s.label) != nullptr) return fail(ShellError{"a window with label `" + s.label + "` already exists"});
    if (pages_ == PageSource::DevServer)
      if (auto refusal = refuse_dev_server_page()) return fail(ShellError{*refusal});
    ensure_context(s.web_data_dir);
    auto win = std::make_unique<GtkWin>();
    win->label = s.label;
    win->settings = s;

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Commands go to the app scheme wherever the page comes from.
    BridgeScriptOptions bridge{invoke_key_, std::string(kAppOrigin), std::nullopt, false};
    std::string script = bridge_script(bridge) + "\n" + cursor_blink_script() + "\n";
    if (s.init_script) script += "\n" + *s.init_script + "\n";
    WebKitUserScript* user_script =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);

    auto* view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content,
                     "is-controlled-by-automation", automation_ ? TRUE : FALSE, nullptr));
    g_object_unref(content);
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_javascript_can_access_clipboard(settings, s.clipboard_access);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    paint_without_compositing(settings);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    watch_reply_receiver(view);
    g_signal_connect(view, "create", G_CALLBACK(on_create), this);
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), this);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), s.title.c_str());
    gtk_window_set_decorated(GTK_WINDOW(window), s.decorations);
    gtk_window_set_resizable(GTK_WINDOW(window), s.resizable);
    gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(s.width), static_cast<int>(s.height));
    if (s.min_width > 0 || s.min_height > 0) {
      GdkGeometry hints{};
      hints.min_width = static_cast<int>(s.min_width);
      hints.min_height = static_cast<int>(s.min_height);
      gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    // A saved position is kept while the window still shows on a monitor;
    // without one (or with one left on an unplugged monitor) the window goes
    // where the shell places new windows.
    gtk_window_set_gravity(GTK_WINDOW(window), GDK_GRAVITY_NORTH_WEST);
    const int width = static_cast<int>(s.width), height = static_cast<int>(s.height);
    if (s.x && s.y && position_on_some_monitor(static_cast<int>(*s.x), static_cast<int>(*s.y), width, height)) {
      gtk_window_move(GTK_WINDOW(window), static_cast<int>(*s.x), static_cast<int>(*s.y));
    } else {
      auto [x, y] = place_new_window(width, height);
      gtk_window_move(GTK_WINDOW(window), x, y);
    }
    if (!s.maximizable) gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
    // The page fills the window; the resize edges and the close button kept
    // for a page that went away lie over it.
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view));
    gtk_container_add(GTK_CONTAINER(window), overlay);
    gtk_widget_show(GTK_WIDGET(view));
    gtk_widget_show(overlay);
    g_object_set_data(G_OBJECT(window), "velmorine-shell", this);
    win->window = window;
    win->view = view;
    win->overlay = overlay;
    add_resize_edges(win.get());
    watch_web_process(win.get());
    gtk_widget_realize(window);
    // The window manager offers no minimize or maximize of its own for a
    // window that has neither.
    if (!s.minimizable || !s.maximizable)
      gdk_window_set_functions(gtk_widget_get_window(window),
                               GdkWMFunction(GDK_FUNC_ALL | (s.minimizable ? 0 : GDK_FUNC_MINIMIZE) |
                                             (s.maximizable ? 0 : GDK_FUNC_MAXIMIZE)));
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), win.get());
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), win.get());
    gtk_widget_add_events(GTK_WIDGET(view), GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK);
    g_signal_connect(view, "motion-notify-event", G_CALLBACK(on_view_pointer), win.get());
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_view_pointer), win.get());
    watch_presses_for_move(win.get());
    win->page_uri = page_uri(pages_, s.page);
    const std::string uri = win->page_uri;
    trace_start(s.label, "created");
    windows_.emplace(s.label, std::move(win));
    refresh_labels();
    webkit_web_view_load_uri(view, uri.c_str());
    if (s.visible) gtk_widget_show(window);
    return {};
  });
}

bool GtkShell::has_window(const std::string& label) const {
  std::lock_guard lock(labels_mutex_);
  return std::find(labels_.begin(), labels_.end(), label) != labels_.end();
}

std::vector<std::string> GtkShell::window_labels() const {
  std::lock_guard lock(labels_mutex_);
  return labels_;
}

namespace {
ShellError no_window(const std::string& label) { return ShellError{"window not found: " + label}; }
}  // namespace

ShellResult<> GtkShell::unminimize(const std::string& label) {
  return on_main([this, label]() -> ShellResult<> {
    auto* w = find(label);
    if (w == nullptr) return fail(no_window(label));
    gtk_window_deiconify(GTK_WINDOW(w->window));
    return {};
  });
}

ShellResult<> GtkShell::show(const std::string& label) {
  return on_main([this, label]() -> ShellResult<> {
    auto* w = find(label);
    if (w == nullptr) return fail(no_window(label));
    gtk_widget_show(w->window);
    return {};
  });
}

ShellResult<> GtkShell::focus(const std::string& label) {
  return on_main([this, label]() -> ShellResult<> {
    auto* w = find(label);
    if (w == nullptr) return fail(no_window(label));
    gtk_window_present(GTK_WINDOW(w->window));
    return {};
  });
}

void GtkShell::close_requested_by_user(GtkWin* win) {
  if (win->closing) return;
  win->closing = true;
  settle_page(win, [this, label = win->label] { close_settled(label); });
}

void GtkShell::close_settled(const std::string& label) {
  // The window may have gone meanwhile (the application's exit).
  GtkWin* win = find(label);
  if (win == nullptr) return;
  if (hooks_.close_requested) hooks_.close_requested(label);
  // The hook may have pumped the loop; look the window up again.
  if (auto* w = find(label); w == win) gtk_widget_destroy(win->window);
}

ShellResult<> GtkShell::close(const std::string& label) {
  return on_main([this, label]() -> ShellResult<> {
    auto* w = find(label);
    if (w == nullptr) return fail(no_window(label));
    close_requested_by_user(w);
    return {};
  });
}

void GtkShell::window_destroyed(GtkWin* win) {
  auto it = windows_.find(win->label);
  if (it == windows_.end() || it->second.get() != win) return;
  auto owned = std::move(it->second);
  windows_.erase(it);
  refresh_labels();
  auto listeners = std::move(owned->destroyed);
  for (auto& fn : listeners) fn();
  listeners.clear();  // dropped listeners release their waiters
  if (windows_.empty() && !quitting_) quit(0);
}

ShellResult<double> GtkShell::scale_factor(const std::string& label) const {
  return on_main([this, label]() -> ShellResult<double> {
    auto* w = find(label);
    if (w == nullptr) return fail(no_window(label));
    return static_cast<double>(gtk_widget_get_scale_factor(w->window));
  });
}

ShellResult<PhysicalSize> GtkShell::inner_size(const std::string& label) const {
  return on_main([this, label]() -> ShellResult<PhysicalSize> {
    auto* w = find(label);
    if (w == nullptr) return fail(no_window(label));
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(w->window), &width, &height);
    double scale = gtk_widget_get_scale_factor(w->window);
    return PhysicalSize{width * scale, height * scale};
  });
}

ShellResult<PhysicalPosition> GtkShell::outer_position(const std::string& label) const {
  return on_main([this, label]() -> ShellResult<PhysicalPosition> {
    auto* w = find(label);
    if (w == nullptr) return fail(no_window(label));
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(w->window), &x, &y);
    double scale = gtk_widget_get_scale_factor(w->window);
    return PhysicalPosition{x * scale, y * scale};
  });
}

bool GtkShell::on_destroyed(const std::string& label, std::function<void()> fn) {
  return on_main([this, label, fn = std::move(fn)]() mutable {
    auto* w = find(label);
    if (w == nullptr) return false;
    w->destroyed.push_back(std::move(fn));
    return true;
  });
}

void GtkShell::evaluate(WebKitWebView* view, const std::string& script) {
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

ShellResult<> GtkShell::emit(const std::string& event, const std::string& payload_json) {
  std::string script = event_dispatch_script(event, payload_json);
  on_main([this, script] {
    for (auto& [label, w] : windows_) evaluate(w->view, script);
  });
  return {};
}

ShellResult<> GtkShell::emit_to(const std::string& label, const std::string& event, const std::string& payload_json) {
  std::string script = event_dispatch_script(event, payload_json);
  on_main([this, label, script] {
    if (auto* w = find(label)) evaluate(w->view, script);
  });
  return {};
}

void GtkShell::set_theme(AppTheme theme) {
  on_main([this, theme] {
    GtkSettings* settings = gtk_settings_get_default();
    if (settings == nullptr) return;
    if (!default_prefer_dark_) {
      gboolean v = FALSE;
      g_object_get(settings, "gtk-application-prefer-dark-theme", &v, nullptr);
      default_prefer_dark_ = v;
    }
    gboolean dark = theme == AppTheme::Dark ? TRUE : theme == AppTheme::Light ? FALSE : *default_prefer_dark_;
    g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
  });
}

std::unique_ptr<Shell> make_gtk_shell(std::string invoke_key, const AssetSource& assets, std::string& error,
                                      GtkShellOptions options) {
  if (options.pages == PageSource::DevServer) {
    if (auto refusal = dev_server_refusal()) {
      error = *refusal;
      return nullptr;
    }
    std::fprintf(stderr, "velmorine: the pages come from the development server %s/, which belongs to user %u\n",
                 std::string(kDevServerOrigin).c_str(), static_cast<unsigned>(getuid()));
    std::fflush(stderr);
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    error = "cannot open the display";
    return nullptr;
  }
  // Before any web view exists: the web engine opens its inspector port with
  // the first one.
  const std::string guarded = guard_automation_ports();
  if (options.automation) {
    std::fprintf(stderr, "velmorine: automation is on: only user %u can drive this application through WebDriver%s\n",
                 static_cast<unsigned>(getuid()), guarded.empty() ? "" : (" (" + guarded + ")").c_str());
    std::fflush(stderr);
  }
  return std::make_unique<GtkShell>(std::move(invoke_key), assets, options.automation, options.pages);
}

}  // namespace velmorine::platform_gtk

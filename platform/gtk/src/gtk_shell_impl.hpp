// The GTK shell's internals, shared by its source files.
#pragma once

#include <platform/assets.hpp>
#include <platform/page_operations.hpp>
#include <platform/shell.hpp>
#include <platform_gtk/page_source.hpp>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace velmorine::platform_gtk {

using namespace velmorine::platform;

struct GtkWin {
  GtkWin() = default;
  GtkWin(const GtkWin&) = delete;
  GtkWin& operator=(const GtkWin&) = delete;
  ~GtkWin() {
    if (last_press != nullptr) gdk_event_free(last_press);
    if (recovery_script != nullptr) webkit_user_script_unref(recovery_script);
  }

  std::string label;
  WindowSettings settings;
  std::string page_uri;  // what the window loads, again after its page ended
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  // Drawn over the page: the resize edges along the borders and, while the
  // page is gone, a close button of the window's own.
  GtkWidget* overlay = nullptr;
  std::vector<GtkWidget*> edges;
  GtkWidget* page_gone_bar = nullptr;
  GtkWidget* page_gone_message = nullptr;  // shown once the page is not loaded again
  // The last primary-button press on the page: a move the page asks for
  // starts from it, and only while that button is still down.
  GdkEvent* last_press = nullptr;
  // Recent terminations of the page's web process: a page that keeps
  // failing is not loaded again forever.
  int recent_terminations = 0;
  gint64 first_recent_termination = 0;
  // Installed for the one load after a termination, so the page can say why
  // it came back.
  WebKitUserScript* recovery_script = nullptr;
  bool closing = false;
  std::vector<std::function<void()>> destroyed;
  // Where the pointer last was over the page (view coordinates): a native
  // menu asked for by a command pops up there, since the command's handler
  // runs with no current event of its own.
  double pointer_x = 0, pointer_y = 0;
  bool pointer_known = false;
  // Whether the page has asked to be shown (its first render is done), and
  // whether its first frame is on screen.
  bool shown = false;
  bool revealed = false;
  // The page's picture, over the page from the window's map until its own
  // first frame is there (window_reveal.cpp).
  GtkWidget* cover = nullptr;
};

class GtkShell final : public Shell, public PageHost {
 public:
  // `automation`: WebKit's WebDriver may drive the pages (the start-up
  // option --automation asked for it); off, no automation session starts.
  // `pages`: where the windows load their pages from.
  GtkShell(std::string invoke_key, const AssetSource& assets, bool automation, PageSource pages);
  ~GtkShell() override;

  void set_hooks(ShellHooks hooks) override { hooks_ = std::move(hooks); }
  void set_invoke_handler(std::shared_ptr<InvokeHandler> handler) override { handler_ = std::move(handler); }
  int run() override;
  void quit(int status) override;
  void post(runtime::Job job) override;
  bool on_main_thread() const override { return std::this_thread::get_id() == main_thread_; }
  void pump_until(const std::function<bool()>& done) override;

  ShellResult<> create_window(const WindowSettings& settings) override;
  bool has_window(const std::string& label) const override;
  std::vector<std::string> window_labels() const override;
  ShellResult<> unminimize(const std::string& label) override;
  ShellResult<> show(const std::string& label) override;
  ShellResult<> focus(const std::string& label) override;
  ShellResult<> close(const std::string& label) override;
  ShellResult<double> scale_factor(const std::string& label) const override;
  ShellResult<PhysicalSize> inner_size(const std::string& label) const override;
  ShellResult<PhysicalPosition> outer_position(const std::string& label) const override;
  bool on_destroyed(const std::string& label, std::function<void()> fn) override;
  ShellResult<> emit(const std::string& event, const std::string& payload_json) override;
  ShellResult<> emit_to(const std::string& label, const std::string& event, const std::string& payload_json) override;
  void set_theme(AppTheme theme) override;

  // The window-system page operations (page_host.cpp).
  void window_show(PageCall& call) override;
  void window_close(PageCall& call) override;
  void window_minimize(PageCall& call) override;
  void window_toggle_maximize(PageCall& call) override;
  void window_is_maximized(PageCall& call) override;
  void window_set_title(PageCall& call) override;
  void window_start_dragging(PageCall& call) override;
  void set_zoom(PageCall& call) override;
  void clipboard_write_text(PageCall& call) override;
  void clipboard_read_text(PageCall& call) override;
  void open_url(PageCall& call) override;
  void reveal_item_in_dir(PageCall& call) override;
  void dialog_open(PageCall& call) override;
  void dialog_save(PageCall& call) override;
  void dialog_message(PageCall& call) override;
  void dialog_confirm(PageCall& call) override;
  void menu_popup(PageCall& call) override;
  void restart(PageCall& call) override;
  void exit(PageCall& call) override;

  // Runs `f` on the main thread and returns its result; directly when
  // already there.
  template <class F>
  auto on_main(F f) const -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    if (on_main_thread()) return f();
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    const_cast<GtkShell*>(this)->post([promise, f = std::move(f)]() mutable {
      if constexpr (std::is_void_v<R>) {
        f();
        promise->set_value();
      } else {
        promise->set_value(f());
      }
    });
    return future.get();
  }

  // Main thread only.
  GtkWin* find(const std::string& label) const;
  GtkWin* find_by_view(WebKitWebView* view) const;
  void serve(WebKitURISchemeRequest* request);
  void window_destroyed(GtkWin* win);
  // A close asked for by the user, the page or the back end: the page settles
  // first, then the close hook runs and the window goes.
  void close_requested_by_user(GtkWin* win);
  void evaluate(WebKitWebView* view, const std::string& script);
  // The web view an automation session takes as its first browsing context.
  WebKitWebView* view_for_automation();
  // The window was asked to show by its page: show it, bring it forward.
  void show_for_page(GtkWin* win);
  // Maps the window of a page that asked to be shown, and reveals it once its
  // page has drawn there.
  void map_for_page(GtkWin* win);
  // Where a new window without saved geometry goes (outer top-left corner).
  std::pair<int, int> place_new_window(int width, int height) const;
  GtkWin* focused_window() const;
  PageSource pages() const { return pages_; }

 private:
  // The calling page's window; when it has gone, the call is answered so.
  GtkWin* page_window(PageCall& call);
  void ensure_context(const std::filesystem::path& data_dir);
  void serve_ipc(WebKitURISchemeRequest* request, const std::string& command);
  void serve_asset(WebKitURISchemeRequest* request, const std::string& path);

  std::string invoke_key_;
  const AssetSource& assets_;
  bool automation_ = false;
  PageSource pages_ = PageSource::Embedded;
  std::thread::id main_thread_;
  ShellHooks hooks_;
  std::shared_ptr<InvokeHandler> handler_;
  WebKitWebContext* context_ = nullptr;
  std::map<std::string, std::unique_ptr<GtkWin>> windows_;  // main thread only
  mutable std::mutex labels_mutex_;
  std::vector<std::string> labels_;  // a copy readable from any thread
  int exit_status_ = 0;
  bool quitting_ = false;
  bool running_ = false;
  std::optional<gboolean> default_prefer_dark_;

  void refresh_labels();
  void close_settled(const std::string& label);
};

// The borders of an undecorated resizable window: a band a few pixels wide
// along each edge and a square at each corner, drawn over the page, with the
// resize cursors; a press there starts the toolkit's own resize. Hidden while
// the window is maximized, fullscreen or tiled.
void add_resize_edges(GtkWin* win);

// Whether a saved position still shows a usable part of the window on one of
// the monitors (one that was unplugged since does not).
bool position_on_some_monitor(int x, int y, int width, int height);

// A window is seen only with its page drawn (window_reveal.cpp): before the
// map, `picture_page` paints the page into a picture laid over it, then runs
// `then` with the window (not at all when it went meanwhile); where the screen
// composites, the window is besides mapped without being seen. `reveal`
// takes the picture away and makes the window seen, once.
void conceal_until_drawn(GtkWin* win);
void picture_page(GtkShell* shell, GtkWin* win, std::function<void(GtkWin*)> then);
void cover_with_picture(GtkWin* win, cairo_surface_t* picture);
void uncover(GtkWin* win);
void reveal(GtkWin* win);

// The start-up script that hands the desktop's caret blinking (GTK's
// gtk-cursor-blink and gtk-cursor-blink-timeout) to a page (cursor_blink.cpp).
std::string cursor_blink_script();

// How the windows' web views paint: into the window directly, without the
// web engine's compositing (page_painting.cpp).
void paint_without_compositing(WebKitSettings* settings);

// A page whose web process ended is loaded again and told why; while it is
// gone the window keeps a close button of its own.
void watch_web_process(GtkWin* win);

// Lets the page make the stores it holds back, and answer the ones on their
// way, before its window goes; `then` runs once that is done, or after a
// bound of about two seconds, whichever comes first. `settle_pages` does so
// for several windows at once, `then` running once for all of them.
void settle_page(GtkWin* win, std::function<void()> then);
void settle_pages(const std::vector<GtkWin*>& wins, std::function<void()> then);

// SIGTERM, SIGINT and SIGHUP (the session ending, a terminal's Ctrl+C) end
// the application as its own quitting does: pages settled, geometry saved.
// A second signal while that runs ends it at once. Answers the sources to
// remove once the loop has ended.
std::vector<guint> quit_on_signals(Shell& shell);

// The window move the page asks for from its title bar: from the last
// primary-button press on the page, and only while that button is held.
void watch_presses_for_move(GtkWin* win);
void start_move_from_last_press(GtkWin* win);

// Connections to the automation (inspector) ports this process listens on
// are served only when they come from the user who started it. Reads the
// ports from the environment WebKit's driver sets; returns the description of
// what is guarded, empty when no such port is configured.
std::string guard_automation_ports();

// With VELMORINE_START_TRACE set, one line on standard error per start-up
// step ("velmorine-start: <label> <step> <monotonic µs>"), for the start-up
// benchmark and the desktop test lane.
void trace_start(const std::string& label, const char* step);

// Runs `job` on the main loop. Needs no shell object, so a reply answered
// from a worker while the shell is being torn down still has somewhere to go
// (the job then simply never runs).
void post_to_main_loop(runtime::Job job);

// Finishes a scheme request (on the main thread).
// A response body: text or the raw bytes of a packed reply.
using ResponseBody = std::variant<std::string, std::vector<std::uint8_t>>;

struct ResponseKind {
  bool page = false;  // an embedded page or asset: carries the pages' security policy
  // The other origin allowed to read the answer (the development server's,
  // for a command its page sent); empty for the app scheme's own pages.
  std::string_view allow_origin;
};

void respond(WebKitURISchemeRequest* request, int status, std::string_view content_type, ResponseBody body,
             ResponseKind kind = {});

}  // namespace velmorine::platform_gtk

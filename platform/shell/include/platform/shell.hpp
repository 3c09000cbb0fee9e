// The application shell as the back end sees it: windows addressed by label,
// their geometry, events to pages, the application-wide theme and the hooks
// the shell calls back. Every method may be called from any thread; the
// implementation carries the request to its event loop and answers there.
#pragma once

#include <platform/invoke.hpp>
#include <platform/page_operations.hpp>
#include <runtime/job.hpp>
#include <runtime/result.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmorine::platform {

struct ShellError {
  std::string text;  // the shell's display text
  const std::string& message() const { return text; }
};

template <class T = void>
using ShellResult = Result<T, ShellError>;

// Everything a window is built from. Sizes and positions are logical pixels.
struct WindowSettings {
  std::string label;
  std::string page;  // path inside the embedded pages, e.g. "connections.html"
  std::string title;
  double width = 800, height = 600;
  double min_width = 0, min_height = 0;
  std::optional<double> x, y;  // outer frame's top-left corner; none lets the shell place it
  bool visible = false;
  bool decorations = false;
  bool resizable = true;
  bool minimizable = true;
  bool maximizable = true;
  bool native_drag_drop = false;  // off: drops reach the page
  bool clipboard_access = true;
  std::optional<std::string> init_script;  // main frame only, before the page's scripts
  std::filesystem::path web_data_dir;      // the shared browser profile
};

struct PhysicalSize {
  double width = 0, height = 0;
};
struct PhysicalPosition {
  double x = 0, y = 0;
};

enum class AppTheme { System, Light, Dark };

// The callbacks the back end installs before the shell runs. All of them are
// called on the shell's event-loop thread.
struct ShellHooks {
  // Runs once after the event loop started; a failure text ends start-up.
  std::function<ShellResult<>()> setup;
  // A window is about to close. The close is never prevented.
  std::function<void(const std::string& label)> close_requested;
  // The event loop is ending.
  std::function<void()> exiting;
};

class Shell {
 public:
  virtual ~Shell() = default;

  virtual void set_hooks(ShellHooks hooks) = 0;
  virtual void set_invoke_handler(std::shared_ptr<InvokeHandler> handler) = 0;

  // Runs the event loop on the calling thread until quit() or until the last
  // window has gone; returns the exit status.
  virtual int run() = 0;
  virtual void quit(int status) = 0;

  // Posts a job to the event-loop thread.
  virtual void post(runtime::Job job) = 0;
  virtual bool on_main_thread() const = 0;
  // Keeps serving the event loop on the main thread until `done` holds; lets
  // the main thread wait for an asynchronous step that needs the main thread
  // itself. `done` is re-tested after every posted job. Returns at once when
  // `done` already holds.
  virtual void pump_until(const std::function<bool()>& done) = 0;

  virtual ShellResult<> create_window(const WindowSettings& settings) = 0;
  virtual bool has_window(const std::string& label) const = 0;
  virtual std::vector<std::string> window_labels() const = 0;
  virtual ShellResult<> unminimize(const std::string& label) = 0;
  virtual ShellResult<> show(const std::string& label) = 0;
  virtual ShellResult<> focus(const std::string& label) = 0;
  // A close request: runs the close hook, then destroys the window.
  virtual ShellResult<> close(const std::string& label) = 0;
  virtual ShellResult<double> scale_factor(const std::string& label) const = 0;
  virtual ShellResult<PhysicalSize> inner_size(const std::string& label) const = 0;
  virtual ShellResult<PhysicalPosition> outer_position(const std::string& label) const = 0;
  // Calls `fn` once when the window has been destroyed. False when there is
  // no such window (then `fn` is dropped without being called).
  virtual bool on_destroyed(const std::string& label, std::function<void()> fn) = 0;

  // An application event with a JSON payload, to every window.
  virtual ShellResult<> emit(const std::string& event, const std::string& payload_json) = 0;
  // The same event for one window's page only; a window that is gone
  // receives nothing and is no error.
  virtual ShellResult<> emit_to(const std::string& label, const std::string& event,
                                const std::string& payload_json) = 0;
  virtual void set_theme(AppTheme theme) = 0;

  // The "shell:" operations of this shell's pages.
  PageOperations& page_operations() { return page_operations_; }

 private:
  PageOperations page_operations_;
};

}  // namespace velmorine::platform

// A shell without a window system. Windows are plain records whose geometry a
// test sets; every request is appended to `log()` ("create connections",
// "show settings", "close 1234", "emit refresh-connections null", ...).
// Posted jobs queue up and run on the thread that pumps them.
#pragma once

#include <platform/shell.hpp>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace velmorine::platform_fake {

using namespace velmorine::platform;

struct FakeWindow {
  WindowSettings settings;
  bool visible = false;
  bool minimized = false;
  bool focused = false;
  double scale = 1.0;
  PhysicalSize inner;
  PhysicalPosition outer;
  bool geometry_fails = false;  // scale/size/position queries fail
};

struct EmittedEvent {
  std::string event;
  std::string payload_json;
  std::string target;  // the one window it was addressed to; empty: every window
};

class FakeShell final : public Shell {
 public:
  FakeShell();

  void set_hooks(ShellHooks hooks) override;
  void set_invoke_handler(std::shared_ptr<InvokeHandler> handler) override;
  int run() override;  // runs setup, then pumps jobs until quit()
  void quit(int status) override;
  void post(runtime::Job job) override;
  bool on_main_thread() const override;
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

  // For tests.
  std::size_t run_pending();
  std::vector<std::string> log() const;
  void clear_log();
  std::vector<EmittedEvent> events() const;
  std::optional<FakeWindow> window(const std::string& label) const;
  void set_geometry(const std::string& label, double scale, PhysicalSize inner, PhysicalPosition outer);
  void set_geometry_fails(const std::string& label, bool fails);
  void set_minimized(const std::string& label, bool minimized);
  // The next create_window calls fail with this text (one per entry).
  void fail_next_create(std::string text);
  std::optional<AppTheme> theme() const;
  std::optional<int> quit_status() const;
  const ShellHooks& hooks() const { return hooks_; }
  InvokeHandler* invoke_handler() const { return handler_.get(); }
  // Simulates the user (or the window manager) closing a window.
  void user_closes(const std::string& label) { (void)close(label); }

 private:
  void record(std::string line);

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::thread::id owner_;
  ShellHooks hooks_;
  std::shared_ptr<InvokeHandler> handler_;
  std::map<std::string, FakeWindow> windows_;
  std::multimap<std::string, std::function<void()>> destroyed_;
  std::deque<runtime::Job> jobs_;
  std::vector<std::string> log_;
  std::vector<EmittedEvent> events_;
  std::deque<std::string> create_failures_;
  std::optional<AppTheme> theme_;
  std::optional<int> quit_;
};

}  // namespace velmorine::platform_fake

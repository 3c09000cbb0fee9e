/*
 * Keeps windows as records in a map, next to a job queue and a log of what was asked, with one
 * mutex guarding all three. Any thread may post a job; the pumping thread takes jobs off one by
 * one and runs them. A run goes from the setup hook through pumping until a quit status is stored,
 * and then to the exiting hook. Closing the last window stores status 0 and so ends the run. The
 * hooks and the invoke handler are not under the mutex, so set them before other threads use the
 * shell.
 */
#include <platform_fake/fake_shell.hpp>

#include <future>

namespace velmorine::platform_fake {

// The constructing thread counts as the main thread and is the one that should pump: close() from
// another thread waits for it.
FakeShell::FakeShell() : owner_(std::this_thread::get_id()) {}

void FakeShell::record(std::string line) {
  std::lock_guard lock(mutex_);
  log_.push_back(std::move(line));
}

void FakeShell::set_hooks(ShellHooks hooks) { hooks_ = std::move(hooks); }
void FakeShell::set_invoke_handler(std::shared_ptr<InvokeHandler> handler) { handler_ = std::move(handler); }

int FakeShell::run() {
  if (hooks_.setup) {
    auto r = hooks_.setup();
    // A failed setup ends the run with 1, before the loop starts and without the exiting hook.
    if (!r) return 1;
  }
  pump_until([this] {
    std::lock_guard lock(mutex_);
    return quit_.has_value();
  });
  if (hooks_.exiting) hooks_.exiting();
  return *quit_;
}

void FakeShell::quit(int status) {
  {
    std::lock_guard lock(mutex_);
    quit_ = status;
    log_.push_back("quit " + std::to_string(status));
  }
  cv_.notify_all();
}

void FakeShell::post(runtime::Job job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  cv_.notify_all();
}

bool FakeShell::on_main_thread() const { return std::this_thread::get_id() == owner_; }

// Also runs jobs that the jobs themselves post: with A queued and A posting B, one call runs both
// and returns 2.
std::size_t FakeShell::run_pending() {
  std::size_t n = 0;
  for (;;) {
    runtime::Job job;
    {
      std::lock_guard lock(mutex_);
      if (jobs_.empty()) return n;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Run with the mutex released, since a job may post or touch windows and the mutex is not
    // recursive.
    job();
    ++n;
  }
}

void FakeShell::pump_until(const std::function<bool()>& done) {
  for (;;) {
    run_pending();
    if (done()) return;
    std::unique_lock lock(mutex_);
    // done() may turn true without a job being posted, as after quit(), so the wait is cut off
    // after 20 ms and done() is asked again.
    cv_.wait_for(lock, std::chrono::milliseconds(20), [this] { return !jobs_.empty(); });
  }
}

ShellResult<> FakeShell::create_window(const WindowSettings& settings) {
  std::lock_guard lock(mutex_);
  // A queued failure wins over the duplicate check, uses up one entry and leaves no window behind.
  if (!create_failures_.empty()) {
    auto text = std::move(create_failures_.front());
    create_failures_.pop_front();
    log_.push_back("create-failed " + settings.label);
    return fail(ShellError{text});
  }
  if (windows_.count(settings.label))
    return fail(ShellError{"a window with label `" + settings.label + "` already exists"});
  FakeWindow w;
  w.settings = settings;
  w.visible = settings.visible;
  // Taken over unscaled, as a new window has scale 1.0. The position is copied only if both
  // coordinates are set.
  w.inner = {settings.width, settings.height};
  if (settings.x && settings.y) w.outer = {*settings.x, *settings.y};
  windows_.emplace(settings.label, std::move(w));
  log_.push_back("create " + settings.label);
  return {};
}

bool FakeShell::has_window(const std::string& label) const {
  std::lock_guard lock(mutex_);
  return windows_.count(label) != 0;
}

std::vector<std::string> FakeShell::window_labels() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  // Map order, so labels come out sorted and not in order of creation.
  for (const auto& [label, w] : windows_) out.push_back(label);
  return out;
}

// `body` is pasted in with the mutex held and `it` on the window's record, and #name turns the
// method's name into the log's verb. An unknown label returns an error and leaves no log line.
#define VELMORINE_FAKE_WINDOW_OP(name, body)                                         \
  ShellResult<> FakeShell::name(const std::string& label) {                         \
    std::lock_guard lock(mutex_);                                                    \
    auto it = windows_.find(label);                                                  \
    if (it == windows_.end()) return fail(ShellError{"window not found: " + label}); \
    log_.push_back(#name " " + label);                                               \
    body;                                                                            \
    return {};                                                                       \
  }

VELMORINE_FAKE_WINDOW_OP(unminimize, it->second.minimized = false)
VELMORINE_FAKE_WINDOW_OP(show, it->second.visible = true)
VELMORINE_FAKE_WINDOW_OP(focus, it->second.focused = true)
#undef VELMORINE_FAKE_WINDOW_OP

ShellResult<> FakeShell::close(const std::string& label) {
  // Like the real shell, the close handling runs on the event-loop thread.
  if (!on_main_thread()) {
    // Shared because both the job and this call hold the promise. get() blocks until the owner
    // thread pumps the job.
    auto done = std::make_shared<std::promise<ShellResult<>>>();
    auto future = done->get_future();
    post([this, label, done] { done->set_value(close(label)); });
    return future.get();
  }
  {
    std::lock_guard lock(mutex_);
    if (!windows_.count(label)) return fail(ShellError{"window not found: " + label});
    log_.push_back("close " + label);
  }
  // The close hook sees the window still open, as the real shell does.
  if (hooks_.close_requested) hooks_.close_requested(label);
  // Filled under the lock but called after it is released, so a callback can use the shell.
  std::vector<std::function<void()>> fire;
  bool last = false;
  {
    std::lock_guard lock(mutex_);
    windows_.erase(label);
    auto [a, b] = destroyed_.equal_range(label);
    for (auto i = a; i != b; ++i) fire.push_back(std::move(i->second));
    // Each callback fires once, and a later window with the same label starts without them.
    destroyed_.erase(a, b);
    log_.push_back("destroyed " + label);
    // Settled before the callbacks run, so a window that one of them opens does not hold back the
    // quit.
    last = windows_.empty();
  }
  for (auto& fn : fire) fn();
  if (last) quit(0);
  return {};
}

ShellResult<double> FakeShell::scale_factor(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end() || it->second.geometry_fails) return fail(ShellError{"no scale factor"});
  return it->second.scale;
}

ShellResult<PhysicalSize> FakeShell::inner_size(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end() || it->second.geometry_fails) return fail(ShellError{"no inner size"});
  return it->second.inner;
}

ShellResult<PhysicalPosition> FakeShell::outer_position(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end() || it->second.geometry_fails) return fail(ShellError{"no outer position"});
  return it->second.outer;
}

bool FakeShell::on_destroyed(const std::string& label, std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  if (!windows_.count(label)) return false;
  destroyed_.emplace(label, std::move(fn));
  return true;
}

ShellResult<> FakeShell::emit(const std::string& event, const std::string& payload_json) {
  std::lock_guard lock(mutex_);
  events_.push_back({event, payload_json});
  log_.push_back("emit " + event + " " + payload_json);
  return {};
}

ShellResult<> FakeShell::emit_to(const std::string& label, const std::string& event, const std::string& payload_json) {
  std::lock_guard lock(mutex_);
  // The label is not looked up: an event for a window that does not exist is recorded too and
  // reported as success.
  events_.push_back({event, payload_json, label});
  log_.push_back("emit_to " + label + " " + event + " " + payload_json);
  return {};
}

void FakeShell::set_theme(AppTheme theme) {
  std::lock_guard lock(mutex_);
  theme_ = theme;
  log_.push_back(std::string("theme ") + (theme == AppTheme::Dark ? "dark" : theme == AppTheme::Light ? "light" : "system"));
}

std::vector<std::string> FakeShell::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}
void FakeShell::clear_log() {
  std::lock_guard lock(mutex_);
  log_.clear();
  events_.clear();
}
std::vector<EmittedEvent> FakeShell::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}
std::optional<FakeWindow> FakeShell::window(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second;
}
void FakeShell::set_geometry(const std::string& label, double scale, PhysicalSize inner, PhysicalPosition outer) {
  std::lock_guard lock(mutex_);
  // at() throws std::out_of_range for an unknown label, as in the two setters below.
  auto& w = windows_.at(label);
  w.scale = scale;
  w.inner = inner;
  w.outer = outer;
}
void FakeShell::set_geometry_fails(const std::string& label, bool fails) {
  std::lock_guard lock(mutex_);
  windows_.at(label).geometry_fails = fails;
}
void FakeShell::set_minimized(const std::string& label, bool minimized) {
  std::lock_guard lock(mutex_);
  windows_.at(label).minimized = minimized;
}
void FakeShell::fail_next_create(std::string text) {
  std::lock_guard lock(mutex_);
  create_failures_.push_back(std::move(text));
}
std::optional<AppTheme> FakeShell::theme() const {
  std::lock_guard lock(mutex_);
  return theme_;
}
std::optional<int> FakeShell::quit_status() const {
  std::lock_guard lock(mutex_);
  return quit_;
}

}  // namespace velmorine::platform_fake

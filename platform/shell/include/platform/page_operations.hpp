// The shell's own operations that pages reach through invoke("shell:<op>").
// The shell answers them before the invoke handler sees anything, each by the
// handler of its row (page_operation_table.hpp): operations that need no
// window system (files, version, home directory, events) here, the rest by
// the implementation's PageHost or by what the application added.
#pragma once

#include <platform/invoke.hpp>
#include <platform/page_operation_table.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace velmorine::platform {

class Shell;

inline constexpr std::string_view kShellCommandPrefix = "shell:";

// The shell's refusal of a command nobody handles.
std::string command_not_found(std::string_view command);

// A host without a window system (the browser tests' bridge, the unit tests'
// shells): a window-system operation it does not answer itself is answered
// "Command shell:<op> not found".
class WindowlessHost : public PageHost {
 public:
  void window_show(PageCall& call) override { not_found(call); }
  void window_close(PageCall& call) override { not_found(call); }
  void window_minimize(PageCall& call) override { not_found(call); }
  void window_toggle_maximize(PageCall& call) override { not_found(call); }
  void window_is_maximized(PageCall& call) override { not_found(call); }
  void window_set_title(PageCall& call) override { not_found(call); }
  void window_start_dragging(PageCall& call) override { not_found(call); }
  void set_zoom(PageCall& call) override { not_found(call); }
  void clipboard_write_text(PageCall& call) override { not_found(call); }
  void clipboard_read_text(PageCall& call) override { not_found(call); }
  void open_url(PageCall& call) override { not_found(call); }
  void reveal_item_in_dir(PageCall& call) override { not_found(call); }
  void dialog_open(PageCall& call) override { not_found(call); }
  void dialog_save(PageCall& call) override { not_found(call); }
  void dialog_message(PageCall& call) override { not_found(call); }
  void dialog_confirm(PageCall& call) override { not_found(call); }
  void menu_popup(PageCall& call) override { not_found(call); }
  void restart(PageCall& call) override { not_found(call); }
  void exit(PageCall& call) override { not_found(call); }

 protected:
  static void not_found(PageCall& call);
};

// One shell's page operations: the application version the pages show, the
// operations the application adds, and the restart request. Every shell owns
// one (Shell::page_operations()); it lives as long as its shell.
class PageOperations {
 public:
  PageOperations();
  ~PageOperations();
  PageOperations(const PageOperations&) = delete;
  PageOperations& operator=(const PageOperations&) = delete;

  void set_application_version(std::string version);
  // Sets the handler of one application row (kApplicationPageOperations).
  void add(ApplicationPageHandler slot, PageOperation fn);

  // "shell:restart" asks for the process to be started again once the event
  // loop has ended; the start-up code reads this after the shell returns.
  void request_restart() { restart_ = true; }
  bool restart_requested() const { return restart_; }

  // Answers `request` when its command starts with "shell:" and returns true;
  // otherwise leaves it alone and returns false. An operation outside the
  // pages' grant (page_grant.hpp), or a URL outside its scope, is refused
  // with the grant's text before anything runs; a granted operation that no
  // part of this shell has is answered with "Command {} not found". The file
  // operations are answered later, from another thread (they may wait on a
  // disk); the rest before this returns.
  bool handle(Shell& shell, PageHost& host, InvokeRequest& request);

 private:
  std::string version() const;
  PageOperation added(ApplicationPageHandler slot) const;

  struct FileWorkers;
  std::unique_ptr<FileWorkers> files_;
  mutable std::mutex mutex_;
  std::string version_ = "0.0.0";
  ApplicationPageHandlers added_;
  std::atomic<bool> restart_{false};
};

// shell.page_operations().handle(shell, host, request).
bool handle_page_operation(Shell& shell, PageHost& host, InvokeRequest& request);

}  // namespace velmorine::platform

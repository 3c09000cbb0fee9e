// The shell's own operations that pages reach through invoke("shell:<op>").
// The shell answers them before the invoke handler sees anything. Operations
// that need no window system (files, version, home directory, events) are
// answered here; the rest go to the implementation's PageHost.
#pragma once

#include <platform/invoke.hpp>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace velmorine::platform {

class Shell;

inline constexpr std::string_view kShellCommandPrefix = "shell:";

class PageHost {
 public:
  virtual ~PageHost() = default;
  // One window-system operation for the page of window `label`; `args_json`
  // is the argument object. Returns false for an operation it does not have.
  virtual bool page_operation(std::string_view op, const std::string& label, const std::string& args_json,
                              std::unique_ptr<Reply>& reply) = 0;
};

// The shell's refusal of a command nobody handles.
std::string command_not_found(std::string_view command);

// An operation the application adds (the updater's, for example); consulted
// after the common ones and before the implementation's PageHost.
using PageOperation = std::function<void(const std::string& label, const std::string& args_json,
                                         std::unique_ptr<Reply> reply)>;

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
  void add(std::string op, PageOperation fn);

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
  PageOperation find(std::string_view op) const;

  struct FileWorkers;
  std::unique_ptr<FileWorkers> files_;
  mutable std::mutex mutex_;
  std::string version_ = "0.0.0";
  std::map<std::string, PageOperation, std::less<>> added_;
  std::atomic<bool> restart_{false};
};

// shell.page_operations().handle(shell, host, request).
bool handle_page_operation(Shell& shell, PageHost& host, InvokeRequest& request);

}  // namespace velmorine::platform

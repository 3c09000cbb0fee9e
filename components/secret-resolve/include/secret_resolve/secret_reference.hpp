// Secret references: a secret field may name where its secret lives instead
// of holding it.
//
//   env:NAME          the process environment variable NAME
//   env:PATH#NAME     the key NAME of the dotenv file PATH
//   file:PATH         the file's text, trailing white space removed (≤ 1 MiB)
//   exec:COMMAND      the command's standard output, trailing white space
//                     removed (run by /bin/sh -c; time limit 30 s)
//   anything else     the text itself, unchanged
//
// Prefixes are case-sensitive and may follow leading white space; what comes
// after a prefix is trimmed at both ends. Every call reads afresh: nothing is
// cached and nothing is written.
#pragma once

#include <array>
#include <chrono>
#include <string>
#include <string_view>

#include <runtime/asio.hpp>
#include <runtime/result.hpp>
#include <runtime/runtime.hpp>
#include <secret_resolve/error.hpp>

namespace velmorine::secret_resolve {

inline constexpr std::uintmax_t max_secret_file_bytes = 1'048'576;
inline constexpr std::chrono::milliseconds default_command_limit{30'000};

// What a resolution runs on. The pool takes the file reads and the commands
// (a command holds one of its threads while it runs); without a pool those
// references fail as if the pool had gone away.
struct ResolveContext {
  asio::thread_pool* blocking_pool = nullptr;
  std::chrono::milliseconds command_limit = default_command_limit;

  static ResolveContext for_runtime(runtime::Runtime& rt) { return ResolveContext{&rt.blocking_pool()}; }
};

// Command names that "exec:" refuses as its first word, tested in this order.
inline constexpr std::array<std::string_view, 34> dangerous_commands = {
    "rm",       "rmdir",   "dd",     "mkfs",   "reboot",  "shutdown", "poweroff", "halt",     "sudo",
    "su",       "mount",   "umount", "chown",  "chmod",   "chroot",   "killall",  "kill",     "fork",
    "forkbomb", "del",     "erase",  "rd",     "format",  "diskpart", "runas",    "taskkill", "tskill",
    "deltree",  "fsutil",  "vssadmin", "wbadmin", "bcdedit", "takeown", "icacls",
};

// True when COMMAND begins with a refused name followed by its end or by
// white space. No case folding, no stripping of directories or extensions.
bool is_dangerous_command(std::string_view command);

// The secret a reference text stands for. When the awaiting task is
// cancelled while a command runs, the command's process group is killed.
awaitable<Result<std::string, SecretResolveError>> resolve_secret_reference(std::string text,
                                                                            ResolveContext context);

}  // namespace velmorine::secret_resolve

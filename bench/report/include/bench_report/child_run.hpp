// A benchmark's run of an outside program as a whole process: its standard
// input from a file (or /dev/null), its standard output to /dev/null, or,
// for the checks before the timed runs, counted from a pipe.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace velmorine::bench {

struct ChildRun {
  double seconds = 0;
  int status = 0;
  std::string head;       // the first bytes of its output, when captured
  std::size_t bytes = 0;  // the size of its output, when captured

  bool succeeded() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
};

inline ChildRun run_child(const std::vector<std::string>& argv, const std::string& input, bool capture) {
  int fds[2] = {-1, -1};
  if (capture && pipe(fds) != 0) std::exit(1);
  ChildRun run;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) std::exit(1);
  if (pid == 0) {
    const int in = open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY);
    const int out = capture ? fds[1] : open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    if (capture) {
      close(fds[0]);
      close(fds[1]);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  if (capture) {
    close(fds[1]);
    std::vector<char> buffer(1 << 16);
    for (;;) {
      const ssize_t n = read(fds[0], buffer.data(), buffer.size());
      if (n <= 0) break;
      const std::size_t got = static_cast<std::size_t>(n);
      if (run.head.size() < 256) run.head.append(buffer.data(), std::min(got, 256 - run.head.size()));
      run.bytes += got;
    }
    close(fds[0]);
  }
  if (waitpid(pid, &run.status, 0) != pid) std::exit(1);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return run;
}

// Escapes a text for a JSON string literal of a command line fed to velmorine-ipc.
inline std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

}  // namespace velmorine::bench

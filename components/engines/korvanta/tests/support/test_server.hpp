// The loopback Korvanta test server (components/korvanta/tests/server) as a
// child process: started on a free port (or a given one, to restart it where
// the client expects it), stopped when dropped.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmorine::engines::korvanta::testing {

class TestServer {
 public:
  // `extra`: more arguments of the server ("--memory", "8", ...).
  explicit TestServer(int port = 0, std::string password = "secret", std::vector<std::string> extra = {}) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      std::string p = std::to_string(port);
      std::vector<const char*> argv{KORVANTA_TEST_SERVER, "--port", p.c_str(), "--password", password.c_str()};
      for (const auto& e : extra) argv.push_back(e.c_str());
      argv.push_back(nullptr);
      ::execv(argv[0], const_cast<char* const*>(argv.data()));
      std::_Exit(127);
    }
    ::close(out[1]);
    FILE* f = ::fdopen(out[0], "r");
    if (std::fscanf(f, "port %d", &port_) != 1) throw std::runtime_error("the test server did not start");
    std::fclose(f);
  }
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;
  ~TestServer() { stop(); }

  int port() const { return port_; }
  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  // Reaps a server that ended by itself (the /*cut*/ hook).
  void wait_exit() {
    if (pid_ > 0) {
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace velmorine::engines::korvanta::testing

/*
 * Runs a Python endpoint as a child process for the lifetime of one object. The constructor makes
 * a private directory, starts the script and waits for its first output line, which carries the
 * port and the CA file. Requests are read back from a log file in that directory, and the
 * destructor stops the child before removing it.
 */
#include <test_support/driver_endpoint.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#ifndef VELMORINE_TEST_SUPPORT_DIR
#error "VELMORINE_TEST_SUPPORT_DIR names components/test-support"
#endif

namespace velmorine::test_support {

DriverEndpoint::DriverEndpoint(std::filesystem::path root) {
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
  char pattern[] = "/tmp/velmorine-endpoint-XXXXXX";
  if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
  const std::string script = std::string(VELMORINE_TEST_SUPPORT_DIR) + "/scripts/driver_endpoint.py";
  const std::string log = (dir_ / "requests.log").string();
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    ::execlp("python3", "python3", script.c_str(), "--root", root.c_str(), "--dir", dir_.c_str(), "--log",
             log.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  // Read a byte at a time up to the newline, which blocks until the script reports. If the child
  // dies first, read returns 0, because the parent has closed its own copy of the write end.
  std::string line;
  char c;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  ::close(out[0]);
  char ca[4096] = {};
  if (std::sscanf(line.c_str(), "port %d ca %4095s", &port_, ca) != 2)
    throw std::runtime_error("driver endpoint did not start: " + line);
  ca_file_ = ca;
}

DriverEndpoint::~DriverEndpoint() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(dir_, ec);
}

std::vector<std::string> DriverEndpoint::requests() const {
  std::vector<std::string> out;
  // Opened afresh on each call, so the result is what the log holds now, and empty while there is
  // no log.
  std::ifstream in(dir_ / "requests.log");
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace velmorine::test_support

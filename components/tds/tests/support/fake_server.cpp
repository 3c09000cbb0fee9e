/*
 * Runs the Python fake server as a child process for the lifetime of one object. The constructor
 * makes a certificate, spawns the script with its output on a pipe and blocks until the first line
 * gives the port. The log travels through a file in the object's temporary folder.
 */
#include "support/fake_server.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

extern char** environ;

namespace velmorine::tds::testing {

runtime::Runtime& test_runtime() {
  static runtime::Runtime rt(2, 2);
  return rt;
}

FakeServer::FakeServer(std::vector<std::string> extra) {
  const std::string d = dir_.path().string();
  const std::string cert = d + "/cert.pem", key = d + "/key.pem";
  const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost -addext "
                           "subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout " + key + " -out " + cert +
                           " >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) std::abort();
  std::vector<std::string> args = {"python3", VELMORINE_FAKE_TDS, "--cert", cert, "--key", key, "--log", d + "/log.jsonl"};
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must stay unchanged until the spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) std::abort();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  if (posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ) != 0) std::abort();
  posix_spawn_file_actions_destroy(&actions);
  // If the parent kept this write end, the read loop would never see the end of the pipe when the
  // child dies before printing its port.
  close(out[1]);
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  port_ = static_cast<std::uint16_t>(std::atoi(line.c_str()));
  if (port_ == 0) std::abort();
}

FakeServer::~FakeServer() {
  if (pid_ > 0) {
    // The child is gone before the member dir_ removes the folder it logs to.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

std::vector<std::string> FakeServer::log() const {
  std::ifstream in(dir_.path() / "log.jsonl");
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

}  // namespace velmorine::tds::testing

#include "server.hpp"

#include "bundle.hpp"
#include "dir_lock.hpp"
#include "run_folders.hpp"
#include "spawn.hpp"

#include <libpq-fe.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace velmorine::drivers::pglite {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto start_limit = 60s;
constexpr auto stop_limit = 60s;

struct Server {
  std::uint64_t generation = 0;
  RunFolder folder;  // the socket, the log and the files Node.js runs
  std::string socket_dir;
  std::string log_path;
  // Held, with Node.js, while the directory is served: no other process
  // starts a PGlite of its own on it (two would each write the files as if
  // alone, and one's acknowledged writes would be lost).
  DirectoryLock data_lock;
  std::shared_ptr<SessionTurns> turns = std::make_shared<SessionTurns>();
  int users = 0;
  // Node.js is forked by `keeper`, which then waits for it: the parent-death
  // signal follows the forking thread, so PGlite still closes its database
  // cleanly if this process dies with connections open.
  std::thread keeper;
  std::mutex state;  // pid and exited; a pid is signalled only while not yet reaped
  pid_t pid = -1;
  bool exited = false;

  bool has_exited() {
    std::lock_guard lock(state);
    return exited;
  }
  void signal(int sig) {
    std::lock_guard lock(state);
    if (!exited && pid > 0) kill(pid, sig);
  }
  void stop() {
    signal(SIGINT);
    const auto deadline = std::chrono::steady_clock::now() + stop_limit;
    while (!has_exited() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    signal(SIGKILL);
    if (keeper.joinable()) keeper.join();
    std::error_code ignored;
    fs::remove_all(socket_dir, ignored);
    folder.lock.release();
    data_lock.release();
  }
  ~Server() {
    if (keeper.joinable()) stop();
  }
};

std::mutex registry_mutex;
// The serving process of each directory, by canonical path. One that died
// under its connections (killed, out of memory) is retired: its connections
// fail and let go of it in their time, while new ones get a new process.
std::map<std::string, std::unique_ptr<Server>> registry;
std::vector<std::pair<std::string, std::unique_ptr<Server>>> retired;
std::uint64_t last_generation = 0;

// Node.js from the PATH, under either of its names (Debian's nodejs package
// installs both).
std::string node_program() {
  const char* path = std::getenv("PATH");
  const std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  for (const char* name : {"node", "nodejs"}) {
    std::size_t start = 0;
    while (start <= dirs.size()) {
      std::size_t end = dirs.find(':', start);
      if (end == std::string::npos) end = dirs.size();
      const std::string dir = dirs.substr(start, end - start);
      start = end + 1;
      if (dir.empty() || dir.front() != '/') continue;  // a relative entry would depend on our current directory
      const std::string candidate = dir + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  }
  return {};
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Why the process stopped while starting: the bridge's last "error: " line,
// else what Node.js said last (an uncaught error's message line).
std::string failure_text(const std::string& log_path) {
  const auto lines = lines_of(read_file(log_path));
  for (std::size_t i = lines.size(); i-- > 0;)
    if (lines[i].rfind("error: ", 0) == 0) return lines[i].substr(7);
  for (std::size_t i = lines.size(); i-- > 0;)
    if (lines[i].find("Error") != std::string::npos && lines[i].rfind("    at ", 0) != 0)
      return "PGlite stopped while starting: " + lines[i];
  return lines.empty() ? "PGlite stopped while starting" : "PGlite stopped while starting: " + lines.back();
}

enum class Kind { Missing, Empty, DataDirectory, Other, NotDirectory };

Kind kind_of(const fs::path& dir) {
  std::error_code ec;
  const auto status = fs::status(dir, ec);
  if (status.type() == fs::file_type::not_found) return Kind::Missing;
  if (status.type() != fs::file_type::directory) return Kind::NotDirectory;
  if (fs::exists(dir / "PG_VERSION", ec)) return Kind::DataDirectory;
  return fs::is_empty(dir, ec) && !ec ? Kind::Empty : Kind::Other;
}

bool ready(const std::string& socket_dir) {
  const char* keys[] = {"host", "port", "dbname", "user", "connect_timeout", nullptr};
  const char* values[] = {socket_dir.c_str(), socket_port, pglite_database, pglite_user, "5", nullptr};
  return PQpingParams(keys, values, 0) == PQPING_OK;
}

// Lays out what the bridge runs and starts it on `dir`; waits until it
// accepts connections.
std::string start(Server& server, const std::string& node, const fs::path& dir) {
  if (std::string error = unpack_bundle(server.socket_dir); !error.empty()) return error;
  std::vector<std::string> argv{node, server.socket_dir + "/bridge.mjs", dir.string(),
                                server.socket_dir + "/.s.PGSQL." + socket_port};
  // Node.js holds both locks with us, and on if we die before it has closed
  // the database.
  std::vector<int> inherited{server.data_lock.descriptor(), server.folder.lock.descriptor()};
  std::promise<std::string> spawned;
  auto outcome = spawned.get_future();
  Server* s = &server;
  server.keeper = std::thread([s, argv = std::move(argv), inherited = std::move(inherited),
                                spawned = std::move(spawned)]() mutable {
    auto child = spawn(argv, s->log_path, inherited);
    {
      std::lock_guard lock(s->state);
      s->pid = child.pid;
      s->exited = child.pid < 0;
    }
    spawned.set_value(child.error);
    if (child.pid < 0) return;
    // Wait without reaping, so the pid cannot be reused while it may still
    // be signalled; then mark it gone and reap it.
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    std::lock_guard lock(s->state);
    s->exited = true;
    wait_for(child.pid);
  });
  if (std::string error = outcome.get(); !error.empty()) {
    server.keeper.join();
    return error;
  }
  const auto deadline = std::chrono::steady_clock::now() + start_limit;
  for (;;) {
    if (server.has_exited()) {
      server.keeper.join();
      return failure_text(server.log_path);
    }
    if (ready(server.socket_dir)) return {};
    if (std::chrono::steady_clock::now() > deadline) {
      server.stop();
      return "PGlite did not accept connections within a minute";
    }
    std::this_thread::sleep_for(20ms);
  }
}

Lease refused(std::string why) { return {{}, 0, {}, nullptr, std::move(why)}; }

std::string in_use_text(const std::string& path) {
  return "The PGlite data directory " + path +
         " is in use by another process: close its connections there, then try again";
}

}  // namespace

Lease acquire_server(const std::string& path) {
  std::lock_guard lock(registry_mutex);
  std::error_code ec;
  const fs::path dir = fs::absolute(path, ec);
  if (ec) return refused("Invalid data directory " + path + ": " + ec.message());
  Kind kind = kind_of(dir);
  if (kind == Kind::NotDirectory) return refused(path + " is not a directory");
  // PGlite would make its database among whatever files are there.
  if (kind == Kind::Other) return refused(path + " is neither empty nor a PostgreSQL data directory");
  if (kind == Kind::Missing) {
    fs::create_directories(dir.parent_path(), ec);
    if (ec || (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST))
      return refused("Could not create the data directory " + path + ": " + (ec ? ec.message() : std::strerror(errno)));
  }
  // One name for the directory however it is reached (a symlink, a relative path).
  const std::string key = fs::canonical(dir, ec).string();
  if (ec) return refused("Invalid data directory " + path + ": " + ec.message());
  if (auto it = registry.find(key); it != registry.end()) {
    if (!it->second->has_exited()) {
      ++it->second->users;
      return {key, it->second->generation, it->second->socket_dir, it->second->turns, {}};
    }
    it->second->data_lock.release();  // its Node.js is gone: the directory is no longer served
    retired.emplace_back(key, std::move(it->second));
    registry.erase(it);
  }

  auto server = std::make_unique<Server>();
  switch (DirectoryLock::take(key, server->data_lock)) {
    case DirectoryLock::Outcome::Taken: break;
    case DirectoryLock::Outcome::Held: return refused(in_use_text(path));
    case DirectoryLock::Outcome::Failed:
      return refused("Could not lock the data directory " + path + ": " + std::strerror(errno));
  }
  // Another process may have made its files meanwhile; now nothing changes them.
  kind = kind_of(key);
  if (kind == Kind::Other) return refused(path + " is neither empty nor a PostgreSQL data directory");
  const std::string node = node_program();
  if (node.empty())
    return refused("PGlite runs under Node.js, and neither node nor nodejs is on the PATH (Debian's package: nodejs)");
  for (const auto& place : run_folder_places()) remove_stale_run_folders(place);
  std::string error;
  server->folder = make_run_folder(run_folder_base(), error);
  if (!error.empty()) return refused(error);
  server->socket_dir = server->folder.path;
  server->log_path = server->socket_dir + "/server.log";
  error = start(*server, node, key);
  if (!error.empty()) {
    fs::remove_all(server->socket_dir, ec);
    return refused(error);
  }
  server->users = 1;
  server->generation = ++last_generation;
  Lease lease{key, server->generation, server->socket_dir, server->turns, {}};
  registry[key] = std::move(server);
  return lease;
}

// Stops under the registry's lock, so a new connection to the directory
// waits for the old server to be gone before it starts another.
void release_server(const std::string& key, std::uint64_t generation) {
  std::lock_guard lock(registry_mutex);
  if (auto it = registry.find(key); it != registry.end() && it->second->generation == generation) {
    if (--it->second->users > 0) return;
    it->second->stop();
    registry.erase(it);
    return;
  }
  for (auto it = retired.begin(); it != retired.end(); ++it) {
    if (it->first != key || it->second->generation != generation) continue;
    if (--it->second->users > 0) return;
    it->second->stop();
    retired.erase(it);
    return;
  }
}

}  // namespace velmorine::drivers::pglite

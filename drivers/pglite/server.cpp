#include "server.hpp"

#include "spawn.hpp"

#include <libpq-fe.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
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
  std::string socket_dir;
  std::string log_path;
  int users = 0;
  // The postmaster is forked by `keeper`, which then waits for it: the
  // parent-death signal follows the forking thread, so the server gets its
  // fast shutdown if this process dies with connections open.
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
  }
  ~Server() {
    if (keeper.joinable()) stop();
  }
};

std::mutex registry_mutex;
std::map<std::string, std::unique_ptr<Server>> registry;

// The newest PostgreSQL release the system's packages installed.
std::string server_bin_dir() {
  std::string best;
  int best_version = -1;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
    const std::string name = entry.path().filename().string();
    char* end = nullptr;
    const long version = std::strtol(name.c_str(), &end, 10);
    const fs::path bin = entry.path() / "bin";
    if (*end != '\0' || version <= best_version) continue;
    if (!fs::exists(bin / "postgres", ec) || !fs::exists(bin / "initdb", ec)) continue;
    best_version = static_cast<int>(version);
    best = bin.string();
  }
  return best;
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

std::string after(const std::string& line, std::string_view marker) {
  std::size_t at = line.find(marker);
  std::string rest = line.substr(at + marker.size());
  rest.erase(0, rest.find_first_not_of(' '));
  return rest;
}

// What a program that failed says about it: the server's last FATAL line
// with the DETAIL that follows it, or initdb's last error line.
std::string failure_text(const std::string& log_path, const std::string& otherwise) {
  const auto lines = lines_of(read_file(log_path));
  for (std::size_t i = lines.size(); i-- > 0;) {
    if (lines[i].find("FATAL:") != std::string::npos) {
      std::string text = after(lines[i], "FATAL:");
      if (i + 1 < lines.size() && lines[i + 1].find("DETAIL:") != std::string::npos)
        text += ": " + after(lines[i + 1], "DETAIL:");
      return text;
    }
    if (lines[i].find("error: ") != std::string::npos) return lines[i];
  }
  return lines.empty() ? otherwise : otherwise + ": " + lines.back();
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

std::string private_socket_dir(std::string& error) {
  const char* base = std::getenv("XDG_RUNTIME_DIR");
  std::string pattern = std::string(base && *base && std::strlen(base) < 60 ? base : "/tmp") + "/velmorine-pglite-XXXXXX";
  if (!mkdtemp(pattern.data())) {  // 0700
    error = "Could not create a private socket directory: " + std::string(std::strerror(errno));
    return {};
  }
  return pattern;
}

std::string initdb(const std::string& bin, const fs::path& dir, const std::string& scratch) {
  const std::string log = scratch + "/initdb.log";
  // Trust only over the private Unix socket; TCP logins are refused even if
  // the directory is later served by a server that listens on TCP.
  auto started = spawn({bin + "/initdb", "-D", dir.string(), "-U", pglite_user, "--auth-local=trust",
                        "--auth-host=reject", "-E", "UTF8", "--locale=C", "--no-instructions"},
                       log, false);
  if (started.pid < 0) return started.error;
  if (wait_for(started.pid) != 0) return failure_text(log, "initdb failed");
  return {};
}

bool ready(const std::string& socket_dir) {
  const char* keys[] = {"host", "port", "dbname", "user", "connect_timeout", nullptr};
  const char* values[] = {socket_dir.c_str(), socket_port, pglite_database, pglite_user, "5", nullptr};
  return PQpingParams(keys, values, 0) == PQPING_OK;
}

// Starts the server of `dir` and waits until it accepts connections.
std::string start(Server& server, const std::string& bin, const fs::path& dir) {
  std::vector<std::string> argv{bin + "/postgres", "-D", dir.string(),
                                "-c", "listen_addresses=",
                                "-c", "unix_socket_directories=" + server.socket_dir,
                                "-c", "unix_socket_permissions=0700",
                                "-c", std::string("port=") + socket_port,
                                "-c", "logging_collector=off",
                                "-c", "log_destination=stderr"};
  std::promise<std::string> spawned;
  auto outcome = spawned.get_future();
  Server* s = &server;
  server.keeper = std::thread([s, argv = std::move(argv), spawned = std::move(spawned)]() mutable {
    auto child = spawn(argv, s->log_path, true);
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
      return failure_text(server.log_path, "The PostgreSQL server stopped while starting");
    }
    if (ready(server.socket_dir)) return {};
    if (std::chrono::steady_clock::now() > deadline) {
      server.stop();
      return "The PostgreSQL server did not accept connections within a minute";
    }
    std::this_thread::sleep_for(20ms);
  }
}

}  // namespace

Lease acquire_server(const std::string& path) {
  std::lock_guard lock(registry_mutex);
  std::error_code ec;
  const fs::path dir = fs::absolute(path, ec);
  if (ec) return {{}, {}, "Invalid data directory " + path + ": " + ec.message()};
  const Kind kind = kind_of(dir);
  if (kind == Kind::NotDirectory) return {{}, {}, path + " is not a directory"};
  if (kind == Kind::Other) return {{}, {}, path + " is neither empty nor a PostgreSQL data directory"};
  if (kind == Kind::DataDirectory) {
    const std::string key = fs::canonical(dir, ec).string();
    if (auto it = registry.find(key); !ec && it != registry.end()) {
      ++it->second->users;
      return {key, it->second->socket_dir, {}};
    }
  }

  const std::string bin = server_bin_dir();
  if (bin.empty()) return {{}, {}, "No PostgreSQL server is installed (looked in /usr/lib/postgresql)"};
  auto server = std::make_unique<Server>();
  std::string error;
  server->socket_dir = private_socket_dir(error);
  if (!error.empty()) return {{}, {}, error};
  server->log_path = server->socket_dir + "/server.log";
  if (kind == Kind::Missing || kind == Kind::Empty) {
    error = initdb(bin, dir, server->socket_dir);
    if (!error.empty()) {
      fs::remove_all(server->socket_dir, ec);
      return {{}, {}, error};
    }
  }
  error = start(*server, bin, dir);
  if (!error.empty()) {
    fs::remove_all(server->socket_dir, ec);
    return {{}, {}, error};
  }
  const std::string key = fs::canonical(dir, ec).string();
  server->users = 1;
  Lease lease{key, server->socket_dir, {}};
  registry[key] = std::move(server);
  return lease;
}

// Stops under the registry's lock, so a new connection to the directory
// waits for the old server to be gone before it starts another.
void release_server(const std::string& key) {
  std::lock_guard lock(registry_mutex);
  auto it = registry.find(key);
  if (it == registry.end() || --it->second->users > 0) return;
  it->second->stop();
  registry.erase(it);
}

}  // namespace velmorine::drivers::pglite

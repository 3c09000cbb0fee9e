// Whether a start with --automation may go on. A WebKitWebDriver listens on
// loopback TCP, open to every user of the machine, and starts the browser it
// is asked for as its own user: another user could ask the owner's driver
// for a session of this application and read the owner's saved connections
// through it. So before anything is read, the start is tied to its user
// twice: the driver that started it was set up for this application by this
// user (the token file its environment names, which the session's
// capabilities cannot set), and every connection that driver has accepted
// (the session request among them) comes from this user.
#include "automation_guard.hpp"
#include "gtk_shell_impl.hpp"

#include <platform_gtk/gtk_shell.hpp>
#include <runtime/files.hpp>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>

namespace velmorine::platform_gtk {
namespace {

std::optional<int> port_of_address(const char* address) {
  if (address == nullptr) return std::nullopt;
  const char* colon = std::strrchr(address, ':');
  if (colon == nullptr) return std::nullopt;
  char* end = nullptr;
  long port = std::strtol(colon + 1, &end, 10);
  if (end == colon + 1 || *end != '\0' || port <= 0 || port > 65535) return std::nullopt;
  return static_cast<int>(port);
}

// Owned by this user, and nothing for group or others.
std::optional<std::string> private_to_me(const struct stat& st, const char* what) {
  if (st.st_uid != getuid())
    return std::string(what) + " belongs to user " + std::to_string(st.st_uid) + ", not to user " +
           std::to_string(getuid());
  if ((st.st_mode & 077) == 0) return std::nullopt;
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return std::string(what) + " is open to other users (mode " + mode + ")";
}

bool token_text(std::string_view t) {
  if (t.size() < 32 || t.size() > 256) return false;
  for (char c : t)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_'))
      return false;
  return true;
}

std::string port_text(const std::string& end) { return end.substr(end.rfind(':') + 1); }

// An IPv4 client of a dual-stack listener is in the IPv6 table as a mapped
// address on the listener's side, and in the IPv4 table on its own.
std::optional<std::string> unmapped(const std::string& end) {
  static constexpr std::string_view mapped = "0000000000000000FFFF0000";
  if (end.size() == 32 + 5 && std::string_view(end).substr(0, mapped.size()) == mapped) return end.substr(mapped.size());
  return std::nullopt;
}

const net::TcpSocketRow* row_with_ends(const std::vector<net::TcpSocketRow>& rows, const std::string& local,
                                       const std::string& remote) {
  for (const auto& r : rows)
    if (r.local == local && r.remote == remote) return &r;
  return nullptr;
}

std::set<std::uint64_t> socket_inodes(int pid, bool& readable) {
  std::set<std::uint64_t> out;
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = ::opendir(folder.c_str());
  readable = dir != nullptr;
  if (!dir) return out;
  while (dirent* e = ::readdir(dir)) {
    char target[64] = {};
    const std::string link = folder + "/" + e->d_name;
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    std::string_view t(target, static_cast<std::size_t>(n));
    if (t.starts_with("socket:[") && t.ends_with("]"))
      out.insert(std::strtoull(std::string(t.substr(8, t.size() - 9)).c_str(), nullptr, 10));
  }
  ::closedir(dir);
  return out;
}

}  // namespace

std::string guard_automation_ports() {
  std::string guarded;
  for (const char* variable : {"WEBKIT_INSPECTOR_SERVER", "WEBKIT_INSPECTOR_HTTP_SERVER"}) {
    const char* address = std::getenv(variable);
    if (auto port = port_of_address(address)) {
      guard_port(*port);
      guarded += (guarded.empty() ? "" : ", ") + std::string(address);
    }
  }
  return guarded;
}

std::optional<std::string> token_file_refusal(const std::string& path) {
  const std::string named = "the automation token file " + path;
  const auto slash = path.rfind('/');
  if (path.empty() || path.front() != '/' || slash == std::string::npos || slash + 1 == path.size())
    return named + " is not an absolute path to a file";
  struct stat folder {}, file {};
  const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
  if (::lstat(parent.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) return named + " is not in a folder";
  if (auto why = private_to_me(folder, "its folder")) return named + ": " + *why;
  if (::lstat(path.c_str(), &file) != 0) return named + ": " + std::strerror(errno);
  if (!S_ISREG(file.st_mode)) return named + " is not a regular file";
  if (auto why = private_to_me(file, "it")) return named + ": " + *why;
  auto text = runtime::read_regular_file(path, 4096);
  if (!text) return named + ": " + text.error().text();
  std::string_view t(*text);
  if (t.ends_with('\n')) t.remove_suffix(1);
  if (!token_text(t)) return named + " does not hold a token (32 to 256 letters, digits, \"-\" or \"_\")";
  return std::nullopt;
}

std::optional<std::string> session_refusal(int parent, const std::vector<net::TcpSocketRow>& rows) {
  bool readable = false;
  const auto inodes = socket_inodes(parent, readable);
  if (!readable) return "cannot see the sockets of process " + std::to_string(parent) + ", which started this one";
  std::set<std::string> listening;
  for (const auto& r : rows)
    if (r.state == net::tcp_listening && inodes.contains(r.inode)) listening.insert(port_text(r.local));
  for (const auto& r : rows) {
    if (r.state == net::tcp_listening || !inodes.contains(r.inode) || !listening.contains(port_text(r.local))) continue;
    // A connection the parent accepted: its other end is the asker.
    const net::TcpSocketRow* peer = row_with_ends(rows, r.remote, r.local);
    if (!peer) {
      auto remote = unmapped(r.remote), local = unmapped(r.local);
      if (remote && local) peer = row_with_ends(rows, *remote, *local);
    }
    // The superuser may act as any user already: its connection hands it
    // nothing it could not take (a lane run as root drives another user's
    // install this way).
    if (peer && (peer->uid == getuid() || peer->uid == 0)) continue;
    if (peer)
      return "the WebDriver that started this application has a connection from user " + std::to_string(peer->uid);
    // Gone at its other end: whoever it was can read no answer any more.
    if (r.state != net::tcp_established) continue;
    return "the WebDriver that started this application has a connection from a user that cannot be found";
  }
  return std::nullopt;
}

std::optional<std::string> automation_refusal() {
  const char* token = std::getenv(automation_token_variable);
  if (token == nullptr || *token == '\0')
    return std::string("--automation needs ") + automation_token_variable +
           ": the path of a token file of this user's (mode 0600, in a folder of this user's with mode 0700)";
  if (auto why = token_file_refusal(token)) return why;
  auto rows = net::tcp_socket_rows("/proc/net/tcp");
  auto rows6 = net::tcp_socket_rows("/proc/net/tcp6");
  rows.insert(rows.end(), rows6.begin(), rows6.end());
  return session_refusal(static_cast<int>(::getppid()), rows);
}

}  // namespace velmorine::platform_gtk

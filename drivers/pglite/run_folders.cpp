#include "run_folders.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>

namespace velmorine::drivers::pglite {

namespace {

constexpr const char* owner_file = "owner";

// The process's start time in clock ticks since boot (/proc/<pid>/stat,
// field 22), which tells a pid's new process from the one recorded; empty
// when no such process runs.
std::string start_time_of(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name (field 2) is in parentheses and may hold anything.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return {};
  std::size_t at = close + 1;
  for (int field = 3; field <= 22; ++field) {
    while (at < stat.size() && stat[at] == ' ') ++at;
    const std::size_t end = stat.find(' ', at);
    if (field == 22) return stat.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (end == std::string::npos) return {};
    at = end;
  }
  return {};
}

std::string owner_record() { return std::to_string(::getpid()) + " " + start_time_of(::getpid()) + "\n"; }

// Whether the owner record in the folder names a process that still runs; a
// record that cannot be read proves nothing, and counts as alive.
bool owner_alive(int folder) {
  const int fd = ::openat(folder, owner_file, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return true;
  char buffer[64];
  const ssize_t got = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (got <= 0) return true;
  buffer[got] = '\0';
  char* end = nullptr;
  const long pid = std::strtol(buffer, &end, 10);
  if (pid <= 0 || *end != ' ') return true;
  std::string recorded(end + 1);
  while (!recorded.empty() && (recorded.back() == '\n' || recorded.back() == ' ')) recorded.pop_back();
  if (recorded.empty()) return true;
  const std::string now = start_time_of(pid);
  return !now.empty() && now == recorded;
}

// Removes what the directory holds, going down by descriptor only: a
// symlink inside is removed itself, never followed.
bool empty_tree_at(int dir) {
  const int walk = ::dup(dir);
  if (walk < 0) return false;
  DIR* listing = ::fdopendir(walk);
  if (!listing) {
    ::close(walk);
    return false;
  }
  bool ok = true;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = false;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      const int sub = ::openat(dir, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) {
        ok = false;
        continue;
      }
      ok = empty_tree_at(sub) && ok;
      ::close(sub);
      if (::unlinkat(dir, entry->d_name, AT_REMOVEDIR) != 0) ok = false;
    } else if (::unlinkat(dir, entry->d_name, 0) != 0) {
      ok = false;
    }
  }
  ::closedir(listing);
  return ok;
}

// One candidate under `base`; true when it was removed.
bool remove_if_stale(int base, const char* name) {
  const int fd = ::openat(base, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;  // a symlink, a file, gone, or not ours to open
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    ::close(fd);
    return false;
  }
  struct stat record {};
  if (::fstatat(fd, owner_file, &record, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(record.st_mode)) {
    ::close(fd);  // still being made, or not one of ours
    return false;
  }
  DirectoryLock lock;
  if (DirectoryLock::take_descriptor(fd, lock) != DirectoryLock::Outcome::Taken) return false;
  if (owner_alive(lock.descriptor())) return false;
  if (!empty_tree_at(lock.descriptor())) return false;
  // The name must still be the folder we emptied.
  struct stat now {};
  if (::fstatat(base, name, &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino)
    return false;
  return ::unlinkat(base, name, AT_REMOVEDIR) == 0;
}

}  // namespace

std::string run_folder_base() {
  const char* base = std::getenv("XDG_RUNTIME_DIR");
  // The socket's path (base, folder, ".s.PGSQL.5432") must fit sun_path.
  return base && *base == '/' && std::strlen(base) < 60 ? base : "/tmp";
}

std::vector<std::string> run_folder_places() {
  std::vector<std::string> places{run_folder_base()};
  if (places.front() != "/tmp") places.emplace_back("/tmp");
  return places;
}

RunFolder make_run_folder(const std::string& base, std::string& error) {
  RunFolder folder;
  std::string pattern = base + "/" + run_folder_prefix + "XXXXXX";
  if (!::mkdtemp(pattern.data())) {  // 0700
    error = "Could not create a private directory for PGlite: " + std::string(std::strerror(errno));
    return folder;
  }
  auto undo = [&](const char* what) {
    error = std::string("Could not ") + what + " the private directory for PGlite: " + std::strerror(errno);
    ::unlinkat(AT_FDCWD, (pattern + "/" + owner_file).c_str(), 0);
    ::rmdir(pattern.c_str());
    return RunFolder{};
  };
  const int fd = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 || DirectoryLock::take_descriptor(fd, folder.lock) != DirectoryLock::Outcome::Taken) return undo("lock");
  // Written only once the lock is held: a folder with a record and no lock
  // is one whose owner has gone.
  const int record = ::openat(folder.lock.descriptor(), owner_file, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              0600);
  if (record < 0) return undo("write into");
  const std::string text = owner_record();
  const bool written = ::write(record, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(record);
  if (!written) return undo("write into");
  folder.path = pattern;
  return folder;
}

std::size_t remove_stale_run_folders(const std::string& base) {
  const int dir = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return 0;
  std::vector<std::string> candidates;
  if (DIR* listing = ::fdopendir(::dup(dir))) {
    while (const dirent* entry = ::readdir(listing))
      if (std::string_view(entry->d_name).rfind(run_folder_prefix, 0) == 0) candidates.emplace_back(entry->d_name);
    ::closedir(listing);
  }
  std::size_t removed = 0;
  for (const auto& name : candidates)
    if (remove_if_stale(dir, name.c_str())) ++removed;
  ::close(dir);
  return removed;
}

}  // namespace velmorine::drivers::pglite

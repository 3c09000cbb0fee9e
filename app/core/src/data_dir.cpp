#include <app/data_dir.hpp>

#include <app/app_context.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace velmorine::app {
namespace {

[[noreturn]] void die(const std::string& text) {
  std::fprintf(stderr, "Error: %s\n", text.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

// Only a folder of our own is tightened: a shared one (sticky, as /tmp is)
// handed over as the data folder is left as it is.
void keep_to_owner(const std::filesystem::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & S_ISVTX) != 0) {
    ::close(fd);
    return;
  }
  if ((st.st_mode & 077) != 0) ::fchmod(fd, st.st_mode & 0700);
  DIR* listing = ::fdopendir(fd);  // takes the descriptor over
  if (listing == nullptr) {
    ::close(fd);
    return;
  }
  while (const dirent* entry = ::readdir(listing)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat item {};
    // Links are left alone: what they point at is not ours to change.
    if (::fstatat(fd, entry->d_name, &item, AT_SYMLINK_NOFOLLOW) != 0 || item.st_uid != ::geteuid()) continue;
    if (S_ISREG(item.st_mode) && (item.st_mode & 0177) != 0) ::fchmodat(fd, entry->d_name, item.st_mode & 0600, 0);
    if (S_ISDIR(item.st_mode) && (item.st_mode & 077) != 0) ::fchmodat(fd, entry->d_name, item.st_mode & 0700, 0);
  }
  ::closedir(listing);
}

}  // namespace

Result<std::filesystem::path, std::string> data_dir_beside(const std::filesystem::path& exe) {
  if (!exe.has_parent_path() || exe.parent_path().empty()) return fail(std::string("Executable directory not found"));
  return exe.parent_path() / ".velmorine";
}

DataDir open_data_dir(std::optional<std::filesystem::path> chosen) {
  std::filesystem::path dir;
  if (chosen) {
    dir = std::move(*chosen);
  } else {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) die(ec.message());
    auto beside = data_dir_beside(exe);
    if (!beside) die(beside.error());
    dir = std::move(*beside);
  }
  std::error_code ignored;
  if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path(), ignored);
  ::mkdir(dir.c_str(), 0700);
  keep_to_owner(dir);
  return DataDir{std::move(dir)};
}

platform::WindowSettings& with_product_title(platform::WindowSettings& settings) {
  settings.title = std::string(kProductTitle);
  return settings;
}

Result<void, std::string> write_file_atomically(const std::filesystem::path& path, std::string_view data) {
  auto tmp = path;
  tmp += ".tmp-" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(std::string(std::strerror(errno)));
  // A temporary file left by an earlier process keeps its mode through O_TRUNC.
  ::fchmod(fd, 0600);
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    auto n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::string err = std::strerror(errno);
      ::close(fd);
      ::unlink(tmp.c_str());
      return fail(err);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    std::string err = std::strerror(errno);
    ::unlink(tmp.c_str());
    return fail(err);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    std::string err = std::strerror(errno);
    ::unlink(tmp.c_str());
    return fail(err);
  }
  return {};
}

}  // namespace velmorine::app

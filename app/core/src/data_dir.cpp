#include <app/data_dir.hpp>

#include <app/app_context.hpp>
#include <app/install_layout.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

DataDirFacts data_dir_facts(const std::filesystem::path& exe) {
  DataDirFacts facts;
  facts.exe = exe;
  struct stat folder {};
  facts.exe_folder_is_users_own = exe.has_parent_path() && ::stat(exe.parent_path().c_str(), &folder) == 0 &&
                                  folder.st_uid == ::geteuid() && (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  std::error_code ec;
  facts.installed = exe.parent_path().filename() == "bin" && std::filesystem::is_directory(installed_lib_dir(exe), ec);
  if (const char* v = std::getenv("XDG_DATA_HOME")) facts.xdg_data_home = v;
  if (const char* v = std::getenv("HOME")) facts.home = v;
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
    facts.account_home = found->pw_dir;
  facts.superuser = ::geteuid() == 0;
  return facts;
}

// The data folder beside the executable is for an executable the user owns:
// a build folder, or a copy in a folder of the user's own. Anything else
// would put the data where it does not belong to the user: beside someone
// else's copy (whose owner could read it), in a folder others may write to
// (where they could swap it), or in an install for every user, where nobody
// can create it and where, were it made there, root's saved passwords would
// sit in a folder of the system's programs. Root owns every system folder,
// so ownership alone cannot tell root's own copy from an install for every
// user; the install's layout can, and such an install keeps root's data in
// root's own data folder. A user's install into a prefix of the user's own
// (~/.local) is the user's copy and keeps its data beside it, where it
// always was.
Result<std::filesystem::path, std::string> choose_data_dir(const DataDirFacts& facts) {
  if (facts.exe_folder_is_users_own && !(facts.installed && facts.superuser)) return data_dir_beside(facts.exe);
  std::filesystem::path data_home;
  // The desktop's convention: a relative $XDG_DATA_HOME is to be ignored, as
  // is a relative $HOME (it would make the folder depend on where we start).
  if (std::filesystem::path(facts.xdg_data_home).is_absolute()) {
    data_home = facts.xdg_data_home;
  } else if (std::filesystem::path(facts.home).is_absolute()) {
    data_home = std::filesystem::path(facts.home) / ".local" / "share";
  } else if (std::filesystem::path(facts.account_home).is_absolute()) {
    data_home = std::filesystem::path(facts.account_home) / ".local" / "share";
  } else {
    return fail(std::string("Home directory not found"));
  }
  return data_home / "velmorine" / ".velmorine";
}

namespace {

// Each missing folder on the way to `dir`, and `dir` itself, made 0700: the
// desktop's rule for the folders of a user's data. Failures are left to show
// when something inside is opened.
void make_private_dirs(const std::filesystem::path& dir) {
  std::filesystem::path step;
  for (const auto& part : dir) {
    step /= part;
    if (step == step.root_path()) continue;
    ::mkdir(step.c_str(), 0700);
  }
}

}  // namespace

DataDir open_data_dir(std::optional<std::filesystem::path> chosen) {
  std::filesystem::path dir;
  if (chosen) {
    dir = std::move(*chosen);
  } else {
    auto exe = executable_path();
    if (!exe) die(exe.error());
    auto picked = choose_data_dir(data_dir_facts(*exe));
    if (!picked) die(picked.error());
    dir = std::move(*picked);
  }
  make_private_dirs(dir);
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

/*
 * Judges directories and driver files by mode bits and owner before they are used. A directory
 * just created passes through the same check_folder as one found in place, and open_present
 * applies the same test to the file it has opened.
 */
#include "folders.hpp"

#include "file_digest.hpp"

#include <runtime/files.hpp>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace velmorine::dylib {

namespace {

bool trusted_owner(uid_t owner) {
  if (owner == 0 || owner == ::geteuid()) return true;
  struct stat exe{};
  // When the executable cannot be examined, the owner is refused.
  return ::stat("/proc/self/exe", &exe) == 0 && exe.st_uid == owner;
}

bool others_may_change(const struct stat& st) {
  return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 || !trusted_owner(st.st_uid);
}

}  // namespace

Result<void, DriverError> check_folder(const std::filesystem::path& folder) {
  struct stat st{};
  if (::stat(folder.c_str(), &st) != 0) return fail(DriverError::io(errno_text(errno)));
  if (!S_ISDIR(st.st_mode)) return fail(DriverError::io(errno_text(ENOTDIR)));
  if (others_may_change(st))
    return fail(DriverError::io("the drivers directory may be written by other users: " + folder.string()));
  return {};
}

Result<void, DriverError> prepare_directory(const std::filesystem::path& directory, bool create) {
  struct stat st{};
  if (::stat(directory.c_str(), &st) != 0) {
    if (errno != ENOENT || !create) return fail(DriverError::io(errno_text(errno)));
    std::error_code ec;
    // Parents get the default mode; only the last directory is made 0700, by the mkdir below.
    std::filesystem::create_directories(directory.parent_path(), ec);
    if (ec) return fail(DriverError::io(ec.message()));
    // EEXIST means someone made the directory after the stat above; check_folder then judges what
    // is there.
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return fail(DriverError::io(errno_text(errno)));
  }
  return check_folder(directory);
}

Result<UniqueFd, DriverError> open_present(const std::filesystem::path& path) {
  auto fd = runtime::open_regular_file(path.string());
  if (!fd) {
    if (fd.error().kind == runtime::FileError::Kind::Os && fd.error().code == ENOENT) return UniqueFd();
    return fail(DriverError::io(fd.error().text()));
  }
  UniqueFd file(*fd);
  struct stat st{};
  // fstat looks at the opened file, not the path, so the answer holds for the descriptor the
  // caller will hash.
  if (::fstat(file.get(), &st) != 0) return fail(DriverError::io(errno_text(errno)));
  if (others_may_change(st))
    return fail(DriverError::io("the driver file may be written by other users: " + path.string()));
  return file;
}

}  // namespace velmorine::dylib

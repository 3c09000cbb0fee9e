#include <client_store/config_key.hpp>

#include <runtime/ids.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmorine::client_store {
namespace {

// Far more than a key; a longer file is refused without reading it all.
constexpr std::size_t key_file_limit = 4096;

std::string errno_text(int error) { return std::strerror(error); }

Result<ConfigKey, StoreError> key_from_text(std::string_view text, const std::string& source) {
  if (text.ends_with("\r\n")) {
    text.remove_suffix(2);
  } else if (text.ends_with('\n')) {
    text.remove_suffix(1);
  }
  ConfigKey key{};
  if (text.size() != key.size())
    return fail(StoreError::io("the store key in " + source + " must be " + std::to_string(key.size()) +
                               " bytes long, not " + std::to_string(text.size())));
  std::memcpy(key.data(), text.data(), key.size());
  return key;
}

// Reads the key file; ENOENT in `missing` when there is none.
Result<ConfigKey, StoreError> read_key_file(const std::filesystem::path& file, bool& missing) {
  missing = false;
  int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    missing = errno == ENOENT;
    return fail(StoreError::io("cannot read the store key " + file.string() + ": " + errno_text(errno)));
  }
  struct stat st {};
  std::string text;
  int error = 0;
  if (::fstat(fd, &st) != 0) {
    error = errno;
  } else if (!S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > key_file_limit) {
    ::close(fd);
    return fail(StoreError::io("the store key " + file.string() + " is not a key file"));
  } else {
    // A key file left readable by others by hand is its owner's alone again.
    if ((st.st_mode & 077) != 0) ::fchmod(fd, st.st_mode & 0600);
    char buffer[key_file_limit];
    for (;;) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error = errno;
      if (n <= 0 || text.size() + static_cast<std::size_t>(n) > key_file_limit) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  if (error != 0) return fail(StoreError::io("cannot read the store key " + file.string() + ": " + errno_text(error)));
  return key_from_text(text, file.string());
}

// Writes the built-in key beside the file and links it into place: the key
// file appears whole or not at all, and one that appeared meanwhile is kept.
Result<void, StoreError> create_key_file(const std::filesystem::path& file) {
  auto temp = file;
  temp += ".new-" + runtime::uuid_v4().substr(0, 8);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(StoreError::io("cannot create the store key " + file.string() + ": " + errno_text(errno)));
  const ConfigKey key = default_config_key();
  const char* p = reinterpret_cast<const char*>(key.data());
  std::size_t left = key.size();
  int error = 0;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::link(temp.c_str(), file.c_str()) != 0 && errno != EEXIST) error = errno;
  ::unlink(temp.c_str());
  if (error != 0) return fail(StoreError::io("cannot create the store key " + file.string() + ": " + errno_text(error)));
  return {};
}

}  // namespace

Result<ConfigKey, StoreError> load_config_key(const std::filesystem::path& key_file) {
  if (const char* value = std::getenv(store_key_variable); value && *value)
    return key_from_text(value, std::string(store_key_variable));
  bool missing = false;
  auto read = read_key_file(key_file, missing);
  if (read || !missing) return read;
  auto created = create_key_file(key_file);
  if (!created) return fail(std::move(created.error()));
  return read_key_file(key_file, missing);
}

}  // namespace velmorine::client_store

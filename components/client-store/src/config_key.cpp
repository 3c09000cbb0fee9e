#include <client_store/config_key.hpp>

#include <runtime/files.hpp>
#include <runtime/ids.hpp>

#include <openssl/crypto.h>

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

// Reads the key file through the bounded reader: a FIFO, device or directory
// at its name is refused before anything could wait on it, and no more than
// the limit is ever read. ENOENT in `missing` when there is none.
Result<ConfigKey, StoreError> read_key_file(const std::filesystem::path& file, bool& missing) {
  missing = false;
  auto text = runtime::read_regular_file(file.string(), key_file_limit);
  if (!text) {
    const runtime::FileError& e = text.error();
    missing = e.kind == runtime::FileError::Kind::Os && e.code == ENOENT;
    if (e.kind == runtime::FileError::Kind::Os && e.code != EISDIR)
      return fail(StoreError::io("cannot read the store key " + file.string() + ": " + e.text()));
    return fail(StoreError::io("the store key " + file.string() + " is not a key file (" + e.text() + ")"));
  }
  // A key file left readable by others by hand is its owner's alone again.
  struct stat st {};
  if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0)
    (void)::chmod(file.c_str(), st.st_mode & 0600);
  auto key = key_from_text(*text, file.string());
  if (!text->empty()) OPENSSL_cleanse(text->data(), text->size());
  return key;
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

/*
 * Hashes a driver file with OpenSSL and compares digests. file_sha256 works on a descriptor its
 * caller keeps, so the caller can go on to load the file it hashed; verify_driver_file opens a
 * path, runs the same hash and closes its own descriptor.
 */
#include "file_digest.hpp"

#include <dylib/manager.hpp>
#include <runtime/files.hpp>
#include <runtime/hex.hpp>

#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <system_error>
#include <unistd.h>

namespace velmorine::dylib {

std::string errno_text(int code) { return std::error_code(code, std::generic_category()).message(); }

Result<std::string, DriverError> file_sha256(int fd) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return fail(DriverError::io("SHA-256 unavailable"));
  std::array<unsigned char, 8192> piece{};
  off_t offset = 0;
  for (;;) {
    // pread takes its own offset and leaves the descriptor's position alone, so hashing starts at
    // byte 0 wherever that position stands.
    ssize_t n = ::pread(fd, piece.data(), piece.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(DriverError::io(errno_text(errno)));
    }
    if (n == 0) break;
    EVP_DigestUpdate(ctx.get(), piece.data(), static_cast<std::size_t>(n));
    offset += n;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &size);
  return runtime::hex_encode(std::span<const unsigned char>(digest, size));
}

// False means the file was read and differs; an error means it could not be opened or read.
Result<bool, DriverError> verify_driver_file(const std::filesystem::path& path, std::string_view sha256) {
  auto opened = runtime::open_regular_file(path.string());
  if (!opened) return fail(DriverError::io(opened.error().text()));
  const int fd = *opened;
  auto digest = file_sha256(fd);
  ::close(fd);
  if (!digest) return fail(std::move(digest.error()));
  return *digest == sha256;
}

}  // namespace velmorine::dylib

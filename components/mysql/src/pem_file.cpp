/*
 * Puts PEM text into anonymous memory files reachable by path, and builds the root bundle that the
 * connection code stores in one.
 */
#include "pem_file.hpp"

#include <openssl/x509.h>
#include <sys/mman.h>
#include <unistd.h>

#include <runtime/files.hpp>

#include <cstdlib>
#include <utility>

namespace velmorine::mysql {

PemFile::PemFile(std::string_view contents) {
  fd_ = memfd_create("velmorine-pem", MFD_CLOEXEC);
  if (fd_ < 0) return;
  std::size_t done = 0;
  while (done < contents.size()) {
    ssize_t n = ::write(fd_, contents.data() + done, contents.size() - done);
    // Closing and resetting here keeps a half-written PEM from passing ok().
    if (n <= 0) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
    done += static_cast<std::size_t>(n);
  }
  // Descriptor 7 gives "/proc/self/fd/7", which resolves only while fd_ stays open, so the object
  // must outlive the connect that reads it.
  path_ = "/proc/self/fd/" + std::to_string(fd_);
}

PemFile::~PemFile() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {
constexpr std::size_t kBundleLimit = 64u * 1024 * 1024;
}  // namespace

std::string system_roots_with(std::string_view extra) {
  const char* env = std::getenv(X509_get_default_cert_file_env());
  std::string bundle;
  // The first file that reads wins; if none does, the result is `extra` alone.
  for (const char* path : {env, X509_get_default_cert_file(), "/etc/ssl/certs/ca-certificates.crt"}) {
    if (!path || !*path) continue;
    // The variable may name anything; a CA bundle is a few hundred KiB.
    auto read = runtime::read_regular_file(path, kBundleLimit);
    if (!read) continue;
    bundle = std::move(*read);
    break;
  }
  // Otherwise the last END line would run into the first line of `extra`.
  if (!bundle.empty() && bundle.back() != '\n') bundle += '\n';
  bundle.append(extra);
  return bundle;
}

}  // namespace velmorine::mysql

/*
 * Streams a driver into a temporary file in the drivers directory, and gives it its final name
 * only once its digest matches. The body sink fills a shared Target while the request runs, and
 * the coroutine takes it over after the send completes. The order is write, sync, hash, rename, so
 * a file that fails a step before the rename never gets the final name. The caller receives the
 * open descriptor of the checked file.
 */
#include "download.hpp"

#include "file_digest.hpp"
#include "folders.hpp"

#include <http/client.hpp>

#include <cerrno>
#include <optional>
#include <fcntl.h>
#include <unistd.h>

namespace velmorine::dylib {

namespace {

// What the body sink shares with the task: touched by the transfer thread
// while the send runs, by the task after it completed.
struct Target {
  std::filesystem::path directory;
  std::string temp_path;
  UniqueFd fd;
  // The sink can only answer false, so the real cause waits here for the coroutine.
  std::optional<DriverError> failure;
  std::uint64_t written = 0;
  std::uint64_t max_bytes = 0;

  bool open() {
    if (auto ready = prepare_directory(directory, true); !ready) {
      failure = std::move(ready.error());
      return false;
    }
    // Placed beside the final file so that the rename stays within one directory. mkostemp
    // replaces the X's in this string, which then serves as the path.
    std::string pattern = (directory / ".download-XXXXXX").string();
    int fd_raw = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_raw < 0) {
      failure = DriverError::io(errno_text(errno));
      return false;
    }
    fd = UniqueFd(fd_raw);
    temp_path = std::move(pattern);
    return true;
  }

  bool write(std::string_view piece) {
    // Subtracting cannot wrap, because written never exceeds max_bytes. With a limit of 10 and 8
    // written, a piece of 2 passes and a piece of 3 is refused.
    if (piece.size() > max_bytes - written) {
      failure = DriverError::http("the driver file is larger than " + std::to_string(max_bytes) + " bytes");
      return false;
    }
    written += piece.size();
    while (!piece.empty()) {
      ssize_t n = ::write(fd.get(), piece.data(), piece.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failure = DriverError::io(n < 0 ? errno_text(errno) : "failed to write whole buffer");
        return false;
      }
      piece.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Harmless when nothing was opened or when called twice. It leaves `failure` alone, so the cause
  // can still be read afterwards.
  void discard() {
    if (!temp_path.empty()) ::unlink(temp_path.c_str());
    temp_path.clear();
    fd.reset();
  }
};

}  // namespace

// The spec holds string views, so their text must outlive the coroutine.
awaitable<Result<UniqueFd, DriverError>> download_driver(DriverSettings settings, DriverSpec spec) {
  const std::string url = driver_download_url(settings, spec);
  const auto final_path = driver_file_path(settings, spec);
  auto target = std::make_shared<Target>();
  target->directory = settings.directory;
  target->max_bytes = settings.max_download_bytes;

  http::Request request;
  request.url = url;
  request.body_sink = [target](std::uint16_t status, std::string_view piece) {
    if (status < 200 || status > 299) return true;  // an error page is not kept
    if (!target->fd && !target->open()) return false;
    return target->write(piece);
  };
  http::ClientOptions options;
  options.connect_timeout = settings.connect_timeout;
  options.timeout = settings.download_timeout;
  options.ca_file = settings.ca_file;
  http::Client client(std::move(options));
  auto response = co_await client.send(std::move(request));
  if (!response) {
    target->discard();
    // A stop by the sink also ends the send with an error, so the recorded cause goes first.
    if (target->failure) co_return fail(std::move(*target->failure));
    co_return fail(DriverError::http(http::describe_http_error(response.error())));
  }
  if (response->status < 200 || response->status > 299) co_return fail(DriverError::bad_status(response->status, url));
  // A successful reply with no body never reached the sink's open; an empty file is made so that
  // the digest decides.
  if (!target->fd && !target->open()) co_return fail(std::move(*target->failure));

  if (::fsync(target->fd.get()) != 0) {
    auto error = DriverError::io(errno_text(errno));
    target->discard();
    co_return fail(std::move(error));
  }
  auto digest = file_sha256(target->fd.get());
  if (!digest || *digest != spec.sha256) {
    target->discard();
    co_return fail(digest ? DriverError::checksum() : std::move(digest.error()));
  }
  if (::rename(target->temp_path.c_str(), final_path.c_str()) != 0) {
    auto error = DriverError::io(errno_text(errno));
    target->discard();
    co_return fail(std::move(error));
  }
  target->temp_path.clear();
  // Syncing the directory makes the new name durable. Its failure is ignored, as the checked file
  // is already in place.
  UniqueFd dir(::open(settings.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) ::fsync(dir.get());
  co_return std::move(target->fd);
}

}  // namespace velmorine::dylib

// Check, fetch when needed, load: one sequence at a time per driver name.
#include "download.hpp"
#include "file_digest.hpp"
#include "folders.hpp"
#include "shipped.hpp"

#include <dylib/manager.hpp>
#include <runtime/async_mutex.hpp>

#include <atomic>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <unordered_map>

namespace velmorine::dylib {

namespace {

// One lock per driver name, added on first use and kept for the process.
std::shared_ptr<runtime::AsyncMutex> driver_lock(std::string_view name) {
  static std::mutex guard;
  static std::unordered_map<std::string, std::shared_ptr<runtime::AsyncMutex>> locks;
  std::lock_guard lock(guard);
  auto& entry = locks[std::string(name)];
  if (!entry) entry = std::make_shared<runtime::AsyncMutex>();
  return entry;
}

// Loads the very file that was hashed: through its descriptor, so a file
// swapped on disk after the check is never what runs.
//
// The loader remembers the name a module was loaded under, and hands a loaded
// module back for a later load of the same name, even after its descriptor
// was closed and the number reused for another file. So each load gets a name
// of its own: "/proc/self/fd/N" behind a prefix of "/." and "//" segments
// that spells the load's number, which the kernel's lookup ignores.
std::string unique_fd_path(int fd) {
  static std::atomic<std::uint64_t> loads{0};
  std::string path;
  for (std::uint64_t n = loads.fetch_add(1) + 1; n != 0; n >>= 1) path += (n & 1) ? "/." : "//";
  return path + "/proc/self/fd/" + std::to_string(fd);
}

Result<SharedLibrary, DriverError> load(UniqueFd fd) {
  const std::string path = unique_fd_path(fd.get());
  ::dlerror();
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* why = ::dlerror();
    return fail(DriverError::loader(why ? std::string("dlopen failed: ") + why
                                        : "dlopen failed, but system did not report the error"));
  }
  return std::make_shared<const DriverLibrary>(module);
}

}  // namespace

awaitable<Result<SharedLibrary, DriverError>> ensure_driver_library(DriverSpec spec) {
  auto mutex = driver_lock(spec.name);
  auto held = co_await mutex->lock();
  const DriverSettings settings = driver_settings();
  auto shipped = open_shipped(settings.shipped, spec);
  if (!shipped) co_return fail(std::move(shipped.error()));
  if (*shipped) co_return load(std::move(*shipped));

  if (settings.directory.empty()) co_return fail(DriverError::io("no drivers directory is set"));
  const auto path = driver_file_path(settings, spec);

  std::error_code ec;
  const bool directory_exists = std::filesystem::exists(settings.directory, ec);
  if (directory_exists) {
    if (auto ready = prepare_directory(settings.directory, false); !ready) co_return fail(std::move(ready.error()));
  }
  auto present = directory_exists ? open_present(path) : Result<UniqueFd, DriverError>(UniqueFd());
  if (!present) co_return fail(std::move(present.error()));
  if (*present) {
    auto digest = file_sha256(present->get());
    if (!digest) co_return fail(std::move(digest.error()));
    if (*digest == spec.sha256) co_return load(std::move(*present));
  }
  present->reset();
  auto fetched = co_await download_driver(settings, spec);
  if (!fetched) co_return fail(std::move(fetched.error()));
  co_return load(std::move(*fetched));
}

}  // namespace velmorine::dylib

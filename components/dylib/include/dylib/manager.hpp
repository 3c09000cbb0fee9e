// Makes one native engine driver available: the library file in the drivers
// directory is hashed and, when it is missing or its SHA-256 differs from the
// digest compiled into the engine, fetched from the driver endpoint, checked
// and put in place; then exactly the checked bytes are loaded.
//
//   auto library = co_await dylib::ensure_driver_library(duckdb_spec);
//   auto connect = library->symbol<QvConnect>("qv_connect");
//
// One download at a time per driver name: two connects racing for a missing
// driver cause one download and get two handles.
#pragma once

#include <dylib/error.hpp>
#include <runtime/asio.hpp>
#include <runtime/result.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmorine::dylib {

// A driver's name (the file stem on disk, the first part of the download
// name), its release tag and the expected SHA-256 as 64 lower-case hex
// characters (compared as text).
struct DriverSpec {
  std::string_view name;
  std::string_view release;
  std::string_view sha256;
};

// The platform part of the download name.
inline constexpr std::string_view platform_triple = "x86_64-unknown-linux-gnu";

// Where drivers live and come from. A driver is looked for first in the
// folders that ship with the application (`shipped`, in order), then in the
// data folder's drivers directory, where a missing or stale one is fetched
// from the endpoint. The application sets both folders at start-up; the
// endpoint and an extra CA bundle come from VELMORINE_DRIVER_ENDPOINT and
// VELMORINE_DRIVER_CA when set.
struct DriverSettings {
  std::filesystem::path directory;  // "<data dir>/drivers"; empty: none set, nothing is fetched
  std::string endpoint;             // "https://host[:port]"; "/drivers/<file>" is appended
  std::optional<std::string> ca_file;
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(30)};
  std::chrono::milliseconds download_timeout{std::chrono::minutes(10)};
  // A download that passes this is stopped and its file removed before any
  // digest is taken: every driver is far smaller, so a longer body is not one.
  std::uint64_t max_download_bytes = 512u << 20;
  std::vector<std::filesystem::path> shipped;
};

void set_driver_settings(DriverSettings settings);
// The data folder's drivers directory and the shipped folders, keeping the endpoint.
void set_driver_folders(std::filesystem::path directory, std::vector<std::filesystem::path> shipped);
DriverSettings driver_settings();

// "<name>.so", the file in any drivers folder; "<directory>/<name>.so"; and
// "<endpoint>/drivers/<name>-<triple>-<release>.so".
std::string driver_file_name(const DriverSpec& spec);
std::filesystem::path driver_file_path(const DriverSettings& settings, const DriverSpec& spec);
std::string driver_download_url(const DriverSettings& settings, const DriverSpec& spec);

// One loaded driver module, shared by the connections that use it; the module
// is released when the last holder goes.
class DriverLibrary {
 public:
  explicit DriverLibrary(void* module) : module_(module) {}
  ~DriverLibrary();
  DriverLibrary(const DriverLibrary&) = delete;
  DriverLibrary& operator=(const DriverLibrary&) = delete;

  // The entry point of that name, looked up now; Loader when it is missing.
  Result<void*, DriverError> lookup(const char* name) const;
  template <class Fn>
  Result<Fn, DriverError> symbol(const char* name) const {
    auto address = lookup(name);
    if (!address) return fail(std::move(address.error()));
    return reinterpret_cast<Fn>(*address);
  }

 private:
  void* module_;
};

using SharedLibrary = std::shared_ptr<const DriverLibrary>;

awaitable<Result<SharedLibrary, DriverError>> ensure_driver_library(DriverSpec spec);

// True when the file's SHA-256 in lower-case hex equals `sha256`; Io when it
// cannot be opened or read (a directory, for one).
Result<bool, DriverError> verify_driver_file(const std::filesystem::path& path, std::string_view sha256);

}  // namespace velmorine::dylib

/*
 * Keeps one settings value for the process behind a mutex, and derives file names and download
 * URLs from a settings value passed in. Readers get a copy, so work under way keeps the settings
 * it began with.
 */
#include <dylib/manager.hpp>

#include <cstdlib>
#include <mutex>

namespace velmorine::dylib {

namespace {

// Where the drivers of this product are published; VELMORINE_DRIVER_ENDPOINT
// points a test or a mirror elsewhere.
constexpr std::string_view default_endpoint = "https://drivers.velmorine.dev";

DriverSettings initial_settings() {
  DriverSettings s;
  const char* endpoint = std::getenv("VELMORINE_DRIVER_ENDPOINT");
  // A variable set to nothing counts as unset.
  s.endpoint = endpoint && *endpoint ? endpoint : std::string(default_endpoint);
  if (const char* ca = std::getenv("VELMORINE_DRIVER_CA"); ca && *ca) s.ca_file = ca;
  return s;
}

std::mutex& settings_mutex() {
  static std::mutex m;
  return m;
}

// Callers must hold settings_mutex() while they use the reference. The environment is read once,
// on first use.
DriverSettings& current() {
  static DriverSettings s = initial_settings();
  return s;
}

}  // namespace

void set_driver_settings(DriverSettings settings) {
  std::lock_guard lock(settings_mutex());
  current() = std::move(settings);
}

// Changes the folders only; the endpoint, CA file and download bound stay as they were.
void set_driver_folders(std::filesystem::path directory, std::vector<std::filesystem::path> shipped) {
  std::lock_guard lock(settings_mutex());
  current().directory = std::move(directory);
  current().shipped = std::move(shipped);
}

DriverSettings driver_settings() {
  std::lock_guard lock(settings_mutex());
  return current();
}

std::string driver_file_name(const DriverSpec& spec) { return std::string(spec.name) + ".so"; }

std::filesystem::path driver_file_path(const DriverSettings& settings, const DriverSpec& spec) {
  return settings.directory / driver_file_name(spec);
}

std::string driver_download_url(const DriverSettings& settings, const DriverSpec& spec) {
  std::string base = settings.endpoint;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/drivers/" + std::string(spec.name) + "-" + std::string(platform_triple) + "-" +
         std::string(spec.release) + ".so";
}

}  // namespace velmorine::dylib

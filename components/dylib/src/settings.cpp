#include <dylib/manager.hpp>

#include <cstdlib>
#include <mutex>
#include <system_error>

namespace velmorine::dylib {

namespace {

// Where the drivers of this product are published; VELMORINE_DRIVER_ENDPOINT
// points a test or a mirror elsewhere.
constexpr std::string_view default_endpoint = "https://drivers.velmorine.dev";

DriverSettings initial_settings() {
  DriverSettings s;
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  s.directory = (ec ? std::filesystem::current_path(ec) : exe.parent_path()) / ".velmorine" / "drivers";
  const char* endpoint = std::getenv("VELMORINE_DRIVER_ENDPOINT");
  s.endpoint = endpoint && *endpoint ? endpoint : std::string(default_endpoint);
  if (const char* ca = std::getenv("VELMORINE_DRIVER_CA"); ca && *ca) s.ca_file = ca;
  return s;
}

std::mutex& settings_mutex() {
  static std::mutex m;
  return m;
}

DriverSettings& current() {
  static DriverSettings s = initial_settings();
  return s;
}

}  // namespace

void set_driver_settings(DriverSettings settings) {
  std::lock_guard lock(settings_mutex());
  current() = std::move(settings);
}

void set_drivers_directory(std::filesystem::path directory) {
  std::lock_guard lock(settings_mutex());
  current().directory = std::move(directory);
}

DriverSettings driver_settings() {
  std::lock_guard lock(settings_mutex());
  return current();
}

std::filesystem::path driver_file_path(const DriverSettings& settings, const DriverSpec& spec) {
  return settings.directory / (std::string(spec.name) + ".so");
}

std::string driver_download_url(const DriverSettings& settings, const DriverSpec& spec) {
  std::string base = settings.endpoint;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/drivers/" + std::string(spec.name) + "-" + std::string(platform_triple) + "-" +
         std::string(spec.release) + ".so";
}

}  // namespace velmorine::dylib

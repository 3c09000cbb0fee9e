#include "page_memory.hpp"

namespace velmorine::platform_gtk {

// A database window's page holds about 320 MB of its own when idle. Above
// 30 % of the limit (about 310 MB) a web process releases its caches at each
// check; above 35 % (about 360 MB: a large result shown, or one closed whose
// memory is still held) it also collects garbage and drops what can be
// rebuilt (compiled code), which gives a closed result's memory back. It is
// never killed for its size.
constexpr guint kMemoryLimitMb = 1024;
constexpr double kConservative = 0.30;
constexpr double kStrict = 0.35;
constexpr double kCheckSeconds = 2.0;

WebKitMemoryPressureSettings* page_memory_settings() {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, kMemoryLimitMb);
  webkit_memory_pressure_settings_set_conservative_threshold(settings, kConservative);
  webkit_memory_pressure_settings_set_strict_threshold(settings, kStrict);
  webkit_memory_pressure_settings_set_kill_threshold(settings, 0);
  webkit_memory_pressure_settings_set_poll_interval(settings, kCheckSeconds);
  return settings;
}

}  // namespace velmorine::platform_gtk

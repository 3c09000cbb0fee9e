#include "page_memory.hpp"

namespace velmorine::platform_gtk {

// A web process above 40 % of the limit (about 400 MB of its own) releases
// caches and collects garbage at each check; above 80 % it also drops what
// can be rebuilt (compiled code, layers). It is never killed for its size.
constexpr guint kMemoryLimitMb = 1024;
constexpr double kConservative = 0.4;
constexpr double kStrict = 0.8;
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

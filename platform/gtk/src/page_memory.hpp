// How the windows' web processes give memory back. WebKit frees memory of
// its own accord only under memory pressure, which by default starts at a
// third of the system's memory (at most 3 GB): a page that showed and closed
// a result of a million rows kept most of it for good. These settings start
// that release from a few hundred megabytes, checked every few seconds.
#pragma once

#include <webkit2/webkit2.h>

namespace velmorine::platform_gtk {

// New settings for the web context (freed by the caller).
WebKitMemoryPressureSettings* page_memory_settings();

}  // namespace velmorine::platform_gtk

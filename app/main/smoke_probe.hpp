// For the desktop smoke test only: with VELMORINE_SMOKE_PROBE=<dir> set, the
// application asks its connections page for get_theme over the real bridge,
// writes the answer to <dir>/theme.json and a screenshot to <dir>/screen.png,
// then closes that window once <dir>/close-connections exists.
#pragma once

#include <app/app.hpp>

void start_smoke_probe_if_asked(velmorine::app::App& app);

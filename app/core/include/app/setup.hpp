// The setup step the shell runs once its event loop has started.
#pragma once

#include <app/app.hpp>

namespace velmorine::app {

// Builds the window-state manager, opens the local store (its failure ends
// start-up), applies the saved theme, opens the command-line files or shows
// the connections window.
Result<void, std::string> setup_app(App& app);

}  // namespace velmorine::app

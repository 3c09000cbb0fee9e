// What happens when a window closes and when the application exits.
#pragma once

#include <app/app.hpp>
#include <app/window_state.hpp>
#include <platform/shell.hpp>

#include <string>

namespace velmorine::app {

// Physical geometry to logical pixels, nearest with halves away from zero,
// clamped to the field's range (NaN gives 0).
WindowState to_logical(double scale, platform::PhysicalSize inner, platform::PhysicalPosition outer);

// Saves the window's geometry (unless its connection was deleted), shows the
// connections window when this is the last window and not the connections
// window, then drops the window's connection (except for "settings" and
// "connections"). Never prevents the close.
void on_window_close_requested(App& app, const std::string& label);

// Saves every open window's geometry and writes the file once; writes
// nothing when no window is open or one window's geometry cannot be read.
void on_app_exit(App& app);

}  // namespace velmorine::app

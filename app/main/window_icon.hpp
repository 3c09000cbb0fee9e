// The icon every window shows: 64 x 64 RGBA pixels embedded in the executable,
// so a window has it even where no desktop entry or icon theme is installed.
#pragma once

namespace velmorine {

// Sets GTK's default window icon; call after GTK is initialised, before the
// first window is created.
void set_default_window_icon();

}  // namespace velmorine

// How the pages paint. With the web engine's compositing, every change of a
// page, a caret's blink too, makes a new frame of the whole window: drawn
// with OpenGL, in software where the machine has no graphics driver for it
// (llvmpipe, the usual case under a plain X server or a virtual machine), and
// handed whole to the display server. A blinking caret alone then costs a
// quarter of a core in the web process and more in the X server; and a window
// just mapped, or uncovered by a menu, stays empty until the next frame comes.
// Without it, the web process paints only the part that changed into a
// backing picture the window keeps, and the window draws from that picture at
// once whenever the display server asks. Our pages draw with 2D canvases and
// CSS, for which the engine's painting without compositing is complete.
#include "gtk_shell_impl.hpp"

namespace velmorine::platform_gtk {

void paint_without_compositing(WebKitSettings* settings) {
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace velmorine::platform_gtk

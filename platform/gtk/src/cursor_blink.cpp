// The pages' own text carets (the code editor draws its caret itself) blink
// as the desktop's text fields do: the desktop's GTK settings say whether a
// caret blinks, and for how long after the last key before it stays lit.
#include "gtk_shell_impl.hpp"

#include <string>

namespace velmorine::platform_gtk {

std::string cursor_blink_script() {
  gboolean blink = TRUE;
  gint timeout = 10;
  if (GtkSettings* settings = gtk_settings_get_default())
    g_object_get(settings, "gtk-cursor-blink", &blink, "gtk-cursor-blink-timeout", &timeout, nullptr);
  // GTK's largest timeout (G_MAXINT) means blinking for ever, as 0 does in the page.
  const int seconds = timeout >= 24 * 3600 ? 0 : timeout;
  return "window.__CURSOR_BLINK = {\"blink\":" + std::string(blink ? "true" : "false") +
         ",\"timeout\":" + std::to_string(seconds) + "};";
}

}  // namespace velmorine::platform_gtk

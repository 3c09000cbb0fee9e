#include "window_icon.hpp"

#include <gtk/gtk.h>

#include <cstddef>

namespace velmorine {

// Generated from app/assets/icons/64x64.rgba by CMake.
extern const unsigned char kWindowIconRgba[];
extern const std::size_t kWindowIconRgbaSize;

void set_default_window_icon() {
  constexpr int kSide = 64;
  if (kWindowIconRgbaSize != static_cast<std::size_t>(kSide * kSide * 4)) return;
  // The pixbuf borrows the static pixels; nothing to free.
  GdkPixbuf* icon = gdk_pixbuf_new_from_data(kWindowIconRgba, GDK_COLORSPACE_RGB, TRUE, 8, kSide, kSide, kSide * 4,
                                             nullptr, nullptr);
  gtk_window_set_default_icon(icon);
  g_object_unref(icon);
}

}  // namespace velmorine

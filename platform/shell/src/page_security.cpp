#include <platform/page_security.hpp>

namespace velmorine::platform {

std::string_view content_security_policy() {
  return "default-src 'self'; "
         "script-src 'self' 'wasm-unsafe-eval'; "
         "style-src 'self' 'unsafe-inline'; "
         "img-src 'self' data: blob:; "
         "font-src 'self' data:; "
         "connect-src 'self'; "
         "worker-src 'self' blob:; "
         "media-src 'none'; "
         "object-src 'none'; "
         "frame-src 'none'; "
         "frame-ancestors 'none'; "
         "form-action 'none'; "
         "base-uri 'none'";
}

bool is_openable_url(std::string_view url) {
  auto starts = [&](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      char c = url[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != prefix[i]) return false;
    }
    return true;
  };
  return starts("http://") || starts("https://") || starts("mailto:") || starts("tel:");
}

}  // namespace velmorine::platform

/*
 * Sets two limits for a page: the policy text on what it may load, and which URLs it may hand to
 * the opener, decided by the grant's own scope so both always agree.
 */
#include <platform/page_security.hpp>

#include <platform/page_grant.hpp>

namespace velmorine::platform {

// The literals join into one static string, so the view stays valid; each directive needs its
// closing semicolon to stay apart from the next.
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

bool is_openable_url(std::string_view url) { return url_in_scope(GrantScope::OpenerUrl, url); }

}  // namespace velmorine::platform

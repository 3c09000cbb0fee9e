// Header octets as JSON text and back: each octet is the character of the
// same number, so any byte a server sends survives the trip to the page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmorine::http_fetch {

std::string octets_to_utf8(std::string_view octets);
// Fails on invalid UTF-8 or a character above U+00FF.
std::optional<std::string> utf8_to_octets(std::string_view text);

}  // namespace velmorine::http_fetch

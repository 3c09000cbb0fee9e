// Standard base64 (RFC 4648 section 4). Bytes cross the page bridge and the
// SCRAM exchange in this form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmorine::runtime {

// Padded output.
std::string base64_encode(std::string_view bytes);

// Whether a decoder takes text whose '=' padding was left off. SCRAM
// attributes always carry it; the pages' bodies may omit it.
enum class Base64Padding { Optional, Required };

// Refuses (nullopt) anything that is not
// exactly one canonical encoding: characters outside the alphabet, text after
// the padding, impossible lengths, and set bits past the last byte. A
// decoder that stopped at the first '=' would silently drop the rest.
std::optional<std::string> base64_decode(std::string_view text, Base64Padding padding = Base64Padding::Optional);

}  // namespace velmorine::runtime

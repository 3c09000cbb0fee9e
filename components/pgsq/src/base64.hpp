// Standard Base64 (RFC 4648 alphabet) with canonical '=' padding, as SCRAM
// attributes carry it. Decoding is strict: wrong length, stray characters,
// bad padding or non-zero trailing bits are refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmorine::pgsq {

std::string base64_encode(std::string_view bytes);
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace velmorine::pgsq

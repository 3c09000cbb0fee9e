// SASLprep (RFC 4013) through ICU's stringprep profile.
#pragma once

#include <pgsq/error.hpp>
#include <runtime/result.hpp>

#include <string>
#include <string_view>

namespace velmorine::pgsq {

// The prepared UTF-8 text, or `Saslprep` with "prohibited character `{}`",
// "prohibited bidirectional text" or "empty string" (the preparation left
// nothing). Text that is not UTF-8 is refused as a prohibited U+FFFD.
Result<std::string, PgsqError> saslprep(std::string_view text);

// The password as the server prepares it when it stores the SCRAM verifier:
// unchanged when plain ASCII, the SASLprep result otherwise, and the raw bytes
// where preparation fails.
std::string saslprep_password(std::string_view password);

}  // namespace velmorine::pgsq

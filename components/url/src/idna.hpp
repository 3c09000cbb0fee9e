#pragma once

#include <runtime/result.hpp>
#include <url/error.hpp>

#include <string>
#include <string_view>

namespace velmorine::url::detail {

// The URL Standard's "domain to ASCII" with beStrict false: UTS #46 ToASCII
// with CheckBidi and CheckJoiners on, hyphen checks, STD3 rules and DNS
// length checks off, non-transitional. A result that is empty fails.
Result<std::string, UrlError> domain_to_ascii(std::string_view domain_utf8);

}  // namespace velmorine::url::detail

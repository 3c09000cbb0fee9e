// What the Cloudflare SQL services share: the API origins, the account,
// database and bucket ids as URL path segments, and the time limit of one
// exchange.
//
// An id goes into the URL that carries the bearer token, so it is
// percent-encoded as one path segment: "/", "?", "#" and "%" in it cannot
// move the request to another path, query or host. "." and "..", which
// would still walk the path, are refused.
#pragma once

#include <runtime/result.hpp>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmorine::cloudflare_api {

// "https://api.cloudflare.com", unless VELMORINE_CLOUDFLARE_API_ORIGIN names
// another origin (the tests' stand-in on loopback).
std::string cloudflare_api_origin();
// "https://api.sql.cloudflarestorage.com", or VELMORINE_R2_SQL_API_ORIGIN.
std::string r2_sql_api_origin();

// The id as one path segment; the reason when it cannot be one.
Result<std::string, std::string> path_segment(std::string_view what, std::string_view id);

// The longest one exchange may take, reply body included.
inline constexpr std::chrono::seconds exchange_limit{60};

// Milliseconds to the nearest whole number (halves away from zero); negative
// values and NaN give 0, values beyond 32 bits 4294967295.
std::uint32_t rounded_milliseconds(double ms);

}  // namespace velmorine::cloudflare_api

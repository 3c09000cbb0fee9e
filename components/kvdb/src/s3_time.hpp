// Points in time of S3 response headers: read from an HTTP date
// ("Wed, 01 May 2024 08:30:00 GMT") or an ISO 8601 UTC time
// ("2024-05-01T08:30:00.250Z"), written in RFC 3339 form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmorine::kvdb::s3 {

struct Instant {
  std::int64_t seconds = 0;  // since the Unix epoch
  std::uint32_t nanos = 0;
};

std::optional<Instant> parse_header_time(std::string_view text);

// "2024-05-01T08:30:00Z", "...:00.25Z" (microseconds, trailing zeros cut);
// outside the years 1 to 9999, seconds since the epoch ("-5", "12.5").
std::string rfc3339_text(Instant t);

}  // namespace velmorine::kvdb::s3

/*
 * Picks service origins from the environment, turns ids into URL path segments and fits durations
 * into 32 bits.
 */
#include <cloudflare_api/api.hpp>

#include <url/percent_encode.hpp>

#include <cmath>
#include <cstdlib>

namespace velmorine::cloudflare_api {

namespace {

std::string origin_from(const char* variable, std::string_view fallback) {
  const char* chosen = std::getenv(variable);
  // A variable set to an empty text counts as unset.
  return chosen && *chosen ? std::string(chosen) : std::string(fallback);
}

}  // namespace

std::string cloudflare_api_origin() { return origin_from("VELMORINE_CLOUDFLARE_API_ORIGIN", "https://api.cloudflare.com"); }

std::string r2_sql_api_origin() {
  return origin_from("VELMORINE_R2_SQL_API_ORIGIN", "https://api.sql.cloudflarestorage.com");
}

Result<std::string, std::string> path_segment(std::string_view what, std::string_view id) {
  // Percent-encoding leaves dots alone, so these two must be caught before it.
  if (id == "." || id == "..") return fail("the " + std::string(what) + " may not be '" + std::string(id) + "'");
  return url::percent_encode(id, url::EncodeSet::Component);
}

std::uint32_t rounded_milliseconds(double ms) {
  if (std::isnan(ms) || ms <= 0) return 0;
  const double r = std::round(ms);
  // The limit is tested after rounding and before the cast, since converting a double beyond the
  // 32-bit range is undefined.
  if (r >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(r);
}

}  // namespace velmorine::cloudflare_api

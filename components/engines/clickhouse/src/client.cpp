/*
 * Builds the client record from connection options, derives copies of it and reads timing from
 * reply headers. clickhouse_connect checks in order: first the URL, then the credentials, which go
 * into default headers only once valid_header_value accepts them. The record gets a random session
 * id here, and clones share it, while sessionless copies drop it.
 */
#include <engines/clickhouse/client.hpp>

#include <cell/number_text.hpp>
#include <json/text_reader.hpp>
#include <runtime/ids.hpp>

#include <cmath>

namespace velmorine::engines::clickhouse {

namespace {

// Unicode White_Space, over UTF-8 text; a broken sequence is not white space.
bool all_white_space(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    char32_t cp = c;
    std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (n == 0 || i + n > s.size()) return false;
    if (n > 1) {
      // Keeps the lead byte's payload bits, then adds six bits per following byte: C2 A0 gives 2,
      // then 2 * 64 + 0x20 = 0xA0, a no-break space.
      cp = c & (0x7F >> n);
      for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    const bool white = (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
                       (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
                       cp == 0x205F || cp == 0x3000;
    if (!white) return false;
    i += n;
  }
  return true;
}

}  // namespace

bool valid_header_value(std::string_view value) {
  for (char ch : value) {
    // Where char is signed, bytes from 0x80 up would be negative and fail the test below; the cast
    // lets UTF-8 text through.
    const auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != 0x09) || c == 0x7F) return false;
  }
  return true;
}

Result<ClickHouseClient, ClickHouseError> clickhouse_connect(ClickHouseOptions o) {
  const bool https = o.protocol == connection_config::HttpProtocol::Https;
  std::string host = o.host;
  // An IPv6 address needs brackets, or its colons would run into the port: ::1 becomes [::1].
  if (!host.empty() && host.front() != '[' && host.find(':') != std::string::npos) host = "[" + host + "]";
  auto parsed = url::Url::parse(std::string(https ? "https" : "http") + "://" + host + ":" + std::to_string(o.port));
  if (!parsed) return fail(ClickHouseError::url(std::string(parsed.error().message())));
  parsed->set_path("/");

  if (!valid_header_value(o.user) || !valid_header_value(o.password))
    return fail(ClickHouseError::invalid_header_value());
  http::HeaderMap headers;
  headers.append("X-ClickHouse-User", o.user);
  headers.append("X-ClickHouse-Key", std::move(o.password));
  headers.append("X-ClickHouse-Format", "JSONCompact");

  http::ClientOptions options;
  options.connect_timeout = connect_time_limit;
  options.timeout = statement_time_limit;
  // The credentials travel in headers; a redirection would hand them on.
  options.max_redirections = 0;
  if (o.proxy) options.tunnel = std::get<connection_config::SshProxyConfig>(*o.proxy);

  std::optional<std::string> database;
  // A blank name counts as no database. The name is otherwise kept as given, without trimming.
  if (!o.database.empty() && !all_white_space(o.database)) database = std::move(o.database);

  // The values are matched to the fields by position, so this list must follow the order in
  // ClickHouseClient; the last two fields keep their defaults.
  return ClickHouseClient{std::move(*parsed), runtime::uuid_v4(), std::move(database), 600, false,
                          http::Client(std::move(options)), std::move(headers)};
}

ClickHouseClient clone_clickhouse_client(const ClickHouseClient& client) { return client; }

ClickHouseClient sessionless_clickhouse_client(const ClickHouseClient& client) {
  ClickHouseClient copy = client;
  copy.session_id.clear();
  // The flag describes the session just dropped, so it can't hold for this copy.
  copy.database_sent = false;
  return copy;
}

std::uint32_t read_elapsed_ms(const http::HeaderMap& headers) {
  const std::string* summary = headers.first("x-clickhouse-summary");
  if (!summary) return 0;
  auto doc = json::parse(*summary);
  if (!doc || !doc->is_object()) return 0;
  const json::Value* ns = doc->find("elapsed_ns");
  if (!ns || !ns->is_string()) return 0;
  auto value = cell::double_text(ns->as_string());
  // NaN has to leave here, as it would pass both comparisons below and reach the cast.
  if (!value || std::isnan(*value)) return 0;
  // Rounds to the nearest millisecond: 1500000 ns gives 2, and 400000 ns gives 0.
  const double ms = std::round(*value / 1'000'000.0);
  if (ms <= 0) return 0;
  // Converting a double beyond the target's range is undefined behaviour, so large values and
  // infinity stop at the maximum.
  if (ms >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(ms);
}

}  // namespace velmorine::engines::clickhouse

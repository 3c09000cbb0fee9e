// The members of D1's replies that the client reads; others are skipped, a
// repeated member fails.
#pragma once

#include <json/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace velmorine::engines::cloudflare_d1 {

// Target structs for decoding a D1 reply, each tied to its JSON member names by a json Schema
// specialization further down. D1Data is the root of a successful reply and holds one
// D1QueryResult for each result entry, with that entry's rows and counters; D1Failure is the root
// of an error reply. The schemas bind fields by member pointer, so a struct field can be renamed
// freely, but the quoted strings must match what the service sends.
struct D1Results {
  std::vector<std::string> columns;
  // Cells stay undecoded JSON values because one row may mix kinds, such as a byte list, a number
  // and null.
  std::vector<std::vector<json::Value>> rows;
};
struct D1Meta {
  // Unsigned, so a reply with "changes":-1 fails to decode instead of wrapping to a huge count.
  std::uint64_t changes = 0;
  float duration = 0;  // milliseconds
};
struct D1QueryResult {
  D1Results results;
  // The initializers are no fallback: a result without "meta" fails with "missing field `meta`".
  D1Meta meta;
};
struct D1Data {
  std::vector<D1QueryResult> result;
};
struct D1Message {
  // Signed, since codes such as -10000 arrive.
  std::int32_t code = 0;
  std::string message;
};
struct D1Failure {
  std::vector<D1Message> errors;
};

}  // namespace velmorine::engines::cloudflare_d1

namespace velmorine::json {

template <>
struct Schema<engines::cloudflare_d1::D1Results> : Record<engines::cloudflare_d1::D1Results> {
  using R = engines::cloudflare_d1::D1Results;
  static constexpr std::string_view name = "Results";
  static constexpr auto fields = std::tuple{field("columns", &R::columns), field("rows", &R::rows)};
};
template <>
struct Schema<engines::cloudflare_d1::D1Meta> : Record<engines::cloudflare_d1::D1Meta> {
  using R = engines::cloudflare_d1::D1Meta;
  static constexpr std::string_view name = "Meta";
  static constexpr auto fields = std::tuple{field("changes", &R::changes), field("duration", &R::duration)};
};
template <>
struct Schema<engines::cloudflare_d1::D1QueryResult> : Record<engines::cloudflare_d1::D1QueryResult> {
  using R = engines::cloudflare_d1::D1QueryResult;
  static constexpr std::string_view name = "QueryResult";
  static constexpr auto fields = std::tuple{field("results", &R::results), field("meta", &R::meta)};
};
template <>
struct Schema<engines::cloudflare_d1::D1Data> : Record<engines::cloudflare_d1::D1Data> {
  static constexpr std::string_view name = "Data";
  static constexpr auto fields = std::tuple{field("result", &engines::cloudflare_d1::D1Data::result)};
};
template <>
struct Schema<engines::cloudflare_d1::D1Message> : Record<engines::cloudflare_d1::D1Message> {
  using R = engines::cloudflare_d1::D1Message;
  static constexpr std::string_view name = "Message";
  static constexpr auto fields = std::tuple{field("code", &R::code), field("message", &R::message)};
};
template <>
struct Schema<engines::cloudflare_d1::D1Failure> : Record<engines::cloudflare_d1::D1Failure> {
  static constexpr std::string_view name = "Failure";
  static constexpr auto fields = std::tuple{field("errors", &engines::cloudflare_d1::D1Failure::errors)};
};

}  // namespace velmorine::json

/*
 * Estimates the JSON size of an input from the lengths of its texts plus a fixed allowance per
 * element, without writing any JSON. `json_size_hint` chooses by the type of the value and hands
 * Redis values to `redis_size`, which sums the parts. Escapes are not counted, so a text full of
 * quotes can outgrow the result: it is a hint and not an upper bound.
 */
#include <kvdb/values_json.hpp>

#include <type_traits>

namespace velmorine::kvdb {
namespace {

// Beside its texts, each element's JSON has its quotes, separators and
// field names: `{"key":"","value":""},` for a pair, `"",` for a text.
constexpr std::size_t kPerElement = 24;
constexpr std::size_t kPerText = 4;
constexpr std::size_t kAround = 512;  // the record's other fields

std::size_t texts_size(const std::vector<std::string>& items) {
  std::size_t n = 0;
  for (const auto& s : items) n += s.size() + kPerText;
  return n;
}

// A pair of `ab` and `c` counts 2 + 1 + 24 = 27, against 25 characters written.
template <class Pair>
std::size_t pairs_size(const std::vector<Pair>& items) {
  std::size_t n = 0;
  for (const auto& p : items) {
    if constexpr (std::is_same_v<Pair, RedisZsetEntry>) {
      n += p.key.size() + p.score.size() + kPerElement;
    } else {
      n += p.key.size() + p.value.size() + kPerElement;
    }
  }
  return n;
}

std::size_t redis_size(const RedisValue& value) {
  return std::visit(
      [](const auto& v) -> std::size_t {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::string>) {
          return v.size();
        } else if constexpr (std::is_same_v<V, std::vector<std::string>>) {
          return texts_size(v);
        } else if constexpr (std::is_same_v<V, std::vector<RedisStream>>) {
          std::size_t n = 0;
          // The extra allowance covers the stream entry's own field names and brackets, beside
          // those counted for its pairs.
          for (const auto& entry : v) n += entry.id.size() + pairs_size(entry.fields) + kPerElement;
          return n;
        } else {
          return pairs_size(v);
        }
      },
      static_cast<const RedisValue::variant&>(value));
}

}  // namespace

std::size_t json_size_hint(const KvInput& input) {
  // With no value, just the allowance for the record's other fields remains.
  if (!input.value) return kAround;
  return kAround + std::visit(
                       [](const auto& v) -> std::size_t {
                         using V = std::decay_t<decltype(v)>;
                         if constexpr (std::is_same_v<V, RedisValue>) {
                           return redis_size(v);
                         } else {
                           // Bytes go out as a list of numbers, up to four characters each.
                           return std::is_same_v<V, std::string> ? v.size() : v.size() * 4;
                         }
                       },
                       static_cast<const GenericValue::variant&>(*input.value));
}

}  // namespace velmorine::kvdb

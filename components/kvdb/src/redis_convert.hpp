// Reply conversions of the Redis backend; each failure is the client's
// "Incompatible type - ..." text.
#pragma once

#include <kvdb/error.hpp>
#include <kvdb/values.hpp>
#include <resp/error.hpp>
#include <resp/parser.hpp>
#include <resp/reply.hpp>
#include <runtime/result.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmorine::kvdb::redis_convert {

using resp::Reply;
using resp::RespError;

Result<std::string, RespError> to_text(Reply r);
Result<std::int64_t, RespError> to_int(const Reply& r);
Result<std::optional<std::int64_t>, RespError> to_optional_int(const Reply& r);
Result<std::uint64_t, RespError> to_unsigned(const Reply& r);
Result<std::vector<std::string>, RespError> to_texts(Reply r);
// A flat array of alternating items, an array of two-item arrays, or a map,
// each pair built straight into an Entry{first, second} (RedisEntry,
// RedisZsetEntry).
template <class Entry>
Result<std::vector<Entry>, RespError> to_text_pairs(Reply r);
// to_text_pairs for a reply whose elements were streamed (resp::StreamTo):
// the usual shape, a flat run of UTF-8 bulk texts, is built into entries
// straight from the read buffer; anything else is kept as replies and given
// to to_text_pairs whole, so the result and its errors are the same.
template <class Entry>
class TextPairSink final : public resp::ElementSink {
 public:
  void expect(std::uint64_t elements) override;
  void text(resp::ReplyKind kind, std::string_view bytes) override;
  void element(Reply value) override;
  // `top` is the reply as it came back, without the streamed elements.
  Result<std::vector<Entry>, RespError> finish(Reply top);

 private:
  // From here on every element is kept as a reply, those before it too.
  void keep_as_replies();

  std::vector<Entry> entries_;
  std::optional<std::string> key_;  // the first half of the pair under way
  bool as_replies_ = false;
  std::vector<Reply> replies_;
};

// The cursor and the raw key names of a SCAN reply.
Result<std::pair<std::uint64_t, std::vector<std::string>>, RespError> to_scan_page(Reply r);
// The pairs of CONFIG GET: (name, count) by any of the shapes servers use.
Result<std::vector<std::pair<Reply, Reply>>, RespError> to_reply_pairs(Reply r);
// XRANGE: entries with their fields in the server's order.
Result<std::vector<RedisStream>, KvError> to_stream(Reply r);

inline KvError redis_error(RespError e) { return KvError::redis(std::move(e.text), e.cause()); }

}  // namespace velmorine::kvdb::redis_convert

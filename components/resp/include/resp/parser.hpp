// The incremental reply parser. Bytes arrive in pieces; `feed` takes what is
// there, finishes as many replies as it can and keeps the open aggregates of
// an unfinished one, so a reply of millions of elements is read in one pass
// however it is cut into reads.
//
// Server input is outside input: nesting depth, the size of one value, the
// element count of one aggregate and the memory of one reply are bounded, and
// each bound fails with its own text. A reply's memory is counted as decoded,
// not as sent: every element costs its `Reply` record (about 80 bytes, where
// ":1\r\n" is 4 on the wire) plus its text.
#pragma once

#include <resp/reply.hpp>
#include <runtime/result.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmorine::resp {

struct ParseLimits {
  std::size_t max_depth = 64;
  std::size_t max_value_bytes = 512u << 20;  // one bulk, verbatim or blob error
  std::size_t max_line_bytes = 1u << 20;     // one simple string, error, number line
  std::uint64_t max_elements = 1u << 24;     // one aggregate
  std::uint64_t max_reply_bytes = 512u << 20;  // one reply, decoded (see above)
};

// For the replies of a connection's handshake (HELLO, SELECT): a few fields,
// so a server cannot make a connect hold more than a little memory.
ParseLimits handshake_limits();

struct ProtocolError {
  std::string text;
  const std::string& message() const { return text; }
};

// Takes the elements of one large top-level aggregate as they are parsed, so
// a reply of a million texts is never held as a million Reply records: a bulk
// text comes as a view into the read buffer (valid during the call only),
// every other element as its finished Reply, in the server's order.
class ElementSink {
 public:
  virtual ~ElementSink() = default;
  // How many elements the aggregate announces, cut to what the reply's
  // budget could still hold: room may be made once, before the first.
  virtual void expect(std::uint64_t elements) { (void)elements; }
  // A non-null length-prefixed payload: Bulk, Verbatim ("fmt:text") or Error.
  virtual void text(ReplyKind kind, std::string_view bytes) = 0;
  virtual void element(Reply value) = 0;
};

class Parser {
 public:
  explicit Parser(ParseLimits limits = {}) : limits_(limits) {}

  // Consumes a prefix of `data`: every complete element in it (the caller
  // keeps the rest and offers it again with more bytes). Each finished
  // top-level reply is appended to `out`. After an error the parser is spent.
  Result<std::size_t, ProtocolError> feed(std::string_view data, std::vector<Reply>& out);

  // The limits for the replies that follow (between replies only).
  void set_limits(ParseLimits limits) { limits_ = limits; }
  bool idle() const { return stack_.empty() && reply_bytes_ == 0; }
  // The elements of the top-level reply that lands at `out[reply]` go to
  // `sink` when it is an array, map or set; the reply itself still lands
  // there, without them. Counted and bounded as if they were kept. A null
  // sink ends this (between replies only).
  void stream_to(ElementSink* sink, std::size_t reply) {
    sink_ = sink;
    sink_reply_ = reply;
  }

 private:
  struct Open {
    Reply reply;
    std::uint64_t remaining;
    std::uint64_t paid = 0;  // element records charged when the room was reserved
    bool streamed = false;   // its elements go to the sink
  };
  // Hands a finished element to the innermost open aggregate (or its sink).
  void add(Reply value);
  // Adds a finished element to the innermost open aggregate, closing every
  // aggregate that it completes.
  void finish(Reply value, std::vector<Reply>& out);
  // After an element was added to the innermost open aggregate: counts it,
  // closing every aggregate that it completes.
  void close_filled(std::vector<Reply>& out);

  ParseLimits limits_;
  std::vector<Open> stack_;
  std::uint64_t reply_bytes_ = 0;
  ElementSink* sink_ = nullptr;
  std::size_t sink_reply_ = 0;
};

// Parses exactly one whole reply from `data` (tests and tools).
Result<Reply, ProtocolError> parse_one(std::string_view data, ParseLimits limits = {});

}  // namespace velmorine::resp

#include <resp/parser.hpp>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace velmorine::resp {
namespace {

ProtocolError protocol(std::string what) { return ProtocolError{std::move(what)}; }

std::optional<std::int64_t> parse_int(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::int64_t v = 0;
  const char* first = s.data();
  if (*first == '+') ++first;  // RESP allows no sign, but some servers send one
  auto [p, ec] = std::from_chars(first, s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<double> parse_double(std::string_view s) {
  if (s == "inf" || s == "+inf") return HUGE_VAL;
  if (s == "-inf") return -HUGE_VAL;
  if (s == "nan" || s == "-nan") return std::nan("");
  if (s.empty()) return std::nullopt;
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

bool is_big_number(std::string_view s) {
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// What an element costs beside its text: its record in the parent's list.
constexpr std::uint64_t element_cost = sizeof(Reply);

}  // namespace

ParseLimits handshake_limits() {
  ParseLimits l;
  l.max_depth = 8;
  l.max_value_bytes = 16u << 10;
  l.max_line_bytes = 16u << 10;
  l.max_elements = 1024;
  l.max_reply_bytes = 256u << 10;
  return l;
}

void Parser::finish(Reply value, std::vector<Reply>& out) {
  if (stack_.empty()) {
    out.push_back(std::move(value));
    reply_bytes_ = 0;
    return;
  }
  add(std::move(value));
  close_filled(out);
}

void Parser::add(Reply value) {
  if (stack_.back().streamed) sink_->element(std::move(value));
  else stack_.back().reply.items.push_back(std::move(value));
}

void Parser::close_filled(std::vector<Reply>& out) {
  while (--stack_.back().remaining == 0) {
    Reply done = std::move(stack_.back().reply);
    stack_.pop_back();
    if (stack_.empty()) {
      out.push_back(std::move(done));
      reply_bytes_ = 0;
      return;
    }
    add(std::move(done));
  }
}

Result<std::size_t, ProtocolError> Parser::feed(std::string_view data, std::vector<Reply>& out) {
  std::size_t pos = 0;
  while (pos < data.size()) {
    auto eol = data.find("\r\n", pos);
    if (eol == std::string_view::npos) {
      if (data.size() - pos > limits_.max_line_bytes) return fail(ProtocolError{"Reply line too long"});
      break;
    }
    if (eol - pos > limits_.max_line_bytes) return fail(ProtocolError{"Reply line too long"});
    const char type = data[pos];
    std::string_view line = data.substr(pos + 1, eol - pos - 1);
    std::size_t next = eol + 2;

    // Charges one element with `text` bytes of payload to the reply; its
    // record is already paid for when it lands in room its parent reserved.
    auto count_bytes = [&](std::size_t text) -> bool {
      const bool reserved = !stack_.empty() && stack_.back().reply.items.size() < stack_.back().paid;
      reply_bytes_ += (reserved ? 0 : element_cost) + text;
      return reply_bytes_ <= limits_.max_reply_bytes;
    };
    // Built only when it is the answer: this runs once per element.
    auto too_large = [&] {
      return ProtocolError{"Reply too large (more than " + std::to_string(limits_.max_reply_bytes) + " bytes in memory)"};
    };

    // Length-prefixed payloads ($ = ! and the nulls among them).
    if (type == '$' || type == '=' || type == '!') {
      auto len = parse_int(line);
      if (!len || *len < -1) return fail(protocol("invalid bulk length"));
      if (*len == -1) {
        if (type != '$') return fail(protocol("invalid bulk length"));
        if (!count_bytes(0)) return fail(too_large());
        pos = next;
        finish(Reply::nil(), out);
        continue;
      }
      if (static_cast<std::uint64_t>(*len) > limits_.max_value_bytes)
        return fail(ProtocolError{"Reply value too large (" + std::to_string(*len) + " bytes)"});
      auto n = static_cast<std::size_t>(*len);
      if (data.size() - next < n + 2) break;  // wait for the whole value
      if (data[next + n] != '\r' || data[next + n + 1] != '\n') return fail(protocol("missing CRLF after bulk"));
      if (!count_bytes(n)) return fail(too_large());
      if (type == '=' && (n < 4 || data[next + 3] != ':')) return fail(protocol("invalid verbatim string"));
      const ReplyKind kind = type == '$' ? ReplyKind::Bulk : type == '=' ? ReplyKind::Verbatim : ReplyKind::Error;
      pos = next + n + 2;
      if (stack_.empty()) {
        Reply r;
        r.kind = kind;
        r.text.assign(data.substr(next, n));
        finish(std::move(r), out);
      } else if (stack_.back().streamed) {
        sink_->text(kind, data.substr(next, n));
        close_filled(out);
      } else {
        // The texts of a large aggregate are built where they stay.
        Reply& r = stack_.back().reply.items.emplace_back();
        r.kind = kind;
        r.text.assign(data.substr(next, n));
        close_filled(out);
      }
      continue;
    }

    // Simple lines keep at most their text; numbers and aggregates only their record.
    if (!count_bytes(type == '+' || type == '-' || type == '(' ? line.size() : 0))
      return fail(too_large());
    pos = next;
    switch (type) {
      case '+':
        finish(Reply::simple(std::string(line)), out);
        break;
      case '-':
        finish(Reply::error(std::string(line)), out);
        break;
      case ':': {
        auto v = parse_int(line);
        if (!v) return fail(protocol("invalid integer"));
        finish(Reply::int_reply(*v), out);
        break;
      }
      case '_':
        if (!line.empty()) return fail(protocol("invalid null"));
        finish(Reply::nil(), out);
        break;
      case '#': {
        if (line != "t" && line != "f") return fail(protocol("invalid boolean"));
        Reply r;
        r.kind = ReplyKind::Boolean;
        r.boolean = line == "t";
        finish(std::move(r), out);
        break;
      }
      case ',': {
        auto v = parse_double(line);
        if (!v) return fail(protocol("invalid double"));
        Reply r;
        r.kind = ReplyKind::Double;
        r.number = *v;
        finish(std::move(r), out);
        break;
      }
      case '(': {
        if (!is_big_number(line)) return fail(protocol("invalid big number"));
        Reply r;
        r.kind = ReplyKind::BigNumber;
        r.text.assign(line);
        finish(std::move(r), out);
        break;
      }
      case '*':
      case '%':
      case '~':
      case '>':
      case '|': {
        auto count = parse_int(line);
        if (!count || *count < -1) return fail(protocol("invalid aggregate length"));
        if (*count == -1) {
          if (type != '*') return fail(protocol("invalid aggregate length"));
          finish(Reply::nil(), out);
          break;
        }
        auto n = static_cast<std::uint64_t>(*count);
        if (n > limits_.max_elements) return fail(ProtocolError{"Reply has too many elements (" + std::to_string(n) + ")"});
        std::uint64_t items = (type == '%' || type == '|') ? 2 * n : n;
        if (type == '|') ++items;  // the annotated reply follows the pairs
        ReplyKind kind = type == '*'   ? ReplyKind::Array
                         : type == '%' ? ReplyKind::Map
                         : type == '~' ? ReplyKind::Set
                         : type == '>' ? ReplyKind::Push
                                       : ReplyKind::Attribute;
        if (items == 0) {
          finish(Reply::aggregate(kind, {}), out);
          break;
        }
        if (stack_.size() >= limits_.max_depth)
          return fail(ProtocolError{"Reply nested too deeply (more than " + std::to_string(limits_.max_depth) + " levels)"});
        Open open{Reply::aggregate(kind, {}), items};
        if (stack_.empty() && sink_ && out.size() == sink_reply_ &&
            (kind == ReplyKind::Array || kind == ReplyKind::Map || kind == ReplyKind::Set)) {
          // Nothing is kept here: each element is charged as it comes. The
          // sink may make room for what the budget could still hold, which
          // stays address space until the elements arrive.
          open.streamed = true;
          stack_.push_back(std::move(open));
          const std::uint64_t left = (limits_.max_reply_bytes - std::min(reply_bytes_, limits_.max_reply_bytes)) / element_cost;
          sink_->expect(std::min<std::uint64_t>(items, left));
          break;
        }
        // Room for the announced elements up front (a hash of a million fields
        // would otherwise be moved and its pages faulted in a score of times
        // as the list doubles), paid for at once from the reply's budget: the
        // count is the server's word, not yet its bytes, so a lying count
        // claims at most what the budget has left, and untouched room is
        // address space, not memory.
        const std::uint64_t left = (limits_.max_reply_bytes - std::min(reply_bytes_, limits_.max_reply_bytes)) / element_cost;
        const std::uint64_t room = std::min<std::uint64_t>(items, left);
        open.reply.items.reserve(static_cast<std::size_t>(room));
        open.paid = room;
        reply_bytes_ += room * element_cost;
        stack_.push_back(std::move(open));
        break;
      }
      default:
        return fail(protocol("unexpected reply type byte"));
    }
  }
  return pos;
}

Result<Reply, ProtocolError> parse_one(std::string_view data, ParseLimits limits) {
  Parser parser(limits);
  std::vector<Reply> out;
  auto used = parser.feed(data, out);
  if (!used) return fail(std::move(used.error()));
  if (out.size() != 1 || *used != data.size()) return fail(ProtocolError{"incomplete or surplus reply"});
  return std::move(out.front());
}

}  // namespace velmorine::resp

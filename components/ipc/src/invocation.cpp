#include <ipc/invocation.hpp>

#include <json/text_reader.hpp>

#include <cstring>

namespace velmorine::ipc {
namespace {

// A string member this long stays in the payload until it is read.
constexpr std::size_t long_text_bytes = 1 << 20;

// Argument objects keep repeated keys (the later one is found), so that a
// record read from one can refuse a field given twice instead of reading
// whichever came last.
constexpr auto kArgumentOrder = json::ObjectOrder::SortedKeepingRepeats;

struct PartialArguments {
  json::Value members;      // every top-level member that is well-formed
  std::string failed_key;   // the one whose value could not be read
};

// For a payload that failed to parse: when it is an object whose members are
// well-formed text and exactly one member's value cannot be read (a number
// out of range, nesting too deep), that member is the one to blame and the
// others stay readable. Otherwise nothing: the failure belongs to the whole
// payload.
std::optional<PartialArguments> blame_one_member(std::string_view payload) {
  json::TextReader r(payload);
  if (r.parse_whitespace() != '{') return std::nullopt;
  r.eat();
  json::Object members;
  std::optional<std::string> failed;
  bool first = true;
  for (;;) {
    auto more = r.has_next_key(first);
    if (!more) return std::nullopt;
    if (!*more) break;
    auto key = r.parse_key();
    if (!key) return std::nullopt;
    std::string name(*key);
    if (!r.parse_object_colon()) return std::nullopt;
    r.parse_whitespace();
    const std::size_t start = r.index();
    if (!r.ignore_value()) return std::nullopt;
    auto value = json::parse(payload.substr(start, r.index() - start), kArgumentOrder);
    if (value) {
      members.push_back({std::move(name), std::move(*value)});
    } else {
      if (failed) return std::nullopt;
      failed = std::move(name);
    }
  }
  if (!r.end_map() || !r.end() || !failed) return std::nullopt;
  json::sort_members_keeping_repeats(members);
  return PartialArguments{json::Value(std::move(members)), std::move(*failed)};
}

}  // namespace

Invocation::Invocation(InvokeRequest&& request)
    : call_{std::move(request.command), std::move(request.window_label)},
      payload_(std::move(request.payload)),
      raw_payload_(request.raw_payload),
      reply_(std::move(request.reply)) {}

void Invocation::parse_arguments() {
  if (payload_.size() >= long_text_bytes && parse_keeping_long_texts()) return;
  long_texts_.clear();
  // A payload that is not JSON at all holds no keys; the readers report the
  // parse error rather than a missing key that may well be there.
  auto parsed = json::parse(payload_, kArgumentOrder);
  if (parsed) {
    arguments_ = std::move(*parsed);
  } else if (auto partial = blame_one_member(payload_)) {
    arguments_ = std::move(partial->members);
    failed_key_ = std::move(partial->failed_key);
    payload_error_ = std::move(parsed.error());
  } else {
    arguments_ = json::Value{};
    payload_error_ = std::move(parsed.error());
  }
  payload_.clear();
  payload_.shrink_to_fit();
}

// The argument object read member by member: long strings are checked and
// left where they are, the other members are parsed as one object of their
// own (repeats kept as the whole parse keeps them, the later one found). Anything the whole parse
// would refuse or read otherwise makes this give up untouched, and the whole
// parse then reports it with its own text and position.
bool Invocation::parse_keeping_long_texts() {
  json::TextReader r(payload_);
  if (r.parse_whitespace() != '{' || !r.enter()) return false;
  r.eat();
  std::string small = "{";
  bool first = true;
  for (;;) {
    auto more = r.has_next_key(first);
    if (!more) return false;
    if (!*more) break;
    const std::size_t member_start = r.index();
    auto key_view = r.parse_key();
    if (!key_view) return false;
    std::string key(*key_view);
    if (!r.parse_object_colon()) return false;
    const int c = r.parse_whitespace();
    const std::size_t value_start = r.index();
    if (c == '"') {
      r.eat();
      if (!r.parse_str_to(nullptr)) return false;
    } else if (!r.parse_value(kArgumentOrder)) {
      return false;
    }
    const std::size_t value_end = r.index();
    if (c == '"' && value_end - value_start >= long_text_bytes) {
      long_texts_.insert_or_assign(std::move(key), Span{value_start, value_end});
      continue;
    }
    long_texts_.erase(key);  // a later member of that name wins
    if (small.size() > 1) small += ',';
    small.append(payload_, member_start, value_end - member_start);
  }
  if (!r.end_map() || !r.end()) return false;
  r.leave();
  small += '}';
  auto parsed = json::parse(small, kArgumentOrder);
  if (!parsed) return false;
  // A long string still named here came after any shorter member of its
  // name (a later one would have taken its place above): it is the value.
  if (!long_texts_.empty())
    std::erase_if(parsed->as_object(), [&](const json::Member& m) { return long_texts_.count(m.key) != 0; });
  arguments_ = std::move(*parsed);
  if (long_texts_.empty()) {
    payload_.clear();
    payload_.shrink_to_fit();
  }
  return true;
}

const json::Value* Invocation::argument(std::string_view key) {
  if (raw_payload_) return nullptr;
  if (!arguments_) parse_arguments();
  if (auto lv = long_values_.find(key); lv != long_values_.end()) return &lv->second;
  if (auto at = long_texts_.find(key); at != long_texts_.end()) {
    // Read as a value of its own by a reader that needs one: a copy.
    auto value = json::parse(std::string_view(payload_).substr(at->second.start, at->second.end - at->second.start));
    if (!value) return nullptr;  // checked while parsing; cannot fail
    return &long_values_.emplace(std::string(key), std::move(*value)).first->second;
  }
  return arguments_->find(key);
}

std::optional<std::string> Invocation::take_long_text(std::string_view key) {
  if (raw_payload_) return std::nullopt;
  if (!arguments_) parse_arguments();
  auto at = long_texts_.find(key);
  if (at == long_texts_.end() || long_values_.count(key) != 0) return std::nullopt;
  const Span span = at->second;
  long_texts_.erase(at);
  // Decoded over its own escaped form (never longer), from its first byte.
  char* const first = payload_.data() + span.start + 1;
  json::TextReader r(std::string_view(payload_).substr(span.start + 1, span.end - span.start - 1));
  auto size = r.parse_str_to(first);
  if (!size) return std::nullopt;  // checked while parsing; cannot fail
  if (!long_texts_.empty()) return std::string(first, *size);
  std::memmove(payload_.data(), first, *size);
  payload_.resize(*size);
  return std::exchange(payload_, std::string());
}

const json::Error* Invocation::payload_error_for(std::string_view key) const {
  if (!payload_error_) return nullptr;
  if (failed_key_ && *failed_key_ != key) return nullptr;
  return &*payload_error_;
}

}  // namespace velmorine::ipc

#include <ipc/invocation.hpp>

#include <json/text_reader.hpp>

namespace velmorine::ipc {

namespace {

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

const json::Value* Invocation::argument(std::string_view key) {
  if (raw_payload_) return nullptr;
  if (!arguments_) {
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
  return arguments_->find(key);
}

const json::Error* Invocation::payload_error_for(std::string_view key) const {
  if (!payload_error_) return nullptr;
  if (failed_key_ && *failed_key_ != key) return nullptr;
  return &*payload_error_;
}

}  // namespace velmorine::ipc

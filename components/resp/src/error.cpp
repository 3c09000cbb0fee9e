/*
 * Builds the error values that callers receive: each factory composes one text and picks a failure
 * cause. Lines from the server are split into code and detail, a known code is replaced by its
 * name, and the cause follows from the code. Errors raised on the client's side take their cause
 * from the kind instead. A reply of the wrong type is shown in a shortened rendering.
 */
#include <resp/error.hpp>

#include <runtime/hex.hpp>

#include <array>
#include <charconv>

namespace velmorine::resp {
namespace {

// The size is written out, so a new row needs it raised as well.
constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kinds{{
    {"ERR", "ResponseError"},
    {"EXECABORT", "ExecAbort"},
    {"LOADING", "BusyLoading"},
    {"NOSCRIPT", "NoScript"},
    {"MOVED", "Moved"},
    {"ASK", "Ask"},
    {"TRYAGAIN", "TryAgain"},
    {"CLUSTERDOWN", "ClusterDown"},
    {"CROSSSLOT", "CrossSlot"},
    {"MASTERDOWN", "MasterDown"},
    {"READONLY", "ReadOnly"},
    {"NOTBUSY", "NotBusy"},
    {"NOSUB", "NoSub"},
    {"NOPERM", "NoPerm"},
}};

std::string_view kind_name(ErrorKind k) {
  switch (k) {
    case ErrorKind::Io: return "Io";
    case ErrorKind::Parse: return "Parse";
    case ErrorKind::AuthenticationFailed: return "AuthenticationFailed";
    case ErrorKind::Resp3NotSupported: return "RESP3NotSupported";
    case ErrorKind::IncompatibleType: return "UnexpectedReturnType";
    // Server, Pipeline and Client all end up here.
    default: return "Client";
  }
}

// Appends a shortened form of `r`: quoted texts stop at 64 bytes, lists at 8 elements and nesting
// at a fixed depth, as the result goes into an error message.
void render(std::string& out, const Reply& r, int depth) {
  auto quoted = [&](std::string_view s) {
    out += '"';
    for (unsigned char c : s.substr(0, 64)) {
      if (c == '"' || c == '\\') out += '\\', out += static_cast<char>(c);
      else if (c < 0x20 || c >= 0x7f) {
        out += "\\x";
        runtime::append_hex_byte(out, c);
      } else
        out += static_cast<char>(c);
    }
    // The dots stand inside the quotes: a text of 70 bytes shows its first 64, then the dots.
    if (s.size() > 64) out += "...";
    out += '"';
  };
  switch (r.kind) {
    case ReplyKind::Nil: out += "nil"; return;
    case ReplyKind::Int: out += "int(" + std::to_string(r.integer) + ")"; return;
    case ReplyKind::Bulk: out += "bulk("; quoted(r.text); out += ")"; return;
    case ReplyKind::Simple: out += "status("; quoted(r.text); out += ")"; return;
    case ReplyKind::Okay: out += "ok"; return;
    case ReplyKind::Error: out += "error("; quoted(r.text); out += ")"; return;
    case ReplyKind::Double: {
      char buf[64];
      auto [p, ec] = std::to_chars(buf, buf + sizeof buf, r.number);
      // Should the conversion fail, the parentheses stay empty.
      out += "double(" + std::string(buf, ec == std::errc() ? p : buf) + ")";
      return;
    }
    case ReplyKind::Boolean: out += r.boolean ? "boolean(true)" : "boolean(false)"; return;
    case ReplyKind::BigNumber: out += "big-number(" + r.text + ")"; return;
    case ReplyKind::Verbatim: out += "verbatim("; quoted(r.text); out += ")"; return;
    default: break;
  }
  // Only the five aggregate kinds get past the switch, so the last branch can be nothing but an
  // attribute.
  const char* name = r.kind == ReplyKind::Array ? "array" : r.kind == ReplyKind::Map ? "map"
                     : r.kind == ReplyKind::Set ? "set" : r.kind == ReplyKind::Push ? "push" : "attribute";
  out += name;
  out += '[';
  // The outermost aggregate has depth 0, so four levels are opened and a fifth shows as
  // `array[...]`.
  if (depth > 3) {
    out += "...]";
    return;
  }
  // Map pairs are flattened, so eight elements are four pairs.
  for (std::size_t i = 0; i < r.items.size() && i < 8; ++i) {
    if (i) out += ", ";
    render(out, r.items[i], depth + 1);
  }
  if (r.items.size() > 8) out += ", ...";
  out += ']';
}

}  // namespace

// Returns an empty view for a code that is not in the table; `server_error_text` then keeps the
// code itself.
std::string_view server_error_kind_name(std::string_view code) {
  for (const auto& [c, name] : kinds)
    if (c == code) return name;
  return {};
}

// "ERR no such key" becomes "ResponseError: no such key", while "WRONGTYPE bad value" becomes
// "WRONGTYPE: bad value". A line without a blank gives the code or its name alone.
std::string server_error_text(std::string_view line) {
  std::string_view code = error_code(line);
  std::string_view name = server_error_kind_name(code);
  std::string text(name.empty() ? code : name);
  if (error_has_detail(line)) {
    text += ": ";
    text += error_detail(line);
  }
  return text;
}

std::string render_reply(const Reply& reply) {
  std::string out;
  render(out, reply, 0);
  return out;
}

namespace {

runtime::FailureCause cause_of_reply(std::string_view line) {
  const auto code = error_code(line);
  return code == "NOAUTH" || code == "WRONGPASS" ? runtime::FailureCause::Login : runtime::FailureCause::ServerRefusal;
}

runtime::FailureCause cause_of_kind(ErrorKind kind) {
  using runtime::FailureCause;
  // Without a `default`, a compiler can warn when a new kind is not handled; the return below
  // serves values outside the enum.
  switch (kind) {
    case ErrorKind::Server:
    case ErrorKind::Pipeline:
    case ErrorKind::Resp3NotSupported: return FailureCause::ServerRefusal;
    case ErrorKind::IncompatibleType:
    case ErrorKind::Parse: return FailureCause::Protocol;
    case ErrorKind::Io: return FailureCause::Network;
    case ErrorKind::AuthenticationFailed: return FailureCause::Login;
    case ErrorKind::Client: return FailureCause::Unclassified;
  }
  return FailureCause::Unclassified;
}

}  // namespace

RespError RespError::server(std::string_view line) {
  return {ErrorKind::Server, server_error_text(line), cause_of_reply(line)};
}

// Two failures read "Pipeline failures: [(Index 0, error: ...), (Index 2, error: ...)]". The first
// one decides the cause; an empty list is tested for because `front` needs an element.
RespError RespError::pipeline(const std::vector<std::pair<std::size_t, std::string_view>>& failed) {
  std::string text = failed.size() == 1 ? "Pipeline failure: [" : "Pipeline failures: [";
  for (std::size_t i = 0; i < failed.size(); ++i) {
    if (i) text += ", ";
    text += "(Index " + std::to_string(failed[i].first) + ", error: " + server_error_text(failed[i].second) + ")";
  }
  text += "]";
  return {ErrorKind::Pipeline, std::move(text),
          failed.empty() ? runtime::FailureCause::ServerRefusal : cause_of_reply(failed.front().second)};
}

RespError RespError::incompatible(std::string_view description, const Reply* value) {
  std::string text = "Incompatible type - ";
  text += description;
  if (value) text += " (value was " + render_reply(*value) + ")";
  return {ErrorKind::IncompatibleType, std::move(text), runtime::FailureCause::Protocol};
}

// "Failed to connect" with kind Io and detail "timed out" gives "Failed to connect - Io: timed
// out". The cause is the kind's default, which callers can replace through `because`.
RespError RespError::other(ErrorKind kind, std::string_view description, std::string_view detail) {
  std::string text(description);
  text += " - ";
  text += kind_name(kind);
  if (!detail.empty()) {
    text += ": ";
    text += detail;
  }
  return {kind, std::move(text), cause_of_kind(kind)};
}

}  // namespace velmorine::resp

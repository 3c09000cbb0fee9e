// The debug rendering of backend messages used in "expected ... but received"
// texts: the kind name followed by its fields. Server texts are made valid
// UTF-8 and quoted, so a hostile message cannot break the text around it.
#include <pgsq/messages.hpp>
#include <runtime/hex.hpp>
#include <runtime/ids.hpp>

namespace velmorine::pgsq {
namespace {

// Escaping runs after the bytes are made valid UTF-8, so the loop sees only well-formed text. For
// example, the three bytes a"b come out as "a\"b", outer quotes included.
std::string quoted(std::string_view bytes) {
  std::string s = "\"";
  for (char c : runtime::utf8_lossy(bytes)) {
    // Plain char may be signed: without the cast a UTF-8 byte such as 0xC3 could be negative, pass
    // the u < 0x20 test and be escaped as a control character.
    auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      s.push_back('\\');
      s.push_back(c);
    } else if (u < 0x20 || u == 0x7F) {
      s += "\\u{";
      if (u >= 0x10) s.push_back(runtime::hex_digit(u >> 4));
      s.push_back(runtime::hex_digit(u));
      s += "}";
    } else {
      s.push_back(c);
    }
  }
  return s + "\"";
}

// The view points at the by-value parameter, which is fine because quoted returns a string of its
// own before c goes away.
std::string char_text(char c) { return quoted(std::string_view(&c, 1)); }

template <class T, class F>
std::string list(const std::vector<T>& items, F each) {
  std::string s = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The separator goes before each item but the first, so an empty vector gives "[]" and no
    // comma trails.
    if (i) s += ", ";
    s += each(items[i]);
  }
  return s + "]";
}

// Fields keep the order of the vector, duplicates included; code C with value 42P01 renders as
// ["C": "42P01"].
std::string fields_text(const std::vector<ErrorField>& fields) {
  return list(fields, [](const ErrorField& f) { return char_text(f.code) + ": " + quoted(f.value); });
}

// The visitor for debug_text(BackendMessage). std::visit must be able to call it with every
// alternative, so a message kind added to the variant needs an overload here.
struct Render {
  // Picks the Authentication overload of debug_text, an exact match; the BackendMessage overload
  // would visit its way back here without end. An Ok request gives Authentication(Ok).
  std::string operator()(const Authentication& a) const { return "Authentication(" + debug_text(a) + ")"; }
  std::string operator()(const ErrorResponse& e) const { return "ErrorResponse { fields: " + fields_text(e.fields) + " }"; }
  std::string operator()(const ReadyForQuery& r) const { return "ReadyForQuery { status: " + char_text(r.status) + " }"; }
  std::string operator()(const CommandComplete& c) const { return "CommandComplete { tag: " + quoted(c.tag) + " }"; }
  std::string operator()(const EmptyQueryResponse&) const { return "EmptyQueryResponse"; }
  std::string operator()(const RowDescription& r) const {
    return "RowDescription { fields: " + list(r.fields, [](const FieldDescription& f) {
             return "{ name: " + quoted(f.name) + ", type_oid: " + std::to_string(f.type_oid) +
                    ", format: " + std::to_string(f.format) + " }";
           }) + " }";
  }
  // Only the number of values is shown, so cell contents stay out of error texts; CopyData
  // likewise gives just its length.
  std::string operator()(const DataRow& d) const { return "DataRow { values: " + std::to_string(d.size()) + " }"; }
  std::string operator()(const ParseComplete&) const { return "ParseComplete"; }
  std::string operator()(const BindComplete&) const { return "BindComplete"; }
  std::string operator()(const CloseComplete&) const { return "CloseComplete"; }
  std::string operator()(const PortalSuspended&) const { return "PortalSuspended"; }
  std::string operator()(const NoData&) const { return "NoData"; }
  std::string operator()(const ParameterDescription& p) const {
    return "ParameterDescription { types: " + list(p.types, [](std::uint32_t t) { return std::to_string(t); }) + " }";
  }
  std::string operator()(const NotificationResponse& n) const {
    return "NotificationResponse { process_id: " + std::to_string(n.process_id) + ", channel: " + quoted(n.channel) +
           ", payload: " + quoted(n.payload) + " }";
  }
  std::string operator()(const CopyData& d) const { return "CopyData { length: " + std::to_string(d.data.size()) + " }"; }
  std::string operator()(const CopyFail& f) const { return "CopyFail { message: " + quoted(f.message) + " }"; }
  std::string operator()(const CopyDone&) const { return "CopyDone"; }
  std::string operator()(const CopyResponse& c) const {
    // Any direction other than In or Out is named CopyBothResponse.
    const char* name = c.direction == CopyResponse::Direction::In    ? "CopyInResponse"
                       : c.direction == CopyResponse::Direction::Out ? "CopyOutResponse"
                                                                     : "CopyBothResponse";
    return std::string(name) + " { format: " + std::to_string(c.format) + ", column_formats: " +
           list(c.column_formats, [](std::int16_t f) { return std::to_string(f); }) + " }";
  }
  std::string operator()(const ParameterStatus& p) const {
    return "ParameterStatus { name: " + quoted(p.name) + ", value: " + quoted(p.value) + " }";
  }
  std::string operator()(const BackendKeyData& k) const {
    // The secret key is left out on purpose of the text: together with the process id it is what
    // cancel_steps sends to cancel a query.
    return "BackendKeyData { process_id: " + std::to_string(k.process_id) + " }";
  }
  std::string operator()(const NoticeResponse& n) const { return "NoticeResponse { fields: " + fields_text(n.fields) + " }"; }
};

}  // namespace

std::string debug_text(const Authentication& a) {
  using R = Authentication::Request;
  switch (a.request) {
    case R::Ok: return "Ok";
    case R::KerberosV5: return "KerberosV5";
    case R::CleartextPassword: return "CleartextPassword";
    case R::MD5Password: return "MD5Password";
    case R::SASL: return "SASL { mechanisms: " + list(a.mechanisms, [](const std::string& m) { return quoted(m); }) + " }";
    case R::SASLContinue: return "SASLContinue { data: " + quoted(a.data) + " }";
    case R::SASLFinal: return "SASLFinal { data: " + quoted(a.data) + " }";
  }
  // Reached only when request holds a value outside the cases above; without a default label,
  // compilers can warn about an enumerator that has no case.
  return "Unknown";
}

std::string debug_text(const BackendMessage& message) { return std::visit(Render{}, message); }

}  // namespace velmorine::pgsq

// Encoders of the frontend messages the client sends: each appends the type
// byte (none for the start-up and SSL request), the length, then the body.
#include <pgsq/messages.hpp>

namespace velmorine::pgsq {
namespace {

// The highest byte goes first, the protocol's network order: 8 becomes 00 00 00 08.
void put_i32(std::vector<std::uint8_t>& out, std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  out.push_back(static_cast<std::uint8_t>(u >> 24));
  out.push_back(static_cast<std::uint8_t>(u >> 16));
  out.push_back(static_cast<std::uint8_t>(u >> 8));
  out.push_back(static_cast<std::uint8_t>(u));
}

void put_bytes(std::vector<std::uint8_t>& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }

// The text is checked before anything is appended, so a failure leaves `out` as it was. A zero
// byte inside would end the string early for the server and turn the rest into other fields.
Result<void, PgsqError> put_cstr(std::vector<std::uint8_t>& out, std::string_view s, const char* what) {
  if (s.find('\0') != std::string_view::npos) {
    return fail(PgsqError::pgwire(std::string(what) + " contains a zero byte and cannot be sent"));
  }
  put_bytes(out, s);
  out.push_back(0);
  return {};
}

// Reserves the length word at `at` and fills it once the body is in place.
class Frame {
 public:
  // `start_` ends up on the length word, past the type byte if there is one. It is an index
  // because `out` may reallocate as the body grows. Without `finish` the length stays 0.
  Frame(std::vector<std::uint8_t>& out, char type) : out_(out), start_(out.size()) {
    if (type) out.push_back(static_cast<std::uint8_t>(type)), ++start_;
    put_i32(out, 0);
  }
  // Drops a message that could not be completed.
  void abandon(char type) { out_.resize(start_ - (type ? 1 : 0)); }
  void finish() {
    // The length counts itself but not the type byte: `SELECT 1` is 8 bytes plus its zero, so the
    // word holds 4 + 9 = 13 and the whole message takes 14.
    auto len = static_cast<std::uint32_t>(out_.size() - start_);
    out_[start_] = static_cast<std::uint8_t>(len >> 24);
    out_[start_ + 1] = static_cast<std::uint8_t>(len >> 16);
    out_[start_ + 2] = static_cast<std::uint8_t>(len >> 8);
    out_[start_ + 3] = static_cast<std::uint8_t>(len);
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::size_t start_;
};

}  // namespace

void encode_ssl_request(std::vector<std::uint8_t>& out) {
  put_i32(out, 8);
  put_i32(out, kSslRequestCode);
}

Result<void, PgsqError> encode_startup(std::vector<std::uint8_t>& out, const std::map<std::string, std::string>& params) {
  Frame f(out, 0);
  put_i32(out, kProtocolVersion);
  for (const auto& [name, value] : params) {
    auto ok = put_cstr(out, name, "a start-up parameter name");
    if (ok) ok = put_cstr(out, value, ("the start-up parameter " + name).c_str());
    // Earlier pairs may already be in the buffer, so the whole frame is dropped, while messages
    // queued before it stay.
    if (!ok) {
      f.abandon(0);
      return ok;
    }
  }
  // A zero byte where the next name would start ends the list.
  out.push_back(0);
  f.finish();
  return {};
}

Result<void, PgsqError> encode_password(std::vector<std::uint8_t>& out, std::string_view password) {
  Frame f(out, 'p');
  auto ok = put_cstr(out, password, "the password");
  if (!ok) {
    f.abandon('p');
    return ok;
  }
  f.finish();
  return {};
}

Result<void, PgsqError> encode_sasl_initial_response(std::vector<std::uint8_t>& out, std::string_view mechanism,
                                                     std::string_view data) {
  Frame f(out, 'p');
  auto ok = put_cstr(out, mechanism, "the SASL mechanism");
  if (!ok) {
    f.abandon('p');
    return ok;
  }
  // The data is counted, not zero-terminated, so this word tells the server where it ends.
  put_i32(out, static_cast<std::int32_t>(data.size()));
  put_bytes(out, data);
  f.finish();
  return {};
}

void encode_sasl_response(std::vector<std::uint8_t>& out, std::string_view data) {
  Frame f(out, 'p');
  put_bytes(out, data);
  f.finish();
}

Result<void, PgsqError> encode_query(std::vector<std::uint8_t>& out, std::string_view sql) {
  Frame f(out, 'Q');
  auto ok = put_cstr(out, sql, "the SQL text");
  if (!ok) {
    f.abandon('Q');
    return ok;
  }
  f.finish();
  return {};
}

}  // namespace velmorine::pgsq

/*
 * Builds the client's pre-login message and finds the encryption answer in the server's, both
 * being a table of five-byte entries (token, big-endian offset and length) closed by 0xFF, with
 * the option data behind it.
 */
#include "messages.hpp"
#include "wire.hpp"

namespace velmorine::tds {

std::string prelogin_request() {
  // Options: VERSION, ENCRYPTION (on), INSTOPT (no instance), THREADID, MARS (off).
  struct Option {
    std::uint8_t token;
    std::string data;
  };
  const Option options[] = {
      {0x00, std::string("\x00\x01\x00\x00\x00\x00", 6)},
      {0x01, std::string(1, static_cast<char>(encryption::On))},
      {0x02, std::string(1, '\0')},
      {0x03, std::string(4, '\0')},
      {0x04, std::string(1, '\0')},
  };
  Writer w;
  // Offsets count from the start of the message: five entries and the terminator take 26 bytes, so
  // the version's data is at 26 and, being six bytes long, puts the encryption byte at 32.
  std::size_t offset = std::size(options) * 5 + 1;
  for (const auto& o : options) {
    w.u8(o.token);
    w.u16_be(static_cast<std::uint32_t>(offset));
    w.u16_be(static_cast<std::uint32_t>(o.data.size()));
    offset += o.data.size();
  }
  w.u8(0xFF);
  for (const auto& o : options) w.raw(o.data);
  return std::move(w.bytes());
}

Result<std::uint8_t, TdsError> prelogin_encryption(std::span<const std::uint8_t> answer) {
  Reader r(answer);
  for (int i = 0; i < 64; ++i) {
    const std::uint8_t token = r.u8();
    if (!r.ok()) break;
    if (token == 0xFF) break;
    const std::size_t offset = r.u16_be();
    const std::size_t length = r.u16_be();
    // Checked for each entry before its token is looked at, so the index into the answer below
    // stays inside it.
    if (!r.ok() || offset + length > answer.size())
      return fail(TdsError::protocol("the pre-login answer's options point outside it"));
    if (token == 0x01) {
      if (length != 1) return fail(TdsError::protocol("the pre-login answer's encryption option is malformed"));
      return answer[offset];
    }
  }
  return fail(TdsError::protocol("the pre-login answer has no encryption option"));
}

}  // namespace velmorine::tds

#include "messages.hpp"
#include "wire.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>

namespace velmorine::tds {
namespace {

// The login record's password form: each byte's halves swapped, then XOR
// 0xA5. It only keeps the text from standing out; TLS is what protects it.
std::string scrambled(std::string utf16) {
  for (char& c : utf16) {
    const auto b = static_cast<std::uint8_t>(c);
    c = static_cast<char>((((b & 0x0F) << 4) | (b >> 4)) ^ 0xA5);
  }
  return utf16;
}

std::string host_name() {
  std::array<char, 256> b{};
  if (gethostname(b.data(), b.size() - 1) != 0) return {};
  return b.data();
}

}  // namespace

std::string login7_request(const ClientConfig& config, std::string_view sspi) {
  const bool integrated = std::holds_alternative<IntegratedLogin>(config.auth);
  const SqlLogin* sql = std::get_if<SqlLogin>(&config.auth);
  // Variable fields, in the order of their offset slots.
  const std::string fields[] = {
      utf16le_from_utf8(host_name()),
      sql ? utf16le_from_utf8(sql->user) : std::string(),
      sql ? scrambled(utf16le_from_utf8(sql->password)) : std::string(),
      utf16le_from_utf8(config.application_name),
      utf16le_from_utf8(config.host),
      std::string(),  // extension
      utf16le_from_utf8("Velmorine"),
      std::string(),  // language: the server's default
      utf16le_from_utf8(config.database),
  };
  constexpr std::size_t fixed = 94;
  Writer w;
  w.u32(0);  // total length, set below
  w.u32(0x74000004);  // TDS 7.4
  w.u32(requested_packet_size);
  w.u32(0x01000000);  // client program version
  w.u32(static_cast<std::uint32_t>(getpid()));
  w.u32(0);  // connection id
  w.u8(0xE0);                        // use the database, fail if it cannot be used, set the language
  w.u8(0x03 | (integrated ? 0x80 : 0));  // fail if the language cannot be set; ODBC semantics; integrated
  w.u8(config.readonly_intent ? 0x20 : 0x00);
  w.u8(0x00);
  w.u32(0);      // time zone
  w.u32(0x409);  // LCID
  std::size_t offset = fixed;
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    w.u16(static_cast<std::uint32_t>(offset));
    // Lengths count UTF-16 code units, except the extension's, which counts bytes.
    w.u16(static_cast<std::uint32_t>(i == 5 ? fields[i].size() : fields[i].size() / 2));
    offset += fields[i].size();
  }
  w.raw(std::string(6, '\0'));  // client id
  // The security token follows the texts; one of 64 KiB or more gives its
  // length in the long field alone.
  const bool long_sspi = sspi.size() >= 0xFFFF;
  w.u16(static_cast<std::uint32_t>(offset));
  w.u16(long_sspi ? 0xFFFF : static_cast<std::uint32_t>(sspi.size()));
  offset += sspi.size();
  for (int i = 0; i < 2; ++i) {  // attach file, change password: empty, so past a long token any offset will do
    w.u16(static_cast<std::uint32_t>(std::min<std::size_t>(offset, 0xFFFF)));
    w.u16(0);
  }
  w.u32(long_sspi ? static_cast<std::uint32_t>(sspi.size()) : 0);
  for (const auto& f : fields) w.raw(f);
  w.raw(sspi);
  w.put_u32_at(0, static_cast<std::uint32_t>(w.bytes().size()));
  return std::move(w.bytes());
}

namespace {

void all_headers(Writer& w, std::uint64_t transaction) {
  w.u32(22);  // all headers
  w.u32(18);  // this header
  w.u16(2);   // transaction descriptor
  w.u64(transaction);
  w.u32(1);   // outstanding requests
}

void plp_nvarchar_parameter(Writer& w, std::string_view utf8) {
  const std::string text = utf16le_from_utf8(utf8);
  w.u8(0);  // unnamed: by position
  w.u8(0);  // input
  w.u8(0xE7);
  w.u16(0xFFFF);  // nvarchar(max)
  w.raw(std::string(5, '\0'));
  w.u64(text.size());
  // Chunks of at most 64 KiB keep each length field small.
  for (std::size_t at = 0; at < text.size(); at += 65536) {
    const std::size_t n = std::min<std::size_t>(65536, text.size() - at);
    w.u32(static_cast<std::uint32_t>(n));
    w.raw(std::string_view(text).substr(at, n));
  }
  w.u32(0);
}

}  // namespace

std::string sql_batch_request(std::string_view sql, std::uint64_t transaction) {
  Writer w;
  all_headers(w, transaction);
  w.raw(utf16le_from_utf8(sql));
  return std::move(w.bytes());
}

std::string executesql_request(std::string_view sql, std::uint64_t transaction) {
  Writer w;
  all_headers(w, transaction);
  w.u16(0xFFFF);  // a procedure by number:
  w.u16(10);      // sp_executesql
  w.u16(0);
  plp_nvarchar_parameter(w, sql);
  plp_nvarchar_parameter(w, "");
  return std::move(w.bytes());
}

}  // namespace velmorine::tds

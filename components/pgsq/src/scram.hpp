// The client side of SCRAM-SHA-256 (RFC 5802 / RFC 7677) without channel
// binding, and the MD5 password answer. Pure computations: the start-up loop
// moves the messages, and may run the key derivation elsewhere.
#pragma once

#include <pgsq/error.hpp>
#include <runtime/result.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmorine::pgsq {

using Digest = std::array<std::uint8_t, 32>;

// The most PBKDF2 iterations a server may ask for (servers default to 4096;
// ten million already take seconds).
inline constexpr std::uint32_t kMaxScramIterations = 10'000'000;

struct ScramServerFirst {
  std::string nonce;  // exactly as sent
  std::string salt;   // decoded bytes
  std::uint32_t iterations = 0;
};

class ScramClient {
 public:
  // "n=" + the prepared, escaped user name + ",r=" + nonce. The name is used
  // as is when it is printable ASCII and goes through SASLprep otherwise; ','
  // and '=' are then written as "=2C" and "=3D".
  static Result<ScramClient, PgsqError> start(std::string_view user, std::string client_nonce);

  const std::string& client_first_message_bare() const { return first_bare_; }
  std::string client_first_message() const { return "n,," + first_bare_; }

  // Parses and keeps the server-first-message. Refused: empty or one-character
  // parts, an undecodable salt, a missing, zero or unparsable iteration count,
  // a count above kMaxScramIterations, non-UTF-8 text, and a server nonce
  // that does not extend ours.
  Result<ScramServerFirst, PgsqError> read_server_first(std::string_view message);

  // The client-final-message for the salted password of `read_server_first`'s
  // parameters; also fixes the server signature to expect.
  Result<std::string, PgsqError> client_final_message(const ScramServerFirst& first, const Digest& salted_password);

  // Accepts the server-final-message only when its verifier matches.
  Result<void, PgsqError> verify_server_final(std::string_view message) const;

 private:
  std::string nonce_;
  std::string first_bare_;
  std::string server_first_;
  Digest expected_server_signature_{};
};

// PBKDF2-HMAC-SHA-256, one 32-byte block. The password is prepared the way the
// server prepared it when storing the verifier (see saslprep_password).
Digest scram_salted_password(std::string_view password, std::string_view salt, std::uint32_t iterations);

// 64 to 127 characters from '!'..'~' without ',', from the secure random source.
std::string make_scram_nonce();

// "md5" + hex(MD5(hex(MD5(password + user)) + salt)).
std::string md5_password_answer(std::string_view user, std::string_view password,
                                const std::array<std::uint8_t, 4>& salt);

// The byte offset of the first invalid UTF-8 sequence, or npos.
std::size_t invalid_utf8_at(std::string_view text);

}  // namespace velmorine::pgsq

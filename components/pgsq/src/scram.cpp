/*
 * Carries out the client's side of a SCRAM-SHA-256 login and builds the answer to an MD5 password
 * request. A `ScramClient` keeps the exchange's state: `start` makes the bare first message,
 * `read_server_first` checks the reply and stores it, `client_final_message` signs both and
 * remembers the signature the server must show, and `verify_server_final` compares it. They must
 * be called in that order, with `scram_salted_password` run before the third on the salt and count
 * just read.
 */
#include "scram.hpp"

#include <runtime/base64.hpp>
#include "saslprep.hpp"

#include <runtime/hex.hpp>
#include <runtime/ids.hpp>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

namespace velmorine::pgsq {
namespace {

Result<Digest, PgsqError> hmac(const Digest& key, std::string_view data) {
  Digest out{};
  unsigned int len = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
            data.size(), out.data(), &len) ||
      len != out.size()) {
    return fail(PgsqError::hmac());
  }
  return out;
}

Digest sha256(const Digest& data) {
  Digest out{};
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), out.data(), &len, EVP_sha256(), nullptr);
  return out;
}

std::string as_text(const Digest& d) { return std::string(reinterpret_cast<const char*>(d.data()), d.size()); }

bool printable_ascii(std::string_view s) {
  for (char c : s) {
    // Bytes from 0x80 up fail either way: a signed `char` makes them negative, an unsigned one
    // puts them above 0x7E.
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

// Commas separate SCRAM attributes and '=' starts an escape, so neither may stand raw in a name:
// `a,b=c` becomes `a=2Cb=3Dc`.
std::string escape_name(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == ',') out += "=2C";
    else if (c == '=') out += "=3D";
    else out += c;
  }
  return out;
}

// Empty parts are kept, so `a,,b` gives three and an empty string gives one; both readers refuse
// such a part as malformed. The parts are views into `s` and must not outlive its text.
std::vector<std::string_view> split_commas(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  for (;;) {
    auto comma = s.find(',', at);
    parts.push_back(s.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  return parts;
}

std::string md5_hex(std::string_view data) {
  unsigned char out[16];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), out, &len, EVP_md5(), nullptr);
  return runtime::hex_encode(std::span<const unsigned char>(out, 16));
}

PgsqError utf8_error(const char* name, std::string_view text, std::size_t at) {
  (void)text;
  return PgsqError::utf8(name, "invalid utf-8 sequence at index " + std::to_string(at));
}

}  // namespace

// Returns the index of the lead byte of the first bad sequence, or npos. `n` counts the
// continuation bytes, each adding six bits to `cp`: E2 82 AC goes 0x2, 0x82, 0x20AC.
std::size_t invalid_utf8_at(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t n;
    std::uint32_t cp;
    if (c < 0x80) { ++i; continue; }
    if (c >= 0xC2 && c <= 0xDF) { n = 1; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { n = 2; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { n = 3; cp = c & 0x07; }
    else return i;
    for (std::size_t k = 1; k <= n; ++k) {
      if (i + k >= s.size()) return i;
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return i;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Well-formed bytes can still spell a value that has a shorter form, a UTF-16 surrogate or one
    // past U+10FFFF: ED A0 80 gives U+D800 and is refused here.
    if ((n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF))) return i;
    i += n + 1;
  }
  return std::string_view::npos;
}

Result<ScramClient, PgsqError> ScramClient::start(std::string_view user, std::string client_nonce) {
  std::string attribute = "n=" + std::string(user);
  if (!printable_ascii(attribute)) {
    // Preparation comes before escaping because it can produce new commas or equals signs, such as
    // ',' from the full-width U+FF0C. A name that cannot be prepared fails the start, whereas a
    // password falls back to its raw bytes.
    auto prepared = saslprep(attribute);
    if (!prepared) return fail(prepared.error());
    attribute = std::move(*prepared);
  }
  ScramClient c;
  c.nonce_ = std::move(client_nonce);
  c.first_bare_ = "n=" + escape_name(std::string_view(attribute).substr(2)) + ",r=" + c.nonce_;
  return c;
}

Result<ScramServerFirst, PgsqError> ScramClient::read_server_first(std::string_view message) {
  ScramServerFirst first;
  bool have_iterations = false;
  for (auto part : split_commas(message)) {
    if (part.size() < 2) return fail(PgsqError::msg("malformed SCRAM server-first-message"));
    auto value = part.substr(2);
    switch (part[0]) {
      case 'r': first.nonce = std::string(value); break;
      case 's': {
        auto salt = runtime::base64_decode(value, runtime::Base64Padding::Required);
        if (!salt) return fail(PgsqError::base64("salt"));
        first.salt = std::move(*salt);
        break;
      }
      case 'i': {
        // An optional '+' and digits only, within 32 bits; anything else is
        // refused rather than silently replaced by a default.
        auto digits = value.starts_with('+') ? value.substr(1) : value;
        std::uint32_t n = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        have_iterations = !digits.empty() && ec == std::errc() && end == digits.data() + digits.size() && n > 0;
        if (!have_iterations) return fail(PgsqError::msg("invalid SCRAM iteration count"));
        // The count is the server's to choose and costs our CPU: one far
        // above what any server configures would hold the connect for minutes.
        if (n > kMaxScramIterations) {
          return fail(PgsqError::msg("the server asks for " + std::to_string(n) +
                                     " SCRAM iterations, more than the limit of " +
                                     std::to_string(kMaxScramIterations)));
        }
        first.iterations = n;
        break;
      }
      default: break;
    }
  }
  if (!have_iterations) return fail(PgsqError::msg("invalid SCRAM iteration count"));
  if (auto at = invalid_utf8_at(first.nonce); at != std::string_view::npos) return fail(utf8_error("nonce", first.nonce, at));
  if (auto at = invalid_utf8_at(message); at != std::string_view::npos) return fail(utf8_error("message", message, at));
  // The reply must carry our nonce at its front, which ties it to this exchange.
  if (!first.nonce.starts_with(nonce_)) {
    return fail(PgsqError::msg("the server nonce does not extend the client nonce"));
  }
  // Kept byte for byte because the signatures cover the exact message, and stored only once the
  // checks above have passed.
  server_first_ = std::string(message);
  return first;
}

Result<std::string, PgsqError> ScramClient::client_final_message(const ScramServerFirst& first,
                                                                  const Digest& salted_password) {
  auto client_key = hmac(salted_password, "Client Key");
  if (!client_key) return fail(client_key.error());
  auto server_key = hmac(salted_password, "Server Key");
  if (!server_key) return fail(server_key.error());
  Digest stored_key = sha256(*client_key);

  std::string without_proof = "c=biws,r=" + first.nonce;
  // Both sides sign this same text, so a difference in any of the three messages makes the
  // signatures disagree.
  std::string auth_message = first_bare_ + "," + server_first_ + "," + without_proof;
  auto client_signature = hmac(stored_key, auth_message);
  if (!client_signature) return fail(client_signature.error());
  auto server_signature = hmac(*server_key, auth_message);
  if (!server_signature) return fail(server_signature.error());
  expected_server_signature_ = *server_signature;

  Digest proof{};
  // The XOR hides the client key. The server computes the same signature from its stored key, XORs
  // it out again and checks that the result hashes to the stored key.
  for (std::size_t i = 0; i < proof.size(); ++i) proof[i] = (*client_key)[i] ^ (*client_signature)[i];
  return without_proof + ",p=" + runtime::base64_encode(as_text(proof));
}

Result<void, PgsqError> ScramClient::verify_server_final(std::string_view message) const {
  std::optional<std::string> verifier;
  for (auto part : split_commas(message)) {
    if (part.size() < 2) return fail(PgsqError::msg("malformed SCRAM server-final-message"));
    if (part[0] != 'v') continue;
    auto decoded = runtime::base64_decode(part.substr(2), runtime::Base64Padding::Required);
    if (!decoded) return fail(PgsqError::base64("verifier"));
    verifier = std::move(*decoded);
  }
  // A message without a `v` part fails with the same text as a wrong signature. A match shows that
  // the server holds the key derived from the password.
  if (!verifier || !runtime::constant_time_equal(*verifier, as_text(expected_server_signature_))) {
    return fail(PgsqError::msg("verification failed: MAC tag mismatch"));
  }
  return {};
}

Digest scram_salted_password(std::string_view password, std::string_view salt, std::uint32_t iterations) {
  std::string prepared = saslprep_password(password);
  Digest out{};
  // OpenSSL takes the count as a signed int, hence the clamp. The work grows with the count, which
  // `read_server_first` has already limited.
  PKCS5_PBKDF2_HMAC(prepared.data(), static_cast<int>(prepared.size()), reinterpret_cast<const unsigned char*>(salt.data()),
                    static_cast<int>(salt.size()), static_cast<int>(std::clamp<std::uint32_t>(iterations, 1, 0x7FFFFFFF)),
                    EVP_sha256(), static_cast<int>(out.size()), out.data());
  return out;
}

std::string make_scram_nonce() {
  unsigned char extra;
  runtime::random_bytes({&extra, 1});
  // The low six bits add 0 to 63, for a length of 64 to 127: 200 & 63 is 8, giving 72.
  std::size_t length = 64 + (extra & 63);
  std::string nonce;
  nonce.reserve(length);
  unsigned char pool[256];
  std::size_t used = sizeof pool;
  while (nonce.size() < length) {
    if (used == sizeof pool) {
      runtime::random_bytes(pool);
      used = 0;
    }
    unsigned char b = pool[used++];
    // Rejection sampling keeps the 93 allowed characters uniform: 94 printable
    // characters '!'..'~' fit 2 times into 188 values; ',' is drawn again.
    if (b >= 188) continue;
    // Both 11 and 105 land on ',', which would split the nonce when the message is parsed.
    char c = static_cast<char>('!' + b % 94);
    if (c == ',') continue;
    nonce += c;
  }
  return nonce;
}

std::string md5_password_answer(std::string_view user, std::string_view password,
                                const std::array<std::uint8_t, 4>& salt) {
  // The inner digest enters the outer one as 32 hex characters, not 16 raw bytes, with the four
  // salt bytes after it.
  std::string inner = md5_hex(std::string(password) + std::string(user));
  return "md5" + md5_hex(inner + std::string(reinterpret_cast<const char*>(salt.data()), salt.size()));
}

}  // namespace velmorine::pgsq

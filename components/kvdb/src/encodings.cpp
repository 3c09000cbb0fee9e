/*
 * Converts keys and values between raw bytes and text, guesses the content type of a value to be
 * written, and settles the TLS offer. A key that is not UTF-8 is held as `0x` and hex digits:
 * `key_from_bytes` makes that form and `key_to_bytes` undoes it. The TLS offer is built on first
 * use and kept; `install_tls_crypto_provider` reports whether that worked, and
 * `tls_crypto_provider` returns the offer, empty on failure.
 */
#include <kvdb/encodings.hpp>

#include "media_types.hpp"

#include <runtime/base64.hpp>
#include <runtime/hex.hpp>

#include <algorithm>
#include <array>
#include <mutex>

namespace velmorine::kvdb {
namespace {

// Looks at the last path component: `a.tar.gz` gives `gz`, while `.profile` and `name.` give
// nothing. The result is a view into `path` and must not outlive it.
std::string_view extension_of(std::string_view path) {
  auto slash = path.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "..") return {};
  auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

}  // namespace

Result<std::string, KvError> key_to_bytes(const Key& key) {
  if (!key.is_bytes()) return key.text();
  const std::string& t = key.text();
  // The `substr(2)` below skips the `0x` and would throw on a text shorter than that.
  if (t.size() < 2) return fail(invalid_hex_key());
  auto bytes = runtime::hex_decode(std::string_view(t).substr(2));
  if (!bytes) return fail(invalid_hex_key());
  return std::move(*bytes);
}

bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0, n = s.size();
  while (i < n) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    std::uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07;
    else return false;
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // The lead byte alone does not exclude these: E0 80 80 decodes to 0, an overlong form, and F4
    // 90 80 80 to 0x110000, past the last code point.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

Key key_from_bytes(std::string bytes) {
  if (is_valid_utf8(bytes)) return Key::string(std::move(bytes));
  std::string t = "0x";
  runtime::append_hex(t, bytes);
  return Key::bytes(std::move(t));
}

// The flag is true when the text is base64, which the reader needs to know to get the bytes back.
std::pair<std::string, bool> bytes_to_text_or_base64(std::string bytes) {
  if (is_valid_utf8(bytes)) return {std::move(bytes), false};
  return {runtime::base64_encode(bytes), true};
}

std::string guess_content_type(const InputValue& value) {
  // A value given inline is typed by its alternative, without a look at its contents. The other
  // alternative is a path, typed by its extension.
  if (value.index() == 0) {
    const auto& g = std::get<0>(value);
    return g.index() == 0 ? "text/plain" : "application/octet-stream";
  }
  std::string_view ext = extension_of(std::get<1>(value));
  if (ext.empty() || !is_valid_utf8(ext)) return "application/octet-stream";
  return media_type_of(ext).value_or("application/octet-stream");
}

namespace {

// Three TLS 1.3 suites and six forward-secret AEAD TLS 1.2 suites, nothing
// static-RSA or CBC; the hybrid post-quantum group first where OpenSSL knows
// it (3.5 and later), then X25519, P-256 and P-384.
constexpr std::string_view tls13_suites = "TLS_AES_256_GCM_SHA384:TLS_AES_128_GCM_SHA256:TLS_CHACHA20_POLY1305_SHA256";
constexpr std::string_view tls12_ciphers =
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-ECDSA-CHACHA20-POLY1305:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-CHACHA20-POLY1305";
constexpr std::string_view hybrid_group = "X25519MLKEM768";
constexpr std::string_view classic_groups = "X25519:P-256:P-384";

// Either `offer` is set and `failure` is empty, or `offer` is empty and `failure` says why.
struct Installed {
  std::optional<net::TlsOffer> offer;
  std::string failure;
};

Installed build_provider() {
  net::TlsOffer offer{std::string(tls13_suites), std::string(tls12_ciphers),
                      std::string(hybrid_group) + ":" + std::string(classic_groups)};
  // If the offer is refused with the hybrid group, it is cut to the classic groups and checked
  // again; a second refusal is the failure that is kept.
  if (!net::check_tls_offer(offer)) offer.groups = std::string(classic_groups);
  if (auto checked = net::check_tls_offer(offer); !checked) return {std::nullopt, checked.error().text};
  return {std::move(offer), {}};
}

const Installed& installed() {
  // Initialised once, even when several threads call first, so callers share one result and the
  // references handed out stay valid until the process exits.
  static const Installed provider = build_provider();
  return provider;
}

}  // namespace

Result<void, KvError> install_tls_crypto_provider() {
  const auto& provider = installed();
  if (!provider.offer) return fail(KvError::message("Failed to install TLS crypto provider: " + provider.failure));
  return {};
}

const std::optional<net::TlsOffer>& tls_crypto_provider() { return installed().offer; }

std::string reply_status_text(std::optional<int> status) { return status ? std::to_string(*status) : "None"; }

}  // namespace velmorine::kvdb

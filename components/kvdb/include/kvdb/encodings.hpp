// How keys, values and media types cross between the page's text and the
// stores' bytes.
#pragma once

#include <kvdb/error.hpp>
#include <kvdb/values.hpp>
#include <net/tls.hpp>
#include <runtime/result.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velmorine::kvdb {

// "string": the text's bytes; "bytes": the hex digits after the first two
// characters (which are not looked at). Fails with invalid_hex_key().
Result<std::string, KvError> key_to_bytes(const Key& key);

// A listed key: its text when the bytes are valid UTF-8, else "0x" and
// lower-case hex digits.
Key key_from_bytes(std::string bytes);

bool is_valid_utf8(std::string_view bytes);

// The bytes as text when they are valid UTF-8 (is_base64 false), else their
// padded standard base64 (true).
std::pair<std::string, bool> bytes_to_text_or_base64(std::string bytes);

// The media type a stored value gets: text/plain for inline text,
// application/octet-stream for other inline values, by file extension for a path.
std::string guess_content_type(const InputValue& value);

// The TLS set-up every Redis connection offers: the process's OpenSSL with
// the suites and groups of tls_crypto_provider(), checked once per process;
// a later call does nothing. Fails when OpenSSL refuses the lists.
Result<void, KvError> install_tls_crypto_provider();
// What install_tls_crypto_provider() sets up; none when OpenSSL refused it.
const std::optional<net::TlsOffer>& tls_crypto_provider();

// The status code of a failed HTTP call's reply, or "None" without one.
std::string reply_status_text(std::optional<int> status);

}  // namespace velmorine::kvdb

// Google credentials: the key file's JSON (a service account's key, or an
// authorized user's refresh token), and the access tokens obtained with it.
//
// A service account signs an RS256 JWT assertion with its private key and
// trades it at the key's "token_uri" (RFC 7523); a user's refresh token is
// traded there with the refresh-token grant. Only the BigQuery scope is
// asked for. A token is kept until a minute before it expires; copies of a
// source share it and its renewal.
#pragma once

#include <http/client.hpp>
#include <runtime/async_mutex.hpp>
#include <runtime/asio.hpp>
#include <runtime/result.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velmorine::engines::bigquery {

inline constexpr std::string_view bigquery_scope = "https://www.googleapis.com/auth/bigquery";
inline constexpr std::string_view default_token_uri = "https://oauth2.googleapis.com/token";

struct Credentials {
  enum class Type : std::uint8_t { ServiceAccount, AuthorizedUser };
  Type type = Type::ServiceAccount;
  std::optional<std::string> project_id;
  std::string token_uri;  // the key's, or the default
  // Service account.
  std::string client_email;
  std::string private_key_id;
  std::optional<std::string> private_key;
  // Authorized user.
  std::string client_id;
  std::string client_secret;
  std::optional<std::string> refresh_token;
};

// "json error: {}", "unsupported account {}", "Private Key is required",
// "refresh token is required for user account credentials".
Result<Credentials, std::string> parse_credentials(std::string_view key_text);

// The signed assertion "header.claims.signature" (base64url, no padding)
// for the scope, issued at `now`, valid an hour; "jwt error: {}" when the
// key is not an RSA private key in PEM form.
Result<std::string, std::string> jwt_assertion(const Credentials& c, std::string_view scope, std::int64_t now);

class TokenSource {
 public:
  TokenSource(Credentials credentials, http::Client http);

  // The current access token, renewed when it is about to expire; the
  // failure is the token endpoint's refusal or the exchange's failure.
  awaitable<Result<std::string, std::string>> token() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace velmorine::engines::bigquery

/*
 * Reads a Google key and trades it for access tokens, which are cached. Parsing checks that the
 * key has the secret its account type needs, and the exchange relies on that. A token request
 * posts either a freshly signed assertion or the refresh token to the key's token address. Copies
 * of a source share one state, whose mutex is held over the whole exchange so that callers
 * arriving together cause one request.
 */
#include <engines/bigquery/credentials.hpp>

#include <json/text_reader.hpp>
#include <json/write.hpp>
#include <runtime/base64.hpp>
#include <url/form_urlencoded.hpp>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <ctime>

namespace velmorine::engines::bigquery {

namespace {

// Copies the text, so the result outlives the JSON document; a null lookup gives nullopt.
std::optional<std::string> text_member(const json::Value& v, std::string_view key) {
  const std::string* m = v.find_string(key);
  return m ? std::optional<std::string>(*m) : std::nullopt;
}

std::string openssl_error_text() {
  // Takes the oldest queued error, the one nearest the cause, and drops the rest so they do not
  // show up in a later report.
  const unsigned long e = ERR_get_error();
  ERR_clear_error();
  if (e == 0) return "not an RSA private key in PEM form";
  char buf[256];
  ERR_error_string_n(e, buf, sizeof buf);
  return buf;
}

// Signs the input with RSA and SHA-256 and returns the raw signature bytes. The unique_ptrs free
// the OpenSSL objects on each early return.
Result<std::string, std::string> rs256(const std::string& pem, std::string_view input) {
  // OpenSSL's error queue belongs to the thread; an entry left by earlier work would otherwise be
  // reported as this call's failure.
  ERR_clear_error();
  // The BIO reads straight from the PEM text without copying it, so the text must outlive it.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
  if (!key) return fail("jwt error: " + openssl_error_text());
  // Other key types parse as well but cannot give the RS256 signature that the header announces.
  if (EVP_PKEY_base_id(key.get()) != EVP_PKEY_RSA) return fail(std::string("jwt error: the private key is not an RSA key"));
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::size_t length = 0;
  // With a null output buffer, the EVP_DigestSign call only reports the largest signature size,
  // 256 bytes for a 2048-bit key.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(input.data()), input.size()) != 1)
    return fail("jwt error: " + openssl_error_text());
  std::string signature(length, '\0');
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                     reinterpret_cast<const unsigned char*>(input.data()), input.size()) != 1)
    return fail("jwt error: " + openssl_error_text());
  // The second call sets length to the bytes really written, which may be fewer than the size
  // first reported.
  signature.resize(length);
  return signature;
}

std::int64_t now_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace

// Accepts the two account types and fails on any other, a missing type included. Members of both
// types are read, but only the secret of the key's own type is required; other absent members
// become empty text, nullopt or the default address.
Result<Credentials, std::string> parse_credentials(std::string_view key_text) {
  auto doc = json::parse(key_text);
  if (!doc) return fail("json error: " + doc.error().message());
  if (!doc->is_object()) return fail(std::string("json error: invalid type: expected a credentials object"));
  Credentials c;
  const std::string type = text_member(*doc, "type").value_or("");
  if (type == "service_account") {
    c.type = Credentials::Type::ServiceAccount;
  } else if (type == "authorized_user") {
    c.type = Credentials::Type::AuthorizedUser;
  } else {
    return fail("unsupported account " + type);
  }
  // Left as nullopt when absent, so that new_bigquery_client can tell a missing project from a
  // given one.
  c.project_id = text_member(*doc, "project_id");
  c.token_uri = text_member(*doc, "token_uri").value_or(std::string(default_token_uri));
  c.client_email = text_member(*doc, "client_email").value_or("");
  c.private_key_id = text_member(*doc, "private_key_id").value_or("");
  c.private_key = text_member(*doc, "private_key");
  c.client_id = text_member(*doc, "client_id").value_or("");
  c.client_secret = text_member(*doc, "client_secret").value_or("");
  c.refresh_token = text_member(*doc, "refresh_token");
  // request_token reads the refresh token without a check of its own, so this check and the next
  // must stay ahead of it.
  if (c.type == Credentials::Type::ServiceAccount && !c.private_key) return fail(std::string("Private Key is required"));
  if (c.type == Credentials::Type::AuthorizedUser && !c.refresh_token)
    return fail(std::string("refresh token is required for user account credentials"));
  return c;
}

Result<std::string, std::string> jwt_assertion(const Credentials& c, std::string_view scope, std::int64_t now) {
  // Left without its closing brace so that the key id can be added when there is one.
  std::string header = R"({"alg":"RS256","typ":"JWT")";
  if (!c.private_key_id.empty()) {
    header += ",\"kid\":";
    json::append_string(header, c.private_key_id);
  }
  header += "}";
  std::string claims = "{\"iss\":";
  json::append_string(claims, c.client_email);
  claims += ",\"scope\":";
  json::append_string(claims, scope);
  claims += ",\"aud\":";
  // The audience is the address the assertion is posted to, so both come from token_uri.
  json::append_string(claims, c.token_uri);
  // Issued at 1000, the assertion expires at 4600.
  claims += ",\"iat\":" + std::to_string(now) + ",\"exp\":" + std::to_string(now + 3600) + "}";
  // The signature covers this exact text, so the returned assertion must reuse it unchanged.
  std::string input = runtime::base64url_encode(header) + "." + runtime::base64url_encode(claims);
  auto signature = rs256(c.private_key.value_or(""), input);
  if (!signature) return fail(std::move(signature.error()));
  return input + "." + runtime::base64url_encode(*signature);
}

// Shared by the copies of a source. The credentials and HTTP client are set once; the token and
// its renewal time change together under the mutex.
struct TokenSource::State {
  State(Credentials c, http::Client h) : credentials(std::move(c)), http(std::move(h)) {}
  Credentials credentials;
  http::Client http;
  runtime::AsyncMutex mutex;
  // Empty until the first exchange succeeds, which makes the first call fetch one.
  std::string token;            // under the mutex
  // Also under the mutex. A token good for 3600 s obtained at 1000 is renewed from 4540 on; one
  // good for 30 s is renewed at the next call.
  std::int64_t renew_after = 0; // seconds since the epoch
};

TokenSource::TokenSource(Credentials credentials, http::Client http)
    : state_(std::make_shared<State>(std::move(credentials), std::move(http))) {}

namespace {

// Makes one exchange and returns the token with its lifetime in seconds. The references must stay
// valid across the wait; token() sees to this by holding the state.
awaitable<Result<std::pair<std::string, std::int64_t>, std::string>> request_token(const Credentials& c,
                                                                                   const http::Client& http) {
  url::QueryPairs form;
  if (c.type == Credentials::Type::ServiceAccount) {
    // Signed anew for each exchange, since an assertion carries its own issue and expiry times.
    auto assertion = jwt_assertion(c, bigquery_scope, now_seconds());
    if (!assertion) co_return fail(std::move(assertion.error()));
    form = {{"grant_type", "urn:ietf:params:oauth:grant-type:jwt-bearer"}, {"assertion", std::move(*assertion)}};
  } else {
    form = {{"grant_type", "refresh_token"},
            {"client_id", c.client_id},
            {"client_secret", c.client_secret},
            {"refresh_token", *c.refresh_token}};
  }
  http::Request request;
  request.method = "POST";
  request.url = c.token_uri;
  request.headers.append("Content-Type", "application/x-www-form-urlencoded");
  request.body = url::form_urlencoded_serialize(form);
  auto reply = co_await http.send(std::move(request));
  if (!reply) co_return fail("token request failed: " + http::describe_http_error(reply.error()));
  // Parsed before the status is checked, because a refusal may explain itself in JSON; a body that
  // does not parse matters only on success.
  auto doc = json::parse(reply->body);
  if (reply->status < 200 || reply->status > 299) {
    std::string why = "HTTP Status: " + http::status_with_reason(reply->status);
    if (doc) {
      if (auto e = text_member(*doc, "error")) why = *e;
      // With error "invalid_grant" and description "expired", the text becomes "token request
      // refused: invalid_grant: expired".
      if (auto d = text_member(*doc, "error_description")) why += ": " + *d;
    }
    co_return fail("token request refused: " + why);
  }
  if (!doc) co_return fail("token response: " + doc.error().message());
  auto token = text_member(*doc, "access_token");
  if (!token) co_return fail(std::string("token response: missing field `access_token`"));
  // An hour is assumed when the reply gives no lifetime or one that is not an unsigned number.
  std::int64_t expires_in = 3600;
  if (const json::Value* e = doc->find("expires_in"); e && e->is_unsigned()) expires_in = static_cast<std::int64_t>(e->as_unsigned());
  co_return std::make_pair(std::move(*token), expires_in);
}

}  // namespace

// Returns a copy of the cached token or fetches a new one. A failed exchange leaves the state as
// it was, so the next call tries again.
awaitable<Result<std::string, std::string>> TokenSource::token() const {
  std::shared_ptr<State> s = state_;
  // Held across the request: a caller that waited here finds the new token at the check below
  // instead of sending a second request.
  auto guard = co_await s->mutex.lock();
  if (!s->token.empty() && now_seconds() < s->renew_after) co_return s->token;
  auto fresh = co_await request_token(s->credentials, s->http);
  if (!fresh) co_return fail(std::move(fresh.error()));
  s->token = std::move(fresh->first);
  // A minute early, so a request never leaves with a token about to lapse.
  s->renew_after = now_seconds() + std::max<std::int64_t>(fresh->second - 60, 0);
  co_return s->token;
}

}  // namespace velmorine::engines::bigquery

/*
 * Writes key files for the tests and judges the token requests that clients build from them.
 * token_reply returns a reply whose callback passes the request to check_token_request and grants
 * a token only if no reason for refusal comes back. The key files carry the PEM of test_key() by
 * default, and verify uses that same key, so an assertion signed with the other key is refused.
 * The literal ids and secrets in the key files are repeated in the checks and must change
 * together.
 */
#include "support/fake_google.hpp"

#include <engines/bigquery/credentials.hpp>
#include <json/text_reader.hpp>
#include <json/write.hpp>
#include <runtime/base64.hpp>
#include <url/form_urlencoded.hpp>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <ctime>
#include <memory>

namespace velmorine::engines::bigquery::testing {

namespace {

std::string pem_of(EVP_PKEY* key) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  // BIO_get_mem_data points into the BIO's own buffer, so the bytes are copied into the string
  // before the BIO is freed on return.
  const long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(n));
}

// Members are initialised in declaration order, and pem reads key, so key must stay first.
struct TestKey {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{EVP_RSA_gen(2048), EVP_PKEY_free};
  std::string pem = pem_of(key.get());
};

const TestKey& test_key() {
  // Made once per process, on first use. A key file and the later check of its signature depend on
  // getting the same key.
  static TestKey k;
  return k;
}

std::string base64url_decode(std::string text) {
  // Maps the URL alphabet back to the standard one (- to +, _ to /); padding is optional because
  // JWT parts omit it. Undecodable input becomes a text that is neither JSON nor a valid
  // signature, so the caller's next check fails.
  for (auto& c : text) c = c == '-' ? '+' : c == '_' ? '/' : c;
  return runtime::base64_decode(text, runtime::Base64Padding::Optional).value_or("\x01invalid");
}

bool verify(std::string_view input, const std::string& signature) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // OpenSSL returns 1 for success only; a mismatch (0) and an error (negative) both count as not
  // verified.
  return EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, test_key().key.get()) == 1 &&
         EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1;
}

std::string form_value(const std::string& body, std::string_view name) {
  for (auto& [k, v] : url::form_urlencoded_parse(body))
    if (k == name) return v;
  return {};
}

std::string text(const json::Value& doc, std::string_view key) {
  const json::Value* v = doc.find(key);
  // A missing member and one that isn't a string both read as empty, which no expected value below
  // equals.
  return v && v->is_string() ? v->as_string() : std::string();
}

}  // namespace

const std::string& test_private_key_pem() { return test_key().pem; }

const std::string& other_private_key_pem() {
  static TestKey other;
  return other.pem;
}

std::string service_account_key(const std::string& base, const std::string& project, const std::string& pem) {
  std::string out = R"({"type":"service_account","project_id":)";
  // The pieces go through append_string because a PEM text has line breaks, which JSON strings
  // must escape.
  json::append_string(out, project);
  out += R"(,"private_key_id":"kid-1","private_key":)";
  json::append_string(out, pem);
  out += R"(,"client_email":"robot@proj.iam.gserviceaccount.com","client_id":"1","token_uri":)";
  json::append_string(out, base + "/token");
  out += R"(,"auth_provider_x509_cert_url":"https://example.invalid/certs"})";
  return out;
}

std::string authorized_user_key(const std::string& base) {
  return R"({"type":"authorized_user","client_id":"cid","client_secret":"csecret","refresh_token":"rtok","token_uri":")" +
         base + R"(/token"})";
}

std::string check_token_request(const test_support::SeenRequest& request) {
  if (request.method != "POST" || request.target != "/token") return "not a token request: " + request.target;
  if (request.header("Content-Type") != "application/x-www-form-urlencoded") return "form content type";
  const std::string grant = form_value(request.body, "grant_type");
  if (grant == "refresh_token") {
    if (form_value(request.body, "refresh_token") != "rtok" || form_value(request.body, "client_id") != "cid" ||
        form_value(request.body, "client_secret") != "csecret")
      return "refresh grant fields";
    return {};
  }
  if (grant != "urn:ietf:params:oauth:grant-type:jwt-bearer") return "grant type " + grant;
  const std::string assertion = form_value(request.body, "assertion");
  // For h.c.s the dots are at 1 and 3, giving header h, claims c and signature s. Equal positions
  // mean there is only one dot.
  const auto dot1 = assertion.find('.'), dot2 = assertion.rfind('.');
  if (dot1 == std::string::npos || dot1 == dot2) return "assertion shape";
  // The signature covers the encoded text h.c as sent, so it is checked before anything is
  // decoded.
  if (!verify(std::string_view(assertion).substr(0, dot2), base64url_decode(assertion.substr(dot2 + 1))))
    return "signature";
  auto header = json::parse(base64url_decode(assertion.substr(0, dot1)));
  auto claims = json::parse(base64url_decode(assertion.substr(dot1 + 1, dot2 - dot1 - 1)));
  if (!header || !claims) return "assertion json";
  if (text(*header, "alg") != "RS256" || text(*header, "kid") != "kid-1") return "header";
  if (text(*claims, "scope") != bigquery_scope) return "scope " + text(*claims, "scope");
  if (!text(*claims, "aud").ends_with("/token")) return "audience";
  if (text(*claims, "iss") != "robot@proj.iam.gserviceaccount.com") return "issuer";
  const json::Value* iat = claims->find("iat");
  const json::Value* exp = claims->find("exp");
  const auto now = static_cast<std::uint64_t>(std::time(nullptr));
  // Allows five seconds of clock difference for iat and at most an hour of life. The subtraction
  // is unsigned, so an exp before iat wraps to a huge number and is refused too.
  if (!iat || !exp || !iat->is_unsigned() || !exp->is_unsigned() || iat->as_unsigned() > now + 5 ||
      exp->as_unsigned() <= now || exp->as_unsigned() - iat->as_unsigned() > 3600)
    return "times";
  return {};
}

test_support::ScriptedReply token_reply(std::string token, int expires_in) {
  test_support::ScriptedReply reply;
  // Captures by value, since the callback runs when a request arrives, after this function has
  // returned.
  reply.respond = [token, expires_in](const test_support::SeenRequest& request) {
    test_support::ScriptedReply r;
    r.headers = {{"Content-Type", "application/json"}};
    if (std::string why = check_token_request(request); !why.empty()) {
      r.status = 400;
      r.body = R"({"error":"invalid_grant","error_description":"Invalid JWT Signature."})";
      return r;
    }
    r.body = R"({"access_token":")" + token + R"(","expires_in":)" + std::to_string(expires_in) +
             R"(,"token_type":"Bearer"})";
    return r;
  };
  return reply;
}

}  // namespace velmorine::engines::bigquery::testing

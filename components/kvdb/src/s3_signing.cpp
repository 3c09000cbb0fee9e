/*
 * Builds the Authorization value of an S3 request. The request is written as canonical text, the
 * hash of that text goes into the string to sign, and the string is signed with a key derived in
 * steps from the secret key, date, region and service. The path is used as given but the query
 * pairs are encoded here, so pairs that were already encoded would be encoded twice. The signed
 * header names appear in the canonical text and in the final value, and both lists come from
 * sorted_headers so that they agree.
 */
#include "s3_signing.hpp"

#include <runtime/ascii_case.hpp>
#include <runtime/hex.hpp>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>

namespace velmorine::kvdb::s3 {
namespace {

// Returns the 32 raw bytes and not hex, because authorization feeds one result in as the key of
// the next step. They may include zero bytes, hence the explicit length.
std::string hmac(std::string_view key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), out, &len);
  return std::string(reinterpret_cast<char*>(out), len);
}

// Leading and trailing blanks go, inner runs of blanks become one.
std::string trimmed(std::string_view v) {
  std::string out;
  bool blank = false;
  for (char c : v) {
    if (c == ' ' || c == '\t') {
      // A blank is only remembered here and written before the next other character. Trailing
      // blanks are thus never written, and leading ones are not remembered while the output is
      // empty.
      blank = !out.empty();
      continue;
    }
    if (blank) out.push_back(' ');
    blank = false;
    out.push_back(c);
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> sorted_headers(const SigningRequest& r) {
  std::vector<std::pair<std::string, std::string>> h;
  h.reserve(r.headers.size());
  for (const auto& [name, value] : r.headers) h.emplace_back(runtime::ascii_lowercase(name), trimmed(value));
  // Sorting must follow the lowercasing: as "X-Amz-Date" a name would sort before "host", as
  // "x-amz-date" it sorts after it.
  std::sort(h.begin(), h.end());
  return h;
}

// "20130524T000000Z" with region "us-east-1" gives "20130524/us-east-1/s3/aws4_request".
std::string scope(std::string_view date, std::string_view region) {
  return std::string(date.substr(0, 8)) + "/" + std::string(region) + "/s3/aws4_request";
}

}  // namespace

std::string sha256_hex(std::string_view data) {
  unsigned char out[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), out);
  return runtime::hex_encode(std::span<const unsigned char>(out));
}

std::string uri_encode(std::string_view text, bool keep_slash) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || (keep_slash && c == '/')) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      runtime::append_hex_byte(out, c, runtime::HexCase::Upper);
    }
  }
  return out;
}

std::string canonical_query(std::vector<std::pair<std::string, std::string>> query) {
  for (auto& [n, v] : query) {
    n = uri_encode(n, false);
    v = uri_encode(v, false);
  }
  // Encoding can change the order, so it comes first: raw "a-" sorts before "a/", but "a%2F" sorts
  // before "a-".
  std::sort(query.begin(), query.end());
  std::string out;
  for (const auto& [n, v] : query) {
    if (!out.empty()) out.push_back('&');
    out += n;
    out.push_back('=');
    out += v;
  }
  return out;
}

std::string canonical_request(const SigningRequest& r) {
  auto headers = sorted_headers(r);
  std::string out = r.method + "\n" + r.path + "\n" + canonical_query(r.query) + "\n";
  std::string signed_names;
  for (const auto& [n, v] : headers) {
    out += n + ":" + v + "\n";
    if (!signed_names.empty()) signed_names.push_back(';');
    signed_names += n;
  }
  // The last header line already ended in a newline, so this one makes the empty line that
  // separates the headers from their names.
  out += "\n" + signed_names + "\n" + r.payload_hash;
  return out;
}

std::string string_to_sign(const SigningRequest& r, std::string_view region) {
  return "AWS4-HMAC-SHA256\n" + r.amz_date + "\n" + scope(r.amz_date, region) + "\n" +
         sha256_hex(canonical_request(r));
}

std::string authorization(const SigningRequest& r, const Credentials& c) {
  // The key's date and the date in the scope are both the first eight characters of amz_date; if
  // they differed, the signature would not match.
  std::string key = hmac("AWS4" + c.secret_key, r.amz_date.substr(0, 8));
  key = hmac(key, c.region);
  key = hmac(key, "s3");
  key = hmac(key, "aws4_request");
  std::string sig = hmac(key, string_to_sign(r, c.region));
  std::string signed_names;
  for (const auto& [n, v] : sorted_headers(r)) {
    if (!signed_names.empty()) signed_names.push_back(';');
    signed_names += n;
  }
  return "AWS4-HMAC-SHA256 Credential=" + c.access_key + "/" + scope(r.amz_date, c.region) +
         ",SignedHeaders=" + signed_names +
         ",Signature=" + runtime::hex_encode(sig);
}

std::string amz_date_now() {
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[20];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

}  // namespace velmorine::kvdb::s3

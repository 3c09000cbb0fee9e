// AWS Signature Version 4 for S3 requests signed in the Authorization
// header. The caller gives the request as it will go out: the encoded path,
// the query pairs (not yet encoded) and the headers to sign.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmorine::kvdb::s3 {

struct Credentials {
  std::string access_key;
  std::string secret_key;
  std::string region;
};

struct SigningRequest {
  std::string method;
  std::string path;                                        // already encoded, "/" for none
  std::vector<std::pair<std::string, std::string>> query;  // raw names and values
  std::vector<std::pair<std::string, std::string>> headers;  // signed: host, x-amz-*, content-type ...
  std::string payload_hash;                                // hex SHA-256, or "UNSIGNED-PAYLOAD"
  std::string amz_date;                                    // "20130524T000000Z"
};

std::string sha256_hex(std::string_view data);

// Letters, digits and - . _ ~ stay; every other byte becomes %XX (upper
// case). `keep_slash` leaves "/" as it is (object keys in a path).
std::string uri_encode(std::string_view text, bool keep_slash);

// The query as both the URL and the signature carry it: pairs sorted by
// encoded name (then value), "name=value" joined with "&".
std::string canonical_query(std::vector<std::pair<std::string, std::string>> query);

std::string canonical_request(const SigningRequest& request);
std::string string_to_sign(const SigningRequest& request, std::string_view region);

// The value of the Authorization header. The secret key takes part only in
// the key derivation; it appears in no text this returns.
std::string authorization(const SigningRequest& request, const Credentials& credentials);

// The current time as x-amz-date wants it.
std::string amz_date_now();

}  // namespace velmorine::kvdb::s3

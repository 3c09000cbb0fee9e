// The S3 REST requests the key-value browser sends, signed with Signature
// Version 4 and addressed path-style (endpoint/bucket/key), with the XML
// replies read. A failure says whether a reply arrived (its status), the
// service's error code, and a detailed rendering that never holds a secret.
#pragma once

#include "s3_signing.hpp"

#include <kvdb/error.hpp>

#include <http/client.hpp>
#include <runtime/asio.hpp>
#include <runtime/result.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmorine::kvdb::s3 {

struct S3Failure {
  std::optional<int> status;  // none: no reply arrived
  std::string code;           // the service's error code, "" when none
  std::string source;         // the detailed rendering
  bool body_stream = false;   // the reply's body broke off while it was read
  bool too_large = false;     // the body passed the request's limit
  bool file_error = false;    // the local file of the body could not be read or written
  std::string io_text;        // the transport's own text of a body or file failure
  // The service's refusal by its status and code, or the transport's cause.
  runtime::FailureCause cause = runtime::FailureCause::Unclassified;
};

// "Status: {}, Source: {}", the text every failed request shows.
KvError failure_error(const S3Failure& failure);

struct BucketPage {
  std::vector<std::optional<std::string>> names;  // a bucket without a name is none
  std::optional<std::string> continuation;
  std::size_t reply_bytes = 0;
};

struct ObjectPage {
  std::vector<std::optional<std::string>> keys;  // an entry without a key is none
  std::optional<std::string> next_continuation;
};

struct PutBody {
  std::string bytes;                // in memory, or
  std::optional<std::string> file;  // streamed from this file
};

// How much of a GetObject body is taken in.
struct BodyMode {
  std::optional<std::size_t> keep_up_to;  // a longer body is not read
  std::optional<std::size_t> limit;       // a longer body fails
  std::optional<std::string> save_to;     // the body goes into this file
};

class Client {
 public:
  // Fails with the URL error of an endpoint that does not parse or is not
  // http(s).
  static Result<Client, KvError> make(const std::string& endpoint, Credentials credentials);
  // Every request ends once `abort` fires (http::Client::end_with).
  void end_with(const std::shared_ptr<runtime::AbortSignal>& abort) const { http_.end_with(abort); }

  // A reply longer than `max_bytes` fails (too_large).
  awaitable<Result<BucketPage, S3Failure>> list_buckets(std::optional<std::string> continuation,
                                                        std::size_t max_bytes) const;
  awaitable<Result<ObjectPage, S3Failure>> list_objects(std::string bucket, std::optional<std::string> prefix,
                                                        std::optional<std::string> continuation,
                                                        std::int32_t max_keys) const;
  awaitable<Result<http::Response, S3Failure>> get_object(std::string bucket, std::string key, BodyMode mode) const;
  awaitable<Result<void, S3Failure>> put_object(std::string bucket, std::string key, PutBody body,
                                                std::optional<std::string> content_type,
                                                std::optional<std::map<std::string, std::string>> metadata) const;
  awaitable<Result<void, S3Failure>> delete_object(std::string bucket, std::string key) const;

 private:
  struct Call {
    std::string method;
    std::string path;  // encoded
    std::vector<std::pair<std::string, std::string>> query;
    std::vector<std::pair<std::string, std::string>> headers;  // extra signed headers
    PutBody body;
    BodyMode mode;
  };
  awaitable<Result<http::Response, S3Failure>> send(Call call) const;

  std::string origin_;  // scheme://host[:port]
  std::string host_;    // the Host header: host[:port]
  std::string base_path_;  // the endpoint's own path, without a final "/"
  Credentials credentials_;
  http::Client http_;
};

std::string object_path(const std::string& bucket, const std::string& key);

}  // namespace velmorine::kvdb::s3

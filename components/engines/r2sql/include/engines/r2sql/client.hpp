// The R2 SQL client: the bucket's query URL, the API token as a bearer
// token, an HTTP client shared by copies. A query posts {"query": ...}; the
// reply's schema names the columns and their types, and every row is an
// object keyed by column name. The kind is read-only: nothing here changes
// data.
#pragma once

#include <cell/query_output.hpp>
#include <http/client.hpp>
#include <http/error.hpp>
#include <runtime/asio.hpp>
#include <runtime/failure_cause.hpp>
#include <runtime/result.hpp>
#include <url/url.hpp>

#include <chrono>
#include <cstdint>
#include <string>

namespace velmorine::engines::r2sql {

struct R2SqlError {
  enum class Kind : std::uint8_t {
    Http,    // "HTTP: {}" with describe_http_error
    Url,     // "URL error: {reason}\n'{url}'"
    Reason,  // the text
    ResultTooLarge,  // "Result too large: {}"
  };
  Kind kind = Kind::Reason;
  http::HttpFailure failure;  // Http
  std::string text;           // Url (the URL text), Reason
  std::string reason;         // Url
  // Reason: a refusal by the reply's status, or a reply this client cannot read.
  runtime::FailureCause reason_cause = runtime::FailureCause::Unclassified;

  static R2SqlError http(http::HttpFailure f) { return {Kind::Http, std::move(f), {}, {}}; }
  static R2SqlError url(std::string url, std::string reason) { return {Kind::Url, {}, std::move(url), std::move(reason)}; }
  static R2SqlError because(std::string t, runtime::FailureCause cause) {
    return {Kind::Reason, {}, std::move(t), {}, cause};
  }
  static R2SqlError too_large(std::size_t limit) {
    return {Kind::ResultTooLarge, {}, http::too_many_reply_bytes_text(limit), {}};
  }

  std::string message() const;
  runtime::FailureCause cause() const;
};

// Analytics over a bucket's tables may run long; the exchange still ends.
inline constexpr std::chrono::seconds r2sql_exchange_limit{300};

struct R2SqlClient {
  url::Url url;
  std::string api_token;
  http::Client http;
  // A reply body past this ends the query with ResultTooLarge.
  std::size_t max_result_bytes = http::default_max_body_bytes;
};

// Sends nothing.
Result<R2SqlClient, R2SqlError> r2sql_client_new(std::string account_id, std::string bucket_name, std::string api_token);

// The duration is measured here, up to the decoded reply.
awaitable<Result<cell::QueryOutput, R2SqlError>> r2sql_query(R2SqlClient client, std::string sql);

}  // namespace velmorine::engines::r2sql

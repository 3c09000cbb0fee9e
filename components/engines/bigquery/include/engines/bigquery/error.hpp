// The BigQuery client's errors; the engine layer shows message() unchanged.
#pragma once

#include <runtime/failure_cause.hpp>

#include <cstdint>
#include <string>

namespace velmorine::engines::bigquery {

struct BigQueryError {
  enum class Kind : std::uint8_t {
    Auth,              // "Auth error: {}"
    Client,            // "Client error: {}"
    Http,              // the REST exchange's own text
    MissingProjectId,  // "Missing 'project_id': ..."
    MissingJsonKey,    // "JSON Key file is required for authentication"
    QueryTimeout,      // "Query job not completed or timeout", and the job when known
    ResultTooLarge,    // "Result too large: {}"
  };

  Kind kind = Kind::Http;
  std::string text;
  // Http only: what the exchange's failure was (the transport's, a status, a body that does not read).
  runtime::FailureCause http_cause = runtime::FailureCause::Unclassified;

  static BigQueryError of(Kind k, std::string t = {}) { return {k, std::move(t)}; }
  static BigQueryError http(std::string t, runtime::FailureCause cause) { return {Kind::Http, std::move(t), cause}; }

  std::string message() const;
  // The key file or its token exchange is a Login failure; a job that did
  // not finish in time a Timeout.
  runtime::FailureCause cause() const;
};

}  // namespace velmorine::engines::bigquery

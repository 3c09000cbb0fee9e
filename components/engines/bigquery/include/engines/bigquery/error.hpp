// The BigQuery client's errors; the engine layer shows message() unchanged.
#pragma once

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

  static BigQueryError of(Kind k, std::string t = {}) { return {k, std::move(t)}; }
  static BigQueryError http(std::string t) { return {Kind::Http, std::move(t)}; }

  std::string message() const;
};

}  // namespace velmorine::engines::bigquery

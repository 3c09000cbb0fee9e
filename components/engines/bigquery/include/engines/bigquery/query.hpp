// Statements on BigQuery: jobs.query with the connection's default dataset,
// the rest of a result (or of a job still running) through getQueryResults,
// and the project's datasets for the pages' dataset-list marker.
#pragma once

#include <engines/bigquery/client.hpp>
#include <cell/query_output.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmorine::engines::bigquery {

inline constexpr std::string_view dataset_list_marker = "__VELMORINE_BIGQUERY_CALL_INFORMATION_SCHEMA.SCHEMATA";

// Bounds of one statement: how long a job may run before it is cancelled,
// and how many rows a result may bring.
struct QueryLimits {
  std::chrono::milliseconds job_wait{std::chrono::minutes(10)};
  std::size_t max_rows = 1'000'000;
  // The reply bytes of all the statement's requests together.
  std::size_t max_bytes = http::default_max_body_bytes;
};

// One column (or sub-field) of a reply's schema.
struct Field {
  std::string name;
  std::string type;
  std::optional<std::vector<Field>> fields;
};

// The 17-key jobs.query body.
std::string query_request_body(const BigQueryClient& client, const std::string& sql);

awaitable<Result<cell::QueryOutput, BigQueryError>> bigquery_query(std::string sql, BigQueryClient client,
                                                                   QueryLimits limits = {});

// A reply cell's "v" (null, text, list of {"v"}, or nested row {"f": [...]})
// as a cell of the column; never fails.
cell::CellValue bigquery_cell_value(json::Value value, const Field& field);
std::string bigquery_value_text(const json::Value& value, std::string_view type,
                                const std::optional<std::vector<Field>>& fields);

}  // namespace velmorine::engines::bigquery

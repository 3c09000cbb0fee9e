// The client of a remote Turso database: every operation is one POST of a
// two-request pipeline (the work, then a close) to the pipeline URL, with
// the token as a bearer token; no stream is kept between operations.
#pragma once

#include <engines/turso/error.hpp>
#include <engines/turso/pipeline_records.hpp>
#include <cell/query_output.hpp>
#include <http/client.hpp>
#include <runtime/asio.hpp>
#include <runtime/result.hpp>
#include <url/url.hpp>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace velmorine::engines::turso {

inline constexpr std::chrono::seconds remote_exchange_limit{60};

struct TursoRemoteClient {
  url::Url pipeline_url;  // http or https, its path ending in /v2/pipeline
  std::string token;      // as configured, possibly empty
  http::Client http;      // shared by copies
  // A reply body past this ends the operation with ResultTooLarge.
  std::size_t max_result_bytes = http::default_max_body_bytes;
};

// The configured URL made the pipeline URL: blanks trimmed, "libsql://" or
// "turso://" read as "https://", http or https only, "/v2/pipeline" after
// the path without its trailing slashes. Sends nothing.
Result<url::Url, TursoRemoteError> pipeline_url_of(std::string_view configured);
Result<TursoRemoteClient, TursoRemoteError> turso_remote_client(std::string_view url, std::string token);

// The compact request bodies.
std::string execute_pipeline_body(std::string_view sql);
std::string sequence_pipeline_body(std::string_view sql);
// "BEGIN;", each statement terminated, "COMMIT;", one line feed apart.
std::string transaction_text(const std::vector<std::string>& sqls);

awaitable<Result<PipelineResponse, TursoRemoteError>> turso_remote_pipeline(TursoRemoteClient client, std::string body);
awaitable<Result<cell::QueryOutput, TursoRemoteError>> turso_remote_query(TursoRemoteClient client, std::string sql);
awaitable<Result<void, TursoRemoteError>> turso_remote_transaction(TursoRemoteClient client, std::vector<std::string> sqls);

Result<cell::QueryOutput, TursoRemoteError> statement_result_to_output(StatementResult result);

}  // namespace velmorine::engines::turso

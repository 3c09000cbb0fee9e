/*
 * Decodes a reply body into a QueryResponse, or fails with the JSON reader's message alone.
 */
#include <engines/presto/response.hpp>

namespace velmorine::engines::presto {

Result<QueryResponse, std::string> parse_query_response(std::string_view body) {
  auto read = json::from_json<QueryResponse>(body);
  if (!read) return fail(read.error().message());
  return std::move(*read);
}

}  // namespace velmorine::engines::presto

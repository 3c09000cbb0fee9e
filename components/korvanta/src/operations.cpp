/*
 * Sends a request and waits for its answer. Execute, query and transaction follow write_message
 * with read_reply, and a query reads its rows only after a success status. Replies carry no
 * request id, so calls on one client must run one after another, each to its end.
 */
#include <korvanta/operations.hpp>
#include <korvanta/reader.hpp>

namespace velmorine::korvanta {

awaitable<Result<void, KorvantaError>> korvanta_client_execute(KorvantaClient& client, std::string sql) {
  KorvantaRequest request = ExecuteRequest{std::move(sql)};
  auto sent = co_await write_message(client, std::move(request));
  if (!sent) co_return sent;
  co_return co_await read_reply(client);
}

awaitable<Result<KorvantaQueryResult, KorvantaError>> korvanta_query(KorvantaClient& client, std::string sql) {
  KorvantaRequest request = QueryRequest{std::move(sql)};
  auto sent = co_await write_message(client, std::move(request));
  if (!sent) co_return fail(std::move(sent.error()));
  auto status = co_await read_reply(client);
  // An error reply ends with its message, so no rows follow it and trying to read them would wait
  // for unrelated bytes.
  if (!status) co_return fail(std::move(status.error()));
  co_return co_await read_query_result(client);
}

awaitable<Result<void, KorvantaError>> korvanta_transaction(KorvantaClient& client,
                                                            std::vector<std::string> statements) {
  KorvantaRequest request = TransactionRequest{std::move(statements)};
  auto sent = co_await write_message(client, std::move(request));
  if (!sent) co_return sent;
  co_return co_await read_reply(client);
}

awaitable<Result<void, KorvantaError>> korvanta_close(KorvantaClient& client) {
  KorvantaRequest request = CloseRequest{};
  // No reply is read, so success means only that the request was written and flushed.
  co_return co_await write_message(client, std::move(request));
}

}  // namespace velmorine::korvanta

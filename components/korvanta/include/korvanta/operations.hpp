// The client's exchanges on a ready `KorvantaClient`, each one request and its
// whole reply. The caller owns the client for the exchange (the engine's
// connection lock).
#pragma once

#include <korvanta/client.hpp>
#include <korvanta/messages.hpp>

#include <string>
#include <vector>

namespace velmorine::korvanta {

// `Execute`, then its status reply.
awaitable<Result<void, KorvantaError>> korvanta_client_execute(KorvantaClient& client, std::string sql);
// `Query`, its status reply, then the result.
awaitable<Result<KorvantaQueryResult, KorvantaError>> korvanta_query(KorvantaClient& client, std::string sql);
// One `Transaction` with the statements in order, then its status reply; no
// BEGIN or COMMIT of the client's own.
awaitable<Result<void, KorvantaError>> korvanta_transaction(KorvantaClient& client, std::vector<std::string> statements);
// `Close`; nothing is read after it.
awaitable<Result<void, KorvantaError>> korvanta_close(KorvantaClient& client);

}  // namespace velmorine::korvanta

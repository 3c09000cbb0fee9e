// The batch insert of the engines reached over HTTP: the generated statements
// go out several at once, each on its own copy of the engine client, so a
// large insert is not one round trip after another.
//
// At most `in_flight` statements are outstanding; each one that succeeds makes
// room for the next. The first failure ends the run: no further statement is
// generated, the ones still outstanding are cancelled (their exchanges are
// dropped; whether the server applied them is not learnt), and the run answers
// that failure unchanged once they have ended. No transaction encloses the
// statements, so those that finished before a failure stay applied.
#pragma once

#include <database/errors.hpp>
#include <database/session.hpp>
#include <runtime/asio.hpp>
#include <runtime/result.hpp>

#include <cstddef>
#include <functional>
#include <string>

namespace velmorine::database {

// Most HTTP engines take 100 statements at once; Cloudflare D1 takes 20.
inline constexpr std::size_t batch_statements_in_flight = 100;

// Starts one statement's exchange; called once per statement, in order, from
// the batch's own coroutine. The awaitable it returns owns what it needs (its
// client copy and the text).
using StatementRun = std::function<awaitable<Result<void, DatabaseError>>(std::string)>;

awaitable<Result<void, DatabaseError>> run_concurrent_batch(StatementSource statements, std::size_t in_flight,
                                                            StatementRun run);

}  // namespace velmorine::database

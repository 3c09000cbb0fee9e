// What an open connection of one engine does: the SQL session that the SQL
// commands run on, and the slot for a key-value session.
//
// A session is shared by every clone of a window's connection and lives until
// the last clone goes. Its operations may be called from any worker thread,
// several at once: an engine whose client takes one exchange at a time keeps
// its own lock (see the SQLite and PostgreSQL engines). Every operation is
// pure virtual, so an engine class that misses one stays abstract and cannot
// be created, let alone registered.
//
// Texts reach the engine as they arrive: never split, trimmed or classified
// before the session sees them, and the connection's read-only setting plays
// no part here (it is what the engine's connect step arranged that protects
// it). A service that is read-only answers its own refusal (refusals.hpp).
#pragma once

#include <database/errors.hpp>
#include <database/row_cursor.hpp>
#include <database/row_sink.hpp>
#include <connection_config/kinds.hpp>
#include <runtime/asio.hpp>
#include <runtime/result.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmorine::database {

// The statements of one batch insert, each generated only when asked for;
// nothing once they are all out.
using StatementSource = std::function<std::optional<std::string>()>;

class SqlSession {
 public:
  virtual ~SqlSession() = default;

  // The kind the session was opened for (one engine may serve several kinds).
  virtual connection_config::ConnectionKind kind() const = 0;

  // The rows of the text's result, behind a cursor so a caller can convert
  // and write them one at a time.
  virtual awaitable<Result<RowCursor, DatabaseError>> select(std::string sql) = 0;
  // The result's named columns and rows, the rows affected and the exchange's
  // own duration in milliseconds (time spent waiting for the session's lock
  // excluded).
  virtual awaitable<Result<QueryCursor, DatabaseError>> query(std::string sql) = 0;
  // Success or the error; whatever the engine answers besides is dropped.
  virtual awaitable<Result<void, DatabaseError>> execute(std::string sql) = 0;
  // The texts as one unit, in the engine's own form of one.
  virtual awaitable<Result<void, DatabaseError>> transaction(std::vector<std::string> sqls) = 0;
  // The generated statements one after another, no transaction around them;
  // the first failure stops the run and leaves what already ran applied.
  virtual awaitable<Result<void, DatabaseError>> batch_insert(StatementSource statements) = 0;

  // `select` and `query` with the rows handed to `sink` in order. By default
  // the finished result's rows are; an engine that reads its rows one by one
  // hands each over while the others are still arriving, so that converting
  // them overlaps the server's sending. The sink outlives the call.
  virtual awaitable<Result<void, DatabaseError>> select_into(std::string sql, RowSink& sink);
  virtual awaitable<Result<QueryEnd, DatabaseError>> query_into(std::string sql, RowSink& sink);

  // The window let the connection go (closed, or superseded by a newer
  // connect) while a command of it may still be running: an engine that can
  // stop the server's work does so here, so that command answers soon and the
  // server stops working for no one. It is not an operation on the data; an
  // engine without a way to stop a statement keeps the default.
  virtual awaitable<void> abandon() { co_return; }
};

// The key-value stores' own session; the key-value engines define what it
// does. A connection that has one and no SQL session refuses every SQL command.
class KeyValueSession {
 public:
  virtual ~KeyValueSession() = default;
  virtual connection_config::ConnectionKind kind() const = 0;
};

}  // namespace velmorine::database

// The PGlite driver: a connection is a libpq session with the private PGlite
// process of its data directory (server.hpp). Every call sends simple-query
// messages only: the process hands its one PGlite session to one connection
// per message (and to one connection for a whole open transaction), so a
// multi-message exchange of the extended protocol could interleave with
// another connection's. The connections of one directory take turns on that
// session (session_turns.hpp), so a transaction left open in one window
// answers another window's command within a bound instead of holding it
// without end. Results are copied
// out whole; each cell is typed by its column's type: bool as a boolean,
// int2/int4/int8 as a signed 64-bit integer, float4/float8 as a 64-bit float,
// oid/xid/cid as an unsigned 32-bit integer, bytea as a blob, every other
// type as the server's text (numeric keeps all its digits that way).
#include "../common/driver_support.hpp"
#include "server.hpp"

#include <libpq-fe.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>

namespace d = velmorine::drivers;
namespace pg = velmorine::drivers::pglite;

namespace {

enum : Oid {
  BoolOid = 16, ByteaOid = 17, Int8Oid = 20, Int2Oid = 21, Int4Oid = 23, OidOid = 26, XidOid = 28, CidOid = 29,
  Float4Oid = 700, Float8Oid = 701
};

struct Connection {
  std::string key;  // the server's lease: the directory and its process
  std::uint64_t generation = 0;
  std::shared_ptr<pg::SessionTurns> turns;
  PGconn* pg = nullptr;
  std::unordered_map<Oid, std::string> type_names;  // pg_type.typname, learned once per type
  ~Connection() {
    PQfinish(pg);  // the server rolls back what this connection left open
    if (turns) turns->forget(this);
    if (!key.empty()) pg::release_server(key, generation);
  }
};

bool holds_transaction(PGconn* pg) {
  const PGTransactionStatusType status = PQtransactionStatus(pg);
  return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
}

// The connection's turn on the directory's session for one whole entry
// call; when it ends, the others learn whether this connection has left a
// transaction open.
class SessionTurn {
 public:
  explicit SessionTurn(Connection* c) : c_(c), granted_(c->turns->begin(c)) {}
  ~SessionTurn() {
    if (granted_) c_->turns->end(c_, c_->pg && holds_transaction(c_->pg));
  }
  SessionTurn(const SessionTurn&) = delete;
  SessionTurn& operator=(const SessionTurn&) = delete;
  bool granted() const { return granted_; }

 private:
  Connection* c_;
  bool granted_;
};

// Runs `body` in the connection's turn; without one, the slot says why.
template <class F>
auto in_turn(Connection* c, QvErrorSlot* slot, F body) -> decltype(body()) {
  SessionTurn turn(c);
  if (!turn.granted()) {
    d::set_error(slot, pg::held_by_another_text);
    return decltype(body())();
  }
  return body();
}

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The server's own words for a failed statement, or libpq's when the
// session itself failed.
std::string error_of(PGconn* pg, const PGresult* result) {
  if (result)
    if (const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY)) return primary;
  return trimmed(PQerrorMessage(pg));
}

// A COPY to or from the client has nothing to read from or write to here:
// end it so the session stays usable.
void end_copy(PGconn* pg, ExecStatusType status) {
  if (status == PGRES_COPY_IN) PQputCopyEnd(pg, "COPY FROM STDIN is not supported");
  if (status == PGRES_COPY_OUT) {
    char* row = nullptr;
    while (PQgetCopyData(pg, &row, 0) > 0) PQfreemem(row);
  }
  while (PGresult* r = PQgetResult(pg)) PQclear(r);
}

// Runs the text (all its statements); the last statement's result, or
// null with the slot filled.
Result run(Connection* c, std::string_view sql, QvErrorSlot* slot) {
  Result none(nullptr, &PQclear);
  // libpq takes NUL-terminated text: an inner NUL would cut the statement short.
  if (sql.find('\0') != std::string_view::npos) {
    d::set_error(slot, "The SQL text holds a NUL character");
    return none;
  }
  Result result(PQexec(c->pg, std::string(sql).c_str()), &PQclear);
  const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  switch (status) {
    case PGRES_TUPLES_OK:
    case PGRES_COMMAND_OK:
    case PGRES_EMPTY_QUERY:
      return result;
    case PGRES_COPY_IN:
    case PGRES_COPY_OUT:
    case PGRES_COPY_BOTH:
      end_copy(c->pg, status);
      d::set_error(slot, "COPY to or from the client is not supported");
      return none;
    default:
      d::set_error(slot, error_of(c->pg, result.get()));
      return none;
  }
}

// Names the result's column types, asking the server once for the types it
// has not named on this connection before.
void learn_type_names(Connection* c, const PGresult* result) {
  std::string missing;
  for (int i = 0; i < PQnfields(result); ++i) {
    const Oid type = PQftype(result, i);
    if (c->type_names.count(type)) continue;
    missing += (missing.empty() ? "{" : ",") + std::to_string(type);
    c->type_names[type] = "";
  }
  if (missing.empty()) return;
  // Only digits and commas: safe to write into the text.
  Result names(PQexec(c->pg, ("SELECT oid::int8, typname::text FROM pg_catalog.pg_type WHERE oid = ANY('" + missing +
                              "}'::oid[])").c_str()),
               &PQclear);
  if (PQresultStatus(names.get()) != PGRES_TUPLES_OK) return;
  for (int r = 0; r < PQntuples(names.get()); ++r)
    c->type_names[static_cast<Oid>(std::strtoull(PQgetvalue(names.get(), r, 0), nullptr, 10))] =
        PQgetvalue(names.get(), r, 1);
}

d::StoredCell cell_at(const PGresult* result, int row, int col) {
  if (PQgetisnull(result, row, col)) return d::StoredCell{};
  const char* text = PQgetvalue(result, row, col);
  switch (PQftype(result, col)) {
    case BoolOid: return d::scalar_cell<uint8_t>(QV_PG_BOOL, text[0] == 't' ? 1 : 0);
    case Int2Oid:
    case Int4Oid:
    case Int8Oid: return d::scalar_cell<int64_t>(QV_PG_I64, std::strtoll(text, nullptr, 10));
    case OidOid:
    case XidOid:
    case CidOid: return d::scalar_cell<uint32_t>(QV_PG_U32, static_cast<uint32_t>(std::strtoul(text, nullptr, 10)));
    case Float4Oid:
    case Float8Oid: return d::scalar_cell<double>(QV_PG_F64, std::strtod(text, nullptr));
    case ByteaOid: {
      size_t size = 0;
      unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
      if (!bytes) throw std::bad_alloc();
      std::string copy(reinterpret_cast<const char*>(bytes), size);
      PQfreemem(bytes);
      return d::bytes_cell(QV_PG_BLOB, std::move(copy));
    }
    default: return d::bytes_cell(QV_PG_TEXT, std::string(text, static_cast<size_t>(PQgetlength(result, row, col))));
  }
}

d::StoredResult* stored(Connection* c, const PGresult* result) {
  auto out = std::make_unique<d::StoredResult>();
  const int columns = PQnfields(result);
  const int rows = PQntuples(result);
  learn_type_names(c, result);
  for (int i = 0; i < columns; ++i) out->columns.emplace_back(PQfname(result, i), c->type_names[PQftype(result, i)]);
  out->rows.reserve(static_cast<size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    std::vector<d::StoredCell> row;
    row.reserve(static_cast<size_t>(columns));
    for (int col = 0; col < columns; ++col) row.push_back(cell_at(result, r, col));
    out->rows.push_back(std::move(row));
  }
  out->rows_affected = std::strtoull(PQcmdTuples(const_cast<PGresult*>(result)), nullptr, 10);
  return out.release();
}

bool execute(Connection* c, std::string_view sql, QvErrorSlot* slot) { return run(c, sql, slot) != nullptr; }

Connection* connect_to(const std::string& path, QvErrorSlot* slot) {
  pg::Lease lease = pg::acquire_server(path);
  if (!lease.error.empty()) {
    d::set_error(slot, lease.error);
    return nullptr;
  }
  auto c = std::make_unique<Connection>();
  c->key = lease.key;
  c->generation = lease.generation;
  c->turns = lease.turns;
  const char* keys[] = {"host", "port", "dbname", "user", "client_encoding", "application_name", nullptr};
  const char* values[] = {lease.socket_dir.c_str(), pg::socket_port, pg::pglite_database, pg::pglite_user, "UTF8",
                          "Velmorine", nullptr};
  // The server queues a new session's start-up behind an open transaction too.
  const bool connected = in_turn(c.get(), slot, [&] {
    c->pg = PQconnectdbParams(keys, values, 0);
    return true;
  });
  if (!connected) return nullptr;
  if (PQstatus(c->pg) != CONNECTION_OK) {
    d::set_error(slot, trimmed(PQerrorMessage(c->pg)));
    return nullptr;  // the session and the lease go with `c`
  }
  return c.release();
}

template <class F>
auto guarded(QvErrorSlot* slot, F f) -> decltype(f()) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    d::set_error(slot, "out of memory");
  } catch (...) {
    d::set_error(slot, "internal driver error");
  }
  return decltype(f())();
}

}  // namespace

QV_EXPORT void* qv_connect(const QvText* path, QvErrorSlot* slot) {
  return guarded(slot, [&]() -> void* { return connect_to(std::string(d::view(*path)), slot); });
}

QV_EXPORT void* qv_clone(void* connection, QvErrorSlot* slot) {
  return guarded(slot, [&]() -> void* { return connect_to(static_cast<Connection*>(connection)->key, slot); });
}

QV_EXPORT void qv_close(void* connection) { delete static_cast<Connection*>(connection); }

QV_EXPORT void qv_execute(void* connection, QvText sql, QvErrorSlot* slot) {
  auto* c = static_cast<Connection*>(connection);
  guarded(slot, [&] { return in_turn(c, slot, [&] { return execute(c, d::view(sql), slot); }); });
}

QV_EXPORT void qv_execute_batch(void* connection, const QvText* sql, QvErrorSlot* slot) {
  auto* c = static_cast<Connection*>(connection);
  guarded(slot, [&] { return in_turn(c, slot, [&] { return execute(c, d::view(*sql), slot); }); });
}

// One transaction, in one turn from BEGIN to its end: the first failure
// rolls it back and is the error.
QV_EXPORT void qv_transaction(void* connection, const QvText* statements, uint64_t count, QvErrorSlot* slot) {
  auto* c = static_cast<Connection*>(connection);
  auto body = [&] {
    if (!execute(c, "BEGIN", slot)) return false;
    for (uint64_t i = 0; i < count; ++i) {
      if (!execute(c, d::view(statements[i]), slot)) {
        PQclear(PQexec(c->pg, "ROLLBACK"));
        return false;
      }
    }
    if (!execute(c, "COMMIT", slot)) {
      PQclear(PQexec(c->pg, "ROLLBACK"));
      return false;
    }
    return true;
  };
  guarded(slot, [&] { return in_turn(c, slot, body); });
}

QV_EXPORT void* qv_query(void* connection, QvText sql, QvErrorSlot* slot) {
  auto* c = static_cast<Connection*>(connection);
  return guarded(slot, [&]() -> void* {
    return in_turn(c, slot, [&]() -> void* {
      Result result = run(c, d::view(sql), slot);
      return result ? stored(c, result.get()) : nullptr;
    });
  });
}

QV_EXPORT void qv_query_meta(QvQueryMeta* out, void* result) { static_cast<d::StoredResult*>(result)->meta(out); }
QV_EXPORT void qv_query_column(QvColumnInfo* out, void* result, uint64_t column) {
  static_cast<d::StoredResult*>(result)->column(out, column);
}
QV_EXPORT void qv_query_value(QvCell* out, void* result, uint64_t row, uint64_t column) {
  static_cast<d::StoredResult*>(result)->value(out, row, column);
}
QV_EXPORT void qv_free_query(void* result) { delete static_cast<d::StoredResult*>(result); }
QV_EXPORT void qv_free_error(QvErrorSlot slot) { d::free_error(slot); }

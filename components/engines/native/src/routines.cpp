// The query, execute, batch and transaction bodies over the qv_ entry points.
#include <engines/native/connection.hpp>

#include <chrono>
#include <cstring>

namespace velmorine::engines::native {

namespace {

// Copies by length and not up to a terminator, so text with a NUL inside stays whole. The copy
// matters because query_locked frees the driver's result before it returns. A zero length returns
// before ptr is read.
std::string copy_text(const QvText& t) {
  if (t.len == 0) return {};
  return std::string(reinterpret_cast<const char*>(t.ptr), static_cast<std::size_t>(t.len));
}

cell::Bytes copy_bytes(const QvText& t) {
  if (t.len == 0) return {};
  return cell::Bytes(t.ptr, t.ptr + t.len);
}

// The engine's closed tag set; a tag outside it is refused rather than read
// as something it may not be.
Result<cell::CellValue, DriverError> convert(Flavor flavor, const QvCell& c) {
  const auto& p = c.payload;
  auto unknown = [&] {
    return fail(DriverError::message_text("The driver sent a cell of unknown kind " + std::to_string(c.tag)));
  };
  switch (flavor) {
    case Flavor::SqliteFamily:
      // Tags are read against the constants of the connection's own flavor, so a tag is accepted
      // only if that flavor's list has it.
      switch (c.tag) {
        case QV_SQLITE_NULL: return cell::CellValue();
        case QV_SQLITE_I64: return cell::CellValue(p.i64);
        case QV_SQLITE_F64: return cell::CellValue(p.f64);
        case QV_SQLITE_BLOB: return cell::CellValue(copy_bytes(p.text));
        case QV_SQLITE_TEXT: return cell::CellValue(copy_text(p.text));
      }
      return unknown();
    case Flavor::PGlite:
      switch (c.tag) {
        case QV_PG_NULL: return cell::CellValue();
        case QV_PG_BOOL: return cell::CellValue(p.boolean != 0);
        case QV_PG_I64: return cell::CellValue(p.i64);
        case QV_PG_F64: return cell::CellValue(p.f64);
        case QV_PG_U32: return cell::CellValue(p.u32);
        case QV_PG_BLOB: return cell::CellValue(copy_bytes(p.text));
        case QV_PG_TEXT: return cell::CellValue(copy_text(p.text));
      }
      return unknown();
    case Flavor::DuckDb:
      switch (c.tag) {
        case QV_DUCK_NULL: return cell::CellValue();
        case QV_DUCK_BOOL: return cell::CellValue(p.boolean != 0);
        case QV_DUCK_I8: return cell::CellValue(p.i8);
        case QV_DUCK_I16: return cell::CellValue(p.i16);
        case QV_DUCK_I32: return cell::CellValue(p.i32);
        case QV_DUCK_I64: return cell::CellValue(p.i64);
        case QV_DUCK_U8: return cell::CellValue(p.u8);
        case QV_DUCK_U16: return cell::CellValue(p.u16);
        case QV_DUCK_U32: return cell::CellValue(p.u32);
        case QV_DUCK_U64: return cell::CellValue(p.u64);
        case QV_DUCK_F32: return cell::CellValue(p.f32);
        case QV_DUCK_F64: return cell::CellValue(p.f64);
        case QV_DUCK_TEXT: return cell::CellValue(copy_text(p.text));
        case QV_DUCK_BLOB: return cell::CellValue(copy_bytes(p.text));
      }
      return unknown();
  }
  // The cases above all return, so this answers for a flavor value that matches none of them.
  return unknown();
}

// Releases a result on every way out once qv_query succeeded.
struct ResultGuard {
  ResultGuard(const dylib::DriverLibrary& l, void* r) : library(l), result(r) {}
  // A copy would hand the same result to qv_free_query twice.
  ResultGuard(const ResultGuard&) = delete;
  ResultGuard& operator=(const ResultGuard&) = delete;
  // Held by reference: the library has to outlive the guard, whose destructor looks up the free
  // function in it.
  const dylib::DriverLibrary& library;
  void* result;
  ~ResultGuard() {
    if (auto free_query = library.symbol<QvFreeQuery>("qv_free_query")) (*free_query)(result);
  }
};

}  // namespace

// Runs the statement, then pulls columns and cells out of the driver's result one at a time into a
// QueryOutput that owns its data. A failure after the guard is in place returns early and still
// goes through the guard's release.
Result<cell::QueryOutput, DriverError> query_locked(NativeConnection& conn, std::string_view sql) {
  const auto& lib = conn.library();
  const auto started = std::chrono::steady_clock::now();
  auto query = lib.symbol<QvQuery>("qv_query");
  if (!query) return fail(std::move(query.error()));
  QvErrorSlot slot{};
  void* result = (*query)(conn.handle(), driver_text(sql), &slot);
  // Checked before the guard exists, so a result from a failed call is not passed to
  // qv_free_query.
  if (auto error = take_driver_error(lib, slot); !error) return fail(std::move(error.error()));

  // Optional so that the result can be freed at a chosen point on success, while an early return
  // frees it through the destructor.
  std::optional<ResultGuard> release;
  release.emplace(lib, result);
  auto meta_fn = lib.symbol<QvQueryMetaFn>("qv_query_meta");
  if (!meta_fn) return fail(std::move(meta_fn.error()));
  QvQueryMeta meta{};
  (*meta_fn)(&meta, result);
  auto column_fn = lib.symbol<QvQueryColumn>("qv_query_column");
  if (!column_fn) return fail(std::move(column_fn.error()));
  auto value_fn = lib.symbol<QvQueryValue>("qv_query_value");
  if (!value_fn) return fail(std::move(value_fn.error()));

  cell::QueryOutput out;
  out.columns.reserve(static_cast<std::size_t>(meta.column_count));
  for (std::uint64_t c = 0; c < meta.column_count; ++c) {
    QvColumnInfo info{};
    (*column_fn)(&info, result, c);
    out.columns.push_back(cell::QueryColumn{copy_text(info.name), copy_text(info.type_name)});
  }
  out.rows.reserve(static_cast<std::size_t>(meta.row_count));
  for (std::uint64_t r = 0; r < meta.row_count; ++r) {
    cell::Row row;
    row.reserve(static_cast<std::size_t>(meta.column_count));
    for (std::uint64_t c = 0; c < meta.column_count; ++c) {
      QvCell raw{};
      (*value_fn)(&raw, result, r, c);
      auto value = convert(conn.flavor(), raw);
      // One cell that cannot be converted fails the whole query; the rows copied so far are
      // dropped.
      if (!value) return fail(std::move(value.error()));
      row.push_back(std::move(*value));
    }
    out.rows.push_back(std::move(row));
  }
  // Everything has been copied by now. Freeing here, before the clock is read, counts the release
  // in the measured duration of the flavors other than DuckDB.
  release.reset();
  out.rows_affected = meta.rows_affected;
  if (conn.flavor() == Flavor::DuckDb) {
    // DuckDB's time is the driver's own figure; the others are timed here, from before the symbol
    // lookup to after the copying.
    out.duration = static_cast<std::uint32_t>(meta.elapsed_ms);
  } else {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count();
    // Whole milliseconds, rounded down: 1,999,999 ns gives 1 and 999,999 ns gives 0.
    out.duration = static_cast<std::uint32_t>(static_cast<std::uint64_t>(ns) / 1'000'000);
  }
  return out;
}

Result<void, DriverError> execute_locked(NativeConnection& conn, std::string_view sql) {
  auto execute = conn.library().symbol<QvExecute>("qv_execute");
  if (!execute) return fail(std::move(execute.error()));
  QvErrorSlot slot{};
  (*execute)(conn.handle(), driver_text(sql), &slot);
  return take_driver_error(conn.library(), slot);
}

Result<void, DriverError> execute_batch_locked(NativeConnection& conn, std::string_view sql) {
  auto batch = conn.library().symbol<QvExecuteBatch>("qv_execute_batch");
  if (!batch) return fail(std::move(batch.error()));
  QvErrorSlot slot{};
  // A named local because this entry point takes the text by address, which must stay valid for
  // the call.
  const QvText text = driver_text(sql);
  (*batch)(conn.handle(), &text, &slot);
  return take_driver_error(conn.library(), slot);
}

// DuckDB gets its transaction as separate statements through execute_locked; the other flavors
// pass the whole list to one qv_transaction call.
Result<void, DriverError> transaction_locked(NativeConnection& conn, const std::vector<std::string>& sqls) {
  if (conn.flavor() == Flavor::DuckDb) {
    if (auto begun = execute_locked(conn, "BEGIN TRANSACTION;"); !begun) return begun;
    for (const auto& sql : sqls) {
      if (auto done = execute_locked(conn, sql); !done) {
        // If the rollback fails too, its error is returned in place of the statement's.
        if (auto rolled = execute_locked(conn, "ROLLBACK;"); !rolled) return rolled;
        return done;
      }
    }
    return execute_locked(conn, "COMMIT;");
  }
  // These only point into sqls, so the strings must stay unchanged until the call returns.
  std::vector<QvText> texts;
  texts.reserve(sqls.size());
  for (const auto& sql : sqls) texts.push_back(driver_text(sql));
  auto transaction = conn.library().symbol<QvTransaction>("qv_transaction");
  if (!transaction) return fail(std::move(transaction.error()));
  QvErrorSlot slot{};
  (*transaction)(conn.handle(), texts.data(), texts.size(), &slot);
  return take_driver_error(conn.library(), slot);
}

Result<SharedConnection, DriverError> duckdb_clone(const NativeConnection& conn) {
  auto clone = conn.library().symbol<QvClone>("qv_clone");
  if (!clone) return fail(std::move(clone.error()));
  QvErrorSlot slot{};
  void* handle = (*clone)(conn.handle(), &slot);
  if (auto error = take_driver_error(conn.library(), slot); !error) return fail(std::move(error.error()));
  // The new connection closes its own handle; sharing the library keeps it loaded for that
  // qv_close.
  return std::make_shared<NativeConnection>(conn.shared_library(), handle, Flavor::DuckDb, conn.support_library());
}

}  // namespace velmorine::engines::native

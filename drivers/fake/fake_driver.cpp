// A fake driver for the interface's tests: the SQL text says what to answer,
// and every entry point that is called is written to a log the test reads
// (fake_log). Built in variants that lack one entry point each.
//
//   error:<text>      fails with <text>          empty-error   fails with an empty text
//   shape:C:R:A       C columns, R rows of I64 (SQLite tag 1), A rows affected
//   cells             one row with every DuckDB tag 0..13
//   empty-cells       a text and a blob of length 0 with null pointers
//   huge              a row count no caller can hold
//   elapsed           an elapsed time past 32 bits
#include "../common/driver_support.hpp"

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace d = velmorine::drivers;

namespace {

// Held by note, fake_log and fake_reset alike, so entries from several threads land as whole lines
// and a copy never catches one half written.
std::mutex log_mutex;
std::string log_text;

void note(std::string_view entry) {
  std::lock_guard lock(log_mutex);
  log_text.append(entry);
  log_text.push_back('\n');
}

// The handle behind a connection. Its name is the path given to qv_connect plus "+clone" for each
// cloning, so log lines tell handles apart: a clone of a clone of "a" is "a+clone+clone".
struct FakeConnection {
  std::string name;
};

// The handle qv_query gives out. It wraps the stored result with answers that one cannot express,
// so the functions taking a result must cast to this type and not to StoredResult.
struct FakeResult {
  d::StoredResult stored;
  // Zero means no override: qv_query_meta then reports the stored count.
  uint64_t row_count_override = 0;
  bool null_empty = false;  // empty texts and blobs come with a null pointer
};

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Returns true with the slot filled when the text asks for a failure, and otherwise leaves the
// slot untouched. "error:no table" yields "no table".
bool failed(std::string_view sql, QvErrorSlot* slot) {
  if (starts_with(sql, "error:")) {
    d::set_error(slot, sql.substr(6));
    return true;
  }
  if (sql == "empty-error") {
    // One byte is allocated so the slot carries a pointer to release although its length is 0; a
    // caller that judges failure by the length would miss this error.
    slot->ptr = static_cast<uint8_t*>(std::malloc(1));
    slot->len = 0;
    return true;
  }
  return false;
}

}  // namespace

QV_EXPORT const char* fake_log() {
  // The copy outlives the lock, so the returned pointer stays readable while other threads add
  // entries. It holds until the same thread calls fake_log again.
  static thread_local std::string copy;
  std::lock_guard lock(log_mutex);
  copy = log_text;
  return copy.c_str();
}

QV_EXPORT void fake_reset() {
  std::lock_guard lock(log_mutex);
  log_text.clear();
}

QV_EXPORT void* qv_connect(const QvText* path, uint8_t readonly, QvErrorSlot* slot) {
  std::string name(d::view(*path));
  // Logged before the outcome is decided, so a refused connect shows too: "fail" opened with
  // readonly 0 leaves "connect:fail:0".
  note("connect:" + name + ":" + std::to_string(readonly));
  if (name == "fail") {
    d::set_error(slot, "cannot open fail");
    return nullptr;
  }
  return new FakeConnection{name};
}

QV_EXPORT void* qv_clone(void* connection, QvErrorSlot*) {
  auto* c = static_cast<FakeConnection*>(connection);
  note("clone:" + c->name);
  return new FakeConnection{c->name + "+clone"};
}

QV_EXPORT void qv_close(void* connection) {
  auto* c = static_cast<FakeConnection*>(connection);
  note("close:" + c->name);
  delete c;
}

QV_EXPORT void qv_execute(void* connection, QvText sql, QvErrorSlot* slot) {
  note("execute:" + static_cast<FakeConnection*>(connection)->name + ":" + std::string(d::view(sql)));
  // The return value is dropped because the slot alone carries the failure to the caller.
  failed(d::view(sql), slot);
}

QV_EXPORT void qv_execute_batch(void* connection, const QvText* sql, QvErrorSlot* slot) {
  note("batch:" + static_cast<FakeConnection*>(connection)->name + ":" + std::string(d::view(*sql)));
  failed(d::view(*sql), slot);
}

QV_EXPORT void qv_transaction(void*, const QvText* statements, uint64_t count, QvErrorSlot* slot) {
  note("transaction:" + std::to_string(count));
  for (uint64_t i = 0; i < count; ++i) {
    note("statement:" + std::string(d::view(statements[i])));
    // The failing statement is already logged and the rest are not: if the second of three fails,
    // the log holds "transaction:3" and two statement lines.
    if (failed(d::view(statements[i]), slot)) return;
  }
}

QV_EXPORT void* qv_query(void*, QvText sql, QvErrorSlot* slot) {
  const std::string_view text = d::view(sql);
  note("query:" + std::string(text));
  // Address 1 is no object, so a caller that takes a non-null return for success and uses or frees
  // it touches invalid memory. The slot has to be checked first.
  if (failed(text, slot)) return reinterpret_cast<void*>(0x1);  // must be ignored
  auto r = std::make_unique<FakeResult>();
  unsigned columns = 0, rows = 0;
  unsigned long long affected = 0;
  // All three numbers are needed; "shape:2:3" matches no branch and, like any unknown text, gives
  // a result without rows or columns. The string copy supplies the terminator sscanf relies on.
  if (std::sscanf(std::string(text).c_str(), "shape:%u:%u:%llu", &columns, &rows, &affected) == 3) {
    for (unsigned c = 0; c < columns; ++c) r->stored.columns.emplace_back("c" + std::to_string(c), "T");
    for (unsigned i = 0; i < rows; ++i) {
      std::vector<d::StoredCell> row;
      // Each value encodes its place: row 2, column 1 holds 21. Values stay distinct up to ten
      // columns.
      for (unsigned c = 0; c < columns; ++c) row.push_back(d::scalar_cell<int64_t>(QV_SQLITE_I64, i * 10 + c));
      r->stored.rows.push_back(std::move(row));
    }
    r->stored.rows_affected = affected;
  } else if (text == "cells") {
    // Position decides the column name, from t0 for the default cell to t13 for the blob, so a
    // cell inserted midway renames those after it.
    std::vector<d::StoredCell> row;
    row.push_back(d::StoredCell{});
    row.push_back(d::scalar_cell<uint8_t>(QV_DUCK_BOOL, 1));
    row.push_back(d::scalar_cell<int8_t>(QV_DUCK_I8, -8));
    row.push_back(d::scalar_cell<int16_t>(QV_DUCK_I16, -16));
    row.push_back(d::scalar_cell<int32_t>(QV_DUCK_I32, -32));
    row.push_back(d::scalar_cell<int64_t>(QV_DUCK_I64, -64));
    row.push_back(d::scalar_cell<uint8_t>(QV_DUCK_U8, 8));
    row.push_back(d::scalar_cell<uint16_t>(QV_DUCK_U16, 16));
    row.push_back(d::scalar_cell<uint32_t>(QV_DUCK_U32, 32));
    row.push_back(d::scalar_cell<uint64_t>(QV_DUCK_U64, 64));
    row.push_back(d::scalar_cell<float>(QV_DUCK_F32, 1.5f));
    row.push_back(d::scalar_cell<double>(QV_DUCK_F64, 2.25));
    row.push_back(d::bytes_cell(QV_DUCK_TEXT, "text"));
    // The explicit length keeps both bytes; without it the leading NUL would end the string at
    // once.
    row.push_back(d::bytes_cell(QV_DUCK_BLOB, std::string("\0\1", 2)));
    for (std::size_t c = 0; c < row.size(); ++c) r->stored.columns.emplace_back("t" + std::to_string(c), "");
    r->stored.rows.push_back(std::move(row));
  } else if (text == "empty-cells") {
    r->stored.columns = {{"text", "TEXT"}, {"blob", "BLOB"}};
    r->stored.rows.push_back({d::bytes_cell(QV_SQLITE_TEXT, ""), d::bytes_cell(QV_SQLITE_BLOB, "")});
    r->null_empty = true;
  } else if (text == "huge") {
    // Nothing is stored to back this count, so no cell may be asked for.
    r->row_count_override = UINT64_MAX;
  } else if (text == "elapsed") {
    // Cut to 32 bits this would read as 5.
    r->stored.elapsed_ms = (uint64_t{1} << 32) + 5;
  }
  return r.release();
}

QV_EXPORT void qv_query_meta(QvQueryMeta* out, void* result) {
  note("meta");
  auto* r = static_cast<FakeResult*>(result);
  r->stored.meta(out);
  // Comes after meta() has filled the struct, so the override is what the caller sees.
  if (r->row_count_override) out->row_count = r->row_count_override;
}

// The one result function that leaves no line in the log.
QV_EXPORT void qv_query_column(QvColumnInfo* out, void* result, uint64_t column) {
  static_cast<FakeResult*>(result)->stored.column(out, column);
}

#ifndef FAKE_NO_QUERY_VALUE
// With null_empty set, the pointer is cleared after the stored cell is written out, while the
// length stays as stored.
QV_EXPORT void qv_query_value(QvCell* out, void* result, uint64_t row, uint64_t column) {
  note("value:" + std::to_string(row) + ":" + std::to_string(column));
  auto* r = static_cast<FakeResult*>(result);
  r->stored.value(out, row, column);
  // The caller must not read through these.
  if (r->null_empty) out->payload.text.ptr = nullptr;
}
#endif

QV_EXPORT void qv_free_query(void* result) {
  note("free_query");
  delete static_cast<FakeResult*>(result);
}

#ifndef FAKE_NO_FREE_ERROR
QV_EXPORT void qv_free_error(QvErrorSlot slot) {
  note("free_error");
  d::free_error(slot);
}
#endif

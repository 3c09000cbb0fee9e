// What every driver library of ours shares: the exported-name macro, the
// error slot, and a result held in the driver's own memory until
// qv_free_query. Nothing here throws across the C boundary.
#pragma once

#include <dylib/qv_abi.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#define QV_EXPORT extern "C" __attribute__((visibility("default")))

namespace velmorine::drivers {

inline std::string_view view(const QvText& t) {
  return t.len == 0 ? std::string_view() : std::string_view(reinterpret_cast<const char*>(t.ptr), t.len);
}

inline QvText text_of(const std::string& s) { return QvText{reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// A message the caller hands back to qv_free_error.
inline void set_error(QvErrorSlot* slot, std::string_view message) {
  if (!slot) return;
  auto* bytes = static_cast<uint8_t*>(std::malloc(message.size() + 1));
  if (!bytes) return;
  std::memcpy(bytes, message.data(), message.size());
  slot->ptr = bytes;
  slot->len = message.size();
}

inline void free_error(QvErrorSlot slot) { std::free(slot.ptr); }

// One materialized result: the driver's copy of columns and cells.
struct StoredCell {
  uint32_t tag = 0;
  QvCell scalar{};    // for the scalar tags
  std::string bytes;  // for a text or a blob
  bool is_bytes = false;
};

struct StoredResult {
  std::vector<std::pair<std::string, std::string>> columns;  // name, type name
  std::vector<std::vector<StoredCell>> rows;
  uint64_t rows_affected = 0;
  uint64_t elapsed_ms = 0;

  void meta(QvQueryMeta* out) const {
    *out = QvQueryMeta{columns.size(), rows.size(), rows_affected, elapsed_ms};
  }
  void column(QvColumnInfo* out, uint64_t c) const {
    *out = QvColumnInfo{};
    if (c >= columns.size()) return;
    out->name = text_of(columns[c].first);
    out->type_name = text_of(columns[c].second);
  }
  void value(QvCell* out, uint64_t r, uint64_t c) const {
    *out = QvCell{};
    if (r >= rows.size() || c >= rows[r].size()) return;
    const StoredCell& cell = rows[r][c];
    if (cell.is_bytes) {
      out->tag = cell.tag;
      out->payload.text = text_of(cell.bytes);
    } else {
      *out = cell.scalar;
      out->tag = cell.tag;
    }
  }
};

template <class T>
StoredCell scalar_cell(uint32_t tag, T value) {
  StoredCell cell;
  cell.tag = tag;
  static_assert(sizeof(T) <= 16);
  std::memcpy(cell.scalar.payload.bytes, &value, sizeof(T));
  return cell;
}

inline StoredCell bytes_cell(uint32_t tag, std::string bytes) {
  StoredCell cell;
  cell.tag = tag;
  cell.is_bytes = true;
  cell.bytes = std::move(bytes);
  return cell;
}

}  // namespace velmorine::drivers

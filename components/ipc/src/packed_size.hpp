// The size pass of the PackedValue writer (internal).
#pragma once

#include <ipc/packed_value.hpp>

#include <optional>

namespace velmorine::ipc::detail {

using cell::CellKind;
using cell::CellValue;

// The size pass. It remembers the first count that does not fit instead of
// stopping at once, so the hot loop carries no error plumbing.
struct SizePass {
  std::optional<PackedError> error;

  std::size_t header(std::uint64_t count, PackedSubject subject) {
    if (count > kPackedMaxCount && !error) error = PackedError{subject, count};
    return len_header_size(count);
  }

  std::size_t text(std::string_view s) { return header(s.size(), PackedSubject::Text) + s.size(); }

  std::size_t value(const CellValue& v) {
    switch (v.kind()) {
      case CellKind::Null:
      case CellKind::Bool:
        return 1;
      case CellKind::I8:
      case CellKind::U8:
        return 2;
      case CellKind::I16:
      case CellKind::U16:
        return 3;
      case CellKind::I32:
      case CellKind::U32:
      case CellKind::F32:
        return 5;
      case CellKind::I64:
      case CellKind::U64:
      case CellKind::F64:
        return 9;
      case CellKind::String:
        return text(*v.get_if<std::string>());
      case CellKind::Bytes: {
        const auto& b = *v.get_if<cell::Bytes>();
        return header(b.size(), PackedSubject::Bytes) + b.size();
      }
      case CellKind::Array: {
        const auto& a = *v.get_if<cell::CellArray>();
        std::size_t n = header(a.size(), PackedSubject::Array);
        for (const auto& e : a) n += value(e);
        return n;
      }
      case CellKind::Map: {
        const auto& m = *v.get_if<cell::CellMap>();
        std::size_t n = header(m.size(), PackedSubject::Map);
        for (const auto& e : m) n += text(e.key) + value(e.value);
        return n;
      }
    }
    return 0;
  }

  std::size_t rows(const cell::Rows& rows) {
    std::size_t n = header(rows.size(), PackedSubject::RowList);
    for (const auto& row : rows) {
      n += header(row.size(), PackedSubject::Row);
      for (const auto& c : row) n += value(c);
    }
    return n;
  }
};

}  // namespace velmorine::ipc::detail

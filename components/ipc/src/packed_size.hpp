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

  // Sizes of the fixed-width kinds by CellKind; 0 for the sized ones.
  static constexpr std::uint8_t kFixedSize[16] = {1, 1, 2, 2, 3, 3, 5, 5, 5, 9, 9, 9, 0, 0, 0, 0};

  std::size_t value(const CellValue& v) {
    const std::size_t k = v.value.index();
    if (kFixedSize[k] != 0) return kFixedSize[k];
    if (k == static_cast<std::size_t>(CellKind::String)) return text(*v.get_if<std::string>());
    return sized(v);
  }

  // Bytes, arrays and maps.
  std::size_t sized(const CellValue& v) {
    switch (v.kind()) {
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
      default:
        return 0;
    }
  }

  std::size_t rows(const cell::Rows& rows) {
    std::size_t n = header(rows.size(), PackedSubject::RowList);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const auto& row = rows[i];
      n += header(row.size(), PackedSubject::Row);
      for (const auto& c : row) n += value(c);
    }
    return n;
  }
};

}  // namespace velmorine::ipc::detail

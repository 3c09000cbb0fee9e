// One result cell as every engine adapter produces it. The sixteen kinds are
// listed in a fixed order that the reply encoding and the page's decoder rely
// on: `CellKind` and the variant's alternative index are the same number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace velmorine::cell {

enum class CellKind : std::uint8_t {
  Null,
  Bool,
  I8,
  U8,
  I16,
  U16,
  I32,
  U32,
  F32,
  I64,
  U64,
  F64,
  String,
  Bytes,
  Array,
  Map,
};

struct CellValue;
struct MapEntry;

using Null = std::monostate;
using Bytes = std::vector<std::uint8_t>;
using CellArray = std::vector<CellValue>;
// Pairs in stored order; keys are neither sorted nor de-duplicated.
using CellMap = std::vector<MapEntry>;

struct CellValue {
  // Alternative order == CellKind order.
  using Storage = std::variant<Null, bool, std::int8_t, std::uint8_t, std::int16_t, std::uint16_t, std::int32_t,
                               std::uint32_t, float, std::int64_t, std::uint64_t, double, std::string, Bytes,
                               CellArray, CellMap>;
  Storage value;

  CellValue() = default;
  CellValue(Null);
  explicit CellValue(bool v);
  explicit CellValue(std::int8_t v);
  explicit CellValue(std::uint8_t v);
  explicit CellValue(std::int16_t v);
  explicit CellValue(std::uint16_t v);
  explicit CellValue(std::int32_t v);
  explicit CellValue(std::uint32_t v);
  explicit CellValue(float v);
  explicit CellValue(std::int64_t v);
  explicit CellValue(std::uint64_t v);
  explicit CellValue(double v);
  explicit CellValue(std::string v);
  explicit CellValue(std::string_view v);
  explicit CellValue(const char* v);
  explicit CellValue(Bytes v);
  explicit CellValue(CellArray v);
  explicit CellValue(CellMap v);

  CellKind kind() const { return static_cast<CellKind>(value.index()); }
  bool is_null() const { return value.index() == 0; }

  template <class T>
  const T* get_if() const { return std::get_if<T>(&value); }
  template <class T>
  T* get_if() { return std::get_if<T>(&value); }

  friend bool operator==(const CellValue&, const CellValue&);
};

struct MapEntry {
  std::string key;
  CellValue value;
  friend bool operator==(const MapEntry& a, const MapEntry& b) { return a.key == b.key && a.value == b.value; }
};

// Defined here, where MapEntry is complete: a constructor may have to destroy
// `value`, and so needs every alternative whole (clang insists).
inline CellValue::CellValue(Null) {}
inline CellValue::CellValue(bool v) : value(v) {}
inline CellValue::CellValue(std::int8_t v) : value(v) {}
inline CellValue::CellValue(std::uint8_t v) : value(v) {}
inline CellValue::CellValue(std::int16_t v) : value(v) {}
inline CellValue::CellValue(std::uint16_t v) : value(v) {}
inline CellValue::CellValue(std::int32_t v) : value(v) {}
inline CellValue::CellValue(std::uint32_t v) : value(v) {}
inline CellValue::CellValue(float v) : value(v) {}
inline CellValue::CellValue(std::int64_t v) : value(v) {}
inline CellValue::CellValue(std::uint64_t v) : value(v) {}
inline CellValue::CellValue(double v) : value(v) {}
inline CellValue::CellValue(std::string v) : value(std::move(v)) {}
inline CellValue::CellValue(std::string_view v) : value(std::string(v)) {}
inline CellValue::CellValue(const char* v) : value(std::string(v)) {}
inline CellValue::CellValue(Bytes v) : value(std::move(v)) {}
inline CellValue::CellValue(CellArray v) : value(std::move(v)) {}
inline CellValue::CellValue(CellMap v) : value(std::move(v)) {}

// Floats compare by value (NaN != NaN), as the engines' own values would.
inline bool operator==(const CellValue& a, const CellValue& b) { return a.value == b.value; }

using Row = std::vector<CellValue>;
using Rows = std::vector<Row>;

}  // namespace velmorine::cell

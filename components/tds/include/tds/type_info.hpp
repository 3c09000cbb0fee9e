// A column's type as the server's column metadata describes it, and the name
// the result columns carry for it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace velmorine::tds {

// The type codes of the column metadata.
namespace type {
inline constexpr std::uint8_t Null = 0x1F, Int1 = 0x30, Bit = 0x32, Int2 = 0x34, Int4 = 0x38, DateTim4 = 0x3A,
                              Flt4 = 0x3B, Money = 0x3C, DateTime = 0x3D, Flt8 = 0x3E, Money4 = 0x7A, Int8 = 0x7F;
inline constexpr std::uint8_t Guid = 0x24, IntN = 0x26, Decimal = 0x37, Numeric = 0x3F, BitN = 0x68,
                              DecimalN = 0x6A, NumericN = 0x6C, FltN = 0x6D, MoneyN = 0x6E, DateTimN = 0x6F,
                              DateN = 0x28, TimeN = 0x29, DateTime2N = 0x2A, DateTimeOffsetN = 0x2B, Char = 0x2F,
                              VarChar = 0x27, Binary = 0x2D, VarBinary = 0x25;
inline constexpr std::uint8_t BigVarBin = 0xA5, BigVarChr = 0xA7, BigBinary = 0xAD, BigChar = 0xAF,
                              NVarChar = 0xE7, NChar = 0xEF;
inline constexpr std::uint8_t Text = 0x23, Image = 0x22, NText = 0x63, Variant = 0x62, Xml = 0xF1, Udt = 0xF0;
}  // namespace type

struct TypeInfo {
  std::uint8_t code = type::Null;
  // The length the metadata declares (bytes; 0xFFFF for a "max" column).
  std::uint32_t length = 0;
  std::uint8_t precision = 0;
  std::uint8_t scale = 0;
  std::array<std::uint8_t, 5> collation{};
  bool partly_length_prefixed = false;  // a "max" column, xml or a user type
};

// The column kind's text ("int4", "varchar", "datetime_offset", ...).
std::string_view type_name(const TypeInfo& t);

}  // namespace velmorine::tds

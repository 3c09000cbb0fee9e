/*
 * Maps a column's type code, and for some codes its length, to a short lower-case name. Several
 * codes share one name, so a name does not lead back to the code. The views returned point at
 * string literals and stay valid for the whole run.
 */
#include <tds/type_info.hpp>

namespace velmorine::tds {

std::string_view type_name(const TypeInfo& t) {
  switch (t.code) {
    case type::Null: return "null";
    case type::Bit: case type::BitN: return "bit";
    case type::Int1: return "int1";
    case type::Int2: return "int2";
    case type::Int4: return "int4";
    case type::Int8: return "int8";
    // The nullable integer has one code for its sizes, and the length in bytes tells them apart: 4
    // gives "int4", the same name as the fixed Int4. Another length gives plain "int".
    case type::IntN:
      switch (t.length) {
        case 1: return "int1";
        case 2: return "int2";
        case 4: return "int4";
        case 8: return "int8";
        default: return "int";
      }
    case type::DateTim4: return "datetime4";
    case type::Flt4: return "float4";
    case type::Flt8: return "float8";
    case type::FltN: return t.length == 4 ? "float4" : t.length == 8 ? "float8" : "float";
    case type::Money: case type::MoneyN: return "money";
    case type::Money4: return "money4";
    case type::DateTime: case type::DateTimN: return "datetime";
    case type::Guid: return "guid";
    case type::DecimalN: case type::Decimal: return "decimal";
    case type::NumericN: case type::Numeric: return "numeric";
    case type::DateN: return "date";
    case type::TimeN: return "time";
    case type::DateTime2N: return "datetime2";
    case type::DateTimeOffsetN: return "datetime_offset";
    case type::BigVarBin: case type::BigBinary: case type::Binary: case type::VarBinary: return "binary";
    case type::BigVarChr: case type::NVarChar: case type::VarChar: return "varchar";
    case type::BigChar: case type::NChar: case type::Char: return "char";
    case type::Xml: return "xml";
    case type::Udt: return "udt";
    case type::Text: case type::NText: return "text";
    case type::Image: return "image";
    case type::Variant: return "variant";
    // A code not listed above gets the same name as Null, so "null" does not prove that the column
    // has the Null type.
    default: return "null";
  }
}

}  // namespace velmorine::tds

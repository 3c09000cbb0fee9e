/*
 * Maps a column's type code and unsigned flag to the name to show for it and to the conversion its
 * values take. The two switches are independent, so a code added to one needs its case in the
 * other. TextRows asks for the conversion once per column, and convert_into then switches on it
 * for each value.
 */
#include <mysql/values.hpp>

namespace velmorine::mysql {

std::string_view type_name(const ColumnInfo& c) {
  // Only the integer codes look at this; decimal, float and double keep one name either way.
  const bool u = c.flags & unsigned_flag;
  switch (c.type) {
    case 0: return "decimal";
    case 1: return u ? "tinyint unsigned" : "tinyint";
    case 2: return u ? "smallint unsigned" : "smallint";
    case 3: return u ? "int unsigned" : "int";
    case 4: return "float";
    case 5: return "double";
    case 6: return "null";
    case 7: return "timestamp";
    case 8: return u ? "bigint unsigned" : "bigint";
    case 9: return u ? "mediumint unsigned" : "mediumint";
    case 10: return "date";
    case 11: return "time";
    case 12: return "datetime";
    case 13: return "year";
    case 14: return "date";
    case 15: return "varchar";
    case 16: return "bit";
    case 17: return "timestamp";
    case 18: return "datetime";
    case 19: return "time";
    case 20: return "typed_array";
    case 242: return "vector";
    case 245: return "json";
    case 246: return "decimal";
    case 247: return "enum";
    case 248: return "set";
    case 249: return "tinyblob";
    case 250: return "mediumblob";
    case 251: return "longblob";
    case 252: return "blob";
    case 253: return "varchar";
    case 254: return "string";
    case 255: return "geometry";
    default: return "unknown";  // 243, the protocol's placeholder, and anything newer
  }
}

Conversion conversion_of(const ColumnInfo& c) {
  const bool u = c.flags & unsigned_flag;
  switch (c.type) {
    case 1: return u ? Conversion::U8 : Conversion::I8;
    case 2: return u ? Conversion::U16 : Conversion::I16;
    case 3: return u ? Conversion::U32 : Conversion::I32;
    case 8:
    // Code 9 is widened to 64 bits along with code 8, though its name stays mediumint.
    case 9: return u ? Conversion::U64 : Conversion::I64;
    case 4: return Conversion::F32;
    case 5: return Conversion::F64;
    case 6: return Conversion::AlwaysNull;
    case 0: case 7: case 10: case 11: case 12: case 13: case 14: case 17: case 18: case 19:
    case 246: case 247: case 248:
      // These stay as the server's text, so a decimal keeps every digit; bytes that are not UTF-8
      // fail the conversion.
      return Conversion::Text;
    case 16: return Conversion::BitString;
    case 242: return Conversion::HexText;
    case 245: return Conversion::PrettyJson;
    case 255: return Conversion::Wkt;
    // Valid UTF-8 becomes a string; other bytes become a byte cell if the column has binary_flag
    // and an error if not.
    default: return Conversion::TextOrBytes;  // strings, blobs, typed arrays, unknown codes
  }
}

}  // namespace velmorine::mysql

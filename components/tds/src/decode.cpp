/*
 * Turns TDS column metadata and row bytes into cell values, in two stages that share one TypeInfo.
 * read_type_info fills it from the metadata. read_value then uses it to choose the form of the
 * length prefix, cuts the value's bytes out of the row and hands them to convert, which interprets
 * them by type code and actual byte count. A sql_variant describes itself, so convert_variant
 * builds a TypeInfo from the value's own header and goes through convert again. The small
 * predicates at the top sort the type codes into prefix classes for both readers, so a code moved
 * to another class changes how metadata and rows are read alike.
 */
#include "decode.hpp"

#include "codepage.hpp"

#include <tds/values.hpp>

#include <cstring>

namespace velmorine::tds {
namespace {

using cell::CellValue;

// SIZE_MAX means "not a fixed-size type". Zero cannot serve for that, because it is the real size
// of Null.
std::size_t fixed_size(std::uint8_t code) {
  switch (code) {
    case type::Null: return 0;
    case type::Int1: case type::Bit: return 1;
    case type::Int2: return 2;
    case type::Int4: case type::DateTim4: case type::Flt4: case type::Money4: return 4;
    case type::Money: case type::DateTime: case type::Flt8: case type::Int8: return 8;
    default: return SIZE_MAX;
  }
}

// Types whose values carry a one-byte length in the row. The metadata is less uniform: the date
// and time types here declare no length there, yet each of their values still has one.
bool byte_length_type(std::uint8_t code) {
  switch (code) {
    case type::Guid: case type::IntN: case type::BitN: case type::FltN: case type::MoneyN: case type::DateTimN:
    case type::Char: case type::VarChar: case type::Binary: case type::VarBinary: case type::Decimal:
    case type::Numeric: case type::DecimalN: case type::NumericN: case type::DateN: case type::TimeN:
    case type::DateTime2N: case type::DateTimeOffsetN:
      return true;
    default: return false;
  }
}

bool short_length_type(std::uint8_t code) {
  return code == type::BigVarBin || code == type::BigVarChr || code == type::BigBinary || code == type::BigChar ||
         code == type::NVarChar || code == type::NChar;
}

// The collation bytes stand in the metadata of the UTF-16 types too. convert does not need them
// there, but they must be consumed or the next field would be read from the wrong place.
bool has_collation(std::uint8_t code) {
  return code == type::BigVarChr || code == type::BigChar || code == type::NVarChar || code == type::NChar ||
         code == type::Text || code == type::NText;
}

template <class T>
T little(std::span<const std::uint8_t> d) {
  std::uint64_t v = 0;
  // Goes from the last byte to the first, so 34 12 becomes 0x12 and then 0x1234. The final cast
  // gives the sign: FF FF as int16_t is -1, while a three-byte date read as int64_t stays
  // non-negative because nothing extends its top bit.
  for (std::size_t i = d.size(); i-- > 0;) v = (v << 8) | d[i];
  return static_cast<T>(v);
}

float as_f32(std::span<const std::uint8_t> d) {
  std::uint32_t u = little<std::uint32_t>(d);
  float f;
  // Copies the bit pattern; a cast of the number would convert its value instead.
  std::memcpy(&f, &u, 4);
  return f;
}
double as_f64(std::span<const std::uint8_t> d) {
  std::uint64_t u = little<std::uint64_t>(d);
  double f;
  std::memcpy(&f, &u, 8);
  return f;
}

// The time part of time, datetime2 and datetimeoffset: increments of
// 10^-scale seconds in 3 to 5 bytes.
std::uint64_t time_nanoseconds(std::span<const std::uint8_t> d, std::uint8_t scale) {
  std::uint64_t ns = little<std::uint64_t>(d);
  // Multiplies once for each decimal place between the scale and nanoseconds: at scale 7 twice, so
  // one unit is 100 ns, and at scale 0 nine times. The largest three-byte count at scale 0 gives
  // about 1.7e16, which fits in 64 bits.
  for (int i = scale; i < 9; ++i) ns *= 10;
  return ns;
}

// The width follows from the units in a day: 8,640,000 at scale 2 fit in 3 bytes, 864,000,000 at
// scale 4 in 4, and 864,000,000,000 at scale 7 need 5.
std::size_t time_length(std::uint8_t scale) { return scale <= 2 ? 3 : scale <= 4 ? 4 : 5; }

constexpr std::uint64_t ns_per_day = 86400ULL * 1000000000ULL;

TdsError bad_value(const TypeInfo& t) {
  return TdsError::protocol("a value of type " + std::string(type_name(t)) + " has a length of its type's range");
}

Result<CellValue, TdsError> convert_variant(std::span<const std::uint8_t> d) {
  // The layout is a type code, a count of property bytes, the properties and then the data, whose
  // length is whatever remains. A 6-byte value with no properties therefore has 4 bytes of data.
  if (d.size() < 2) return fail(TdsError::protocol("a sql_variant value is shorter than its header"));
  TypeInfo base;
  base.code = d[0];
  const std::size_t props = d[1];
  // Must come before the two subspan calls, whose behaviour is undefined when the offset or count
  // exceeds the span.
  if (d.size() < 2 + props) return fail(TdsError::protocol("a sql_variant value is shorter than its properties"));
  auto p = d.subspan(2, props);
  auto data = d.subspan(2 + props);
  switch (base.code) {
    case type::DecimalN: case type::NumericN:
      if (props != 2) return fail(TdsError::protocol("a sql_variant decimal lacks its precision and scale"));
      base.precision = p[0];
      base.scale = p[1];
      break;
    case type::TimeN: case type::DateTime2N: case type::DateTimeOffsetN:
      if (props != 1) return fail(TdsError::protocol("a sql_variant time lacks its scale"));
      base.scale = p[0];
      break;
    case type::BigVarChr: case type::BigChar: case type::NVarChar: case type::NChar:
      if (props != 7) return fail(TdsError::protocol("a sql_variant text lacks its collation"));
      // Only the first five of the seven property bytes are the collation; the other two are not
      // needed to decode the text.
      std::memcpy(base.collation.data(), p.data(), 5);
      break;
    // Nothing from the properties is needed for these. Any that are present have been stepped over
    // already, since the data starts after them.
    case type::BigVarBin: case type::BigBinary: case type::DateN: case type::Guid:
      break;
    default:
      // Fixed-size types need only their code. A variant inside a variant ends here as
      // unsupported, so convert and convert_variant cannot recurse into each other without end.
      if (fixed_size(base.code) == SIZE_MAX)
        return fail(TdsError::of(ErrorKind::Unsupported,
                                 "sql_variant values of type code " + std::to_string(base.code) + " are not supported"));
  }
  base.length = static_cast<std::uint32_t>(data.size());
  return convert(base, data);
}

}  // namespace

// The result speaks only for the type code and the scale; whether the bytes ran out is a separate
// question that r.ok() answers.
bool read_type_info(Reader& r, TypeInfo& t) {
  // Clears whatever an earlier column left in the object, such as a scale or the chunked flag.
  t = TypeInfo{};
  t.code = r.u8();
  if (fixed_size(t.code) != SIZE_MAX) {
    t.length = static_cast<std::uint32_t>(fixed_size(t.code));
    return true;
  }
  if (byte_length_type(t.code)) {
    // A date has neither length nor scale in the metadata, so no byte may be read for it.
    if (t.code == type::DateN) {
      t.length = 3;
    } else if (t.code == type::TimeN || t.code == type::DateTime2N || t.code == type::DateTimeOffsetN) {
      t.scale = r.u8();
      // time_length and the nanosecond scaling are laid out for scales 0 to 7. The length field
      // stays unset for these types, because convert derives it from the scale.
      if (t.scale > 7) return false;
    } else {
      t.length = r.u8();
      if (t.code == type::Decimal || t.code == type::Numeric || t.code == type::DecimalN ||
          t.code == type::NumericN) {
        t.precision = r.u8();
        t.scale = r.u8();
        if (t.scale > 38) return false;
      }
    }
    return true;
  }
  if (short_length_type(t.code)) {
    t.length = r.u16();
    // A declared length of 0xFFFF marks a (max) type, whose values come in chunks. The code alone
    // does not show this, so read_value tests the flag before it looks at the prefix classes.
    t.partly_length_prefixed = t.length == 0xFFFF;
    if (has_collation(t.code)) {
      auto c = r.take(5);
      if (c.size() == 5) std::memcpy(t.collation.data(), c.data(), 5);
    }
    return true;
  }
  switch (t.code) {
    case type::Text: case type::NText: case type::Image: {
      t.length = r.u32();
      if (has_collation(t.code)) {
        auto c = r.take(5);
        if (c.size() == 5) std::memcpy(t.collation.data(), c.data(), 5);
      }
      return true;
    }
    case type::Variant:
      t.length = r.u32();
      return true;
    case type::Xml:
      // A 1 says that three schema names follow. They are read only to get past them.
      if (r.u8() == 1) {
        r.b_varchar();
        r.b_varchar();
        r.us_varchar();
      }
      t.partly_length_prefixed = true;
      return true;
    // convert refuses values of this type, but its description is still consumed in full so that
    // the columns after it can be read.
    case type::Udt:
      t.length = r.u16();
      r.b_varchar();
      r.b_varchar();
      r.b_varchar();
      r.us_varchar();
      t.partly_length_prefixed = true;
      return true;
    default:
      return false;
  }
}

Result<CellValue, TdsError> read_value(Reader& r, const TypeInfo& t) {
  std::span<const std::uint8_t> data;
  // Holds the joined chunks of a long value. `data` may point into it, so it has to live until
  // convert has returned.
  std::string joined;
  if (t.partly_length_prefixed) {
    const std::uint64_t total = r.u64();
    if (total == ~std::uint64_t{0}) return CellValue();
    // Chunks until an empty one; each comes from the answer already read, so
    // a false total cannot make the client allocate more than it holds.
    for (;;) {
      const std::uint32_t n = r.u32();
      // Comes before the test for zero, so that a failed read is not taken for the closing empty
      // chunk.
      if (!r.ok()) return fail(TdsError::protocol("a long value ends inside its chunks"));
      if (n == 0) break;
      auto chunk = r.take(n);
      if (!r.ok()) return fail(TdsError::protocol("a long value's chunk is longer than the answer"));
      joined.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    }
    data = std::span(reinterpret_cast<const std::uint8_t*>(joined.data()), joined.size());
  } else if (fixed_size(t.code) != SIZE_MAX) {
    data = r.take(fixed_size(t.code));
  } else if (byte_length_type(t.code)) {
    const std::size_t n = r.u8();
    // Zero means NULL in this class, which leaves no way to express an empty value.
    if (n == 0) return CellValue();
    data = r.take(n);
  } else if (short_length_type(t.code)) {
    const std::size_t n = r.u16();
    // Here NULL is 0xFFFF, and a length of zero goes on to convert as an empty value.
    if (n == 0xFFFF) return CellValue();
    data = r.take(n);
  } else if (t.code == type::Text || t.code == type::NText || t.code == type::Image) {
    const std::size_t pointer = r.u8();
    if (pointer == 0) return CellValue();
    // With a 16-byte pointer this skips 24 bytes, and the four-byte data length comes next.
    r.skip(pointer + 8);  // the text pointer and its timestamp
    data = r.take(r.u32());
  } else if (t.code == type::Variant) {
    const std::size_t n = r.u32();
    if (n == 0) return CellValue();
    data = r.take(n);
  }
  // One check covers the reads of all the branches above. A code that matched no branch has taken
  // no bytes and is refused by convert.
  if (!r.ok()) return fail(TdsError::protocol("a row ends inside a value of type " + std::string(type_name(t))));
  return convert(t, data);
}

Result<CellValue, TdsError> convert(const TypeInfo& t, std::span<const std::uint8_t> d) {
  const std::size_t n = d.size();
  switch (t.code) {
    case type::Null: return CellValue();
    case type::Int1:
      if (n != 1) return fail(bad_value(t));
      return CellValue(d[0]);
    case type::Bit: case type::BitN:
      if (n != 1) return fail(bad_value(t));
      return CellValue(d[0] != 0);
    // The byte count picks the width, since IntN covers all four. One byte is read as unsigned (0
    // to 255), the wider ones as signed.
    case type::Int2: case type::Int4: case type::Int8: case type::IntN:
      switch (n) {
        case 1: return CellValue(d[0]);
        case 2: return CellValue(little<std::int16_t>(d));
        case 4: return CellValue(little<std::int32_t>(d));
        case 8: return CellValue(little<std::int64_t>(d));
        default: return fail(bad_value(t));
      }
    case type::Flt4: case type::Flt8: case type::FltN:
      if (n == 4) return CellValue(as_f32(d));
      if (n == 8) return CellValue(as_f64(d));
      return fail(bad_value(t));
    case type::Money: case type::Money4: case type::MoneyN:
      if (n == 4) return CellValue(money_text(little<std::int32_t>(d)));
      // For example 01 00 00 00 02 00 00 00 is 1 * 2^32 + 2 = 4294967298; read as one
      // little-endian number it would be 8589934593.
      if (n == 8) {
        // The high half comes first.
        const std::uint64_t v = (std::uint64_t{little<std::uint32_t>(d.subspan(0, 4))} << 32) |
                                little<std::uint32_t>(d.subspan(4, 4));
        return CellValue(money_text(static_cast<std::int64_t>(v)));
      }
      return fail(bad_value(t));
    case type::DateTime: case type::DateTim4: case type::DateTimN:
      if (n == 8) {
        // The day count is signed, so dates before 1900 work. The ticks are 1/300 second;
        // multiplying before dividing keeps the fraction, so one tick gives 3,333,333 ns, and even
        // the largest 32-bit count stays below 2^64.
        const auto days = little<std::int32_t>(d.subspan(0, 4));
        const std::uint64_t ticks = little<std::uint32_t>(d.subspan(4, 4));
        return CellValue(date_text(days_from_1900(days)) + " " + time_text(ticks * 1000000000ULL / 300));
      }
      if (n == 4) {
        // The short form has an unsigned day count and whole minutes: 90 becomes 5,400 seconds,
        // shown as 01:30.
        const auto days = little<std::uint16_t>(d.subspan(0, 2));
        const std::uint64_t minutes = little<std::uint16_t>(d.subspan(2, 2));
        return CellValue(date_text(days_from_1900(days)) + " " + time_text(minutes * 60ULL * 1000000000ULL));
      }
      return fail(bad_value(t));
    case type::Guid:
      if (n != 16) return fail(bad_value(t));
      return CellValue(guid_text(std::span<const std::uint8_t, 16>(d.data(), 16)));
    case type::Decimal: case type::Numeric: case type::DecimalN: case type::NumericN:
      // A sign byte, where 0 means negative, and then up to 16 bytes of magnitude.
      if (n < 1 || n > 17) return fail(bad_value(t));
      return CellValue(decimal_text(d[0] == 0, d.subspan(1), t.scale));
    case type::DateN:
      if (n != 3) return fail(bad_value(t));
      return CellValue(date_text(little<std::int64_t>(d)));
    case type::TimeN:
      if (n != time_length(t.scale)) return fail(bad_value(t));
      return CellValue(time_text(time_nanoseconds(d, t.scale)));
    case type::DateTime2N: {
      const std::size_t tl = time_length(t.scale);
      // The time comes first and the three date bytes after it, so a scale of 7 needs 5 + 3 = 8
      // bytes.
      if (n != tl + 3) return fail(bad_value(t));
      return CellValue(date_text(little<std::int64_t>(d.subspan(tl, 3))) + " " +
                       time_text(time_nanoseconds(d.subspan(0, tl), t.scale)));
    }
    case type::DateTimeOffsetN: {
      const std::size_t tl = time_length(t.scale);
      if (n != tl + 5) return fail(bad_value(t));
      const auto offset = little<std::int16_t>(d.subspan(tl + 3, 2));
      // The wire holds UTC; the value shown is the local time at the offset,
      // carried into the date as needed.
      std::int64_t day = little<std::int64_t>(d.subspan(tl, 3));
      std::int64_t within = static_cast<std::int64_t>(time_nanoseconds(d.subspan(0, tl), t.scale)) +
                            std::int64_t{offset} * 60 * 1000000000LL;
      const auto per_day = static_cast<std::int64_t>(ns_per_day);
      // 23:30 UTC at +60 minutes makes 24:30, which becomes 00:30 on the next day; 00:30 at -60
      // makes -30 minutes, which becomes 23:30 on the day before. `within` is signed for the
      // second case.
      while (within < 0) {
        within += per_day;
        --day;
      }
      while (within >= per_day) {
        within -= per_day;
        ++day;
      }
      const auto in_day = static_cast<std::uint64_t>(within);
      return CellValue(date_text(day) + " " + time_text(in_day) + " " + offset_text(offset));
    }
    case type::BigVarChr: case type::BigChar: case type::VarChar: case type::Char: case type::Text:
      return CellValue(decode_collated(d, t.collation));
    case type::NVarChar: case type::NChar: case type::NText:
      return CellValue(utf8_from_utf16le(d));
    case type::Xml:
      // The byte order mark is dropped because it would otherwise become a character at the start
      // of the text.
      if (n >= 2 && d[0] == 0xFF && d[1] == 0xFE) d = d.subspan(2);
      return CellValue(utf8_from_utf16le(d));
    case type::BigVarBin: case type::BigBinary: case type::Binary: case type::VarBinary: case type::Image:
      return CellValue(cell::Bytes(d.begin(), d.end()));
    case type::Variant:
      return convert_variant(d);
    case type::Udt:
      return fail(TdsError::of(ErrorKind::Unsupported, "Values of user-defined types are not supported"));
    default:
      return fail(TdsError::protocol("unknown type code " + std::to_string(t.code)));
  }
}

}  // namespace velmorine::tds

// Geometry values as the server sends them (SRID, then little-endian WKB).
#include <mysql/values.hpp>

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>

namespace velmorine::mysql {
namespace {

// Builds a geometry value byte by byte. Each call appends and returns the same object, so the
// order of a chain is the order of the bytes. Numbers are copied as the machine holds them, which
// makes them little-endian on a little-endian host.
struct Wkb {
  std::string bytes;
  Wkb& u8(std::uint8_t v) { bytes.push_back(static_cast<char>(v)); return *this; }
  Wkb& u32(std::uint32_t v) { char b[4]; std::memcpy(b, &v, 4); bytes.append(b, 4); return *this; }
  Wkb& f64(double v) { char b[8]; std::memcpy(b, &v, 8); bytes.append(b, 8); return *this; }
  // The byte 1 marks little-endian and the type code follows. Members of a multi-geometry or
  // collection each need a head of their own; rings and the points of a line have none.
  Wkb& head(std::uint32_t type) { return u8(1).u32(type); }
  Wkb& xy(double x, double y) { return f64(x).f64(y); }
};

// The SRID stands once, before the outermost head, and takes 4 bytes.
Wkb srid(std::uint32_t id = 0) { return Wkb{}.u32(id); }

TEST(MySqlGeometry, WellKnownText) {
  // A point has no count that could be zero, so an empty one is written as two NaN coordinates.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case { std::string value; std::string want; };
  // Types 1001 and 3001 carry one and two extra ordinates per point, which are read past but not
  // shown. Plain notation holds from 1e-15 to below 1e15, and exponents take over outside it.
  // Members of multi-geometries lose their type name in the text, while members of a collection
  // keep theirs.
  const Case cases[] = {
      {srid().head(1).xy(1, 2).bytes, "POINT(1 2)"},
      {srid(4326).head(1).xy(-0.5, 1e21).bytes, "POINT(-0.5 1e21)"},
      // The fewest digits, plain within the server's own range of exponents.
      {srid().head(1).xy(1e20, -1e-20).bytes, "POINT(1e20 -1e-20)"},
      {srid().head(1).xy(1e300, 5e-324).bytes, "POINT(1e300 5e-324)"},
      {srid().head(1).xy(1000, 100000000000000).bytes, "POINT(1000 100000000000000)"},
      {srid().head(1).xy(1e15, 1234567890123456).bytes, "POINT(1e15 1.234567890123456e15)"},
      {srid().head(1).xy(1e-15, 1.5e-16).bytes, "POINT(0.000000000000001 1.5e-16)"},
      {srid().head(1).xy(0.0000125, -1.2345e-9).bytes, "POINT(0.0000125 -0.0000000012345)"},
      {srid().head(1).xy(0.1, 1.0 / 3).bytes, "POINT(0.1 0.3333333333333333)"},
      {srid().head(1).xy(nan, nan).bytes, "POINT EMPTY"},
      {srid().head(1001).xy(1, 2).f64(3).bytes, "POINT(1 2)"},
      {srid().head(3001).xy(1, 2).f64(3).f64(4).bytes, "POINT(1 2)"},
      {srid().head(2).u32(2).xy(0, 0).xy(1, 1).bytes, "LINESTRING(0 0,1 1)"},
      {srid().head(2).u32(0).bytes, "LINESTRING EMPTY"},
      {srid().head(3).u32(2).u32(4).xy(0, 0).xy(4, 0).xy(4, 4).xy(0, 0).u32(4).xy(1, 1).xy(2, 1).xy(2, 2).xy(1, 1).bytes,
       "POLYGON((0 0,4 0,4 4,0 0),(1 1,2 1,2 2,1 1))"},
      {srid().head(3).u32(0).bytes, "POLYGON EMPTY"},
      {srid().head(4).u32(2).head(1).xy(1, 2).head(1).xy(3, 4).bytes, "MULTIPOINT(1 2,3 4)"},
      {srid().head(5).u32(2).head(2).u32(2).xy(0, 0).xy(1, 1).head(2).u32(2).xy(2, 2).xy(3, 3).bytes,
       "MULTILINESTRING((0 0,1 1),(2 2,3 3))"},
      {srid().head(6).u32(1).head(3).u32(1).u32(4).xy(0, 0).xy(1, 0).xy(1, 1).xy(0, 0).bytes,
       "MULTIPOLYGON(((0 0,1 0,1 1,0 0)))"},
      {srid().head(7).u32(2).head(1).xy(1, 2).head(2).u32(2).xy(0, 0).xy(1, 1).bytes,
       "GEOMETRYCOLLECTION(POINT(1 2),LINESTRING(0 0,1 1))"},
      {srid().head(7).u32(0).bytes, "GEOMETRYCOLLECTION EMPTY"},
      {srid().head(7).u32(1).head(7).u32(0).bytes, "GEOMETRYCOLLECTION(GEOMETRYCOLLECTION EMPTY)"},
  };
  for (const Case& c : cases) {
    auto got = geometry_to_wkt(c.value);
    ASSERT_TRUE(got) << c.want << ": " << got.error();
    EXPECT_EQ(*got, c.want);
  }
}

TEST(MySqlGeometry, Refusals) {
  struct Case { std::string value; std::string want; };
  // Byte positions count from the start of the value, SRID included: 4 bytes of SRID and 5 of head
  // put the first coordinate at 9, and a line's count moves it to 13. The count 0x40000000 times
  // 16 bytes per point is 2^34, which would be 0 in 32 bits, so the size check needs wider
  // arithmetic.
  const Case cases[] = {
      {srid().bytes, "value too short: 4 bytes"},
      {Wkb{}.u32(0xFFFFFFFF).head(1).xy(1, 2).bytes, "negative SRID -1"},
      {srid().u8(0).u32(1).xy(1, 2).bytes, "big-endian WKB is not supported"},
      {srid().head(8).xy(1, 2).bytes, "unknown geometry type 8"},
      {srid().head(4001).xy(1, 2).bytes, "unknown geometry type 4001"},
      {srid().head(1).f64(1).bytes, "value too short at byte 9"},
      // a count far beyond what the value holds is refused before anything is read
      {srid().head(2).u32(0x40000000).xy(0, 0).bytes, "value too short at byte 13"},
      {srid().head(4).u32(1).head(2).u32(0).bytes, "expected geometry type 1, found 2"},
  };
  for (const Case& c : cases) {
    auto got = geometry_to_wkt(c.value);
    ASSERT_FALSE(got) << c.want;
    EXPECT_EQ(got.error(), c.want);
  }
}

TEST(MySqlGeometry, DeepNestingIsRefused) {
  Wkb w = srid();
  // Every level is well formed and holds exactly one member, with a valid point innermost, so
  // depth is the only ground for refusal.
  for (int i = 0; i < 40; ++i) w.head(7).u32(1);
  w.head(1).xy(0, 0);
  auto got = geometry_to_wkt(w.bytes);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "geometry nested too deeply");
}

}  // namespace
}  // namespace velmorine::mysql

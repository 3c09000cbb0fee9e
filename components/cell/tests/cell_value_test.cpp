/*
 * Checks that a CellValue reports the kind matching the C++ type it was built from, and that
 * equality reaches through nested arrays and maps.
 */
#include <cell/cell_value.hpp>
#include <cell/query_output.hpp>

#include <gtest/gtest.h>

using namespace velmorine::cell;

TEST(CellValue, KindFollowsTheFixedOrder) {
  struct Case { CellValue value; CellKind kind; };
  const Case cases[] = {
      {CellValue{}, CellKind::Null},
      {CellValue{true}, CellKind::Bool},
      {CellValue{std::int8_t{-1}}, CellKind::I8},
      {CellValue{std::uint8_t{1}}, CellKind::U8},
      {CellValue{std::int16_t{-1}}, CellKind::I16},
      {CellValue{std::uint16_t{1}}, CellKind::U16},
      {CellValue{std::int32_t{-1}}, CellKind::I32},
      {CellValue{std::uint32_t{1}}, CellKind::U32},
      {CellValue{1.5f}, CellKind::F32},
      {CellValue{std::int64_t{-1}}, CellKind::I64},
      {CellValue{std::uint64_t{1}}, CellKind::U64},
      {CellValue{1.5}, CellKind::F64},
      {CellValue{"text"}, CellKind::String},
      {CellValue{Bytes{1, 2}}, CellKind::Bytes},
      {CellValue{CellArray{CellValue{}}}, CellKind::Array},
      {CellValue{CellMap{{"k", CellValue{true}}}}, CellKind::Map},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].value.kind(), cases[i].kind);
    // Row order matters: the index must equal the enumerator's number, so F32 is 8 and I64 is 9.
    EXPECT_EQ(static_cast<std::size_t>(cases[i].kind), i);
  }
}

TEST(CellValue, NestedValuesCompareDeeply) {
  CellValue a{CellArray{CellValue{CellMap{{"x", CellValue{CellArray{CellValue{std::int32_t{1}}}}}}}}};
  CellValue b = a;
  EXPECT_EQ(a, b);
  // Turns the copy's only element from a map into null; if the copy shared its elements with `a`,
  // both would change and still compare equal.
  std::get<CellArray>(b.value)[0] = CellValue{};
  EXPECT_FALSE(a == b);
}

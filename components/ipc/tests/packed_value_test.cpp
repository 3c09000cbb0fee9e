#include <ipc/packed_value.hpp>

#include "packed_size.hpp"

#include <gtest/gtest.h>

using namespace velmorine;
using namespace velmorine::cell;

// A count past the 32-bit form cannot be built in a test's memory, so the size
// pass that refuses it is exercised directly.
TEST(PackedValue, CountPastTheFormatLimitIsRefused) {
  struct Case { std::uint64_t count; bool fits; std::size_t header; };
  const Case cases[] = {{0, true, 2}, {255, true, 2}, {256, true, 3}, {65535, true, 3}, {65536, true, 5},
                        {4294967295ull, true, 5}, {4294967296ull, false, 5}};
  for (const auto& c : cases) {
    ipc::detail::SizePass pass;
    EXPECT_EQ(pass.header(c.count, ipc::PackedSubject::Text), c.header) << c.count;
    EXPECT_EQ(!pass.error, c.fits) << c.count;
  }
  ipc::detail::SizePass pass;
  pass.header(4294967296ull, ipc::PackedSubject::Bytes);
  pass.header(5000000000ull, ipc::PackedSubject::Array);  // the first one is reported
  ASSERT_TRUE(pass.error);
  EXPECT_EQ(pass.error->message(),
            "The result is too large to send: a byte string of 4294967296 bytes exceeds the limit of 4294967295");
}

TEST(PackedValue, SizePassMatchesWrittenBytes) {
  CellArray deep;
  for (int i = 0; i < 300; ++i) deep.emplace_back(CellMap{{"k" + std::to_string(i), CellValue{std::string(i * 3, 'x')}}});
  CellValue v{CellArray{CellValue{deep}, CellValue{cell::Bytes(70000, 1)}, CellValue{std::int16_t{-2}}}};
  auto size = ipc::value_size(v);
  ASSERT_TRUE(size);
  std::vector<std::uint8_t> buf(*size + 16, 0xEE);
  ipc::PackedWriter w(buf.data());
  w.write_value(v);
  EXPECT_EQ(static_cast<std::size_t>(w.position() - buf.data()), *size);
  EXPECT_EQ(buf[*size], 0xEE);
}

TEST(PackedValue, ScalarsKeepTheirWidth) {
  // A small value in a wide kind is not narrowed.
  auto bytes = ipc::encode_select_reply({{CellValue{std::uint64_t{1}}, CellValue{std::int16_t{1}}}});
  ASSERT_TRUE(bytes);
  const std::vector<std::uint8_t> expected{0x13, 0x01, 0x13, 0x02, 0x0B, 1, 0, 0, 0, 0, 0, 0, 0, 0x05, 1, 0};
  EXPECT_EQ(*bytes, expected);
}

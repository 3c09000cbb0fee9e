/*
 * Pins the byte format of the saved window geometry and the way WindowStateManager keeps its file.
 * A record is a 16-bit label length, the label, then width, height, x and y as 32-bit numbers, all
 * little-endian; a file is such records end to end, with no header or count. The manager works on
 * its table in memory and writes the encoded table when synced or when an entry is removed.
 */
#include <app/window_state.hpp>

#include "support/app_fixture.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace velmorine::app {
namespace {

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<std::uint8_t> file_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WindowStateFile, GoldenConnectionsRecord) {
  auto golden = file_bytes(std::filesystem::path(VELMORINE_TEST_DATA) / "connections.window-state");
  ASSERT_EQ(golden.size(), 29u);
  WindowStateTable table{{"connections", {660, 440, 100, 50}}};
  EXPECT_EQ(encode_window_states(table), golden);
  auto decoded = decode_window_states(golden);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, table);
}

// A width or height of 0 becomes 10 both when written and when read, while a position of 0 is
// kept. Positions are signed: -10 is stored as F6 FF FF FF.
TEST(WindowStateFile, ZeroSizeIsTenBothWays) {
  auto bytes = encode_window_states({{"a", {0, 0, -10, 0}}});
  std::vector<std::uint8_t> expected = {1, 0, 'a', 10, 0, 0, 0, 10, 0, 0, 0, 0xF6, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  EXPECT_EQ(bytes, expected);
  std::vector<std::uint8_t> zero = {1, 0, 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0xF6, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  auto table = decode_window_states(zero);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->at("a"), (WindowState{10, 10, -10, 0}));
}

// Fewer than two bytes where a record would start end the table quietly. Once a length has been
// read, the rest of the record must be complete and its label valid UTF-8, or the whole decode
// fails, including the good records before it.
TEST(WindowStateFile, DecodeEdgeCases) {
  std::vector<std::uint8_t> good = encode_window_states({{"x", {1, 2, 3, 4}}});
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::optional<std::size_t> entries;  // none: decoding fails
  };
  // Puts the tail after one valid 19-byte record: 2 length bytes, 1 label byte and 16 bytes of
  // numbers.
  auto with = [&](std::vector<std::uint8_t> tail) {
    auto b = good;
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  };
  std::vector<Case> cases = {
      {"empty", {}, 0},
      {"one byte", {7}, 0},
      {"label cut", {3, 0}, std::nullopt},
      {"good then trailing byte", with({9}), 1},
      {"good then bad utf8 label", with({1, 0, 0xFF, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), std::nullopt},
      {"good then cut numbers", with({1, 0, 'y', 1, 0, 0}), std::nullopt},
  };
  for (const auto& c : cases) {
    auto t = decode_window_states(c.bytes);
    if (c.entries) {
      ASSERT_TRUE(t) << c.name;
      EXPECT_EQ(t->size(), *c.entries) << c.name;
    } else {
      EXPECT_FALSE(t) << c.name;
    }
  }
}

TEST(WindowStateFile, LaterRecordWins) {
  auto a = encode_window_states({{"l", {1, 1, 1, 1}}});
  auto b = encode_window_states({{"l", {2, 2, 2, 2}}});
  a.insert(a.end(), b.begin(), b.end());
  EXPECT_EQ(decode_window_states(a)->at("l"), (WindowState{2, 2, 2, 2}));
}

TEST(WindowStateManager, RemoveRewritesOnlyWhenAnEntryGoes) {
  test_support::TempDir dir;
  auto path = std::filesystem::path(dir.path()) / ".window-state";
  WindowStateManager m(path, {{"abc", {5, 5, 5, 5}}});
  m.remove_window_state("nothing");
  EXPECT_FALSE(std::filesystem::exists(path));
  // Removing an unknown label writes no file, yet the label is still remembered as removed.
  EXPECT_TRUE(m.is_removed("nothing"));
  m.sync_window_state();
  // The record takes 2 length bytes and 16 bytes of numbers, 18 in all, plus the 3 bytes of "abc".
  EXPECT_EQ(file_bytes(path).size(), 18u + 3u);
  m.remove_window_state("abc");
  EXPECT_TRUE(file_bytes(path).empty());
  EXPECT_EQ(load_window_states(path).size(), 0u);
}

TEST(WindowStateManager, UnwritableFileIsReportedAndKept) {
  test_support::TempDir dir;
  // The parent folder does not exist and a sync does not create it, so the write fails. The error
  // goes to stderr as one line and the entry stays in memory.
  auto path = std::filesystem::path(dir.path()) / "missing-dir" / ".window-state";
  WindowStateManager m(path, {{"a", {1, 1, 1, 1}}});
  ::testing::internal::CaptureStderr();
  m.sync_window_state();
  auto err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("WindowStateManager: sync error: ", 0), 0u) << err;
  EXPECT_EQ(err.back(), '\n');
  EXPECT_TRUE(m.get_window_state("a"));
}

}  // namespace
}  // namespace velmorine::app

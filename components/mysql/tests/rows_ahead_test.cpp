// Rows read ahead on a thread of their own reach the sink whole and in order,
// and a failure of the reader or of the sink ends the hand-over as it would
// on one thread.
#include "rows_ahead.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmorine::mysql {
namespace {

// A reader of `rows` rows (row i holds i and its text) that gives out after
// `ends_at` rows, by answering false or by throwing bad_alloc.
struct CountingReader {
  std::uint64_t rows = 0;
  std::uint64_t ends_at = UINT64_MAX;
  bool throws = false;
  std::atomic<std::uint64_t> calls = 0;
  std::atomic<bool> called_after_end = false;
  bool ended = false;

  bool operator()(cell::Row& into) {
    if (ended) called_after_end = true;
    const std::uint64_t i = calls++;
    if (i == ends_at && throws) throw std::bad_alloc();
    if (i >= rows || i == ends_at) {
      ended = true;
      return false;
    }
    into[0].value.emplace<std::uint64_t>(i);
    into[1].value.emplace<std::string>("row " + std::to_string(i));
    return true;
  }
};

std::vector<std::uint64_t> hand_over(CountingReader& reader) {
  std::vector<std::uint64_t> seen;
  hand_rows_over(2, std::ref(reader), [&](const cell::Row& row) {
    const std::uint64_t i = *row[0].get_if<std::uint64_t>();
    EXPECT_EQ(*row[1].get_if<std::string>(), "row " + std::to_string(i));
    seen.push_back(i);
  });
  return seen;
}

std::vector<std::uint64_t> first(std::uint64_t n) {
  std::vector<std::uint64_t> v(n);
  for (std::uint64_t i = 0; i < n; ++i) v[i] = i;
  return v;
}

TEST(RowsAhead, EveryRowReachesTheSinkInOrder) {
  // Around the first batch (read on the calling thread) and several after it.
  for (std::uint64_t rows : {0u, 1u, 1023u, 1024u, 1025u, 2048u, 10000u}) {
    CountingReader reader{.rows = rows};
    EXPECT_EQ(hand_over(reader), first(rows)) << rows << " rows";
    EXPECT_EQ(reader.calls, rows + 1) << rows << " rows";
    EXPECT_FALSE(reader.called_after_end);
  }
}

TEST(RowsAhead, AReaderThatStopsEndsTheRowsThere) {
  for (std::uint64_t at : {0u, 500u, 1024u, 3000u}) {
    CountingReader reader{.rows = 10000, .ends_at = at};
    EXPECT_EQ(hand_over(reader), first(at)) << "ends at " << at;
    EXPECT_FALSE(reader.called_after_end);
  }
}

TEST(RowsAhead, AReaderOutOfMemoryIsRethrownAfterTheRowsBefore) {
  for (std::uint64_t at : {10u, 5000u}) {
    CountingReader reader{.rows = 10000, .ends_at = at, .throws = true};
    std::vector<std::uint64_t> seen;
    auto sink = [&](const cell::Row& row) { seen.push_back(*row[0].get_if<std::uint64_t>()); };
    EXPECT_THROW(hand_rows_over(2, std::ref(reader), sink), std::bad_alloc);
    EXPECT_EQ(seen, first(at)) << "throws at " << at;
  }
}

TEST(RowsAhead, ASinkThatThrowsStopsTheReading) {
  CountingReader reader{.rows = 1000000};
  std::uint64_t handed = 0;
  EXPECT_THROW(hand_rows_over(2, std::ref(reader),
                              [&](const cell::Row&) {
                                if (++handed == 3000) throw std::runtime_error("sink full");
                              }),
               std::runtime_error);
  // The reader ran ahead by a few batches at most, not to the end.
  EXPECT_LT(reader.calls, 3000u + 5 * 1024u);
  EXPECT_FALSE(reader.called_after_end);
}

}  // namespace
}  // namespace velmorine::mysql

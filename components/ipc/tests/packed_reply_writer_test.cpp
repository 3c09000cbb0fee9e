// The one-pass reply writers against the two-pass ones: the same rows must
// give the same bytes, at every width of every count header, whether the
// count is given first or the rows come before it.
#include <ipc/packed_reply_writer.hpp>

#include <gtest/gtest.h>

#include <string>

using namespace velmorine;
using namespace velmorine::cell;

namespace {

// Rows of every kind, with lengths around the 8/16/32-bit header boundaries.
Rows varied_rows(std::size_t count, std::size_t width) {
  static const std::size_t lengths[] = {0, 1, 255, 256, 65535, 65536, 70000};
  Rows rows;
  for (std::size_t r = 0; r < count; ++r) {
    Row row;
    for (std::size_t c = 0; c < width; ++c) {
      const std::size_t k = (r * 7 + c) % 9;
      const std::size_t len = lengths[(r + c) % std::size(lengths)];
      switch (k) {
        case 0: row.emplace_back(); break;
        case 1: row.emplace_back(std::int32_t(r) - 5); break;
        case 2: row.emplace_back(std::string(r % 50 == 0 ? len : len % 300, 'a' + static_cast<char>(c % 26))); break;
        case 3: row.emplace_back(Bytes(r % 50 == 0 ? len : len % 300, static_cast<std::uint8_t>(r))); break;
        case 4: row.emplace_back(1.5 * double(r)); break;
        case 5: row.emplace_back(std::uint64_t{1} << (r % 64)); break;
        case 6: row.emplace_back(r % 2 == 0); break;
        case 7: row.emplace_back(CellArray{CellValue{std::int16_t(r)}, CellValue{"x"}}); break;
        default: row.emplace_back(CellMap{{"k", CellValue{float(r)}}, {"k", CellValue{}}}); break;
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

struct Shape {
  std::size_t rows, width, columns;
};
// Row counts and row widths at each header width, and a column list past 255.
const Shape kShapes[] = {{0, 0, 0},   {1, 1, 1},   {3, 255, 2}, {2, 256, 256}, {255, 2, 3},
                         {256, 2, 3}, {65535, 1, 1}, {65536, 1, 1}, {70000, 2, 0}};

std::vector<QueryColumn> columns_of(std::size_t n) {
  std::vector<QueryColumn> columns;
  for (std::size_t i = 0; i < n; ++i) {
    std::string name(1, 'c');
    name.append(std::to_string(i));
    columns.push_back({std::move(name), i % 2 ? std::string() : std::string(i, 't')});
  }
  return columns;
}

// A reply's pieces joined, as a channel sending them one by one delivers them.
std::vector<std::uint8_t> joined(const ipc::PackedChunks& chunks) {
  std::vector<std::uint8_t> out;
  for (auto piece : chunks.pieces()) out.insert(out.end(), piece.begin(), piece.end());
  return out;
}

}  // namespace

TEST(PackedReplyWriter, SelectMatchesTheTwoPassWriter) {
  for (const auto& s : kShapes) {
    const Rows rows = varied_rows(s.rows, s.width);
    ipc::SelectReplyWriter w(rows.size());
    for (const auto& row : rows) w.add_row(row);
    auto streamed = w.finish();
    ASSERT_TRUE(streamed) << s.rows;
    const auto expected = ipc::write_select_reply(rows).value();
    EXPECT_EQ(*streamed, expected) << s.rows << "x" << s.width;

    ipc::RowsFirstSelectWriter first;
    for (const auto& row : rows) first.add_row(row);
    auto chunks = first.finish_chunks();
    ASSERT_TRUE(chunks) << s.rows;
    EXPECT_EQ(chunks->size(), expected.size()) << s.rows << "x" << s.width;
    EXPECT_EQ(joined(*chunks), expected) << s.rows << "x" << s.width;
    EXPECT_EQ(chunks->take(), expected) << s.rows << "x" << s.width;
  }
}

TEST(PackedReplyWriter, QueryMatchesTheTwoPassWriter) {
  const std::optional<std::uint64_t> affected[] = {std::nullopt, 0, 1ull << 40};
  std::size_t i = 0;
  for (const auto& s : kShapes) {
    QueryOutput out;
    out.columns = columns_of(s.columns);
    out.rows = varied_rows(s.rows, s.width);
    out.rows_affected = affected[i++ % std::size(affected)];
    out.duration = static_cast<std::uint32_t>(i * 1000003);
    ipc::QueryReplyWriter w(out.columns, out.rows.size());
    for (const auto& row : out.rows) w.add_row(row);
    auto streamed = w.finish(out.rows_affected, out.duration);
    ASSERT_TRUE(streamed) << s.rows;
    const auto expected = ipc::write_query_reply(out).value();
    EXPECT_EQ(*streamed, expected) << s.rows << "x" << s.width;

    ipc::RowsFirstQueryWriter first;
    for (const auto& row : out.rows) first.add_row(row);
    auto chunks = first.finish_chunks(out.columns, out.rows_affected, out.duration);
    ASSERT_TRUE(chunks) << s.rows;
    EXPECT_EQ(chunks->size(), expected.size()) << s.rows << "x" << s.width;
    EXPECT_EQ(joined(*chunks), expected) << s.rows << "x" << s.width;
  }
}

// A reply past the 32-bit row count cannot be built in a test's memory; its
// header check is the size pass's, tested with the two-pass writer. What the
// writer adds is that the first error is kept and the rest ignored.
TEST(PackedReplyWriter, FirstCountPastTheLimitIsKept) {
  ipc::SelectReplyWriter w(4294967296ull);
  w.add_row({CellValue{std::int32_t{1}}});
  auto refused = w.finish();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "The result is too large to send: the result of 4294967296 rows exceeds the limit of 4294967295");
}

TEST(PackedReplyWriter, ChunksComeBackInOrderAcrossManyChunks) {
  ipc::PackedChunks chunks;
  std::vector<std::uint8_t> expected;
  // Pieces of growing size, one larger than any ordinary chunk.
  for (std::size_t piece : {std::size_t{10}, std::size_t{300000}, std::size_t{5} << 20, std::size_t{1}, std::size_t{4} << 20}) {
    std::uint8_t* at = chunks.reserve(piece);
    for (std::size_t i = 0; i < piece; ++i) at[i] = static_cast<std::uint8_t>(expected.size() + i * 31);
    for (std::size_t i = 0; i < piece; ++i) expected.push_back(at[i]);
    chunks.commit(piece);
  }
  EXPECT_EQ(chunks.size(), expected.size());
  const auto out = chunks.take();
  EXPECT_EQ(out.size(), out.capacity());
  EXPECT_EQ(out, expected);
  EXPECT_EQ(chunks.size(), 0u);
}

// A reply left in its chunks gives the same bytes, piece by piece, as joined.
TEST(PackedReplyWriter, PiecesHoldTheBytesOfTheJoinedReply) {
  const auto rows_of = [](std::size_t n) {
    ipc::SelectReplyWriter w(n);
    for (std::size_t i = 0; i < n; ++i) w.add_row({CellValue{std::string(40, static_cast<char>('a' + i % 26))}});
    return w;
  };
  for (std::size_t n : {std::size_t{0}, std::size_t{3}, std::size_t{100000}}) {
    auto joined = rows_of(n).finish();
    auto kept = rows_of(n).finish_chunks();
    ASSERT_TRUE(joined && kept);
    ipc::PackedPieces pieces(std::move(*kept));
    std::vector<std::uint8_t> read;
    for (auto piece : pieces.pieces()) read.insert(read.end(), piece.begin(), piece.end());
    EXPECT_EQ(pieces.size(), joined->size()) << n;
    EXPECT_EQ(read, *joined) << n;
    EXPECT_EQ(pieces.take(), *joined) << n;
  }
}

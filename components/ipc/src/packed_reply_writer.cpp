/*
 * Packs rows into chunks as they are handed over and completes them into a select or query reply.
 * Each part is sized, reserved, written through a PackedWriter and committed with that same size.
 * With a known row count the list header goes in first; otherwise the rows are counted and the
 * header is put in front at the end. The writers share RowListOutput, where an error ends all
 * further writing until the finishing call returns it.
 */
#include <ipc/packed_reply_writer.hpp>

#include "packed_size.hpp"
#include "reply_keys.hpp"

#include <cassert>

namespace velmorine::ipc {
namespace {

// A query reply's last two pairs.
void write_query_tail(PackedChunks& chunks, std::optional<std::uint64_t> rows_affected, std::uint32_t duration) {
  using namespace detail;
  const cell::CellValue affected = rows_affected ? cell::CellValue{*rows_affected} : cell::CellValue{};
  const cell::CellValue took{duration};
  // Must equal what is written below, as PackedWriter does not check for room. Each key takes a
  // 2-byte header and its text; the row count takes a tag and 8 bytes, or 1 byte for null; the
  // duration takes a tag and 4 bytes. With the keys "rows_affected" and "duration" that is 39
  // bytes, or 31 without a count.
  const std::size_t n = 2 + kRowsAffected.size() + (rows_affected ? 9 : 1) + 2 + kDuration.size() + 5;
  PackedWriter w(chunks.reserve(n));
  w.write_text(kRowsAffected);
  w.write_value(affected);
  w.write_text(kDuration);
  w.write_value(took);
  chunks.commit(n);
}

}  // namespace

namespace detail {

void RowListOutput::set_error(const PackedError& e) {
  if (error_) return;
  error_ = e;
  chunks_.clear();
}

void RowListOutput::begin_rows(std::uint64_t row_count) {
  // Set before the error returns, so add_row can still count down when the header was refused.
  rows_left_ = row_count;
  SizePass pass;
  const std::size_t n = pass.header(row_count, PackedSubject::RowList);
  if (pass.error) return set_error(*pass.error);
  // An error from an earlier part, such as a query's columns, must not be followed by any output.
  if (error_) return;
  PackedWriter w(chunks_.reserve(n));
  w.write_len_header(PackedTag::Array8, row_count);
  chunks_.commit(n);
}

void RowListOutput::add_row(const cell::Row& row) {
  // Rows are counted even after an error: the rows-first writers build their header from this
  // count, and a count that does not fit is reported ahead of a row's error.
  if (uncounted_) {
    ++rows_added_;
  } else {
    assert(rows_left_ > 0);
    --rows_left_;
  }
  if (error_) return;
  // Sized first, so the row is written into one contiguous stretch without a
  // room check per value; the cells are still in cache for the second walk.
  SizePass pass;
  // A row of a null and a 32-bit number needs 2 + 1 + 5 = 8 bytes.
  std::size_t n = pass.header(row.size(), PackedSubject::Row);
  for (const auto& c : row) n += pass.value(c);
  if (pass.error) return set_error(*pass.error);
  PackedWriter w(chunks_.reserve(n));
  w.write_len_header(PackedTag::Array8, row.size());
  for (const auto& c : row) w.write_value(c);
  chunks_.commit(n);
}

}  // namespace detail

SelectReplyWriter::SelectReplyWriter(std::uint64_t row_count) { out_.begin_rows(row_count); }

Result<PackedChunks, PackedError> SelectReplyWriter::finish_chunks() {
  // The header already promises the row count, so missing rows would leave the array short. After
  // an error nothing is returned, and the count no longer matters.
  assert(out_.error() || out_.rows_left() == 0);
  if (out_.error()) {
    PackedError e = *out_.error();
    out_.chunks().clear();
    return fail(e);
  }
  return std::move(out_.chunks());
}

Result<std::vector<std::uint8_t>, PackedError> SelectReplyWriter::finish() {
  auto chunks = finish_chunks();
  if (!chunks) return fail(chunks.error());
  return chunks->take();
}

QueryReplyWriter::QueryReplyWriter(const std::vector<cell::QueryColumn>& columns, std::uint64_t row_count) {
  using namespace detail;
  SizePass pass;
  const std::size_t n = query_head_size(pass, columns);
  if (pass.error) {
    out_.set_error(*pass.error);
  } else {
    PackedWriter w(out_.chunks().reserve(n));
    write_query_head(w, columns);
    out_.chunks().commit(n);
  }
  // Called even when the columns failed, since add_row counts down from the value set here; the
  // columns' error stays the first.
  out_.begin_rows(row_count);
}

Result<std::vector<std::uint8_t>, PackedError> QueryReplyWriter::finish(std::optional<std::uint64_t> rows_affected,
                                                                        std::uint32_t duration) {
  auto chunks = finish_chunks(rows_affected, duration);
  if (!chunks) return fail(chunks.error());
  return chunks->take();
}

Result<PackedChunks, PackedError> QueryReplyWriter::finish_chunks(std::optional<std::uint64_t> rows_affected,
                                                                  std::uint32_t duration) {
  using namespace detail;
  assert(out_.error() || out_.rows_left() == 0);
  if (out_.error()) {
    PackedError e = *out_.error();
    out_.chunks().clear();
    return fail(e);
  }
  // Can only be written now: the map's pairs go out in order, and these follow the last row.
  write_query_tail(out_.chunks(), rows_affected, duration);
  return std::move(out_.chunks());
}

namespace {

// The head of rows written first: what comes before the row list (`before`
// writes it, after `before_size` sized it) and the list's header, in a
// chunk of its own in front of the rows. The head's error comes first, then
// the count's, then the first row's, as the count-first writers report them.
template <class SizeHead, class WriteHead>
Result<PackedChunks, PackedError> rows_with_head(detail::RowListOutput& out, SizeHead before_size, WriteHead before) {
  using namespace detail;
  SizePass pass;
  const std::size_t n = before_size(pass) + pass.header(out.rows_added(), PackedSubject::RowList);
  // An error found while sizing the head goes ahead of one remembered from a row, although the
  // rows were packed earlier.
  std::optional<PackedError> error = pass.error ? pass.error : out.error();
  if (error) {
    out.chunks().clear();
    return fail(*error);
  }
  PackedChunks head;
  PackedWriter w(head.reserve(n));
  before(w);
  w.write_len_header(PackedTag::Array8, out.rows_added());
  head.commit(n);
  // The row bytes stay where they are; only the list of chunks changes. Without rows, the head
  // alone makes up the output.
  out.chunks().prepend(std::move(head));
  return std::move(out.chunks());
}

}  // namespace

Result<PackedChunks, PackedError> RowsFirstSelectWriter::finish_chunks() {
  // Nothing precedes the row list in a select reply, so the head is just the list header of 2, 3
  // or 5 bytes.
  return rows_with_head(out_, [](detail::SizePass&) { return std::size_t{0}; }, [](PackedWriter&) {});
}

Result<PackedChunks, PackedError> RowsFirstQueryWriter::finish_chunks(const std::vector<cell::QueryColumn>& columns,
                                                                     std::optional<std::uint64_t> rows_affected,
                                                                     std::uint32_t duration) {
  using namespace detail;
  auto chunks = rows_with_head(
      out_, [&](SizePass& pass) { return query_head_size(pass, columns); },
      [&](PackedWriter& w) { write_query_head(w, columns); });
  if (!chunks) return chunks;
  // Appended behind the last row, or straight behind the head when there are no rows.
  write_query_tail(*chunks, rows_affected, duration);
  return chunks;
}

}  // namespace velmorine::ipc

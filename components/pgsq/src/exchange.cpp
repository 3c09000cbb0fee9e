// The simple-query exchange: one Query, then every result until ReadyForQuery.
#include <pgsq/client.hpp>

#include <runtime/ids.hpp>

#include <charconv>

namespace velmorine::pgsq {
namespace {

const char* field_label(char code) {
  switch (code) {
    case 'S': return "Severity";
    case 'C': return "Code";
    case 'M': return "Message";
    case 'D': return "Detail";
    case 'H': return "Hint";
    case 'P': return "Position";
    case 'p': return "InternalPosition";
    case 'q': return "InternalQuery";
    case 'W': return "Where";
    case 's': return "Schema";
    case 't': return "Table";
    case 'c': return "Column";
    case 'd': return "Data type";
    case 'n': return "Constraint";
    case 'F': return "File";
    case 'L': return "Line";
    case 'R': return "Routine";
    default: return "Unknown";
  }
}

bool is_tag_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

}  // namespace

PgsqError format_pg_error_fields(const std::vector<ErrorField>& fields) {
  std::string text, sqlstate;
  for (const auto& f : fields) {
    if (f.code == 'C') sqlstate = f.value;
    if (f.code == 'V') continue;
    if (!text.empty()) text += ", ";
    // Texts before start-up completes may be in the server's own encoding.
    text += std::string(field_label(f.code)) + ": " + runtime::utf8_lossy(f.value);
  }
  return PgsqError::server(std::move(text), std::move(sqlstate));
}

std::optional<std::uint64_t> rows_from_command_tag(std::string_view tag) {
  // Only the first and the last word matter; every tag passes through here,
  // so no list of its words is built.
  std::string_view first, last;
  std::size_t count = 0, i = 0;
  while (i < tag.size()) {
    while (i < tag.size() && is_tag_space(tag[i])) ++i;
    std::size_t start = i;
    while (i < tag.size() && !is_tag_space(tag[i])) ++i;
    if (i > start) {
      last = tag.substr(start, i - start);
      if (count++ == 0) first = last;
    }
  }
  if (count < 2) return std::nullopt;
  if (first != "INSERT" && first != "UPDATE" && first != "DELETE" && first != "MERGE" && first != "COPY") return std::nullopt;
  if (last.starts_with('+')) last.remove_prefix(1);
  if (last.empty()) return std::nullopt;
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(last.data(), last.data() + last.size(), n);
  if (ec != std::errc() || end != last.data() + last.size()) return std::nullopt;
  return n;
}

awaitable<Result<std::vector<RawQueryResult>, PgsqError>> execute_simple_query(PgClient& client, std::string sql,
                                                                               RowObserver* observer) {
  PgStream& stream = client.stream();
  auto enc = encode_query(stream.out(), sql);
  if (!enc) co_return fail(enc.error());
  if (auto w = co_await stream.flush_out(); !w) co_return fail(w.error());

  std::vector<RawQueryResult> results;
  // A row set and its CommandComplete, the usual answer, in one allocation.
  results.reserve(2);
  // The index of the row set the observer is shown; none until it begins.
  std::optional<std::size_t> observed;
  bool row_set_seen = false;
  for (;;) {
    // Rows make up nearly all of a large answer: while a row set is open,
    // take them straight from the read buffer into its store.
    if (RawRowSet* open = results.empty() ? nullptr : std::get_if<RawRowSet>(&results.back())) {
      const bool watched = observed == results.size() - 1;
      for (;;) {
        while (auto body = stream.take_buffered_data_row()) {
          if (auto added = open->rows.append(*body); !added) co_return fail(added.error());
        }
        // What the buffer held is in; the observer takes it while the
        // server sends the next rows.
        if (watched) observer->arrived(open->rows);
        // The next message is whole and not a DataRow (or one longer than the buffer).
        if (stream.next_message_buffered()) break;
        if (auto r = co_await stream.buffer_next_message(); !r) co_return fail(r.error());
      }
    }
    // The messages that close an answer are usually in the buffer already.
    std::optional<Result<BackendMessage, PgsqError>> next = stream.take_buffered_message();
    if (!next) {
      if (auto r = co_await stream.buffer_next_message(); !r) co_return fail(r.error());
      next = stream.take_buffered_message();
    }
    // One longer than the read buffer, or a bad header.
    if (!next) next.emplace(co_await stream.read_backend_message());
    auto& m = *next;
    if (!m) co_return fail(m.error());
    if (auto* row = std::get_if<DataRow>(&*m)) {
      // A row longer than the read buffer, or one without a row set.
      RawRowSet* set = results.empty() ? nullptr : std::get_if<RawRowSet>(&results.back());
      if (!set) co_return fail(PgsqError::msg("missing 'RowDescription' before 'DataRow'"));
      std::span<const std::uint8_t> body(row->frame.data() + 5, row->frame.size() - 5);
      if (auto added = set->rows.append(body); !added) co_return fail(added.error());
    } else if (auto* rd = std::get_if<RowDescription>(&*m)) {
      if (observer && !row_set_seen) {
        if (auto columns = columns_named_now(client, rd->fields)) {
          observer->begin(*columns);
          observed = results.size();
        }
      }
      row_set_seen = true;
      results.emplace_back(RawRowSet{std::move(rd->fields), {}});
    } else if (auto* cc = std::get_if<CommandComplete>(&*m)) {
      results.emplace_back(CommandCompleteResult{rows_from_command_tag(cc->tag).value_or(0)});
    } else if (std::holds_alternative<ReadyForQuery>(*m)) {
      co_return results;
    } else if (std::holds_alternative<EmptyQueryResponse>(*m)) {
      if (auto r = co_await stream.wait_ready_for_query(); !r) co_return fail(r.error());
      co_return std::vector<RawQueryResult>{};
    } else if (auto* e = std::get_if<ErrorResponse>(&*m)) {
      auto error = format_pg_error_fields(e->fields);
      if (auto r = co_await stream.wait_ready_for_query(); !r) co_return fail(r.error());
      co_return fail(std::move(error));
    } else {
      co_return fail(PgsqError::unexpected(
          "RowDescription, DataRow, CommandComplete, ErrorResponse, ReadyForQuery, EmptyQueryResponse", debug_text(*m)));
    }
  }
}

}  // namespace velmorine::pgsq

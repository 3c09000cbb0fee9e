// The simple-query exchange: one Query, then every result until ReadyForQuery.
#include <pgsq/client.hpp>

#include <cell/cell_value.hpp>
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

// What one answer holds, counted as its rows will take memory once
// converted (each row's and cell's record and the values' bytes), so the
// bound means the same whether the rows stay raw, go to an observer or are
// decoded later; every other entry counts its record. Past the bound the
// answer is refused and the stream, left in its middle, is replaced.
class AnswerBudget {
 public:
  explicit AnswerBudget(std::size_t limit) : limit_(limit) {}

  Result<void, PgsqError> charge(std::size_t bytes) {
    held_ += bytes;
    if (held_ > limit_) return fail(refusal());
    return {};
  }
  // A DataRow body of `values` values.
  static std::size_t row_cost(std::size_t values, std::size_t body_size) {
    return sizeof(cell::Row) + values * sizeof(cell::CellValue) + (body_size - 2 - 4 * values);
  }
  // Whether a DataRow whose frame has this length word can still fit, so a
  // row longer than what is left is refused before its body is read.
  bool fits_frame(std::int32_t length) const {
    return held_ + static_cast<std::size_t>(length) <= limit_ + 4 * 0xFFFF + 6;
  }
  PgsqError refusal() const {
    return PgsqError::too_large("Result too large: more than " + std::to_string(limit_) + " bytes of rows");
  }

 private:
  std::size_t limit_;
  std::size_t held_ = 0;
};

// A DataRow's body into the open row set: its values must match the row
// description's columns one for one, and the answer must stay in its bound.
Result<void, PgsqError> append_row(RawRowSet& set, std::span<const std::uint8_t> body, AnswerBudget& budget) {
  if (body.size() < 2) return fail(PgsqError::pgwire("malformed DataRow message"));
  const std::size_t values = static_cast<std::size_t>((body[0] << 8) | body[1]);
  if (values != set.columns.size()) {
    return fail(PgsqError::msg("DataRow holds " + std::to_string(values) + " values but the RowDescription has " +
                               std::to_string(set.columns.size()) + " columns"));
  }
  // The store checks the body's lengths, which the cost below relies on.
  if (auto added = set.rows.append(body); !added) return added;
  return budget.charge(AnswerBudget::row_cost(values, body.size()));
}

std::size_t description_cost(const RowDescription& rd) {
  std::size_t bytes = sizeof(RawQueryResult) + rd.fields.size() * sizeof(FieldDescription);
  for (const auto& field : rd.fields) bytes += field.name.size();
  return bytes;
}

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

namespace {

// Every message of one answer, after its Query went out.
awaitable<Result<std::vector<RawQueryResult>, PgsqError>> read_answer(PgClient& client, RowObserver* observer) {
  PgStream& stream = client.stream();
  std::vector<RawQueryResult> results;
  // A row set and its CommandComplete, the usual answer, in one allocation.
  results.reserve(2);
  AnswerBudget budget(client.config().max_result_bytes);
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
          if (auto added = append_row(*open, *body, budget); !added) co_return fail(added.error());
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
    // One longer than the read buffer, or a bad header. A row longer than
    // what the bound leaves is refused before its body is read.
    if (!next) {
      if (auto header = stream.buffered_header(); header && header->type == 'D' && !budget.fits_frame(header->length))
        co_return fail(budget.refusal());
      next.emplace(co_await stream.read_backend_message());
    }
    auto& m = *next;
    if (!m) co_return fail(m.error());
    if (auto* row = std::get_if<DataRow>(&*m)) {
      // A row longer than the read buffer, or one without a row set.
      RawRowSet* set = results.empty() ? nullptr : std::get_if<RawRowSet>(&results.back());
      if (!set) co_return fail(PgsqError::msg("missing 'RowDescription' before 'DataRow'"));
      std::span<const std::uint8_t> body(row->frame.data() + 5, row->frame.size() - 5);
      if (auto added = append_row(*set, body, budget); !added) co_return fail(added.error());
    } else if (auto* rd = std::get_if<RowDescription>(&*m)) {
      if (auto ok = budget.charge(description_cost(*rd)); !ok) co_return fail(ok.error());
      if (observer && !row_set_seen) {
        if (auto columns = columns_named_now(client, rd->fields)) {
          observer->begin(*columns);
          observed = results.size();
        }
      }
      row_set_seen = true;
      results.emplace_back(RawRowSet{std::move(rd->fields), {}});
    } else if (auto* cc = std::get_if<CommandComplete>(&*m)) {
      if (auto ok = budget.charge(sizeof(RawQueryResult)); !ok) co_return fail(ok.error());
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

}  // namespace

awaitable<Result<std::vector<RawQueryResult>, PgsqError>> execute_simple_query(PgClient& client, std::string sql,
                                                                               RowObserver* observer) {
  PgStream& stream = client.stream();
  auto enc = encode_query(stream.out(), sql);
  if (!enc) co_return fail(enc.error());
  if (auto w = co_await stream.flush_out(); !w) co_return fail(w.error());
  auto answer = co_await read_answer(client, observer);
  // The Query is with the server: a stream that fails now took its answer.
  if (!answer && answer.error().kind == PgsqError::Kind::Io) answer.error().answer_lost = true;
  co_return answer;
}

}  // namespace velmorine::pgsq

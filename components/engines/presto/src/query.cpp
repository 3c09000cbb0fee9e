/*
 * Runs one SQL text to its end and gathers its pages into a single QueryOutput. statement_query
 * posts the trimmed text, then follows `nextUri` from reply to reply until one comes without it,
 * converting the rows of a page before asking for the next. Rows arrive either decoded or still
 * inside the reply body, and both ways end in convert_rows. Row count, reply bytes and held row
 * bytes add up over all pages, and one deadline covers the whole statement. The caller must keep
 * other statements off the client meanwhile, by a lock or by a copy of its own.
 */
#include <engines/presto/query.hpp>
#include <engines/presto/statement.hpp>

#include <http/held_rows.hpp>
#include <http/reply_rows.hpp>
#include <json/cell_text.hpp>
#include <runtime/ascii_case.hpp>
#include <runtime/base64.hpp>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace velmorine::engines::presto {

namespace {

// The code point that starts at `at` and its length; a broken sequence is
// not white space, so it reads as one byte of no interest.
std::pair<char32_t, std::size_t> code_point_at(std::string_view s, std::size_t at) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(at);
  if (c < 0x80) return {c, 1};
  // The lead byte gives the length: 0xE3 means 3. A continuation byte (0x80-0xBF) cannot start a
  // sequence and gives 0.
  std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
  if (n == 0 || at + n > s.size()) return {0xFFFD, 1};
  // The mask keeps the lead byte's payload bits. For E3 80 80 it is 0x0F, which leaves 3, and two
  // shifts by 6 make that U+3000.
  char32_t cp = c & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(at + i) & 0xC0) != 0x80) return {0xFFFD, 1};
    cp = (cp << 6) | (b(at + i) & 0x3F);
  }
  return {cp, n};
}

// Unicode's White_Space set. The zero width space U+200B and the byte order mark U+FEFF are not in
// it, so they stay in the SQL.
bool white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The start of the code point that ends just before `end`.
std::size_t previous_start(std::string_view s, std::size_t end) {
  // Needs `end` above 0, or the subtraction wraps; the loop in prepare_sql sees to that. The walk
  // stops after four bytes, the longest UTF-8 sequence.
  std::size_t at = end - 1;
  while (at > 0 && end - at < 4 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
  return at;
}

std::string lower_type(const std::string& type) {
  bool ascii = true;
  for (char c : type) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  std::string out;
  if (ascii) {
    return runtime::ascii_lowercase(type);
  }
  // The root locale keeps the result independent of the machine's language; Turkish rules, for
  // one, would turn "I" into a dotless i.
  icu::UnicodeString::fromUTF8(type).toLower(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

// g++ 12, inlining this into convert_rows, takes the alternative read after
// the kind() switch for one that may be unset (its known false positive on
// std::variant behind a moved-into parameter).
#if defined(__GNUC__) && !defined(__clang__)  // (flags clang does not know)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
cell::CellValue json_cell(json::Value value) {
  switch (value.kind()) {
    case json::Kind::Null: return cell::CellValue();
    case json::Kind::Bool: return cell::CellValue(value.as_bool());
    case json::Kind::Unsigned: {
      const std::uint64_t u = value.as_unsigned();
      // Whole numbers are kept signed where they fit: 9223372036854775807 becomes an int64, and
      // the next number up stays unsigned.
      if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return cell::CellValue(static_cast<std::int64_t>(u));
      return cell::CellValue(u);
    }
    case json::Kind::Negative: return cell::CellValue(value.as_negative());
    case json::Kind::Float: return cell::CellValue(value.as_float());
    case json::Kind::String: return cell::CellValue(std::move(value.as_string()));
    case json::Kind::Array:
    case json::Kind::Object: return cell::CellValue(json::pretty_cell_text(std::move(value)));
  }
  return cell::CellValue();
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace

// White space goes first, so that semicolons behind it are reached: "SELECT 1;; " becomes "SELECT
// 1". There is no second pass, so a blank in front of the semicolons stays.
std::string prepare_sql(std::string_view sql) {
  std::size_t begin = 0, end = sql.size();
  while (begin < end) {
    auto [cp, n] = code_point_at(sql, begin);
    if (!white_space(cp)) break;
    begin += n;
  }
  while (end > begin) {
    const std::size_t at = std::max(previous_start(sql, end), begin);
    auto [cp, n] = code_point_at(sql, at);
    // The code point must end exactly at `end`. For a blank followed by a stray 0x80,
    // previous_start steps back to the blank, whose length 1 falls short of `end`, so the stray
    // byte is not cut off with it.
    if (at + n != end || !white_space(cp)) break;
    end = at;
  }
  while (end > begin && sql[end - 1] == ';') --end;
  return std::string(sql.substr(begin, end - begin));
}

// Appends to `rows` as it goes, so after a failure the rows before the bad one are already in it;
// the caller has to give up the whole result.
Result<void, StatementError> convert_rows(cell::Rows& rows, const std::vector<Column>& columns,
                                          std::vector<DataRow> data) {
  for (auto& values : data) {
    cell::Row row;
    row.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
      json::Value& v = values[i];
      // The type is compared as the server sent it. A value past the last known column, or a null
      // in a varbinary column, is converted like any other JSON value.
      if (i < columns.size() && columns[i].type == "varbinary" && v.is_string()) {
        auto bytes = runtime::base64_decode(v.as_string(), runtime::Base64Padding::Required);
        if (!bytes)
          return fail(StatementError::base64("invalid base64 text in column " + std::to_string(i + 1) + " (" +
                                             columns[i].name + ")"));
        row.emplace_back(cell::Bytes(bytes->begin(), bytes->end()));
        continue;
      }
      row.push_back(json_cell(std::move(v)));
    }
    rows.push_back(std::move(row));
  }
  return {};
}

namespace {

// The rows of a reply read from its body one at a time (never decoded into a
// second whole copy first). What they hold counts with the body against the
// byte limit. A row that does not decode fails as the whole reply's decode
// words it.
Result<void, StatementError> convert_rows_in_body(cell::Rows& rows, std::size_t& held,
                                                  const std::vector<Column>& columns, const StatementReply& reply,
                                                  std::size_t byte_limit) {
  // The callback can only answer whether to go on, so the reason for stopping is carried out
  // through this variable.
  std::optional<StatementError> failure;
  http::for_each_element(reply.body, *reply.data_at, [&](std::string_view text) {
    auto values = json::from_json<DataRow>(text);
    if (!values) {
      // The whole body is decoded again on this failure path alone, to get the message a full
      // decode gives; the row's own message is the fallback if that decode succeeds.
      auto whole = parse_query_response(reply.body);
      failure = StatementError::request(http::decode_failure(whole ? values.error().message() : std::move(whole.error())));
      return false;
    }
    std::vector<DataRow> one;
    one.push_back(std::move(*values));
    if (auto converted = convert_rows(rows, columns, std::move(one)); !converted) {
      failure = std::move(converted.error());
      return false;
    }
    // convert_rows has just appended exactly one row, so back() is the row to count.
    held += http::held_bytes(rows.back());
    // `held` runs over all pages while the body is this page's alone: with a limit of 100, 70 held
    // and a body of 40 make 110 and fail.
    if (held + reply.body.size() > byte_limit) {
      failure = StatementError::too_many_bytes(byte_limit);
      return false;
    }
    return true;
  });
  if (failure) return fail(std::move(*failure));
  return {};
}

}  // namespace

awaitable<Result<cell::QueryOutput, StatementError>> statement_query(StatementClient& client, std::string sql) {
  const std::size_t byte_limit = client.limits.max_bytes;
  const std::size_t row_limit = client.limits.max_rows;
  std::size_t bytes = 0;
  std::size_t held = 0;  // what the converted rows hold
  std::optional<std::vector<Column>> columns;
  cell::QueryOutput out;
  const auto started = std::chrono::steady_clock::now();
  // Counted from before the first request, so requests, conversions and pauses all use up the same
  // time.
  const auto deadline = started + client.limits.max_duration;
  auto pause = client.limits.first_page_pause;
  StatementRequest request = PostStatement{prepare_sql(sql)};
  for (;;) {
    // A reply of zero bytes never decodes, so a budget of one byte is as
    // good as none left.
    const std::size_t budget = std::max<std::size_t>(byte_limit - bytes, 1);
    const auto sent_at = std::chrono::steady_clock::now();
    auto reply = co_await statement_execute(client, std::move(request), budget, byte_limit);
    if (!reply) co_return fail(std::move(reply.error()));
    // The budget bounds the reply, which keeps this sum within byte_limit and the subtraction at
    // the top of the loop from wrapping.
    bytes += reply->body_bytes;
    QueryResponse& r = reply->response;
    // Checked before the data, so an error discards the rows of its own reply and those of earlier
    // pages.
    if (r.error) co_return fail(StatementError::engine_query(std::move(*r.error)));
    std::size_t page_rows = r.data ? r.data->size() : 0;
    // Rows left in the body are counted by a walk of their own, so that the row limit is checked
    // before a row is converted. The incremented count is never zero, so the callback keeps
    // answering true.
    if (reply->data_at) http::for_each_element(reply->body, *reply->data_at, [&](std::string_view) { return ++page_rows; });
    const bool brought_rows = page_rows != 0;
    // The first columns seen hold for the whole statement. They are taken before the rows below,
    // so a reply that brings both can be converted.
    if (!columns && r.columns) columns = std::move(r.columns);
    if (!out.rows_affected && r.updateCount) out.rows_affected = r.updateCount;
    if (r.data && columns) {
      // The inner min keeps the difference from wrapping. With a limit of 1000 and 900 rows
      // gathered, a page of 150 exceeds the 100 left and fails.
      if (page_rows > row_limit - std::min(row_limit, out.rows.size()))
        co_return fail(StatementError::too_many_rows(row_limit));
      if (reply->data_at) {
        if (auto converted = convert_rows_in_body(out.rows, held, *columns, *reply, byte_limit); !converted)
          co_return fail(std::move(converted.error()));
      } else if (auto converted = convert_rows(out.rows, *columns, std::move(*r.data)); !converted) {
        co_return fail(std::move(converted.error()));
      }
    }
    if (r.nextUri) {
      // Pages without rows are followed at a growing pace (the client's
      // limits); the statement's time limit cancels it on the server.
      if (brought_rows) {
        pause = client.limits.first_page_pause;
      } else {
        // The pause runs from when the request was sent, so time spent waiting for the reply
        // counts: with a pause of 100 ms and a reply after 30 ms, 70 remain. `due` must be taken
        // before the pause doubles for the next round.
        const auto due = sent_at + pause;
        pause = std::min(pause * 2, client.limits.max_page_pause);
        const auto now = std::chrono::steady_clock::now();
        if (std::min(due, deadline) > now) {
          // Rounded up, so that a rest of 0.4 ms waits 1 ms rather than none. The deadline cuts
          // the wait short if it comes first.
          const auto span = std::chrono::ceil<std::chrono::milliseconds>(std::min(due, deadline) - now);
          if (auto waited = co_await pause_for(span, *r.nextUri); !waited) co_return fail(std::move(waited.error()));
        }
      }
      // Checked only while there is a next page: a reply that ends the statement after the
      // deadline still delivers its result.
      if (std::chrono::steady_clock::now() >= deadline) {
        co_await statement_cancel(client, std::move(*r.nextUri));
        co_return fail(StatementError::timed_out(client.limits.max_duration));
      }
      request = GetNext{std::move(*r.nextUri)};
      continue;
    }
    // A missing time counts as 0; the mask keeps the low 32 bits of the milliseconds, enough for
    // about 49 days.
    out.duration = static_cast<std::uint32_t>(r.stats.elapsedTimeMillis.value_or(0) & 0xFFFFFFFFu);
    break;
  }
  // Done after the last page because it moves the names out and lowercases the types, and
  // convert_rows needs both as the server sent them.
  if (columns) {
    out.columns.reserve(columns->size());
    for (auto& c : *columns) out.columns.push_back(cell::QueryColumn{std::move(c.name), lower_type(c.type)});
  }
  co_return out;
}

}  // namespace velmorine::engines::presto

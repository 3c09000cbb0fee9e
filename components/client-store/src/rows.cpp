/*
 * Turns SQLite result rows into typed records and writes some of those records as JSON. Each
 * mapper hands a field table to read_rows, which steps the statement to its end, matches columns
 * to fields by name and checks their storage classes; the mapper then unpacks the cells by
 * position. Table order and unpacking indexes must therefore change together. Statements must
 * arrive bound and not yet stepped, or earlier rows are missed. The JSON writers append to the
 * caller's string without clearing it.
 */
#include <client_store/rows.hpp>
#include <runtime/ids.hpp>
#include <json/describe.hpp>
#include <json/write.hpp>

#include <sqlite3.h>

#include "statement.hpp"

#include <array>
#include <string_view>
#include <variant>

namespace velmorine::client_store {

namespace {

// U32: an integer from 0 to 4294967295. AnyText: text when the column holds
// valid UTF-8 text, otherwise left unfilled (the record decides what that means).
enum class FieldType { Text, OptionalText, Bytes, Int64, U32, AnyText };

// The name must equal the result column's name exactly, case included. The type decides which
// storage classes are accepted and which Cell alternative is filled.
struct Field {
  std::string_view name;
  FieldType type;
};

// monostate: unfilled (or an absent optional).
using Cell = std::variant<std::monostate, std::string, std::vector<std::uint8_t>, std::int64_t>;

// Supplies the end of the "invalid type: ..., expected ..." message, so an optional text is
// described just like a required one.
std::string expected_text(FieldType t) {
  switch (t) {
    case FieldType::Text:
    case FieldType::OptionalText: return "a string";
    case FieldType::Bytes: return "a sequence";
    case FieldType::Int64: return "i64";
    case FieldType::U32: return "u32";
    case FieldType::AnyText: return "a string";
  }
  // Not reached for the listed types; it gives the function a return value on every path.
  return {};
}

// How a refused value is described, by its storage class.
std::string describe_column(sqlite3_stmt* s, int i, int type) {
  // Each branch uses the accessor that fits the storage class, so SQLite converts nothing. SQL
  // NULL falls to the default.
  switch (type) {
    case SQLITE_INTEGER: return json::describe_signed(sqlite3_column_int64(s, i));
    case SQLITE_FLOAT: return json::describe_float(sqlite3_column_double(s, i));
    case SQLITE_TEXT:
      return json::describe_string(std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
                                                    static_cast<std::size_t>(sqlite3_column_bytes(s, i))));
    case SQLITE_BLOB: return "sequence";
    default: return "Option value";
  }
}

// One row, with cells in field table order, whatever the column order in the SELECT.
template <std::size_t N>
using Cells = std::array<Cell, N>;

// Returns every row or the first error, never a partial list. Columns that match no field are
// skipped, so a SELECT may return more than the record needs.
template <std::size_t N>
Result<std::vector<Cells<N>>, RowError> read_rows(sqlite3_stmt* s, const std::array<Field, N>& fields) {
  std::vector<Cells<N>> rows;
  const int columns = sqlite3_column_count(s);
  // The names are copied because the first step may re-prepare the statement and invalidate
  // SQLite's pointers.
  std::vector<std::string> names;
  for (int i = 0; i < columns; ++i) names.emplace_back(sqlite3_column_name(s, i));
  for (;;) {
    int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return fail(RowError{RowError::Kind::Sqlite, {}, sqlite3_errmsg(sqlite3_db_handle(s))});
    Cells<N> cells{};
    // Kept apart from the cells because a NULL optional or an unreadable AnyText counts as seen
    // while its cell stays monostate.
    std::array<bool, N> filled{};
    for (int i = 0; i < columns; ++i) {
      // N stands for "no field has this name".
      std::size_t f = N;
      for (std::size_t k = 0; k < N; ++k)
        if (fields[k].name == names[i]) f = k;
      // Catches, for example, a join that selects two columns called name. The check runs per row,
      // so an empty result passes, and repeated columns that match no field are ignored.
      if (f < N && filled[f]) return fail(RowError{RowError::Kind::Message, {}, "duplicate field `" + names[i] + "`"});
      const int type = sqlite3_column_type(s, i);
      const bool lenient = f < N && fields[f].type == FieldType::AnyText;
      std::string text;
      // Text is checked before the field lookup matters, so invalid UTF-8 fails the read even in a
      // column that no field uses. Only AnyText lets it through.
      if (type == SQLITE_TEXT) {
        text.assign(reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
                    static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
        if (!runtime::valid_utf8(text)) {
          if (!lenient) return fail(RowError{RowError::Kind::Sqlite, {}, "invalid UTF-8 in column " + names[i]});
          // Marks the column as present so the missing-field check passes, while the cell stays
          // empty for the mapper to handle.
          filled[f] = true;
          continue;
        }
      }
      if (f == N) continue;
      const FieldType ft = fields[f].type;
      // A blob in an Int64 column gives "invalid type: sequence, expected i64"; NULL in a Text
      // column gives "invalid type: Option value, expected a string".
      auto refuse = [&] {
        return fail(RowError{RowError::Kind::Value, names[i],
                             "invalid type: " + describe_column(s, i, type) + ", expected " + expected_text(ft)});
      };
      switch (ft) {
        case FieldType::OptionalText:
          // NULL leaves the cell as monostate; any other value has to meet the Text rule below.
          if (type == SQLITE_NULL) break;
          [[fallthrough]];
        case FieldType::Text:
          if (type != SQLITE_TEXT) return refuse();
          cells[f] = std::move(text);
          break;
        case FieldType::Bytes: {
          if (type != SQLITE_BLOB) return refuse();
          const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, i));
          // A zero-length blob comes back as a null pointer with zero bytes, which makes an empty
          // range and so an empty vector.
          cells[f] = std::vector<std::uint8_t>(p, p + sqlite3_column_bytes(s, i));
          break;
        }
        case FieldType::Int64:
          // Nothing is coerced: a REAL 3.0 is refused, not turned into 3.
          if (type != SQLITE_INTEGER) return refuse();
          cells[f] = static_cast<std::int64_t>(sqlite3_column_int64(s, i));
          break;
        case FieldType::U32: {
          if (type != SQLITE_INTEGER) return refuse();
          const std::int64_t v = sqlite3_column_int64(s, i);
          // Tested while still 64 bits wide, so narrowing later loses nothing: 4294967295 passes,
          // 4294967296 and -1 are refused.
          if (v < 0 || v > 4294967295LL)
            return fail(RowError{RowError::Kind::Value, names[i],
                                 "invalid value: " + json::describe_signed(v) + ", expected u32"});
          cells[f] = v;
          break;
        }
        case FieldType::AnyText:
          // Numbers, blobs and NULL are accepted without an error and leave the cell unfilled.
          if (type == SQLITE_TEXT) cells[f] = std::move(text);
          break;
      }
      filled[f] = true;
    }
    // Only an OptionalText column may be absent from the SELECT. AnyText tolerates bad content but
    // its column must still be there. With no rows this check never runs.
    for (std::size_t k = 0; k < N; ++k)
      if (!filled[k] && fields[k].type != FieldType::OptionalText)
        return fail(RowError{RowError::Kind::Message, {}, "missing field `" + std::string(fields[k].name) + "`"});
    rows.push_back(std::move(cells));
  }
  return rows;
}

// std::get throws if the cell holds another type, so T must fit the field's type. The value is
// moved out, so take each cell once.
template <class T>
T take(Cell& c) {
  return std::move(std::get<T>(c));
}

// An empty result covers both a NULL value and a column that was not selected.
std::optional<std::string> take_optional(Cell& c) {
  if (std::holds_alternative<std::monostate>(c)) return std::nullopt;
  return std::move(std::get<std::string>(c));
}

}  // namespace

// The config blob is passed on as raw bytes; nothing here checks its content.
Result<std::vector<ConnectionRow>, RowError> connection_from_row(sqlite3_stmt* stmt) {
  static constexpr std::array<Field, 3> fields{
      {{"cid", FieldType::Text}, {"name", FieldType::Text}, {"config", FieldType::Bytes}}};
  auto rows = read_rows(stmt, fields);
  if (!rows) return fail(rows.error());
  std::vector<ConnectionRow> out;
  out.reserve(rows->size());
  for (auto& r : *rows)
    out.push_back({take<std::string>(r[0]), take<std::string>(r[1]), take<std::vector<std::uint8_t>>(r[2])});
  return out;
}

// Only error may be NULL; a NULL in another field fails the whole read.
Result<std::vector<HistoryItem>, RowError> history_from_row(sqlite3_stmt* stmt) {
  static constexpr std::array<Field, 4> fields{{{"hid", FieldType::Text},
                                                {"content", FieldType::Text},
                                                {"error", FieldType::OptionalText},
                                                {"created_at", FieldType::Int64}}};
  auto rows = read_rows(stmt, fields);
  if (!rows) return fail(rows.error());
  std::vector<HistoryItem> out;
  for (auto& r : *rows)
    out.push_back({take<std::string>(r[0]), take<std::string>(r[1]), take_optional(r[2]), std::get<std::int64_t>(r[3])});
  return out;
}

Result<std::vector<QueryItem>, RowError> query_from_row(sqlite3_stmt* stmt) {
  static constexpr std::array<Field, 2> fields{{{"qid", FieldType::Text}, {"name", FieldType::Text}}};
  auto rows = read_rows(stmt, fields);
  if (!rows) return fail(rows.error());
  std::vector<QueryItem> out;
  for (auto& r : *rows) out.push_back({take<std::string>(r[0]), take<std::string>(r[1])});
  return out;
}

// Both times are required integers, so a chat with NULL in either one fails the list.
Result<std::vector<ChatSummary>, RowError> chat_summary_from_row(sqlite3_stmt* stmt) {
  static constexpr std::array<Field, 4> fields{{{"id", FieldType::Int64},
                                                {"name", FieldType::Text},
                                                {"last_message_at", FieldType::Int64},
                                                {"last_accessed_at", FieldType::Int64}}};
  auto rows = read_rows(stmt, fields);
  if (!rows) return fail(rows.error());
  std::vector<ChatSummary> out;
  out.reserve(rows->size());
  for (auto& r : *rows)
    out.push_back({std::get<std::int64_t>(r[0]), take<std::string>(r[1]), std::get<std::int64_t>(r[2]),
                   std::get<std::int64_t>(r[3])});
  return out;
}

Result<std::vector<AgentItem>, RowError> agent_from_row(sqlite3_stmt* stmt) {
  static constexpr std::array<Field, 3> fields{
      {{"id", FieldType::Int64}, {"name", FieldType::Text}, {"instructions", FieldType::Text}}};
  auto rows = read_rows(stmt, fields);
  if (!rows) return fail(rows.error());
  std::vector<AgentItem> out;
  out.reserve(rows->size());
  for (auto& r : *rows) out.push_back({std::get<std::int64_t>(r[0]), take<std::string>(r[1]), take<std::string>(r[2])});
  return out;
}

// config and models must be text, but they are not parsed here, so malformed content still gets
// through.
Result<std::vector<ProviderRow>, RowError> provider_from_row(sqlite3_stmt* stmt) {
  static constexpr std::array<Field, 4> fields{{{"id", FieldType::Int64},
                                                {"name", FieldType::Text},
                                                {"config", FieldType::Text},
                                                {"models", FieldType::Text}}};
  auto rows = read_rows(stmt, fields);
  if (!rows) return fail(rows.error());
  std::vector<ProviderRow> out;
  out.reserve(rows->size());
  for (auto& r : *rows)
    out.push_back({std::get<std::int64_t>(r[0]), take<std::string>(r[1]), take<std::string>(r[2]),
                   take<std::string>(r[3])});
  return out;
}

Result<std::vector<WidgetItem>, RowError> widget_from_row(sqlite3_stmt* stmt) {
  static constexpr std::array<Field, 6> fields{{{"wid", FieldType::Text},
                                                {"width", FieldType::U32},
                                                {"height", FieldType::U32},
                                                {"x", FieldType::U32},
                                                {"y", FieldType::U32},
                                                {"config", FieldType::AnyText}}};
  auto rows = read_rows(stmt, fields);
  if (!rows) return fail(rows.error());
  std::vector<WidgetItem> out;
  out.reserve(rows->size());
  // Lossless, because read_rows has already limited U32 cells to 0 through 4294967295.
  auto u32 = [](const Cell& c) { return static_cast<std::uint32_t>(std::get<std::int64_t>(c)); };
  for (auto& r : *rows) {
    // The trailing {} gives the item a default config. It stays in place when the stored value is
    // not text, is not valid UTF-8 or does not parse; sizes and positions have no such fallback
    // and fail the list.
    WidgetItem item{take<std::string>(r[0]), u32(r[1]), u32(r[2]), u32(r[3]), u32(r[4]), {}};
    // A stored text that no longer reads is shown as an empty table widget,
    // so one bad row never hides the rest of the dashboard.
    if (auto* text = std::get_if<std::string>(&r[5]))
      if (auto config = widget_config_from_text(*text)) item.config = std::move(*config);
    out.push_back(std::move(item));
  }
  return out;
}

// Keys change to camelCase here, while the columns and members use snake_case. Reading and writing
// thus use different names for the same value.
void serialize_chat_summary(std::string& out, const ChatSummary& chat) {
  out += "{\"id\":";
  json::append_signed(out, chat.id);
  out += ",\"name\":";
  json::append_string(out, chat.name);
  out += ",\"lastMessageAt\":";
  json::append_signed(out, chat.last_message_at);
  out += ",\"lastAccessedAt\":";
  json::append_signed(out, chat.last_accessed_at);
  out += '}';
}

void write_agent_item(std::string& out, const AgentItem& agent) {
  out += "{\"id\":";
  json::append_signed(out, agent.id);
  out += ",\"name\":";
  json::append_string(out, agent.name);
  out += ",\"instructions\":";
  json::append_string(out, agent.instructions);
  out += '}';
}

void write_widget_item(std::string& out, const WidgetItem& widget) {
  out += "{\"wid\":";
  json::append_string(out, widget.wid);
  // Each key carries its own leading comma, which works because wid is written before the loop.
  for (auto [key, v] : {std::pair{",\"width\":", widget.width}, {",\"height\":", widget.height},
                        {",\"x\":", widget.x}, {",\"y\":", widget.y}}) {
    out += key;
    json::append_unsigned(out, v);
  }
  out += ",\"config\":";
  // The config is already JSON, so it goes in unquoted and nests as a value instead of a string.
  out += write_widget_config(widget.config);
  out += '}';
}

void write_history_item(std::string& out, const HistoryItem& item) {
  out += "{\"hid\":";
  json::append_string(out, item.hid);
  out += ",\"content\":";
  json::append_string(out, item.content);
  out += ",\"error\":";
  // A missing error is written as null, so the key is present in every item.
  if (item.error) json::append_string(out, *item.error);
  else out += "null";
  out += ",\"createdAt\":";
  out += std::to_string(item.created_at);
  out += '}';
}

// Holds just id and name; a query's content is fetched separately with select_query_content.
void write_query_item(std::string& out, const QueryItem& item) {
  out += "{\"qid\":";
  json::append_string(out, item.qid);
  out += ",\"name\":";
  json::append_string(out, item.name);
  out += '}';
}

}  // namespace velmorine::client_store

// Warehouse replies built byte by byte, for the tests that script the server
// themselves rather than run the fake: an ExecuteStatement reply whose direct
// results hold one page of a single STRING column, and a FetchResults reply
// holding the next page, the page column-based or row-based. Each comes in
// two parts, the bytes before the page's values and the bytes after them, so
// a server can write the values as it goes.
//
//   using testing::Layout;
//   auto reply = testing::text_page_reply(testing::Call::Execute, Layout::Columns, 1, false);
//   std::string body = reply.head + testing::text_value(Layout::Columns, "abc") + reply.tail;
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmorine::engines::databricks::testing {

enum class Call { Execute, Fetch };
// Columns: the values of one TStringColumn; Rows: TRows of one text cell each.
enum class Layout { Columns, Rows };

// The guid of the operation handle an Execute reply names.
inline constexpr std::string_view operation_guid = "guid-guid-guid-g";

struct SplitReply {
  std::string head;  // up to the header of the list of `count` values
  std::string tail;  // what closes the reply (a column's empty null bitmap first)
};

// Execute: the reply with the handle and direct results (finished status,
// the column "s" of type STRING, the page, and the server's close when no
// page follows). Fetch: a FetchResults reply with the page alone.
SplitReply text_page_reply(Call call, Layout layout, std::int32_t count, bool has_more);

// One element of the list: the text as a column value or as a row.
std::string text_value(Layout layout, std::string_view text);

}  // namespace velmorine::engines::databricks::testing

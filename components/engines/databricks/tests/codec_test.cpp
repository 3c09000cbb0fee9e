// The call frames byte for byte, the reply envelope's checks, the record
// readers' defaults and edge cases, and the page conversion.
#include <engines/databricks/codec.hpp>
#include <engines/databricks/fetch.hpp>
#include <engines/databricks/session.hpp>
#include <engines/databricks/statement.hpp>
#include <engines/databricks/transport.hpp>

#include <http/held_rows.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace velmorine::engines::databricks {
namespace {

using thrift::Type;
using thrift::Writer;

// Each int is cut to its low byte, which lets the tables below write 0xff or 0x80 plainly where a
// list of char would reject them as narrowing.
std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s.push_back(static_cast<char>(c));
  return s;
}

// Big-endian, as Thrift's binary protocol writes its integers: 42248 becomes 00 00 a5 08. Negative
// numbers are passed as their two's complement bits.
std::string be32(std::uint32_t v) { return bytes({int(v >> 24), int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255)}); }

// The modified row count stays unset, so frames made from this handle have no field 4 and the
// handle ends right after its bool.
OperationHandle sample_handle() {
  OperationHandle h;
  h.id = {"G1", "S2"};
  h.operation_type = 0;
  h.has_result_set = true;
  return h;
}

// THandleIdentifier {1: "G1", 2: "S2"} with its stop byte.
const std::string identifier = bytes({11, 0, 1}) + be32(2) + "G1" + bytes({11, 0, 2}) + be32(2) + "S2" + bytes({0});

// The frame is the strict binary header (version 0x8001, message type 1 for a call), the name with
// its length, the sequence id and then the arguments struct. Field 1 of the arguments holds the
// request, field 1 of the request holds the operation handle, and field 1 of the handle holds the
// identifier. That is why three struct headers precede the identifier.
TEST(Frames, CloseOperationByteForByte) {
  auto frame = encode_call("CloseOperation", 5, [](Writer& out) { write_operation_req(out, sample_handle()); });
  ASSERT_TRUE(frame);
  // The last group is type 2, field 3, the value 1 for true, and then the handle's stop byte. The
  // two zeros added to the expected frame end the request and the arguments struct.
  const std::string handle = bytes({12, 0, 1}) + identifier + bytes({8, 0, 2}) + be32(0) + bytes({2, 0, 3, 1, 0});
  const std::string want = bytes({0x80, 1, 0, 1}) + be32(14) + "CloseOperation" + be32(5) + bytes({12, 0, 1}) +
                           bytes({12, 0, 1}) + handle + bytes({0}) + bytes({0});
  EXPECT_EQ(*frame, want);

  // A modified row count goes back as it came, bit for bit.
  OperationHandle counted = sample_handle();
  counted.modified_row_count = 0.1;
  auto with_count = encode_call("CloseOperation", 5, [&](Writer& out) { write_operation_req(out, counted); });
  ASSERT_TRUE(with_count);
  // Type 4 and field id 4 come first, then the eight big-endian bytes of 0.1 as an IEEE 754
  // double, 3f b9 99 99 99 99 99 9a. A detour through text or a float would change the last bytes.
  EXPECT_NE(with_count->find(bytes({4, 0, 4, 0x3f, 0xb9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9a})), std::string::npos);
}

// The sequence id is signed: -2 goes out as ff ff ff fe. The three struct headers belong to the
// arguments, the request and the session handle, and after the identifier's own stop byte three
// more close them from the inside out.
TEST(Frames, CloseSessionByteForByte) {
  auto frame = encode_call("CloseSession", -2, [](Writer& out) { write_close_session_req(out, {"G1", "S2"}); });
  ASSERT_TRUE(frame);
  const std::string want = bytes({0x80, 1, 0, 1}) + be32(12) + "CloseSession" + be32(0xfffffffe) +
                           bytes({12, 0, 1}) + bytes({12, 0, 1}) + bytes({12, 0, 1}) + identifier + bytes({0}) +
                           bytes({0}) + bytes({0});
  EXPECT_EQ(*frame, want);
}

// Each case is the same head and tail with field 1284 (0x0504) between them or missing. Set but
// empty differs from unset: a catalog of "" still produces the struct, holding a string of length
// 0, while an empty request has no trace of it.
TEST(Frames, OpenSessionWritesTheNamespaceOnlyWhenConfigured) {
  auto write = [](OpenSessionReq req) {
    Writer out(1024);
    write_open_session_req(out, req);
    return *std::move(out).finish();
  };
  // Protocol 42248 appears twice: as an i32 in field 1 and as an i64 (type 10) in field 1282,
  // which is 0x0502. The tail is the bool of field 1285, 0x0505, and the request's stop byte.
  const std::string head = bytes({8, 0, 1}) + be32(42248) + bytes({10, 0x05, 0x02, 0, 0, 0, 0, 0, 0, 0xa5, 0x08});
  const std::string tail = bytes({2, 0x05, 0x05, 1, 0});
  EXPECT_EQ(write({}), head + tail);
  EXPECT_EQ(write({std::nullopt, "web"}), head + bytes({12, 0x05, 0x04, 11, 0, 2}) + be32(3) + "web" + bytes({0}) + tail);
  EXPECT_EQ(write({"", std::nullopt}), head + bytes({12, 0x05, 0x04, 11, 0, 1}) + be32(0) + bytes({0}) + tail);
}

// includeResultSetMetadata is the bool 1283 (0x0503); 1281 is the i64 maxBytes.
TEST(Frames, FetchResultsAsksForTheMetadataAsField1283) {
  auto write = [](bool include_metadata) {
    Writer out(1024);
    write_fetch_results_req(out, sample_handle(), 4, include_metadata);
    return *std::move(out).finish();
  };
  const std::string handle = bytes({12, 0, 1}) + identifier + bytes({8, 0, 2}) + be32(0) + bytes({2, 0, 3, 1, 0});
  // The i32 in field 2 is the orientation, 4 here. The i64 in field 3 is the row limit: 01 86 a0
  // is 100000.
  const std::string head = bytes({12, 0, 1}) + handle + bytes({8, 0, 2}) + be32(4) +
                           bytes({10, 0, 3, 0, 0, 0, 0, 0, 1, 0x86, 0xa0});
  EXPECT_EQ(write(false), head + bytes({0}));
  EXPECT_EQ(write(true), head + bytes({2, 0x05, 0x03, 1, 0}));
}

// The statement alone is as long as the whole call buffer, so with the header and the handle
// around it the frame cannot fit. The writer calls return nothing to check; the failure shows
// once, in the result of encode_call.
TEST(Frames, ACallLargerThanItsBufferIsATransportError) {
  const std::string sql(call_buffer_bytes, 'x');
  auto frame = encode_call("ExecuteStatement", 1, [&](Writer& out) { write_execute_statement_req(out, {}, sql); });
  ASSERT_FALSE(frame);
  EXPECT_EQ(frame.error().message(), "Thrift protocol error: transport error");
}

// A reply message around `result` (the result struct's fields and stop).
std::string reply(const std::string& result, int type = 2) {
  // The name "Any" and the sequence id 99 match no call made here, yet the good replies below
  // decode, so neither is compared with the request. Type 2 is a reply, 3 an exception.
  return bytes({0x80, 1, 0, type}) + be32(3) + "Any" + be32(99) + result;
}

// The three zeros end the status, the StatusResp and the result struct, in that order, so a reply
// built from this is already a whole message.
const std::string status_only = bytes({12, 0, 0, 12, 0, 1, 8, 0, 1}) + be32(0) + bytes({0, 0, 0});  // field 0: StatusResp

// The cases run from the outside in. First come an empty body, a header that starts with the
// name's length instead of the version, and the unknown message type 9. Then come exceptions with
// and without a text; without one the message just ends after the colon. Next are results with no
// field 0 or with an unknown type code 5. The last four succeed: types 1 and 4 are read like a
// reply, trailing bytes are ignored, and an unlisted list in field 9 is skipped before field 0.
TEST(Envelope, RepliesAndTheirFailures) {
  struct Case {
    std::string body;
    std::string error;  // empty: success
  } cases[] = {
      {"", "Thrift protocol error: read message begin: end of file"},
      {bytes({0, 0, 0, 3}) + "Any" + bytes({1}) + be32(1) + bytes({0}), "Thrift protocol error: read message begin: invalid thrift version"},
      {bytes({0x80, 1, 0, 9}) + be32(0) + be32(1), "Thrift protocol error: read message begin: bad data"},
      {reply(bytes({11, 0, 1}) + be32(4) + "boom" + bytes({8, 0, 2}) + be32(0) + bytes({0}), 3),
       "Thrift protocol error: server exception for CloseOperation: boom"},
      {reply(bytes({8, 0, 2}) + be32(0) + bytes({0}), 3), "Thrift protocol error: server exception for CloseOperation: "},
      {reply(bytes({0})), "Thrift protocol error: no success field in response for CloseOperation"},
      {reply(bytes({8, 0, 7}) + be32(1) + bytes({0})), "Thrift protocol error: no success field in response for CloseOperation"},
      {reply(bytes({5, 0, 0})), "Thrift protocol error: bad data"},
      {reply(status_only + bytes({0})), ""},
      {reply(status_only + bytes({0}), 1), ""},  // type call, read as a reply
      {reply(status_only + bytes({0}), 4) + "trailing bytes", ""},
      {reply(bytes({15, 0, 9, 8}) + be32(1) + be32(5) + status_only + bytes({0})), ""},
  };
  for (const auto& c : cases) {
    // The method name passed here is used for the error texts: the body says "Any", and the
    // messages say CloseOperation.
    auto r = decode_reply<StatusResp>("CloseOperation", c.body, read_status_resp);
    if (c.error.empty()) {
      EXPECT_TRUE(r) << r.error().message();
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message(), c.error);
    }
  }
}

// Field 0 comes twice in one result, first with code 1 and then with code 4. Reading goes on to
// the stop byte instead of returning at the first success field, so the code is 4.
TEST(Envelope, ALaterFieldZeroReplacesTheFirst) {
  const std::string first = bytes({12, 0, 0, 12, 0, 1, 8, 0, 1}) + be32(1) + bytes({0, 0});
  const std::string second = bytes({12, 0, 0, 12, 0, 1, 8, 0, 1}) + be32(4) + bytes({0, 0});
  auto r = decode_reply<StatusResp>("CloseSession", reply(first + second + bytes({0})), read_status_resp);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status.code, 4);
}

// A failed read is recorded with ADD_FAILURE and a default record comes back, because the ASSERT
// macros need a function that returns void. The test therefore goes on, and later checks may fail
// as a consequence of the first.
template <class T>
T read_all(const std::string& body, Read<T> (*read)(thrift::Reader&)) {
  thrift::Reader in(body);
  auto r = read(in);
  if (!r) ADD_FAILURE() << thrift::error_text(r.error());
  return r ? std::move(*r) : T{};
}

// A reply that can carry rows, read without a bound on them.
template <class T>
T read_all(const std::string& body, Read<T> (*read)(thrift::Reader&, RowBound&)) {
  // The overload is picked by the reader's signature: readers that take a RowBound land here, and
  // the others use the template above.
  RowBound unbounded;
  thrift::Reader in(body);
  auto r = read(in, unbounded);
  if (!r) ADD_FAILURE() << thrift::error_text(r.error());
  return r ? std::move(*r) : T{};
}

TEST(Records, StatusDefaultsListsAndRepeatedFields) {
  // A lone stop byte is a whole record. The code then reads as 0, and the list is absent, which is
  // not the same as empty.
  auto empty = read_all<Status>(bytes({0}), read_status);
  EXPECT_EQ(empty.code, 0);
  EXPECT_FALSE(empty.info_messages);

  // A negative count is a present, empty list; the next field still reads.
  auto s = read_all<Status>(bytes({15, 0, 2, 11, 0xff, 0xff, 0xff, 0xff, 11, 0, 6}) + be32(0) +
                                bytes({11, 0, 5}) + be32(1) + "a" + bytes({11, 0, 5}) + be32(1) + "b" +
                                bytes({0x0c, 0x05, 0x02, 0}) + bytes({0}),
                            read_status);
  // The count ff ff ff ff is -1. The list ends there without eating bytes, so field 6 is still
  // found. Field 5 comes twice and its last value, "b", stays; the empty struct in field 1282 is
  // read past.
  ASSERT_TRUE(s.info_messages);
  EXPECT_TRUE(s.info_messages->empty());
  EXPECT_EQ(s.display_message, "");
  EXPECT_EQ(s.error_message, "b");
  // The display message wins by being set, even though it is empty and an error message exists.
  // The fallback is for a status with neither.
  EXPECT_EQ(status_error_message(s, "fallback"), "");
  EXPECT_EQ(status_error_message(Status{}, "fallback"), "fallback");

  // A listed field under another type code still reads as its own type.
  auto h = read_all<OperationHandle>(bytes({3, 0, 3, 2, 0}), read_operation_handle);
  // Field 3 came with type code 3, a byte, and the value 2. It is still read as a bool, and a
  // value other than zero is true.
  EXPECT_TRUE(h.has_result_set);
}

TEST(Records, TypeEntriesAndColumnNames) {
  // The leading 12 is the type byte of a struct. List elements carry no type byte of their own, so
  // desc cuts it off again with substr(1).
  auto entry = [](const std::string& members) { return bytes({12}) + members + bytes({0}); };
  const std::string primitive = bytes({12, 0, 1, 8, 0, 1}) + be32(5) + bytes({0});
  const std::string no_type = bytes({12, 0, 1, 0});
  const std::string map = bytes({12, 0, 3, 0});
  auto desc = [&](const std::string& name, std::vector<std::string> entries) {
    // Field 2 of a column is a struct whose field 1 is the list of type entries. The two zeros
    // that follow end that struct and then the column.
    std::string types = bytes({12, 0, 2, 15, 0, 1, 12}) + be32(static_cast<std::uint32_t>(entries.size()));
    for (auto& e : entries) types += e.substr(1);
    return bytes({11, 0, 1}) + be32(static_cast<std::uint32_t>(name.size())) + name + types + bytes({0}) + bytes({0});
  };
  auto read = [](const std::string& body) {
    return read_all<ResultSetMetadataResp>(body, read_get_result_set_metadata_resp);
  };
  // One column for each rule. An entry whose type id is unset gives STRING, and so does id 23.
  // Where an entry holds both a primitive and a map, the one that comes last decides: "m" is MAP
  // and "p" is FLOAT. A column with no entries at all is UNKNOWN.
  std::string schema = bytes({12, 0, 2, 15, 0, 1, 12}) + be32(6) + desc("f", {entry(primitive.substr(0))}) +
                       desc("s", {entry(no_type)}) + desc("m", {entry(primitive + map)}) +
                       desc("p", {entry(map + primitive)}) + desc("u", {}) +
                       desc("x", {entry(bytes({12, 0, 1, 8, 0, 1}) + be32(23) + bytes({0}))}) + bytes({0});
  // The format is the i32 of field 1281 (0x0501). The 0 in field 3 comes after it and must not
  // disturb the 2.
  auto m = read(schema + bytes({8, 0x05, 0x01}) + be32(2) + bytes({8, 0, 3}) + be32(0) + bytes({0}));
  ASSERT_TRUE(m.schema);
  EXPECT_EQ(m.result_format, 2);
  std::vector<std::string> names;
  // Name and type are joined so that a single comparison covers the names, the types and their
  // order.
  for (const auto& c : query_columns(*m.schema)) names.push_back(c.name + ":" + c.datatype);
  EXPECT_EQ(names, (std::vector<std::string>{"f:FLOAT", "s:STRING", "m:MAP", "p:FLOAT", "u:UNKNOWN", "x:STRING"}));
}

// A fetch reply whose row set holds `columns` (TColumn structs, concatenated).
std::string fetch_with_columns(int count, const std::string& columns, bool more = false) {
  // The flag for more rows is written as the byte 2, not 1, so these pages also check that a
  // nonzero byte is true. No status is written, and a reply without one passes as code 0. The two
  // closing zeros end the row set and the reply.
  return bytes({2, 0, 2, more ? 2 : 0, 12, 0, 3, 15, 0, 3, 12}) + be32(static_cast<std::uint32_t>(count)) + columns +
         bytes({0, 0});
}

std::string i32_column(std::vector<std::int32_t> values, const std::string& nulls) {
  // Union member 4 is the i32 column: field 1 holds the values, field 2 the null bitmap. The
  // bitmap is written even when empty, and an empty one marks no row as NULL.
  std::string s = bytes({12, 0, 4, 15, 0, 1, 8}) + be32(static_cast<std::uint32_t>(values.size()));
  for (auto v : values) s += be32(static_cast<std::uint32_t>(v));
  return s + bytes({11, 0, 2}) + be32(static_cast<std::uint32_t>(nulls.size())) + nulls + bytes({0, 0});
}

// Each column gets a single type entry with the given id. The tests lean on two of them: id 1
// narrows to 8 bits and id 2 to 16.
std::vector<ColumnDesc> declared(std::vector<std::int32_t> ids) {
  std::vector<ColumnDesc> out;
  for (auto id : ids) out.push_back({"c", {TypeEntry(id)}, 0, {}});
  return out;
}

// The bitmap 0x05 has bits 0 and 2 set, lowest bit first, so rows 0 and 2 are NULL. It covers
// eight rows; rows 8 and 9 lie past its end and count as present. Three columns arrive but two are
// declared, to see what becomes of the third.
TEST(Pages, NullBitmapAndNarrowingByDeclaredType) {
  auto reply = read_all<FetchResultsResp>(
      fetch_with_columns(3, i32_column({300, 1, 2, 3, 4, 5, 6, 7, 8, 9}, bytes({0x05})) +
                                i32_column({70000, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "") +
                                i32_column({70000, 0, 0, 0, 0, 0, 0, 0, 0, 0}, ""),
                            true),
      read_fetch_results_resp);
  auto page = fetch_rows(declared({1, 2}), std::move(reply));
  ASSERT_TRUE(page) << page.error().message();
  EXPECT_TRUE(page->has_more);
  ASSERT_EQ(page->rows.size(), 10u);
  EXPECT_TRUE(page->rows[0][0].is_null());
  EXPECT_EQ(page->rows[1][0], cell::CellValue(std::int8_t(1)));
  EXPECT_TRUE(page->rows[2][0].is_null());
  EXPECT_EQ(page->rows[8][0], cell::CellValue(std::int8_t(8)));
  // Narrowing keeps the low bits and does not fail: 70000 - 65536 = 4464 in 16 bits.
  EXPECT_EQ(page->rows[0][1], cell::CellValue(std::int16_t(4464)));
  EXPECT_EQ(page->rows[0][2], cell::CellValue(std::int32_t(70000)));  // past the descriptors: not narrowed
  auto tiny = read_all<FetchResultsResp>(fetch_with_columns(1, i32_column({300}, "")), read_fetch_results_resp);
  auto narrowed = fetch_rows(declared({1}), std::move(tiny));
  ASSERT_TRUE(narrowed);
  // The same for 8 bits: 300 - 256 = 44.
  EXPECT_EQ(narrowed->rows[0][0], cell::CellValue(std::int8_t(44)));
}

TEST(Pages, RefusalsComeInOrderAndShortColumnsFail) {
  auto fetch = [](const std::string& body) { return read_all<FetchResultsResp>(body, read_fetch_results_resp); };
  // Three batches of 10, 0 and 5 bytes in field 1281. The empty one is not counted, so the batch
  // count checked further down is 2.
  const std::string arrow = bytes({15, 0x05, 0x01, 12}) + be32(3) + bytes({11, 0, 1}) + be32(10) + std::string(10, 'a') +
                            bytes({0, 11, 0, 1}) + be32(0) + bytes({0, 11, 0, 1}) + be32(5) + "bbbbb" + bytes({0});
  // A status that is not a success comes first: the first two replies have no row set either, yet
  // the status is what they report, with a fixed text when the server sent none. Arrow batches are
  // refused even beside a good column. Columns are numbered from 0 in the last message, so "Column
  // 1" is the second one, with 1 value against the 3 rows of the first.
  struct Case {
    std::string body;
    std::string error;
  } cases[] = {
      {bytes({12, 0, 1, 8, 0, 1}) + be32(3) + bytes({0, 0}), "Status error: 3 FetchResults failed"},
      {bytes({12, 0, 1, 8, 0, 1}) + be32(0xffffffff) + bytes({11, 0, 5}) + be32(1) + "e" + bytes({0, 0}), "Status error: -1 e"},
      {bytes({2, 0, 2, 1, 0}), "Operation failed: No row set returned from fetch"},
      {bytes({12, 0, 3, 15, 0, 3, 12}) + be32(1) + i32_column({1}, "") + arrow + bytes({0, 0}),
       "Unsupported result format: Arrow IPC result format is not supported; disable Arrow results on the cluster"},
      {fetch_with_columns(2, i32_column({1, 2, 3}, "") + i32_column({1}, "")),
       "Operation failed: Column 1 holds 1 values for 3 rows"},
  };
  for (const auto& c : cases) {
    auto page = fetch_rows({}, fetch(c.body));
    ASSERT_FALSE(page) << c.error;
    EXPECT_EQ(page.error().message(), c.error);
  }
  auto batches = fetch(bytes({12, 0, 3}) + arrow + bytes({0, 0}));
  ASSERT_TRUE(batches.results);
  EXPECT_EQ(batches.results->arrow_batches, 2u);

  // Columns present and empty give no rows, even beside row-based rows.
  const std::string row = bytes({15, 0, 1, 12}) + be32(1) + bytes({12, 0, 4, 8, 0, 1}) + be32(5) + bytes({0, 0, 0});
  // The list of columns is present with a count of 0, and a row-based row follows it. The columns
  // decide the layout by being there, so the row is not used.
  auto empty_columns = fetch_rows({}, fetch(bytes({12, 0, 3, 15, 0, 3, 12}) + be32(0) + bytes({15, 0, 2, 12}) + be32(1) +
                                            row + bytes({0, 0})));
  ASSERT_TRUE(empty_columns);
  EXPECT_TRUE(empty_columns->rows.empty());
}

// One member of a TColumn union: its values list (`count` values of the wire
// type, as bytes), and its null bitmap when given.
std::string member(int id, int wire, int count, const std::string& values, const std::string* nulls = nullptr) {
  // The closing zero ends the member, not the TColumn around it. Callers add that stop byte
  // themselves, which lets them put two members into one union.
  std::string s = bytes({12, 0, id, 15, 0, 1, wire}) + be32(static_cast<std::uint32_t>(count)) + values;
  if (nulls) s += bytes({11, 0, 2}) + be32(static_cast<std::uint32_t>(nulls->size())) + *nulls;
  return s + bytes({0});
}
// The high half goes first, which keeps the whole value big-endian.
std::string be64(std::uint64_t v) { return be32(static_cast<std::uint32_t>(v >> 32)) + be32(static_cast<std::uint32_t>(v)); }
// Strings inside a list are just a length and the bytes, with no type or field id.
std::string texts(std::initializer_list<std::string> values) {
  std::string s;
  for (const auto& v : values) s += be32(static_cast<std::uint32_t>(v.size())) + v;
  return s;
}

// The values become cells as they are read, and the layouts that replace or
// add to what came earlier end as if the page had been read whole first.
TEST(Pages, LaterMembersReplaceAndRepeatedListsAppend) {
  // Bit 0 marks the first row and bit 1 the second. The appended column gets both bitmaps one
  // after the other, so which row turns NULL shows which of them was kept.
  const std::string one_null = bytes({0x01}), second_null = bytes({0x02});
  // The last member decides: an i64 column, then a text one, makes three text rows.
  const std::string text_after_i64 = member(5, 10, 2, be64(1) + be64(2)) + member(7, 11, 3, texts({"a", "b", "c"})) + bytes({0});
  const std::string i64_after_i32 = member(4, 8, 3, be32(1) + be32(2) + be32(3)) + member(5, 10, 3, be64(9) + be64(8) + be64(7)) +
                                    bytes({0});
  // Values given twice append; a second bitmap replaces the first.
  const std::string appended = bytes({12, 0, 4, 15, 0, 1, 8}) + be32(1) + be32(1) + bytes({15, 0, 1, 8}) + be32(2) +
                               be32(2) + be32(3) + bytes({11, 0, 2}) + be32(1) + one_null + bytes({11, 0, 2}) + be32(1) +
                               second_null + bytes({0, 0});
  // A second `columns` list replaces the first.
  const std::string body = bytes({12, 0, 3, 15, 0, 3, 12}) + be32(1) + i32_column({42}, "") + bytes({15, 0, 3, 12}) +
                           be32(3) + text_after_i64 + i64_after_i32 + appended + bytes({0, 0});
  auto page = fetch_rows({}, read_all<FetchResultsResp>(body, read_fetch_results_resp));
  ASSERT_TRUE(page) << page.error().message();
  using cell::CellValue;
  // The 42 of the first list is gone, and so are the members that came first in their unions. The
  // third column joins 1 with 2 and 3, and the second bitmap makes just the middle one NULL;
  // merged bitmaps would have made the first row NULL too.
  EXPECT_EQ(page->rows, (cell::Rows{{CellValue("a"), CellValue(std::int64_t(9)), CellValue(std::int32_t(1))},
                                    {CellValue("b"), CellValue(std::int64_t(8)), CellValue()},
                                    {CellValue("c"), CellValue(std::int64_t(7)), CellValue(std::int32_t(3))}}));

  // A repeated `rows` field adds its rows after the first ones.
  const std::string row = bytes({15, 0, 1, 12}) + be32(1) + bytes({12, 0, 4, 8, 0, 1}) + be32(5) + bytes({0, 0, 0});
  const std::string rows_twice =
      bytes({12, 0, 3, 15, 0, 2, 12}) + be32(1) + row + bytes({15, 0, 2, 12}) + be32(2) + row + row + bytes({0, 0});
  auto row_page = fetch_rows({}, read_all<FetchResultsResp>(rows_twice, read_fetch_results_resp));
  ASSERT_TRUE(row_page) << row_page.error().message();
  EXPECT_EQ(row_page->rows.size(), 3u);

  // Past the bound the read stops, and the bound says so.
  RowBound bound{0, 2 * http::held_bytes(cell::Row{CellValue(std::int32_t(5))})};
  // The bound leaves room for the held size of two rows with one i32 cell each, and this body
  // brings three. The flag on the bound lets a caller tell this stop from a malformed reply.
  thrift::Reader in(rows_twice);
  auto bounded = read_fetch_results_resp(in, bound);
  ASSERT_FALSE(bounded);
  EXPECT_TRUE(bound.passed);
}

TEST(Pages, RowBasedCellsAndTheirNullRule) {
  // colVals: i64 {value 5, an unknown field 2 true}; i64 {}; empty TColumnValue; bool {}; byte 0xFF.
  // The value records have only field 1: one left unset is a NULL.
  const std::string cells = bytes({12, 0, 5, 10, 0, 1, 0, 0, 0, 0, 0, 0, 0, 5, 2, 0, 2, 1, 0, 0}) +
                            bytes({12, 0, 5, 0, 0}) + bytes({0}) + bytes({12, 0, 1, 0, 0}) +
                            bytes({12, 0, 2, 3, 0, 1, 0xff, 0, 0});
  // The zeros after the cells end the row, the row set and the reply.
  const std::string body = bytes({12, 0, 3, 15, 0, 2, 12}) + be32(1) + bytes({15, 0, 1, 12}) + be32(5) + cells +
                           bytes({0}) + bytes({0, 0});
  auto page = fetch_rows({}, read_all<FetchResultsResp>(body, read_fetch_results_resp));
  ASSERT_TRUE(page) << page.error().message();
  ASSERT_EQ(page->rows.size(), 1u);
  const auto& r = page->rows[0];
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0], cell::CellValue(std::int64_t(5)));
  // Three ways to have no value: an i64 record without its field, a union with no member, and a
  // bool record without its field. None of them may turn into 0 or false.
  EXPECT_TRUE(r[1].is_null());
  EXPECT_TRUE(r[2].is_null());
  EXPECT_TRUE(r[3].is_null());
  // A byte is signed, so 0xff is -1 and not 255.
  EXPECT_EQ(r[4], cell::CellValue(std::int8_t(-1)));
  // The reply has no field 2, and an absent flag means that no more rows follow.
  EXPECT_FALSE(page->has_more);
}

TEST(Statement, StatesAndDurations) {
  // The same error text is set for every state, which shows that just state 5 passes the server's
  // text on; the others bring their own. An empty string stands for no failure.
  auto state = [](std::int32_t s) {
    OperationStatusResp r;
    r.state = s;
    r.error_message = "plain";
    auto f = state_failure(r);
    return f ? f->message() : std::string();
  };
  EXPECT_EQ(state(1), "");
  EXPECT_EQ(state(3), "Operation failed: Operation was canceled");
  EXPECT_EQ(state(4), "Operation failed: Operation was closed unexpectedly");
  EXPECT_EQ(state(5), "Operation failed: plain");
  EXPECT_EQ(state(6), "Operation failed: Unexpected operation state: 6");
  EXPECT_EQ(state(-1), "Operation failed: Unexpected operation state: -1");
  EXPECT_EQ(state(8), "Operation failed: Operation timed out on server");
  EXPECT_EQ(operation_error_message(OperationStatusResp{}), "Unknown operation error");

  // The result is completed minus started, held in 32 bits. It is absent when a time is missing or
  // the end lies before the start, and a difference of 5000000000 stops at 4294967295 instead of
  // wrapping.
  auto duration = [](std::optional<std::int64_t> a, std::optional<std::int64_t> b) {
    OperationStatusResp r;
    r.started = a;
    r.completed = b;
    return server_duration(r);
  };
  EXPECT_EQ(duration(1000, 1500), 500u);
  EXPECT_EQ(duration(1500, 1000), std::nullopt);
  EXPECT_EQ(duration(std::nullopt, 1000), std::nullopt);
  EXPECT_EQ(duration(0, 5000000000), 4294967295u);
}

TEST(Connect, EndpointUrls) {
  namespace cc = connection_config;
  // The port is written out even when it is the scheme's default, 443 or 80. A bare IPv6 host gets
  // brackets, one that has them already does not get a second pair, and the path is appended as
  // given.
  auto url = [](cc::HttpProtocol p, std::string host, std::optional<std::uint16_t> port, std::string path) {
    cc::DatabricksConfig c;
    c.protocol = p;
    c.host = std::move(host);
    c.port = port;
    c.http_path = std::move(path);
    return endpoint_url(c);
  };
  EXPECT_EQ(url(cc::HttpProtocol::Https, "dbc.example", std::nullopt, "/sql/1"), "https://dbc.example:443/sql/1");
  EXPECT_EQ(url(cc::HttpProtocol::Http, "h", std::nullopt, "/p"), "http://h:80/p");
  EXPECT_EQ(url(cc::HttpProtocol::Https, "h", 443, "/p"), "https://h:443/p");
  EXPECT_EQ(url(cc::HttpProtocol::Http, "::1", 8080, "/p"), "http://[::1]:8080/p");
  EXPECT_EQ(url(cc::HttpProtocol::Http, "[::1]", 8080, "/p"), "http://[::1]:8080/p");
  EXPECT_EQ(url(cc::HttpProtocol::Http, "h", 1, "p"), "http://h:1p");
}

}  // namespace
}  // namespace velmorine::engines::databricks

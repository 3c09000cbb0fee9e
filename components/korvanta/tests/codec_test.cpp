/*
 * Checks the codec against literal bytes in both directions. Readers run on a client over an
 * in-memory script that supplies its incoming bytes in pieces of a chosen size, and writers leave
 * their output in the script's written bytes. Several tests also count what a failed read left
 * behind, because that decides whether the stream can still be used. Error messages are compared
 * whole, so rewording one fails here.
 */
#include <korvanta/encoding.hpp>
#include <korvanta/reader.hpp>

#include "support/memory_stream.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace velmorine::korvanta {
namespace {

using testing::client_over;
using testing::run;
using testing::script;

constexpr std::uint64_t max64 = std::numeric_limits<std::uint64_t>::max();

// Runs one reader to completion on a fresh client. When left is given, it receives the number of
// bytes the reader did not consume: those the client has buffered ahead plus those the script has
// not yet handed over.
template <class T>
Result<T, KorvantaError> read_with(std::vector<std::uint8_t> bytes,
                                   awaitable<Result<T, KorvantaError>> (*reader)(KorvantaClient&),
                                   std::size_t piece = 8192, std::size_t* left = nullptr) {
  asio::io_context io;
  auto s = script(std::move(bytes), piece);
  auto client = client_over(io, s);
  auto r = run(io, reader(client));
  if (left) *left = client.buffered() + (s->incoming.size() - s->read_pos);
  return r;
}

TEST(Varint, EncodesShortestAndDecodesBack) {
  struct Case {
    std::uint64_t value;
    std::vector<std::uint8_t> bytes;
  };
  // 127 is the last value that fits one byte and 128 the first that needs two. 300 is 44 + 2 *
  // 128, so it goes out as AC 02. The largest value fills nine groups of seven bits and leaves a
  // single bit for the tenth byte.
  const Case cases[] = {
      {0, {0x00}},
      {127, {0x7F}},
      {128, {0x80, 0x01}},
      {300, {0xAC, 0x02}},
      {std::uint64_t{1} << 32, {0x80, 0x80, 0x80, 0x80, 0x10}},
      {max64, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
  };
  for (const auto& c : cases) {
    Bytes out;
    append_varint(out, c.value);
    EXPECT_EQ(out, c.bytes) << c.value;
    // Pieces of one byte spread a varint over several transport reads, while the large piece
    // delivers it at once.
    for (std::size_t piece : {std::size_t{1}, std::size_t{8192}}) {
      auto back = read_with<std::uint64_t>(c.bytes, read_varint, piece);
      ASSERT_TRUE(back) << c.value;
      EXPECT_EQ(*back, c.value);
    }
  }
}

TEST(Varint, AcceptsLongFormsAndRefusesAnEleventhByte) {
  // 80 00 is zero in two bytes: the reader does not insist on the shortest form.
  EXPECT_EQ(*read_with<std::uint64_t>({0x80, 0x00}, read_varint), 0u);
  // The tenth byte is shifted by 63, so only the lowest bit of 7F survives and the result equals
  // that of a final 01.
  EXPECT_EQ(*read_with<std::uint64_t>({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, read_varint),
            max64);
  // Ten continuation bytes, an eleventh that would end the varint, and 42 as a marker that must
  // stay unread.
  std::vector<std::uint8_t> eleven(10, 0x80);
  eleven.push_back(0x00);
  eleven.push_back(0x42);
  std::size_t left = 0;
  auto r = read_with<std::uint64_t>(eleven, read_varint, 8192, &left);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "Varint Error");
  EXPECT_EQ(left, 1u);  // the eleventh byte was consumed, nothing more
  // The varint breaks off inside read_u8, whose wording for the end of the stream differs from the
  // early eof of read_exact.
  auto eof = read_with<std::uint64_t>({0x80}, read_varint);
  EXPECT_EQ(eof.error().message(), "IO Error: unexpected end of file");
}

TEST(Zigzag, Table) {
  // Unsigned 2n stands for n and 2n - 1 for -n, so 3 is -2, and the largest unsigned value lands
  // on the smallest signed one.
  const std::pair<std::uint64_t, std::int64_t> cases[] = {
      {0, 0}, {1, -1}, {2, 1}, {3, -2}, {4, 2}, {max64, std::numeric_limits<std::int64_t>::min()}};
  for (auto [v, s] : cases) {
    EXPECT_EQ(zigzag_decode(v), s);
    EXPECT_EQ(zigzag_encode(s), v);
  }
}

// Wraps one encoded value in a minimal result: one column named v with an empty datatype, a value
// count of 1, the value itself, then zero for rows_affected and for duration.
Result<KorvantaQueryResult, KorvantaError> one_value(std::vector<std::uint8_t> value, std::size_t* left = nullptr) {
  std::vector<std::uint8_t> bytes{0x01, 0x01, 'v', 0x00, 0x01};
  bytes.insert(bytes.end(), value.begin(), value.end());
  bytes.push_back(0x00);
  bytes.push_back(0x00);
  return read_with<KorvantaQueryResult>(bytes, read_query_result, 8192, left);
}

TEST(Values, EveryTag) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    KorvantaValue value;
  };
  // Tag 1 takes the varint's bits as they are while tag 2 undoes the zigzag, so the same ten bytes
  // mean -1 under one and the smallest integer under the other.
  const Case cases[] = {
      {{0x00}, KorvantaValue{}},
      {{0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, KorvantaValue(std::int64_t{-1})},
      {{0x02, 0x01}, KorvantaValue(std::int64_t{-1})},
      {{0x02, 0x02}, KorvantaValue(std::int64_t{1})},
      {{0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01},
       KorvantaValue(std::numeric_limits<std::int64_t>::min())},
      {{0x03, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}, KorvantaValue(1.5)},
      {{0x04}, KorvantaValue(KorvantaBlob{})},
      {{0x05, 0x00}, KorvantaValue(KorvantaBlob{})},
      {{0x05, 0x02, 0xFF, 0xFE}, KorvantaValue(KorvantaBlob{{0xFF, 0xFE}})},
      {{0x06}, KorvantaValue(KorvantaText{})},
      {{0x07, 0x00}, KorvantaValue(KorvantaText{})},
      // Text cells are not checked here: the adapter refuses them later.
      {{0x07, 0x01, 0xFF}, KorvantaValue(KorvantaText{{0xFF}})},
  };
  for (const auto& c : cases) {
    auto r = one_value(c.bytes);
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_EQ(r->values.size(), 1u);
    EXPECT_EQ(r->values[0], c.value);
  }
  std::size_t left = 0;
  auto bad = one_value({0x08, 0x01}, &left);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "Unknown Value: 8");
  EXPECT_EQ(left, 3u);  // 01, then rows_affected and duration, unread
}

TEST(QueryResult, ThePartExampleInPieces) {
  // In order: status 00, one column with the name 01 6E and an empty datatype, two values, namely
  // 02 03 for -2 and 07 02 68 69 for the text hi, then 0 rows affected and a duration of 5.
  const std::vector<std::uint8_t> reply{0x00, 0x01, 0x01, 0x6E, 0x00, 0x02, 0x02, 0x03,
                                        0x07, 0x02, 0x68, 0x69, 0x00, 0x05};
  for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{8192}}) {
    asio::io_context io;
    auto client = client_over(io, script(reply, piece));
    // The status byte must be taken first, because read_query_result starts at the column count.
    // Both reads share one client, since the first may have buffered bytes that the second needs.
    ASSERT_TRUE(run(io, read_reply(client)));
    auto r = run(io, read_query_result(client));
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_EQ(r->columns, (std::vector<KorvantaColumn>{{"n", ""}}));
    ASSERT_EQ(r->values.size(), 2u);
    EXPECT_EQ(r->values[0], KorvantaValue(std::int64_t{-2}));
    EXPECT_EQ(r->values[1], KorvantaValue(KorvantaText{{'h', 'i'}}));
    EXPECT_EQ(r->rows_affected, 0u);
    EXPECT_EQ(r->duration, 5u);
  }
}

TEST(QueryResult, CountsAreCheckedAfterTheWholeResult) {
  // Encodes a result whose two counts need not agree, so that the mismatch is left for the reader
  // to find.
  auto result = [](std::size_t columns, std::size_t values) {
    KorvantaQueryResult r;
    for (std::size_t i = 0; i < columns; ++i) r.columns.push_back({"c", "INTEGER"});
    for (std::size_t i = 0; i < values; ++i) r.values.emplace_back(std::int64_t(i));
    Bytes b;
    append_query_result(b, r);
    return b;
  };
  struct Case {
    std::size_t columns, values;
    const char* error;
  };
  // Zero values go with any number of columns. Without columns a single value is already an error,
  // and 7 values over 3 columns leave one over.
  const Case cases[] = {{0, 0, nullptr},
                        {2, 0, nullptr},
                        {2, 4, nullptr},
                        {0, 2, "Invalid query values length: values 2, columns 0"},
                        {3, 7, "Invalid query values length: values 7, columns 3"}};
  for (const auto& c : cases) {
    // Starts at a number the check below rejects, so a read_with that never filled it in would be
    // noticed.
    std::size_t left = 99;
    auto r = read_with<KorvantaQueryResult>(result(c.columns, c.values), read_query_result, 8192, &left);
    EXPECT_EQ(left, 0u);  // consumed whole either way
    if (!c.error) {
      ASSERT_TRUE(r);
      EXPECT_EQ(r->columns.size(), c.columns);
      EXPECT_EQ(r->values.size(), c.values);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message(), c.error);
      // The mismatch is found after the last field, so another reply could still be read from this
      // stream.
      EXPECT_TRUE(leaves_stream_in_step(r.error()));
    }
  }
}

// A result whose values pass the bound fails there rather than be read
// until memory runs out.
TEST(QueryResult, AResultPastItsBoundIsRefused) {
  KorvantaQueryResult big;
  big.columns.push_back({"t", "TEXT"});
  // 40 values of 60000 bytes make 2400000, above the 1 MiB limit of the first read and below the 4
  // MiB of the second. The first read stops at the eighteenth value at the latest, since 18 *
  // 60000 is 1080000.
  for (int i = 0; i < 40; ++i) big.values.emplace_back(KorvantaText{std::vector<std::uint8_t>(60000, 'x')});
  Bytes bytes;
  append_query_result(bytes, big);
  asio::io_context io;
  auto client = client_over(io, script(bytes, 8192));
  auto r = run(io, read_query_result(client, std::size_t{1} << 20));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "IO Error: Result too large: more than 1048576 bytes of rows");
  // The remaining values are still unread, so the next byte would not be the start of a reply.
  EXPECT_FALSE(leaves_stream_in_step(r.error()));
  // The first client has already consumed part of its script, so the second read starts over with
  // its own.
  asio::io_context io2;
  auto whole = client_over(io2, script(bytes, 8192));
  auto fits = run(io2, read_query_result(whole, std::size_t{4} << 20));
  ASSERT_TRUE(fits) << fits.error().message();
  EXPECT_EQ(fits->values.size(), 40u);
}

// Gives a successful read_reply a bool to return, so that it can go through read_with<bool>.
awaitable<Result<bool, KorvantaError>> reply_only(KorvantaClient& c) {
  auto r = co_await read_reply(c);
  if (!r) co_return fail(std::move(r.error()));
  co_return true;
}

TEST(StatusReply, Table) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    const char* error;
  };
  // The last three cases differ in where the bytes run out. Inside the announced message it is an
  // early eof; at the message length or at the status byte itself it is an unexpected end of file.
  const Case cases[] = {
      {{0x00}, nullptr},
      {{0x01, 0x00}, "Response: "},
      {{0x01, 0x06, 'n', 'o', ' ', 'd', 'b', '!'}, "Response: no db!"},
      {{0x02, 0x05}, "Unknown Status: 2"},
      {{0x01, 0x01, 0xFF}, "UTF-8 Error: invalid utf-8 sequence of 1 bytes from index 0"},
      {{0x01, 0x05, 'a', 'b'}, "IO Error: early eof"},
      {{0x01}, "IO Error: unexpected end of file"},
      {{}, "IO Error: unexpected end of file"},
  };
  for (const auto& c : cases) {
    auto r = read_with<bool>(c.bytes, reply_only);
    if (!c.error) {
      EXPECT_TRUE(r);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message(), c.error);
    }
  }
}

TEST(Utf8Errors, DecoderTexts) {
  auto text = [](std::vector<std::uint8_t> b) { return utf8_error_text(b); };
  EXPECT_EQ(text({'o', 'k'}), "");
  EXPECT_EQ(text({'a', 0xC3}), "incomplete utf-8 byte sequence from index 1");
  // After E0 the second byte must be at least A0, so 80 fails at once and only the lead byte is
  // counted.
  EXPECT_EQ(text({0xE0, 0x80, 0x80}), "invalid utf-8 sequence of 1 bytes from index 0");
  // 82 fits after E2 but y does not continue the sequence, so two bytes are reported from index 1.
  EXPECT_EQ(text({'x', 0xE2, 0x82, 'y'}), "invalid utf-8 sequence of 2 bytes from index 1");
}

// Returns the bytes one request puts on the wire. write_message ends with a flush, so the script
// holds the whole request when it is copied.
std::vector<std::uint8_t> written(KorvantaRequest request) {
  asio::io_context io;
  auto s = script({});
  auto client = client_over(io, s);
  auto ok = run(io, write_message(client, std::move(request)));
  EXPECT_TRUE(ok);
  return s->written;
}

TEST(Requests, Bytes) {
  EXPECT_EQ(written(CloseRequest{}), (std::vector<std::uint8_t>{0x01}));
  EXPECT_EQ(written(ExecuteRequest{"x"}), (std::vector<std::uint8_t>{0x02, 0x01, 0x78}));
  EXPECT_EQ(written(QueryRequest{""}), (std::vector<std::uint8_t>{0x03, 0x00}));
  EXPECT_EQ(written(TransactionRequest{}), (std::vector<std::uint8_t>{0x04, 0x00}));
  EXPECT_EQ(written(TransactionRequest{{"a", "bc", ""}}),
            (std::vector<std::uint8_t>{0x04, 0x03, 0x01, 'a', 0x02, 'b', 'c', 0x00}));
  // Longer than the buffer: sent straight, whole and in order.
  std::string big(20000, 'q');
  auto bytes = written(QueryRequest{big});
  // 20000 lies between 2^14 and 2^21, so its length takes three varint bytes after the one tag
  // byte.
  ASSERT_EQ(bytes.size(), 1 + 3 + big.size());
  EXPECT_EQ(bytes[0], 0x03);
  EXPECT_EQ(std::string(bytes.begin() + 4, bytes.end()), big);
}

TEST(Requests, WriteZeroTexts) {
  asio::io_context io;
  auto s = script({});
  s->refuse_writes = true;
  auto client = client_over(io, s);
  // A request this small waits in the client's buffer, so the refusal shows only in the flush that
  // ends write_message.
  auto r = run(io, write_message(client, ExecuteRequest{"x"}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "IO Error: failed to write the buffered data");
  // A chunk of the buffer's size or more, meeting an empty buffer, goes
  // straight to the transport.
  asio::io_context io2;
  auto s2 = script({});
  s2->refuse_writes = true;
  auto direct = client_over(io2, s2);
  std::vector<std::uint8_t> big(KorvantaClient::buffer_size);
  auto w = run(io2, direct.write(big));
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().message(), "IO Error: write zero");
}

TEST(Bytes, LongFieldsArriveWhole) {
  std::vector<std::uint8_t> payload(50000);
  // 7 and 256 share no factor, so the pattern runs through 256 different bytes before it repeats,
  // and bytes that slip by a few places are noticed.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 7);
  Bytes wire;
  append_bytes(wire, payload);
  for (std::size_t piece : {std::size_t{1000}, std::size_t{8192}, std::size_t{65536}}) {
    auto r = read_with<std::vector<std::uint8_t>>(wire, read_bytes, piece);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, payload);
  }
  // A length far beyond what arrives fails as the end of the stream, without
  // reserving the announced size first.
  Bytes lying;
  append_varint(lying, std::uint64_t{1} << 60);
  lying.push_back(1);
  // read_bytes makes room for its first chunk of 1 MiB only, and the stream ends after the single
  // byte that follows the length.
  auto r = read_with<std::vector<std::uint8_t>>(lying, read_bytes);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "IO Error: early eof");
}

TEST(Errors, Texts) {
  using K = KorvantaErrorKind;
  EXPECT_EQ(KorvantaError::with_text(K::AsyncRuntime, "x").message(), "Async Runtime Error: x");
  EXPECT_EQ(KorvantaError::simple(K::InvalidArgon2Params).message(), "Invalid Argon2 Params");
  EXPECT_EQ(KorvantaError::with_text(K::Argon2, "y").message(), "Argon2 Error: y");
  EXPECT_EQ(KorvantaError::with_values(K::UnknownCommand, 9).message(), "Unknown Command: 9");
  EXPECT_EQ(KorvantaError::with_values(K::UnsupportedVersion, 2, 0).message(),
            "Unsupported Version: Version { major: 2, minor: 0 }");
  EXPECT_EQ(KorvantaError::simple(K::OnlyUtf8Text).message(), "Only UTF-8 'TEXT' value is supported");
}

TEST(Errors, LostConnectionKinds) {
  for (auto k : {IoKind::UnexpectedEof, IoKind::ConnectionRefused, IoKind::ConnectionReset, IoKind::HostUnreachable,
                 IoKind::NetworkUnreachable, IoKind::ConnectionAborted, IoKind::BrokenPipe, IoKind::TimedOut})
    EXPECT_TRUE(is_lost_connection(KorvantaError::io_error(k, "t")));
  for (auto k : {IoKind::WriteZero, IoKind::OutOfMemory, IoKind::Other})
    EXPECT_FALSE(is_lost_connection(KorvantaError::io_error(k, "t")));
  // Not connected and network down are not among them.
  EXPECT_FALSE(is_lost_connection(KorvantaError::from_stream(asio::error::not_connected, "")));
  EXPECT_FALSE(is_lost_connection(KorvantaError::from_stream(asio::error::network_down, "")));
  EXPECT_TRUE(is_lost_connection(KorvantaError::from_stream(asio::error::connection_reset, "")));
  // A Response error arrived as a complete reply over a working connection, so it does not count
  // as a lost one.
  EXPECT_FALSE(is_lost_connection(KorvantaError::with_text(KorvantaErrorKind::Response, "x")));
}

}  // namespace
}  // namespace velmorine::korvanta

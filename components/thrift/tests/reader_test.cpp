// The binary protocol reader and writer: the strict header, the skip with
// its depth budget, counts and lengths that the bytes cannot back.
#include <thrift/reader.hpp>
#include <thrift/writer.hpp>

#include <gtest/gtest.h>

namespace velmorine::thrift {
namespace {

// Takes ints so that values such as 0xff can stand in braces without a narrowing error where char
// is signed.
std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s.push_back(static_cast<char>(c));
  return s;
}

// `levels` structs one inside the other (field id 1 each), the innermost
// holding `inner` before its stop byte.
std::string nested_structs(int levels, const std::string& inner = "") {
  std::string s;
  // Writes one header fewer than there are levels: the outermost struct has none, because its type
  // is passed to skip directly. Three levels give two headers, then three stop bytes.
  for (int i = 1; i < levels; ++i) s += bytes({12, 0, 1});
  s += inner;
  s.append(static_cast<std::size_t>(levels), '\0');
  return s;
}

TEST(Writer, WritesAndReadsBackEveryPrimitive) {
  Writer out(1024);
  out.message_begin("Ping", MessageType::Call, 7);
  // 1281 is 0x0501, so swapped id bytes would read back as 261 and fail the check below.
  out.field_begin(Type::I64, 1281);
  out.write_i64(-2);
  // The double, string and list have no field headers of their own. That works because neither
  // side tracks structure; the reads below only have to repeat the order of the writes.
  out.write_double(0.1);
  out.write_string("héllo");
  out.list_begin(Type::I32, 2);
  out.write_i32(-1);
  out.write_i32(70000);
  out.field_stop();
  auto written = std::move(out).finish();
  ASSERT_TRUE(written);
  // The version word with type 1 (Call), the name's length 4 as four bytes, then the name.
  EXPECT_EQ(written->substr(0, 12), bytes({0x80, 1, 0, 1, 0, 0, 0, 4, 'P', 'i', 'n', 'g'}));

  Reader in(*written);
  auto m = in.read_message_begin();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->name, "Ping");
  EXPECT_EQ(m->type, MessageType::Call);
  EXPECT_EQ(m->sequence_id, 7);
  auto f = in.read_field_begin();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->type, Type::I64);
  EXPECT_EQ(f->id, 1281);
  EXPECT_EQ(*in.read_i64(), -2);
  EXPECT_EQ(*in.read_double(), 0.1);
  EXPECT_EQ(*in.read_string(), "héllo");
  auto l = in.read_list_begin();
  ASSERT_TRUE(l);
  EXPECT_EQ(l->count, 2u);
  EXPECT_EQ(*in.read_i32(), -1);
  EXPECT_EQ(*in.read_i32(), 70000);
  EXPECT_TRUE(in.read_field_begin()->stop());
  // Nothing left over shows that the reads consumed exactly what was written.
  EXPECT_EQ(in.remaining(), 0u);
}

TEST(Writer, AFullBufferFailsEveryLaterWrite) {
  Writer out(8);
  // Takes 4 of the 8 bytes. The length prefix of the next string fills the other 4, so its text no
  // longer fits, and the bool after it is dropped although the error is already set.
  out.write_i32(1);
  out.write_string("too long");
  out.write_bool(true);
  auto written = std::move(out).finish();
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), ThriftError::TransportError);
  EXPECT_EQ(error_text(written.error()), "transport error");
}

TEST(Reader, MessageBeginWantsTheStrictHeader) {
  // The cases fail at successive points of read_message_begin: no version word, a wrong first
  // byte, a wrong second byte, type 5 beyond the highest of 4, a name of 9 bytes with one present,
  // and a name that is not UTF-8.
  struct Case {
    std::string body;
    ThriftError error;
  } cases[] = {
      {"", ThriftError::EndOfFile},
      {bytes({0, 0, 0, 4, 'P', 'i', 'n', 'g', 1, 0, 0, 0, 1}), ThriftError::InvalidVersion},  // non-strict form
      {bytes({0x80, 2, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1}), ThriftError::InvalidVersion},
      {bytes({0x80, 1, 0, 5, 0, 0, 0, 0, 0, 0, 0, 1}), ThriftError::BadData},
      {bytes({0x80, 1, 0, 2, 0, 0, 0, 9, 'x'}), ThriftError::EndOfFile},
      {bytes({0x80, 1, 0, 2, 0, 0, 0, 1, 0xff, 0, 0, 0, 1}), ThriftError::InvalidUtf8},
  };
  for (const auto& c : cases) {
    Reader in(c.body);
    auto m = in.read_message_begin();
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error(), c.error);
  }
  EXPECT_EQ(error_text(ThriftError::InvalidVersion), "invalid thrift version");
  EXPECT_EQ(error_text(ThriftError::EndOfFile), "end of file");
  EXPECT_EQ(error_text(ThriftError::BadData), "bad data");
}

TEST(Reader, TheThirdByteOfTheVersionWordIsNotLookedAt) {
  // 0x7f sits in the ignored byte, and type 4 is the upper end of the accepted range. The name is
  // empty, which is valid.
  const std::string in_bytes = bytes({0x80, 1, 0x7f, 4, 0, 0, 0, 0, 0, 0, 0, 9});
  Reader in(in_bytes);
  auto m = in.read_message_begin();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->type, MessageType::Oneway);
  EXPECT_EQ(m->sequence_id, 9);
}

TEST(Skip, SixtyFourLevelsPassAndTheSixtyFifthFails) {
  {
    // The skipped struct is level 1; 63 more inside it, the innermost empty.
    std::string body = nested_structs(64);
    Reader in(body);
    EXPECT_TRUE(in.skip(Type::Struct));
    EXPECT_EQ(in.remaining(), 0u);
  }
  {
    // The innermost struct, at level 64, now holds an i32 field. That value sits at level 65 and
    // is refused, though it is not a container.
    std::string body = nested_structs(64, bytes({8, 0, 1, 0, 0, 0, 1}));
    Reader in(body);
    auto r = in.skip(Type::Struct);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), ThriftError::DepthLimit);
    EXPECT_EQ(error_text(r.error()), "maximum skip depth reached");
  }
  {
    // Lists count as levels too.
    std::string body;
    // Each group of five bytes is a list header announcing one list. Level 65 fails before its
    // header is read, so it does not matter that the last header has nothing behind it.
    for (int i = 0; i < 71; ++i) body += bytes({15, 0, 0, 0, 1});
    Reader in(body);
    auto r = in.skip(Type::List);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), ThriftError::DepthLimit);
  }
}

TEST(Skip, PassesOverEveryKindAndRefusesVoid) {
  // Each field starts with its type code and a two-byte id. The binary passes because skip never
  // checks text, and the final 0 ends the outer struct.
  std::string value = bytes({2, 0, 1, 1,                                      // bool
                             11, 0, 2, 0, 0, 0, 2, 0xff, 0xfe,                // binary, not UTF-8
                             13, 0, 3, 11, 8, 0, 0, 0, 1, 0, 0, 0, 1, 'k', 0, 0, 0, 5,  // map
                             14, 0, 4, 6, 0, 0, 0, 2, 0, 1, 0, 2,             // set of i16
                             4, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0,                 // double
                             0});
  Reader in(value);
  EXPECT_TRUE(in.skip(Type::Struct));
  EXPECT_EQ(in.remaining(), 0u);

  // Void is a known code, so the field header reads fine and the failure comes from skipping its
  // value.
  std::string with_void = bytes({1, 0, 1, 0});
  Reader v(with_void);
  auto r = v.skip(Type::Struct);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), ThriftError::BadData);

  // 5 is in a gap between the codes, so here the header itself fails, before the id is read.
  std::string unknown_code = bytes({5, 0, 1, 0});
  Reader u(unknown_code);
  auto h = u.read_field_begin();
  ASSERT_FALSE(h);
  EXPECT_EQ(h.error(), ThriftError::BadData);
}

TEST(Counts, NegativeCountsAreEmptyAndUnbackedOnesAreRefused) {
  // The count is -1. The trailing 0 must still be there as a stop byte, which shows that an empty
  // list consumes only its 5-byte header.
  const std::string negative_bytes = bytes({12, 0xff, 0xff, 0xff, 0xff, 0});
  Reader negative(negative_bytes);
  auto l = negative.read_list_begin();
  ASSERT_TRUE(l);
  EXPECT_EQ(l->count, 0u);
  EXPECT_TRUE(negative.read_field_begin()->stop());

  // Two billion i64 values announced, eight bytes there.
  const std::string huge_bytes = bytes({10, 0x7f, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0, 0, 0, 1});
  Reader huge(huge_bytes);
  auto h = huge.read_list_begin();
  ASSERT_FALSE(h);
  EXPECT_EQ(h.error(), ThriftError::SizeLimit);

  // After the two type codes and the count, 8 bytes remain: room for one pair of empty strings,
  // not two.
  const std::string map_bytes = bytes({11, 11, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0});
  Reader map(map_bytes);
  auto m = map.read_map_begin();
  ASSERT_FALSE(m);  // two pairs of strings need 16 bytes
  EXPECT_EQ(m.error(), ThriftError::SizeLimit);

  // Reads as a length of -2.
  const std::string lengths_bytes = bytes({0xff, 0xff, 0xff, 0xfe});
  Reader lengths(lengths_bytes);
  auto s = lengths.read_binary();
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), ThriftError::NegativeSize);

  // The length itself is valid, so the failure comes from take, which finds 1 byte where 9 were
  // announced.
  const std::string past_end_bytes = bytes({0, 0, 0, 9, 'a'});
  Reader past_end(past_end_bytes);
  auto p = past_end.read_string();
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error(), ThriftError::EndOfFile);
}

TEST(Counts, TheReserveHintNeverExceedsWhatTheBytesHold) {
  std::string body(40, '\0');
  Reader in(body);
  // 40 bytes hold at most five 8-byte values, so the hint is cut from 1000. In the next check 40
  // bools would fit, so the count of 3 stands.
  EXPECT_EQ(in.reserve_hint(Type::I64, 1000), 5u);
  EXPECT_EQ(in.reserve_hint(Type::Bool, 3), 3u);
}

}  // namespace
}  // namespace velmorine::thrift

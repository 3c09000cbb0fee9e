/*
 * Checks the parser, the command encoder and the error texts in memory, without a socket. One
 * table pairs wire bytes with their rendered form, and two tests feed its entries cut in two at
 * each position, carrying the bytes that feed did not use over to the next call, as a caller has
 * to. Rebuild collects streamed elements, so both ways of reading are held to the same rendering.
 * The limit tests measure memory in units of sizeof(Reply) plus text bytes, so they hold whatever
 * size the record has.
 */
#include <resp/command.hpp>
#include <resp/error.hpp>
#include <resp/parser.hpp>

#include <gtest/gtest.h>

using namespace velmorine::resp;

namespace {

// Every reply kind of both protocol versions, rendered for comparison.
struct Case {
  std::string wire;
  std::string rendered;
};

// A map's header counts pairs, but its items form one flat list: "%1" gives two items, the key and
// then the value. An attribute also takes in the reply that follows it, so "|1" with ttl, 3 and
// then 7 renders as three items.
const Case cases[] = {
    {"+OK\r\n", "ok"},
    {"+PONG\r\n", "status(\"PONG\")"},
    {"-ERR unknown\r\n", "error(\"ERR unknown\")"},
    {":-5\r\n", "int(-5)"},
    {"$3\r\nabc\r\n", "bulk(\"abc\")"},
    {"$0\r\n\r\n", "bulk(\"\")"},
    {"$-1\r\n", "nil"},
    {"*-1\r\n", "nil"},
    {"_\r\n", "nil"},
    {"*0\r\n", "array[]"},
    {"*2\r\n$1\r\na\r\n*1\r\n:1\r\n", "array[bulk(\"a\"), array[int(1)]]"},
    {"%1\r\n+k\r\n~2\r\n#t\r\n#f\r\n", "map[status(\"k\"), set[boolean(true), boolean(false)]]"},
    {",1.5\r\n", "double(1.5)"},
    {",inf\r\n", "double(inf)"},
    {"(-123456789012345678901234567890\r\n", "big-number(-123456789012345678901234567890)"},
    {"=8\r\ntxt:hey!\r\n", "verbatim(\"txt:hey!\")"},
    {"!5\r\nERR x\r\n", "error(\"ERR x\")"},
    {">2\r\n+message\r\n$1\r\nm\r\n", "push[status(\"message\"), bulk(\"m\")]"},
    {"|1\r\n+ttl\r\n:3\r\n:7\r\n", "attribute[status(\"ttl\"), int(3), int(7)]"},
    {"$2\r\n\xff\xfe\r\n", "bulk(\"\\xff\\xfe\")"},
};

TEST(Parser, ParsesEveryKindWholeAndCutAtEveryByte) {
  for (const auto& c : cases) {
    auto whole = parse_one(c.wire);
    ASSERT_TRUE(whole) << c.wire << ": " << whole.error().text;
    EXPECT_EQ(render_reply(*whole), c.rendered) << c.wire;
    // Both ends are included: cut 0 starts with an empty feed, and a cut at the full length leaves
    // nothing new for the second feed.
    for (std::size_t cut = 0; cut <= c.wire.size(); ++cut) {
      Parser p;
      std::vector<Reply> out;
      std::string buffer = c.wire.substr(0, cut);
      auto first = p.feed(buffer, out);
      ASSERT_TRUE(first);
      // feed returns how many bytes it used. Only those are dropped; the unfinished rest is
      // presented again in front of the new bytes.
      buffer.erase(0, *first);
      buffer += c.wire.substr(cut);
      auto second = p.feed(buffer, out);
      ASSERT_TRUE(second);
      ASSERT_EQ(*second, buffer.size()) << c.wire << " cut at " << cut;
      ASSERT_EQ(out.size(), 1u);
      EXPECT_EQ(render_reply(out[0]), c.rendered) << c.wire << " cut at " << cut;
    }
  }
}

// Puts streamed elements back, so a streamed reply can be compared whole.
struct Rebuild final : ElementSink {
  std::vector<Reply> items;
  // The count announced through expect is in items, not pairs: for the "%1" map it has to be 2.
  std::uint64_t expected = 0;
  void expect(std::uint64_t n) override { expected = n; }
  void text(ReplyKind kind, std::string_view bytes) override {
    Reply& r = items.emplace_back();
    r.kind = kind;
    // Copies the bytes, so the item stays valid when the test changes its buffer afterwards.
    r.text.assign(bytes);
  }
  void element(Reply value) override { items.push_back(std::move(value)); }
};

TEST(Parser, StreamedElementsAreTheRepliesElementsCutAtEveryByte) {
  // Behind a first reply, so the sink takes the second one's elements only.
  for (const auto& c : cases) {
    const std::string wire = "*1\r\n:1\r\n" + c.wire;
    for (std::size_t cut = 0; cut <= wire.size(); ++cut) {
      Parser p;
      Rebuild sink;
      // The second argument is the zero-based index of the reply whose elements go to the sink;
      // reply 0 still arrives whole in out.
      p.stream_to(&sink, 1);
      std::vector<Reply> out;
      std::string buffer = wire.substr(0, cut);
      auto first = p.feed(buffer, out);
      ASSERT_TRUE(first);
      buffer.erase(0, *first);
      buffer += wire.substr(cut);
      auto second = p.feed(buffer, out);
      ASSERT_TRUE(second);
      ASSERT_EQ(out.size(), 2u) << c.wire << " cut at " << cut;
      EXPECT_EQ(render_reply(out[0]), "array[int(1)]");
      // Only these three kinds hand their elements to the sink. Pushes and attributes arrive
      // whole, like single values.
      const bool streams = out[1].kind == ReplyKind::Array || out[1].kind == ReplyKind::Map || out[1].kind == ReplyKind::Set;
      // An empty array passes no elements, so "*0" takes the other branch and is compared as it
      // came.
      if (streams && !sink.items.empty()) {
        EXPECT_TRUE(out[1].items.empty());
        EXPECT_EQ(sink.expected, sink.items.size());
        // Only the outermost level is streamed: a nested array reaches the sink as one finished
        // element. Moving the items back makes the reply comparable with the table.
        out[1].items = std::move(sink.items);
      } else {
        EXPECT_TRUE(sink.items.empty()) << c.wire;
      }
      EXPECT_EQ(render_reply(out[1]), c.rendered) << c.wire << " cut at " << cut;
    }
  }
}

TEST(Parser, StreamedElementsCountAgainstTheReplysBudget) {
  ParseLimits l;
  l.max_reply_bytes = 100 * sizeof(Reply);
  std::string ints = "*200\r\n";
  for (int i = 0; i < 200; ++i) ints += ":1\r\n";
  Parser p(l);
  Rebuild sink;
  p.stream_to(&sink, 0);
  std::vector<Reply> out;
  auto fed = p.feed(ints, out);
  ASSERT_FALSE(fed);
  EXPECT_EQ(fed.error().text, "Reply too large (more than " + std::to_string(100 * sizeof(Reply)) + " bytes in memory)");
  // The room it may make is cut to what the budget has left beside the
  // aggregate's own record.
  EXPECT_EQ(sink.expected, 99u);
}

TEST(Parser, OkayIsItsOwnKindAndVerbatimSplits) {
  EXPECT_EQ(parse_one("+OK\r\n")->kind, ReplyKind::Okay);
  // The length 8 covers the three-letter format, the colon and the four bytes of "# hi".
  auto v = parse_one("=8\r\nmkd:# hi\r\n");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->verbatim_format(), "mkd");
  EXPECT_EQ(v->verbatim_text(), "# hi");
}

TEST(Parser, SeveralRepliesInOneFeed) {
  Parser p;
  std::vector<Reply> out;
  std::string wire = "+OK\r\n:1\r\n$1\r\nx";
  auto used = p.feed(wire, out);
  ASSERT_TRUE(used);
  EXPECT_EQ(out.size(), 2u);
  // 5 bytes for "+OK" and 4 for ":1", line ends included.
  EXPECT_EQ(*used, 9u);  // the unfinished bulk stays with the caller
}

TEST(Parser, RefusesMalformedInput) {
  // In "$5" the five bytes are "ab", CR, LF and "x", so "yz" stands where the line end must be.
  // The "=3" text has no room for a format and colon, and a length of -1 means nil for "$" and "*"
  // but not for "%".
  for (std::string bad : {"?x\r\n", ":12a\r\n", "$5\r\nab\r\nxyz", "#x\r\n", ",1.5.5\r\n", "(12a\r\n", "*-2\r\n",
                          "=3\r\ntxt\r\n", "%-1\r\n"}) {
    Parser p;
    std::vector<Reply> out;
    EXPECT_FALSE(p.feed(bad, out)) << bad;
  }
}

TEST(Parser, LimitsFailWithTheirOwnTexts) {
  ParseLimits l;
  // Two levels are allowed and the wire opens three arrays.
  l.max_depth = 2;
  auto deep = parse_one("*1\r\n*1\r\n*1\r\n:1\r\n", l);
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().text, "Reply nested too deeply (more than 2 levels)");

  l = {};
  l.max_value_bytes = 4;
  auto big = parse_one("$5\r\nabcde\r\n", l);
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().text, "Reply value too large (5 bytes)");
  // the bound is judged from the announced length, before the bytes arrive
  Parser p(l);
  std::vector<Reply> out;
  EXPECT_FALSE(p.feed("$999999999\r\n", out));

  l = {};
  l.max_elements = 3;
  EXPECT_FALSE(parse_one("*4\r\n:1\r\n:1\r\n:1\r\n:1\r\n", l));

  // A reply's memory is what it takes decoded: 200 integers are 800 bytes on
  // the wire but 200 records in memory.
  l = {};
  l.max_reply_bytes = 100 * sizeof(Reply);
  std::string ints = "*200\r\n";
  for (int i = 0; i < 200; ++i) ints += ":1\r\n";
  // Makes sure that the wire bytes alone stay under the budget, so the failure must come from the
  // decoded size.
  ASSERT_LT(ints.size(), l.max_reply_bytes);
  auto whole = parse_one(ints, l);
  ASSERT_FALSE(whole);
  EXPECT_EQ(whole.error().text, "Reply too large (more than " + std::to_string(100 * sizeof(Reply)) + " bytes in memory)");
  // Room reserved for announced elements is paid for: headers alone claim
  // no memory past the budget.
  l.max_reply_bytes = 1 << 20;
  std::string headers;
  // 64 nested headers of 11 bytes are only 704 bytes on the wire, yet each announces ten million
  // elements.
  for (int i = 0; i < 64; ++i) headers += "*10000000\r\n";
  Parser announced(l);
  std::vector<Reply> none;
  auto claimed = announced.feed(headers, none);
  ASSERT_FALSE(claimed);
  EXPECT_EQ(claimed.error().text, "Reply too large (more than 1048576 bytes in memory)");
  // Texts count with their bytes; the budget is per reply.
  l.max_reply_bytes = 3 * sizeof(Reply) + 6;
  EXPECT_TRUE(parse_one("*2\r\n$3\r\nabc\r\n+abc\r\n", l));
  EXPECT_FALSE(parse_one("*2\r\n$4\r\nabcd\r\n+abc\r\n", l));
  Parser twice(l);
  std::vector<Reply> both;
  // Together the two replies need twice the budget, so this passes only if the count starts afresh
  // for each reply.
  auto used = twice.feed("*2\r\n$3\r\nabc\r\n+abc\r\n*2\r\n$3\r\nabc\r\n+abc\r\n", both);
  ASSERT_TRUE(used);
  EXPECT_EQ(both.size(), 2u);
}

TEST(Parser, DeepNestingDoesNotRecurse) {
  ParseLimits l;
  l.max_depth = 100000;
  std::string wire;
  // 50000 levels stay below the depth limit, so the parse must succeed. Destroying the result at
  // the end of the test has to cope with the same depth.
  for (int i = 0; i < 50000; ++i) wire += "*1\r\n";
  wire += ":1\r\n";
  auto r = parse_one(wire, l);
  ASSERT_TRUE(r);
}

TEST(Command, EncodesBinarySafeArguments) {
  std::vector<Command> p;
  // The key holds a NUL and a line end, which the length prefix "$4" carries unescaped. The empty
  // argument is still sent, as "$0", and counts in "*3" along with the command name.
  p.push_back(std::move(Command("SET").arg(std::string("k\0\r\n", 4)).arg("")));
  p.emplace_back("PING");
  const char wire[] = "*3\r\n$3\r\nSET\r\n$4\r\nk\0\r\n\r\n$0\r\n\r\n*1\r\n$4\r\nPING\r\n";
  // sizeof counts the literal's closing NUL, hence the minus one; giving the length keeps the NUL
  // inside the key.
  EXPECT_EQ(encode(p), std::string(wire, sizeof wire - 1));
}

TEST(Errors, ServerAndPipelineTexts) {
  EXPECT_EQ(RespError::server("ERR unknown command 'X'").text, "ResponseError: unknown command 'X'");
  EXPECT_EQ(RespError::server("NOPERM no rights").text, "NoPerm: no rights");
  // A code without a name of its own, such as WRONGTYPE, is kept as it stands, while ERR, NOPERM
  // and LOADING are renamed. Without a detail the colon is dropped too.
  EXPECT_EQ(RespError::server("WRONGTYPE Operation").text, "WRONGTYPE: Operation");
  EXPECT_EQ(RespError::server("LOADING").text, "BusyLoading");
  // One failure gives the singular heading, two give the plural. Each entry is translated like a
  // single server error, so "ERR bad" becomes "ResponseError: bad".
  EXPECT_EQ(RespError::pipeline({{1, "ERR bad"}}).text, "Pipeline failure: [(Index 1, error: ResponseError: bad)]");
  EXPECT_EQ(RespError::pipeline({{0, "ERR a"}, {1, "ERR b"}}).text,
            "Pipeline failures: [(Index 0, error: ResponseError: a), (Index 1, error: ResponseError: b)]");
  Reply r = Reply::bulk("x");
  EXPECT_EQ(RespError::incompatible("Could not convert from string.", &r).text,
            "Incompatible type - Could not convert from string. (value was bulk(\"x\"))");
}

}  // namespace

/*
 * Feeds HeadParser raw header lines one at a time, line ends included, and checks both the kind
 * reported for each line and what the parser holds afterwards. A block runs from a status line
 * through its fields to a blank line, and the next status line starts a new block.
 */
#include "head_parser.hpp"

#include <gtest/gtest.h>

namespace velmorine::http {
namespace {

using Line = HeadParser::Line;

TEST(HeadParser, ReadsStatusLineFieldsAndEnd) {
  HeadParser p;
  EXPECT_EQ(p.feed("HTTP/1.1 404 Not Found\r\n"), Line::Status);
  // Blanks around the value are dropped, as the header check below shows.
  EXPECT_EQ(p.feed("Content-Type:  text/plain \r\n"), Line::Field);
  EXPECT_EQ(p.feed("X-Empty:\r\n"), Line::Field);
  EXPECT_EQ(p.feed("\r\n"), Line::End);
  EXPECT_EQ(p.status(), 404);
  EXPECT_EQ(p.status_text(), "Not Found");
  ASSERT_EQ(p.headers().size(), 2u);
  EXPECT_EQ(p.headers()[0], Header("Content-Type", "text/plain"));
  EXPECT_EQ(p.headers()[1], Header("X-Empty", ""));
  // A field that is present but empty counts as having no value, though it stays in the list.
  EXPECT_FALSE(p.has_value("x-empty"));
  EXPECT_TRUE(p.has_value("content-type"));
}

TEST(HeadParser, StatusLinesOfEveryVersion) {
  struct Case {
    const char* line;
    long status;
    const char* text;
  } cases[] = {
      {"HTTP/2 200 \r\n", 200, ""},
      {"HTTP/1.0 302 Found\r\n", 302, "Found"},
      {"HTTP/1.1 418 I'm a teapot\r\n", 418, "I'm a teapot"},
      {"HTTP/3 204\r\n", 204, ""},
  };
  for (const auto& c : cases) {
    HeadParser p;
    EXPECT_EQ(p.feed(c.line), Line::Status) << c.line;
    EXPECT_EQ(p.status(), c.status) << c.line;
    EXPECT_EQ(p.status_text(), c.text) << c.line;
  }
}

TEST(HeadParser, EachBlockReplacesTheLastAndTrailersAreIgnored) {
  HeadParser p;
  p.feed("HTTP/1.1 100 Continue\r\n");
  p.feed("\r\n");
  p.feed("HTTP/1.1 302 Found\r\n");
  p.feed("Location: /next\r\n");
  p.feed("\r\n");
  p.feed("HTTP/1.1 200 OK\r\n");
  p.feed("X-A: 1\r\n");
  p.feed(" continued\r\n");  // obsolete line folding
  EXPECT_EQ(p.feed("\r\n"), Line::End);
  // After the blank line only a status line opens a new block, so this field leaves the headers as
  // they were.
  EXPECT_EQ(p.feed("X-Trailer: late\r\n"), Line::Ignored);
  EXPECT_EQ(p.status(), 200);
  ASSERT_EQ(p.headers().size(), 1u);
  EXPECT_EQ(p.headers()[0], Header("X-A", "1 continued"));
  // Location belonged to the 302 block and must not leak into the final one.
  EXPECT_FALSE(p.has_value("location"));
}

}  // namespace
}  // namespace velmorine::http

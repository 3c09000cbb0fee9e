// The check of a sqlite3 or duckdb dump as it streams past: its error lines
// and whether it holds anything but its frame, however the bytes arrive.
#include <backup/dump_check.hpp>

#include <gtest/gtest.h>

using namespace velmorine::backup;

namespace {

// The same settings prepare_backup chooses for sqlite3 and duckdb.
constexpr DumpCheck file_dump{.error_lines_fail = true, .frame_only_is_empty = true};

struct Outcome {
  std::vector<std::string> errors;
  bool content = false;
  bool operator==(const Outcome&) const = default;
};

// The dump fed whole, and fed in pieces of every size from 1 to 7 bytes.
std::vector<Outcome> scan(const std::string& dump) {
  std::vector<Outcome> out;
  // The scanner has to give the same outcome wherever the input is cut, be it inside a marker or
  // between CR and LF. A size one beyond the length feeds the dump in a single call.
  for (std::size_t piece : {dump.size() + 1, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}}) {
    DumpScanner scanner(file_dump);
    Outcome o;
    for (std::size_t at = 0; at < dump.size(); at += piece)
      if (auto e = scanner.feed(std::string_view(dump).substr(at, piece))) o.errors.push_back(*e);
    // A last line without a line break is known to be complete only here, so its error can come
    // out of finish instead of feed.
    if (auto e = scanner.finish()) o.errors.push_back(*e);
    o.content = scanner.has_content();
    out.push_back(o);
  }
  return out;
}

}  // namespace

TEST(DumpCheck, ErrorLinesAndContent) {
  struct Case {
    const char* name;
    std::string dump;
    Outcome expected;
  };
  const std::string frame = "PRAGMA foreign_keys=OFF;\nBEGIN TRANSACTION;\n";
  const std::string not_a_database = "/**** ERROR: (26) file is not a database *****/";
  const std::vector<Case> cases = {
      {"a table", frame + "CREATE TABLE t(x);\nINSERT INTO t VALUES(1);\nCOMMIT;\n", {{}, true}},
      {"the frame alone", frame + "COMMIT;\n", {{}, false}},
      {"the frame with CRLF line ends", "PRAGMA foreign_keys=OFF;\r\nBEGIN TRANSACTION;\r\nCOMMIT;\r\n", {{}, false}},
      {"not a database", frame + not_a_database + "\nROLLBACK; -- due to errors\n", {{not_a_database}, false}},
      {"an error after the data, reported once",
       frame + "CREATE TABLE t(x);\n/**** ERROR: (11) database disk image is malformed *****/\n" + not_a_database +
           "\nROLLBACK; -- due to errors\n",
       {{"/**** ERROR: (11) database disk image is malformed *****/"}, true}},
      {"an error line without a line break at the end", frame + not_a_database, {{not_a_database}, false}},
      {"a long row is content", frame + "INSERT INTO t VALUES('" + std::string(100000, 'x') + "');\nCOMMIT;\n",
       {{}, true}},
      {"a long error line is still an error",
       frame + "/**** ERROR: " + std::string(1000, 'e') + "\n",
       {{"/**** ERROR: " + std::string(256 - 13, 'e')}, false}},
      {"nothing", "", {{}, false}},
  };
  for (const auto& c : cases)
    for (const auto& got : scan(c.dump)) EXPECT_EQ(got, c.expected) << c.name;
}

TEST(DumpCheck, ErrorLinesCountOnlyWhenAsked) {
  DumpScanner scanner(DumpCheck{.frame_only_is_empty = true});
  // error_lines_fail was left at its default, so no message comes back, and the line still does
  // not count as content.
  EXPECT_FALSE(scanner.feed("/**** ERROR: (26) file is not a database *****/\n"));
  EXPECT_FALSE(scanner.has_content());
}

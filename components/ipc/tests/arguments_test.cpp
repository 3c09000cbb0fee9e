// Argument reading: each kind of the command table against the JSON it must
// accept and refuse, with the whole text the page receives.
#include <ipc/command_table.hpp>

#include "support/recording_reply.hpp"

#include <json/typed.hpp>

#include <gtest/gtest.h>

using namespace velmorine;
using namespace velmorine::ipc;
using testing_log = velmorine::ipc::test_reply::AnswerLog;

namespace {

// Adds quotes but escapes nothing, so it suits only text without quotes, backslashes or control
// characters.
std::string echo(const std::string& s) { return "\"" + s + "\""; }

// One sync command per kind; each answers what it read, as compact text.
CommandTable kinds_table() {
  // The descriptor after each lambda names the key to read and must match the lambda's parameter
  // in type and position. The command name matters too, as it is repeated in the error texts that
  // the cases spell out.
  std::vector<CommandEntry> e;
  e.push_back(sync_command("read_text", [](const CallInfo&, std::string v) { return reply_json(echo(v)); }, text("v")));
  e.push_back(sync_command(
      "read_optional_text",
      [](const CallInfo&, std::optional<std::string> v) { return reply_json(v ? echo(*v) : "null"); },
      optional_text("v")));
  e.push_back(sync_command("read_bool", [](const CallInfo&, bool v) { return reply_json(v ? "true" : "false"); }, boolean("v")));
  e.push_back(sync_command("read_u32", [](const CallInfo&, std::uint32_t v) { return reply_json(std::to_string(v)); }, u32("v")));
  e.push_back(sync_command("read_i32", [](const CallInfo&, std::int32_t v) { return reply_json(std::to_string(v)); }, i32("v")));
  e.push_back(sync_command("read_i64", [](const CallInfo&, std::int64_t v) { return reply_json(std::to_string(v)); }, i64("v")));
  // Answers with the number of elements, so the cases see the length of the list and not its
  // contents.
  e.push_back(sync_command(
      "read_texts", [](const CallInfo&, std::vector<std::string> v) { return reply_json(std::to_string(v.size())); },
      texts("v")));
  // The letter lands after the closing quote, as in "x"t, which is no valid JSON. That is enough
  // here, because the answer is compared as plain text.
  e.push_back(sync_command(
      "read_two", [](const CallInfo&, std::string a, bool b) { return reply_json(echo(a) + (b ? "t" : "f")); }, text("a"),
      boolean("b")));
  e.push_back(sync_command("read_none", [](const CallInfo&) { return reply_json("true"); }));
  return CommandTable(std::move(e));
}

// One call and its outcome. Quotes inside an error text are already written in their escaped form,
// since the test adds just the outer pair.
struct Case {
  const char* command;
  const char* payload;
  bool ok;
  std::string expected;  // the JSON reply, or the error text (without JSON quotes)
};

}  // namespace

// Runs every payload through the same path: find the command, run it with a recording reply,
// compare the one answer. Range and type faults have different wording: for u32, 4294967296 and -1
// are an "invalid value", while 2.5 and "7" are an "invalid type". Columns count from 1 within the
// whole payload: in {"a":"x","b":1e400} the number fills columns 14 to 18, and 18 is reported.
TEST(Arguments, KindsAcceptAndRefuseWithTheirTexts) {
  const CommandTable table = kinds_table();
  // A missing or null optional reads as null, but a broken payload is still an error for it:
  // {"v":"x" ends after eight characters, hence column 8. With "not json" the n could begin null,
  // so the o in column 2 is what fails. Where the whole payload fails, the first argument read
  // carries the blame even if its own member is fine, as `a` does in the case with two bad
  // numbers.
  const Case cases[] = {
      {"read_text", R"({"v":"x"})", true, R"("x")"},
      {"read_text", R"({})", false, "invalid args `v` for command `read_text`: command read_text missing required key v"},
      {"read_text", R"({"v":null})", false, "invalid args `v` for command `read_text`: invalid type: null, expected a string"},
      {"read_text", R"({"v":5})", false, "invalid args `v` for command `read_text`: invalid type: integer `5`, expected a string"},
      // The later of two members counts.
      {"read_text", R"({"v":"first","v":"second"})", true, R"("second")"},
      // An argument object that is an array (or no JSON at all) holds no keys.
      {"read_text", R"([1])", false, "invalid args `v` for command `read_text`: command read_text missing required key v"},
      // A payload that is no JSON at all (or nested past the parser's limit) says why.
      {"read_text", R"(not json)", false, "invalid args `v` for command `read_text`: expected ident at line 1 column 2"},
      {"read_optional_text", R"({"v":"x")", false,
       "invalid args `v` for command `read_optional_text`: EOF while parsing an object at line 1 column 8"},
      {"read_optional_text", R"({})", true, "null"},
      {"read_optional_text", R"({"v":null})", true, "null"},
      {"read_optional_text", R"({"v":"agents"})", true, R"("agents")"},
      {"read_optional_text", R"({"v":3})", false,
       "invalid args `v` for command `read_optional_text`: invalid type: integer `3`, expected a string"},
      {"read_bool", R"({"v":false})", true, "false"},
      {"read_bool", R"({"v":"true"})", false,
       "invalid args `v` for command `read_bool`: invalid type: string \\\"true\\\", expected a boolean"},
      {"read_bool", R"({"v":1})", false, "invalid args `v` for command `read_bool`: invalid type: integer `1`, expected a boolean"},
      {"read_u32", R"({"v":4294967295})", true, "4294967295"},
      {"read_u32", R"({"v":4294967296})", false,
       "invalid args `v` for command `read_u32`: invalid value: integer `4294967296`, expected u32"},
      {"read_u32", R"({"v":-1})", false, "invalid args `v` for command `read_u32`: invalid value: integer `-1`, expected u32"},
      {"read_u32", R"({"v":2.5})", false,
       "invalid args `v` for command `read_u32`: invalid type: floating point `2.5`, expected u32"},
      {"read_u32", R"({"v":"7"})", false, "invalid args `v` for command `read_u32`: invalid type: string \\\"7\\\", expected u32"},
      {"read_i32", R"({"v":-2147483648})", true, "-2147483648"},
      {"read_i32", R"({"v":2147483648})", false,
       "invalid args `v` for command `read_i32`: invalid value: integer `2147483648`, expected i32"},
      {"read_i32", R"({"v":-2147483649})", false,
       "invalid args `v` for command `read_i32`: invalid value: integer `-2147483649`, expected i32"},
      {"read_i64", R"({"v":-9223372036854775808})", true, "-9223372036854775808"},
      {"read_i64", R"({"v":9223372036854775808})", false,
       "invalid args `v` for command `read_i64`: invalid value: integer `9223372036854775808`, expected i64"},
      {"read_i64", R"({"v":1.0})", false,
       "invalid args `v` for command `read_i64`: invalid type: floating point `1.0`, expected i64"},
      {"read_texts", R"({"v":[]})", true, "0"},
      {"read_texts", R"({"v":["a","b"]})", true, "2"},
      {"read_texts", R"({"v":"a"})", false,
       "invalid args `v` for command `read_texts`: invalid type: string \\\"a\\\", expected a sequence"},
      {"read_texts", R"({"v":["a",1]})", false,
       "invalid args `v` for command `read_texts`: invalid type: integer `1`, expected a string"},
      // The first failing argument stops the reading; later ones are not looked at.
      {"read_two", R"({"b":"x"})", false, "invalid args `a` for command `read_two`: command read_two missing required key a"},
      {"read_two", R"({"a":"x","b":"y"})", false,
       "invalid args `b` for command `read_two`: invalid type: string \\\"y\\\", expected a boolean"},
      {"read_two", R"({"a":"x","b":true,"c":5})", true, R"("x"t)"},
      // A value that cannot be read inside one member fails that argument
      // alone, with the position in the whole payload.
      {"read_two", R"({"a":"x","b":1e400})", false,
       "invalid args `b` for command `read_two`: number out of range at line 1 column 18"},
      {"read_two", R"({"b":true,"c":[1e400],"a":"x"})", true, R"("x"t)"},
      {"read_two", R"({"a":1e400,"b":true})", false,
       "invalid args `a` for command `read_two`: number out of range at line 1 column 10"},
      // Two such members, or a fault outside any member, fail the payload.
      {"read_two", R"({"a":"x","b":1e400,"c":2e400})", false,
       "invalid args `a` for command `read_two`: number out of range at line 1 column 18"},
      {"read_two", R"({"a":"x","b":true} x)", false,
       "invalid args `a` for command `read_two`: trailing characters at line 1 column 20"},
      // A command without arguments answers whatever the object holds.
      {"read_none", R"({"anything":[1,2]})", true, "true"},
      {"read_none", R"(42)", true, "true"},
  };
  for (const auto& c : cases) {
    // A new log for each case keeps the count of answers below down to this one call.
    auto log = std::make_shared<testing_log>();
    auto req = test_reply::request(c.command, c.payload, log);
    const CommandEntry* entry = table.find(c.command);
    // The entry is dereferenced next, so a name missing from the table has to end the test here.
    ASSERT_NE(entry, nullptr) << c.command;
    // The request is moved into the invocation; from here on the outcome can be seen only through
    // the log, which the test shares with it.
    entry->run_sync(Invocation(std::move(req)));
    auto answers = log->answers();
    // Checked before answers[0] is touched, and it also catches a command that answers twice.
    ASSERT_EQ(answers.size(), 1u) << c.command << " " << c.payload;
    if (c.ok) {
      EXPECT_EQ(answers[0].kind, test_reply::Answer::Json) << c.command << " " << c.payload << ": " << answers[0].text;
      EXPECT_EQ(answers[0].text, c.expected) << c.command << " " << c.payload;
    } else {
      EXPECT_EQ(answers[0].kind, test_reply::Answer::Error) << c.command << " " << c.payload;
      // An error arrives as a JSON string, so the outer quotes left out of the table are put back.
      EXPECT_EQ(answers[0].text, "\"" + c.expected + "\"") << c.command << " " << c.payload;
    }
  }
}

// The flag on the request, not the look of its bytes, marks the payload as raw. Reading then fails
// at the first argument, so `a` is named and `b` is never reached.
TEST(Arguments, BytesPayloadFailsEveryKeyedArgument) {
  const CommandTable table = kinds_table();
  auto log = std::make_shared<testing_log>();
  auto req = test_reply::request("read_two", "\x01\x02", log);
  req.raw_payload = true;
  table.find("read_two")->run_sync(Invocation(std::move(req)));
  ASSERT_EQ(log->answers().size(), 1u);
  EXPECT_EQ(log->answers()[0].text,
            "\"invalid args `a` for command `read_two`: command read_two expected a value for key a but the IPC call used "
            "a bytes payload\"");

  // Without arguments, a bytes payload is never looked at.
  auto log2 = std::make_shared<testing_log>();
  auto req2 = test_reply::request("read_none", "\x01", log2);
  req2.raw_payload = true;
  table.find("read_none")->run_sync(Invocation(std::move(req2)));
  EXPECT_EQ(log2->answers()[0].text, "true");
}

TEST(Arguments, PayloadNestedPastTheParserLimitIsRefusedNotCrashed) {
  const CommandTable table = kinds_table();
  auto log = std::make_shared<testing_log>();
  // The brackets balance, 100000 open and 100000 closed, so the text is well-formed JSON and its
  // depth is the one thing left to refuse.
  std::string deep = R"({"v":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  table.find("read_text")->run_sync(Invocation(test_reply::request("read_text", deep, log)));
  ASSERT_EQ(log->answers().size(), 1u);
  // rfind with start position 0 can match only at the very beginning, which makes this a prefix
  // test; the position that follows the message is left open.
  EXPECT_EQ(log->answers()[0].text.rfind("\"invalid args `v` for command `read_text`: recursion limit exceeded", 0), 0u)
      << log->answers()[0].text;
}

// A long string member is decoded where it lies in the payload rather than
// copied; what the command reads, and every failure's text, are the whole
// parse's.
TEST(Arguments, ALongTextReadsAsTheWholeParseReadsIt) {
  // Boils a text down to its length, first four bytes and last six, so that a megabyte need not be
  // echoed. "short" gives 5:shor:short, where the min keeps the start of the tail from going below
  // zero. Six bytes are just enough to show a two-byte and a four-byte character at the end.
  auto shape = [](const std::string& v) {
    return std::to_string(v.size()) + ":" + v.substr(0, 4) + ":" + v.substr(v.size() - std::min<std::size_t>(v.size(), 6));
  };
  // The lambdas hold shape by reference, which works because shape is declared before the table
  // and so outlives it.
  std::vector<CommandEntry> e;
  e.push_back(sync_command("long_text", [&](const CallInfo&, std::string v) { return reply_json(echo(shape(v))); },
                           text("v")));
  e.push_back(sync_command(
      "long_two", [&](const CallInfo&, std::string v, bool b) { return reply_json(echo(shape(v) + (b ? "t" : "f"))); },
      text("v"), boolean("b")));
  // Takes the argument as a generic JSON value, so the long string is also checked on a path that
  // does not ask for text. Anything but a string would answer "?".
  e.push_back(sync_command(
      "long_value",
      [&](const CallInfo&, json::Value v) { return reply_json(echo(v.is_string() ? shape(v.as_string()) : "?")); },
      json_value("v")));
  const CommandTable table(std::move(e));

  // 1 << 20 is 1048576, the length that most of the expected texts below start with.
  const std::string l(1 << 20, 'x');
  // An empty read marks a case that must fail. Its error text is not written down but taken from a
  // full parse of the same payload, and blamed says which argument the message has to name.
  struct LongCase {
    const char* command;
    std::string payload;
    std::string read;  // empty: the whole parse's failure
    const char* blamed = "v";  // the argument a failure is reported against
  };
  // Lengths are in bytes after decoding: the second case adds a newline, a two-byte and a
  // four-byte character, so 1048576 + 1 + 2 + 4 = 1048583. The repeated keys put the long text
  // once first and once last, and the later one must win both times. The failing cases break the
  // string itself with a raw control byte, an invalid UTF-8 byte and an unknown escape, or the
  // text after it with trailing characters and a trailing comma.
  const LongCase cases[] = {
      {"long_text", R"({"v":")" + l + R"("})", "1048576:xxxx:xxxxxx"},
      {"long_text", " {\"v\" : \"" + l + R"(\n\u00e9\ud83d\ude00")" + "\t}\n", "1048583:xxxx:\xc3\xa9\xf0\x9f\x98\x80"},
      {"long_two", R"({"b":true,"v":")" + l + R"(","w":")" + l + R"("})", "1048576:xxxx:xxxxxxt"},
      {"long_two", R"({"v":")" + l + R"(","b":false})", "1048576:xxxx:xxxxxxf"},
      {"long_text", R"({"v":")" + l + R"(","v":"short"})", "5:shor:short"},
      {"long_text", R"({"v":"short","v":")" + l + R"("})", "1048576:xxxx:xxxxxx"},
      {"long_value", R"({"v":")" + l + R"(é"})", "1048578:xxxx:xxxx\xc3\xa9"},
      {"long_text", R"({"v":")" + l + "\x01\"}", ""},
      {"long_text", R"({"v":")" + l + "\xff\"}", ""},
      {"long_text", R"({"v":")" + l + R"(\x"})", ""},
      {"long_text", R"({"v":")" + l + R"("} x)", ""},
      {"long_text", R"({"v":")" + l + R"(",})", ""},
      // Only `b` cannot be read: the failure is its own, the long text reads.
      {"long_two", R"({"v":")" + l + R"(","b":1e400})", "", "b"},
  };
  for (const auto& c : cases) {
    auto log = std::make_shared<testing_log>();
    table.find(c.command)->run_sync(Invocation(test_reply::request(c.command, c.payload, log)));
    auto answers = log->answers();
    ASSERT_EQ(answers.size(), 1u);
    // The tail is what tells these payloads apart, and printing a whole one would bury the failure
    // message. Every payload holds the long text, so there are always 30 characters to take.
    const std::string where = std::string(c.command) + " " + c.payload.substr(c.payload.size() - 30);
    if (!c.read.empty()) {
      EXPECT_EQ(answers[0].kind, test_reply::Answer::Json) << where << ": " << answers[0].text;
      EXPECT_EQ(answers[0].text, echo(c.read)) << where;
      continue;
    }
    // The full parse serves as the reference. It must fail too, otherwise the case is no failure
    // case and there would be no message to compare with.
    auto whole = json::parse(c.payload, json::ObjectOrder::Sorted);
    ASSERT_FALSE(whole) << where;
    EXPECT_EQ(answers[0].kind, test_reply::Answer::Error) << where;
    // Parser messages may contain quotes, so the expected text goes through the JSON writer here
    // instead of echo.
    EXPECT_EQ(answers[0].text, json::to_json("invalid args `" + std::string(c.blamed) + "` for command `" +
                                             std::string(c.command) + "`: " + whole.error().message()))
        << where;
  }
}

// The key-value console: command lines split into words, a server's reply
// turned into its display form (text, list of texts or key/value pairs) with
// a structural dump for debugging, and the console's JSON reply.
#pragma once

#include <kvdb/error.hpp>
#include <kvdb/values.hpp>
#include <resp/reply.hpp>
#include <runtime/result.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmorine::kvdb {

// A reply converted for display: every text owned UTF-8.
struct ConsoleValue {
  enum class Kind : std::uint8_t {
    Ok, Nil, Int, String, Double, Boolean, List, Set, Map, Attribute, VerbatimString, BigNumber, Push, ServerError,
  };
  Kind kind = Kind::Nil;
  std::int64_t integer = 0;
  double number = 0;
  bool boolean = false;
  std::string text;    // String, BigNumber, ServerError; VerbatimString text; Push kind
  std::string format;  // VerbatimString
  // List, Set, Push data; Map and Attribute pairs flattened (key, value, ...);
  // an Attribute's annotated value is `data[0]`.
  std::vector<ConsoleValue> items;
  std::vector<ConsoleValue> data;
};

// Never fails: invalid UTF-8 is repaired with U+FFFD, nested errors become
// ServerError texts.
ConsoleValue redis_value_to_text(resp::Reply reply);

// Replaces each maximal invalid subsequence with one U+FFFD.
std::string utf8_lossy(std::string bytes);

// The text of a scalar part; aggregates, Ok, Nil and errors fail with
// "ERROR: Invalid subtype: \n" and the part's debug text.
Result<std::string, KvError> console_value_to_text(const ConsoleValue& v);
Result<void, KvError> flatten_console_value(const ConsoleValue& v, std::vector<std::string>& out);
std::string debug_text(const ConsoleValue& v);

struct ResponseValue {
  enum class Kind : std::uint8_t { String, List, Map } kind = Kind::String;
  std::string text;
  std::vector<std::string> list;
  std::vector<RedisEntry> map;
};

Result<ResponseValue, KvError> display_form(const ConsoleValue& v);

struct CommandOutput {
  struct Keys {
    std::vector<std::string> keys;
  };
  struct Get {
    Key key;
    KvInput output;
  };
  struct RedisResponse {
    ResponseValue response;
    std::string debug;
  };
  struct Done {};
  std::variant<Keys, Get, RedisResponse, Done> value;
};

void write_command_output(std::string& out, const CommandOutput& output);

// Words of a console line: double quotes group, backslashes escape only
// double quotes, single quotes are ordinary, empty words are dropped.
std::vector<std::string> split_command_line(std::string_view line);

}  // namespace velmorine::kvdb

/*
 * Renders console values as text, writes command output as JSON and splits a typed line into
 * words. `debug_text` dumps a whole value with indentation, while `display_form` builds the text,
 * list or map to show, using `console_value_to_text` for scalars and `flatten_console_value` for
 * nested lists and maps. A kind with no plain text gives an error that carries the dump of that
 * value. The pairs of maps and attributes lie flat in `items`, key then value, so the loops over
 * pairs step by two and pass over an unpaired last item.
 */
#include <kvdb/console.hpp>
#include <kvdb/values_json.hpp>

#include <json/describe.hpp>
#include <json/write.hpp>

#include <charconv>
#include <cmath>

namespace velmorine::kvdb {

using K = ConsoleValue::Kind;

namespace {

const char* kind_name(K k) {
  switch (k) {
    case K::Ok: return "Ok";
    case K::Nil: return "Nil";
    case K::Int: return "Int";
    case K::String: return "String";
    case K::Double: return "Double";
    case K::Boolean: return "Boolean";
    case K::List: return "List";
    case K::Set: return "Set";
    case K::Map: return "Map";
    case K::Attribute: return "Attribute";
    case K::VerbatimString: return "VerbatimString";
    case K::BigNumber: return "BigNumber";
    case K::Push: return "Push";
    case K::ServerError: return "ServerError";
  }
  return "";
}

// Shortest digits, plain between 1e-4 and 1e16 (always with a fraction),
// exponent form outside.
std::string debug_float(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char buf[400];
  double a = std::fabs(v);
  if (a == 0 || (a >= 1e-4 && a < 1e16)) {
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    std::string s(buf, p);
    // Fixed form writes 3.0 as `3`, so the fraction is added here to give `3.0`.
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
  }
  // `to_chars` writes a signed exponent of at least two digits. The steps below drop the plus sign
  // and the leading zeros, so `1e+16` becomes `1e16` and `1.5e-07` becomes `1.5e-7`.
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string s(buf, p);
  auto e = s.find('e');
  std::string mant = s.substr(0, e), exp = s.substr(e + 1);
  bool neg = !exp.empty() && exp[0] == '-';
  if (!exp.empty() && (exp[0] == '-' || exp[0] == '+')) exp.erase(0, 1);
  while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
  return mant + "e" + (neg ? "-" : "") + exp;
}

// Unlike `debug_float`, this adds no fraction and does not switch to an exponent: 3.0 gives `3`
// and 1e20 gives all its 21 digits.
std::string plain_float(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  // Must hold the longest fixed forms: 309 digits before the point for the largest doubles, and
  // more than 320 after it for the smallest.
  char buf[400];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, p);
}

void newline(std::string& out, int indent) {
  out += '\n';
  out.append(static_cast<std::size_t>(indent), ' ');
}

void quoted(std::string& out, std::string_view s) { json::append_quoted_debug(out, s); }

void dump(std::string& out, const ConsoleValue& v, int indent);

// `indent` is that of the line holding the opening bracket. Items go four spaces deeper, each with
// a trailing comma, the last one included, and the closing bracket returns to `indent`.
void dump_list(std::string& out, const std::vector<ConsoleValue>& items, int indent) {
  if (items.empty()) {
    out += "[]";
    return;
  }
  out += '[';
  for (const auto& item : items) {
    newline(out, indent + 4);
    dump(out, item, indent + 4);
    out += ',';
  }
  newline(out, indent);
  out += ']';
}

// Prints flat pairs as tuples: the parentheses stand four spaces in and the two halves eight.
// Fewer than two items hold no pair and print as `[]`.
void dump_pairs(std::string& out, const std::vector<ConsoleValue>& items, int indent) {
  if (items.size() < 2) {
    out += "[]";
    return;
  }
  out += '[';
  for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
    newline(out, indent + 4);
    out += '(';
    newline(out, indent + 8);
    dump(out, items[i], indent + 8);
    out += ',';
    newline(out, indent + 8);
    dump(out, items[i + 1], indent + 8);
    out += ',';
    newline(out, indent + 4);
    out += ')';
    out += ',';
  }
  newline(out, indent);
  out += ']';
}

// Writes the kind name and then the payload, recursing for nested values. The caller has already
// placed the start of the first line, so `indent` affects just the lines after it. The integer 5
// at indent 0 gives `Int(`, then `5,` four spaces in, then `)`.
void dump(std::string& out, const ConsoleValue& v, int indent) {
  out += kind_name(v.kind);
  auto tuple = [&](auto&& payload) {
    out += '(';
    newline(out, indent + 4);
    payload();
    out += ',';
    newline(out, indent);
    out += ')';
  };
  auto fields_open = [&] { out += " {"; };
  auto field = [&](const char* name, auto&& payload) {
    newline(out, indent + 4);
    out += name;
    out += ": ";
    payload();
    out += ',';
  };
  auto fields_close = [&] {
    newline(out, indent);
    out += '}';
  };
  switch (v.kind) {
    case K::Ok:
    case K::Nil:
      return;
    case K::Int: tuple([&] { out += std::to_string(v.integer); }); return;
    case K::String:
    case K::BigNumber:
    case K::ServerError: tuple([&] { quoted(out, v.text); }); return;
    case K::Double: tuple([&] { out += debug_float(v.number); }); return;
    case K::Boolean: tuple([&] { out += v.boolean ? "true" : "false"; }); return;
    case K::List:
    // The list's bracket stands on a line already four deeper than this value, so `indent + 4` is
    // its base and its items land at `indent + 8`.
    case K::Set: tuple([&] { dump_list(out, v.items, indent + 4); }); return;
    case K::Map: tuple([&] { dump_pairs(out, v.items, indent + 4); }); return;
    case K::Attribute:
      fields_open();
      field("data", [&] {
        // With no data, the label and its comma are still written, with nothing between them.
        if (!v.data.empty()) dump(out, v.data[0], indent + 4);
      });
      field("attributes", [&] { dump_pairs(out, v.items, indent + 4); });
      fields_close();
      return;
    case K::VerbatimString:
      fields_open();
      field("format", [&] { quoted(out, v.format); });
      field("text", [&] { quoted(out, v.text); });
      fields_close();
      return;
    case K::Push:
      fields_open();
      field("kind", [&] { quoted(out, v.text); });
      field("data", [&] { dump_list(out, v.items, indent + 4); });
      fields_close();
      return;
  }
}

KvError invalid_subtype(const ConsoleValue& v) { return KvError::message("ERROR: Invalid subtype: \n" + debug_text(v)); }

}  // namespace

std::string debug_text(const ConsoleValue& v) {
  std::string out;
  dump(out, v, 0);
  return out;
}

// Five scalar kinds have a plain text; the rest are errors, nil among them. `display_form`
// therefore handles a top-level nil itself, while a nil inside a list makes the whole conversion
// fail.
Result<std::string, KvError> console_value_to_text(const ConsoleValue& v) {
  switch (v.kind) {
    case K::Int: return std::to_string(v.integer);
    case K::String:
    case K::BigNumber: return v.text;
    case K::Double: return plain_float(v.number);
    case K::Boolean: return std::string(v.boolean ? "true" : "false");
    default: return fail(invalid_subtype(v));
  }
}

// Appends scalars depth first and in order, so `[1, [2, 3]]` adds 1, 2 and 3, and a map adds its
// keys and values in turn. A nested set is not opened and ends in the error of
// `console_value_to_text`. After a failure `out` may hold the items added before it, so callers
// must discard it.
Result<void, KvError> flatten_console_value(const ConsoleValue& v, std::vector<std::string>& out) {
  switch (v.kind) {
    case K::List:
      for (const auto& item : v.items)
        if (auto ok = flatten_console_value(item, out); !ok) return ok;
      return {};
    case K::Map:
      for (const auto& item : v.items)
        if (auto ok = flatten_console_value(item, out); !ok) return ok;
      return {};
    default: {
      auto t = console_value_to_text(v);
      if (!t) return fail(std::move(t.error()));
      out.push_back(std::move(*t));
      return {};
    }
  }
}

Result<ResponseValue, KvError> display_form(const ConsoleValue& v) {
  ResponseValue r;
  auto text = [&](std::string t) {
    r.kind = ResponseValue::Kind::String;
    r.text = std::move(t);
    return r;
  };
  switch (v.kind) {
    case K::Nil: return text("(NIL)");
    case K::Int:
    case K::String:
    case K::BigNumber:
    case K::Double:
    case K::Boolean: {
      auto t = console_value_to_text(v);
      if (!t) return fail(std::move(t.error()));
      return text(std::move(*t));
    }
    case K::List: {
      if (v.items.empty()) return text("(EMPTY ARRAY)");
      r.kind = ResponseValue::Kind::List;
      for (const auto& item : v.items)
        if (auto ok = flatten_console_value(item, r.list); !ok) return fail(std::move(ok.error()));
      return r;
    }
    case K::Set: {
      if (v.items.empty()) return text("(EMPTY SET)");
      r.kind = ResponseValue::Kind::List;
      // Members are converted one by one without flattening, so a set that contains a list fails
      // where a list containing a list would not.
      for (const auto& item : v.items) {
        auto t = console_value_to_text(item);
        if (!t) return fail(std::move(t.error()));
        r.list.push_back(std::move(*t));
      }
      return r;
    }
    case K::Map: {
      if (v.items.size() < 2) return text("(EMPTY MAP)");
      r.kind = ResponseValue::Kind::Map;
      for (std::size_t i = 0; i + 1 < v.items.size(); i += 2) {
        auto key = console_value_to_text(v.items[i]);
        if (!key) return fail(std::move(key.error()));
        std::vector<std::string> texts;
        // A key must be a scalar, but a value may be nested: it is flattened and joined with
        // newlines into one text. A value of `[1, 2]` shows as 1 and 2 on two lines, and an empty
        // list shows as an empty text.
        if (auto ok = flatten_console_value(v.items[i + 1], texts); !ok) return fail(std::move(ok.error()));
        std::string joined;
        for (std::size_t k = 0; k < texts.size(); ++k) {
          if (k) joined += '\n';
          joined += texts[k];
        }
        r.map.push_back(RedisEntry{std::move(*key), std::move(joined)});
      }
      return r;
    }
    case K::Attribute: {
      r.kind = ResponseValue::Kind::Map;
      auto data = console_value_to_text(v.data.empty() ? ConsoleValue{} : v.data[0]);
      if (!data) return fail(std::move(data.error()));
      // The value that carries the attributes becomes the first entry, as a key with an empty
      // value, so the attribute pairs start at the second entry.
      r.map.push_back(RedisEntry{std::move(*data), ""});
      if (v.items.size() < 2) r.map.push_back(RedisEntry{"(EMPTY ATTRIBUTES)", ""});
      for (std::size_t i = 0; i + 1 < v.items.size(); i += 2) {
        auto key = console_value_to_text(v.items[i]);
        if (!key) return fail(std::move(key.error()));
        auto value = console_value_to_text(v.items[i + 1]);
        if (!value) return fail(std::move(value.error()));
        r.map.push_back(RedisEntry{std::move(*key), std::move(*value)});
      }
      return r;
    }
    case K::VerbatimString:
      r.kind = ResponseValue::Kind::List;
      r.list = {v.format, v.text};
      return r;
    case K::Push: {
      r.kind = ResponseValue::Kind::List;
      // The push kind comes first in the list, ahead of the items or the marker for none.
      r.list.push_back(v.text);
      if (v.items.empty()) r.list.push_back("(EMPTY PUSH)");
      for (const auto& item : v.items) {
        auto t = console_value_to_text(item);
        if (!t) return fail(std::move(t.error()));
        r.list.push_back(std::move(*t));
      }
      return r;
    }
    case K::Ok:
    // Both leave the switch for the error below, as neither has a display form.
    case K::ServerError:
      break;
  }
  return fail(invalid_subtype(v));
}

// Appends to `out` without clearing it. Each branch opens its braces in a raw literal and must
// close as many at its end; the response branch closes the inner object before it adds `debug`.
void write_command_output(std::string& out, const CommandOutput& output) {
  std::visit(
      [&](const auto& o) {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, CommandOutput::Keys>) {
          out += R"({"type":"keys","value":)";
          json::write_as(out, o.keys);
          out += '}';
        } else if constexpr (std::is_same_v<T, CommandOutput::Get>) {
          out += R"({"type":"get","value":{"key":)";
          json::write_as(out, o.key);
          out += R"(,"output":)";
          json::write_as(out, o.output);
          out += "}}";
        } else if constexpr (std::is_same_v<T, CommandOutput::RedisResponse>) {
          out += R"({"type":"redisresponse","value":{"response":{"type":)";
          const ResponseValue& r = o.response;
          if (r.kind == ResponseValue::Kind::String) {
            out += R"("string","value":)";
            json::append_string(out, r.text);
          } else if (r.kind == ResponseValue::Kind::List) {
            out += R"("list","value":)";
            json::write_as(out, r.list);
          } else {
            out += R"("map","value":)";
            json::write_as(out, r.map);
          }
          out += R"(},"debug":)";
          json::append_string(out, o.debug);
          out += "}}";
        } else {
          // Takes any alternative not tested above, so a new kind of output would be written as
          // `done` until it has its own branch.
          out += R"({"type":"done"})";
        }
      },
      output.value);
}

// Splits at blanks outside quotes, NUL bytes included. Quotes group characters and are dropped, so
// `get "a b"` gives `get` and `a b`. An unclosed quote runs to the end of the line without an
// error, and empty words are discarded, so `""` adds nothing.
std::vector<std::string> split_command_line(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool quoting = false;
  std::size_t i = 0, n = line.size();
  auto end_word = [&] {
    if (!word.empty()) words.push_back(std::move(word));
    // A moved-from string has unspecified contents, so it is cleared before the next word starts.
    word.clear();
  };
  while (i < n) {
    char c = line[i];
    if (c == '\\') {
      std::size_t run = 0;
      while (i + run < n && line[i + run] == '\\') ++run;
      // Backslashes are special just before a quote, where each pair becomes one. Two and a quote
      // give one backslash and a working quote; three and a quote give one backslash and a literal
      // quote. Any other run is kept as typed, so `C:\dir` survives.
      if (i + run < n && line[i + run] == '"') {
        word.append(run / 2, '\\');
        i += run;
        if (run % 2 == 1) {
          word += '"';
          ++i;
        }
        // an even run leaves the quote to the quote rule below
      } else {
        word.append(run, '\\');
        i += run;
      }
      continue;
    }
    if (c == '"') {
      // Inside quotes a doubled quote stands for one literal quote and the quoting goes on:
      // `"a""b"` gives `a"b`.
      if (quoting && i + 1 < n && line[i + 1] == '"') {
        word += '"';
        i += 2;
        continue;
      }
      quoting = !quoting;
      ++i;
      continue;
    }
    if (!quoting && (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\0')) {
      end_word();
      ++i;
      continue;
    }
    word += c;
    ++i;
  }
  end_word();
  return words;
}

}  // namespace velmorine::kvdb

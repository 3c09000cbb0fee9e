/*
 * Finds one key in dotenv text by reading entries from the top and stopping at the first match.
 * The bytes are split into physical lines, lines are joined while a quote stays open, and the
 * resulting logical line goes to the parser, which yields a key and a value with quotes removed
 * and substitutions made. Entries passed on the way go into a map that the parser reads by
 * reference, so a substitution sees only what stands above it. A rejected entry is dropped and the
 * walk goes on.
 */
#include <secret_resolve/dotenv.hpp>
#include <runtime/trim.hpp>

#include <cstdlib>
#include <map>
#include <vector>

#include "text.hpp"

namespace velmorine::secret_resolve {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view skip_blanks(std::string_view s) { return runtime::trim_start(s); }

// Physical lines: split at LF, a CR right before the LF dropped.
std::vector<std::string_view> split_lines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // A final LF adds no empty line: "A=1\n" gives one line, while "A=1\n\n" gives two, the second
  // one empty.
  while (start < bytes.size()) {
    std::size_t lf = bytes.find('\n', start);
    std::size_t end = lf == std::string_view::npos ? bytes.size() : lf;
    std::string_view line = bytes.substr(start, end - start);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return lines;
}

// True while a quote opened on the logical line so far is still open, so the
// entry continues on the next line. A '#' after a blank outside quotes starts
// a comment, whose quotes do not count.
bool has_open_quote(std::string_view line) {
  bool in_single = false, in_double = false, escaped = false;
  // Starting with a blank lets a '#' in the very first position count as a comment.
  char previous = ' ';
  for (char c : line) {
    if (escaped) {
      escaped = false;
    } else if (in_single) {
      // This branch stands before the backslash test, so a backslash in single quotes is plain
      // text and cannot keep the closing quote from counting.
      if (c == '\'') in_single = false;
    } else if (c == '\\') {
      escaped = true;
    } else if (in_double) {
      if (c == '"') in_double = false;
    } else if (c == '\'') {
      in_single = true;
    } else if (c == '"') {
      in_double = true;
    } else if (c == '#' && is_blank(previous)) {
      return false;
    }
    previous = c;
  }
  return in_single || in_double;
}

// Turns one logical line into a key and a value. It keeps a reference to the caller's map, which
// must outlive it, and entries added between two calls to parse() are visible to the second.
class EntryParser {
 public:
  explicit EntryParser(const std::map<std::string, std::string, std::less<>>& earlier) : earlier_(earlier) {}

  // Parses one logical line; false when it is not an entry.
  bool parse(std::string_view line, std::string& key, std::string& value) {
    std::string_view rest = skip_blanks(line);
    if (!take_key(rest, key)) return false;
    rest = skip_blanks(rest);
    // "export KEY=..." names KEY; "export=..." is the key "export" itself.
    if (key == "export" && !rest.empty() && rest.front() != '=') {
      if (!take_key(rest, key)) return false;
      rest = skip_blanks(rest);
    }
    if (rest.empty() || rest.front() != '=') return false;
    rest = skip_blanks(rest.substr(1));
    return parse_value(rest, value);
  }

 private:
  // On success `rest` begins right after the key; on failure both arguments are left as they were.
  // From "DB.HOST2=x" it takes "DB.HOST2" and leaves "=x".
  static bool take_key(std::string_view& rest, std::string& key) {
    if (rest.empty() || !(is_ascii_letter(rest[0]) || rest[0] == '_')) return false;
    std::size_t n = 1;
    while (n < rest.size() && (is_ascii_letter(rest[n]) || is_ascii_digit(rest[n]) || rest[n] == '_' || rest[n] == '.'))
      ++n;
    key.assign(rest.substr(0, n));
    rest.remove_prefix(n);
    return true;
  }

  // An environment value that is not UTF-8 counts as unset, but an empty one still wins over the
  // file. An unknown name gives empty text, so it does not make the entry fail.
  std::string lookup(const std::string& name) const {
    if (const char* v = std::getenv(name.c_str())) {
      std::string_view value(v);
      if (detail::is_valid_utf8(value)) return std::string(value);
    }
    if (auto it = earlier_.find(name); it != earlier_.end()) return it->second;
    return {};
  }

  // At `text[i]` == '$': appends the substitution and returns the index of the
  // first character after it, or npos when a "${" is not closed.
  std::size_t substitute(std::string_view text, std::size_t i, std::string& out) const {
    // For "${A}b" with i at 0, the brace closes at 3, the name is the one character at 2, and the
    // result is 4, the index of 'b'.
    if (i + 1 < text.size() && text[i + 1] == '{') {
      std::size_t close = text.find('}', i + 2);
      if (close == std::string_view::npos) return std::string_view::npos;
      out += lookup(std::string(text.substr(i + 2, close - i - 2)));
      return close + 1;
    }
    std::size_t end = i + 1;
    while (end < text.size() && (is_ascii_letter(text[end]) || is_ascii_digit(text[end]))) ++end;
    out += lookup(std::string(text.substr(i + 1, end - i - 1)));
    return end;
  }

  bool parse_value(std::string_view text, std::string& value) const {
    value.clear();
    if (text.empty() || text.front() == '#') return true;
    bool in_single = false, in_double = false, escaped = false, expecting_end = false;
    // The header has no increment because a substitution jumps ahead by its own length; the other
    // branches that continue advance i themselves.
    for (std::size_t i = 0; i < text.size();) {
      char c = text[i];
      // An unquoted blank ends the value, and after it only blanks or a comment may follow: "x  #
      // note" gives "x", while "x y" rejects the entry.
      if (expecting_end) {
        if (c == ' ' || c == '\t') { ++i; continue; }
        if (c == '#') break;
        return false;
      }
      if (escaped) {
        switch (c) {
          case '\\': case '\'': case '"': case '$': case ' ': value += c; break;
          case 'n': value += '\n'; break;
          // An unknown escape rejects the whole entry, inside double quotes and outside quotes
          // alike.
          default: return false;
        }
        escaped = false;
        ++i;
        continue;
      }
      if (in_single) {
        if (c == '\'') in_single = false;
        else value += c;
        ++i;
        continue;
      }
      // Single-quoted characters were consumed above, so substitution applies to unquoted and
      // double-quoted text only.
      if (c == '$') {
        i = substitute(text, i, value);
        if (i == std::string_view::npos) return false;
        continue;
      }
      if (in_double) {
        if (c == '"') in_double = false;
        else if (c == '\\') escaped = true;
        else value += c;
        ++i;
        continue;
      }
      switch (c) {
        // Quotes may open and close in the middle of a value: x'y z'w gives "xy zw".
        case '\'': in_single = true; break;
        case '"': in_double = true; break;
        case '\\': escaped = true; break;
        case ' ': case '\t': expecting_end = true; break;
        default: value += c;
      }
      ++i;
    }
    return !(in_single || in_double || escaped);
  }

  const std::map<std::string, std::string, std::less<>>& earlier_;
};

}  // namespace

std::optional<std::string> find_dotenv_value(std::string_view file_bytes, std::string_view wanted) {
  std::map<std::string, std::string, std::less<>> earlier;  // for substitutions
  EntryParser parser(earlier);
  std::vector<std::string_view> lines = split_lines(file_bytes);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!detail::is_valid_utf8(lines[i])) continue;
    std::string logical(lines[i]);
    std::string_view head = skip_blanks(logical);
    if (head.empty() || head.front() == '#') continue;
    bool continued_into_bad_line = false;
    // Advancing i here means joined lines are not read again as entries of their own, even if the
    // parser rejects the result. A quote still open at the last line ends the loop, and parse()
    // then refuses the entry.
    while (has_open_quote(logical) && i + 1 < lines.size()) {
      ++i;
      if (!detail::is_valid_utf8(lines[i])) {
        continued_into_bad_line = true;
        break;
      }
      logical += '\n';
      logical += lines[i];
    }
    if (continued_into_bad_line) continue;
    std::string key, value;
    if (!parser.parse(logical, key, value)) continue;
    // The first entry with the wanted key is returned before it reaches the map. For the other
    // keys a later duplicate replaces the earlier one, so substitutions use the nearest entry
    // above.
    if (key == wanted) return value;
    earlier.insert_or_assign(std::move(key), std::move(value));
  }
  return std::nullopt;
}

}  // namespace velmorine::secret_resolve

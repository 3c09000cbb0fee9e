// jsonb cells re-indented for display. The value is read into a small tree
// whose numbers and strings keep their exact source text, so a long or precise
// number is shown digit for digit instead of failing or being rounded.
#include <pgsq/decode.hpp>

#include <algorithm>
#include <memory>
#include <vector>
#include <runtime/utf8.hpp>

namespace velmorine::pgsq {

std::optional<std::string> decode_utf8_problem(std::string_view s);

namespace {

constexpr int kMaxDepth = 128;

struct Json {
  enum class Type { Scalar, Array, Object } type = Type::Scalar;
  std::string_view text;  // Scalar: the literal, number or quoted string as written
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;  // decoded key -> value; `keys` keeps the raw text
  std::vector<std::string_view> keys;
};

class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}

  Result<Json, std::string> document() {
    auto v = value(0);
    if (!v) return v;
    skip_ws();
    if (i_ != s_.size()) return fail(where("trailing characters"));
    return v;
  }

 private:
  std::string where(const std::string& what) const {
    std::size_t line = 1, column = 1;
    for (std::size_t k = 0; k < i_ && k < s_.size(); ++k) {
      if (s_[k] == '\n') ++line, column = 1;
      else ++column;
    }
    return what + " at line " + std::to_string(line) + " column " + std::to_string(column);
  }
  void skip_ws() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }

  Result<Json, std::string> value(int depth) {
    skip_ws();
    if (i_ >= s_.size()) return fail(where("EOF while parsing a value"));
    char c = s_[i_];
    if (c == '{' || c == '[') {
      if (depth >= kMaxDepth) return fail(where("recursion limit exceeded"));
      return c == '{' ? object(depth + 1) : array(depth + 1);
    }
    if (c == '"') {
      std::size_t start = i_;
      auto decoded = string();
      if (!decoded) return fail(decoded.error());
      Json j;
      j.text = s_.substr(start, i_ - start);
      return j;
    }
    for (std::string_view word : {"null", "true", "false"}) {
      if (s_.substr(i_, word.size()) == word) {
        Json j;
        j.text = s_.substr(i_, word.size());
        i_ += word.size();
        return j;
      }
    }
    return number();
  }

  Result<Json, std::string> number() {
    std::size_t start = i_;
    auto digit = [&] { return i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9'; };
    if (i_ < s_.size() && s_[i_] == '-') ++i_;
    if (!digit()) return fail(where("expected value"));
    if (s_[i_] == '0') ++i_;
    else while (digit()) ++i_;
    if (i_ < s_.size() && s_[i_] == '.') {
      ++i_;
      if (!digit()) return fail(where("invalid number"));
      while (digit()) ++i_;
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (!digit()) return fail(where("invalid number"));
      while (digit()) ++i_;
    }
    Json j;
    j.text = s_.substr(start, i_ - start);
    return j;
  }

  bool hex4(std::uint32_t& v) {
    if (s_.size() - i_ < 4) return false;
    v = 0;
    for (int k = 0; k < 4; ++k) {
      char c = s_[i_++];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return false;
      v = v * 16 + static_cast<std::uint32_t>(d);
    }
    return true;
  }

  // A quoted string starting at i_; returns its decoded bytes (used for keys).
  Result<std::string, std::string> string() {
    ++i_;
    std::string out;
    while (i_ < s_.size()) {
      char c = s_[i_++];
      if (c == '"') return out;
      if (static_cast<unsigned char>(c) < 0x20) return fail(where("control character while parsing a string"));
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i_ >= s_.size()) break;
      char e = s_[i_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::uint32_t cp;
          if (!hex4(cp)) return fail(where("invalid escape"));
          if (cp >= 0xD800 && cp <= 0xDBFF && s_.substr(i_, 2) == "\\u") {
            i_ += 2;
            std::uint32_t lo;
            if (!hex4(lo) || lo < 0xDC00 || lo > 0xDFFF) return fail(where("invalid unicode code point"));
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            return fail(where("invalid unicode code point"));
          }
          runtime::append_utf8(out, cp);
          break;
        }
        default: return fail(where("invalid escape"));
      }
    }
    return fail(where("EOF while parsing a string"));
  }

  Result<Json, std::string> array(int depth) {
    ++i_;
    Json j;
    j.type = Json::Type::Array;
    skip_ws();
    if (i_ < s_.size() && s_[i_] == ']') {
      ++i_;
      return j;
    }
    for (;;) {
      auto v = value(depth);
      if (!v) return v;
      j.items.push_back(std::move(*v));
      skip_ws();
      if (i_ < s_.size() && s_[i_] == ',') {
        ++i_;
        continue;
      }
      if (i_ < s_.size() && s_[i_] == ']') {
        ++i_;
        return j;
      }
      return fail(where("expected `,` or `]`"));
    }
  }

  Result<Json, std::string> object(int depth) {
    ++i_;
    Json j;
    j.type = Json::Type::Object;
    skip_ws();
    if (i_ < s_.size() && s_[i_] == '}') {
      ++i_;
      return j;
    }
    std::vector<std::pair<std::string, std::pair<std::string_view, Json>>> entries;
    for (;;) {
      skip_ws();
      if (i_ >= s_.size() || s_[i_] != '"') return fail(where("key must be a string"));
      std::size_t start = i_;
      auto key = string();
      if (!key) return fail(key.error());
      std::string_view raw = s_.substr(start, i_ - start);
      skip_ws();
      if (i_ >= s_.size() || s_[i_] != ':') return fail(where("expected `:`"));
      ++i_;
      auto v = value(depth);
      if (!v) return v;
      entries.emplace_back(std::move(*key), std::make_pair(raw, std::move(*v)));
      skip_ws();
      if (i_ < s_.size() && s_[i_] == ',') {
        ++i_;
        continue;
      }
      if (i_ < s_.size() && s_[i_] == '}') {
        ++i_;
        break;
      }
      return fail(where("expected `,` or `}`"));
    }
    // Ascending byte order of the decoded keys; of repeated keys the last wins.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t k = 0; k < entries.size(); ++k) {
      if (k + 1 < entries.size() && entries[k + 1].first == entries[k].first) continue;
      j.keys.push_back(entries[k].second.first);
      j.members.emplace_back(std::move(entries[k].first), std::move(entries[k].second.second));
    }
    return j;
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

void write(const Json& j, std::string& out, int indent) {
  auto newline = [&](int level) {
    out += '\n';
    out.append(static_cast<std::size_t>(level) * 2, ' ');
  };
  switch (j.type) {
    case Json::Type::Scalar: out += j.text; break;
    case Json::Type::Array:
      if (j.items.empty()) {
        out += "[]";
        break;
      }
      out += '[';
      for (std::size_t k = 0; k < j.items.size(); ++k) {
        if (k) out += ',';
        newline(indent + 1);
        write(j.items[k], out, indent + 1);
      }
      newline(indent);
      out += ']';
      break;
    case Json::Type::Object:
      if (j.members.empty()) {
        out += "{}";
        break;
      }
      out += '{';
      for (std::size_t k = 0; k < j.members.size(); ++k) {
        if (k) out += ',';
        newline(indent + 1);
        out += j.keys[k];
        out += ": ";
        write(j.members[k].second, out, indent + 1);
      }
      newline(indent);
      out += '}';
      break;
  }
}

}  // namespace

Result<std::string, PgsqDecodeError> pretty_json_text(std::string_view bytes) {
  if (auto bad = decode_utf8_problem(bytes)) return fail(PgsqDecodeError{PgsqDecodeError::Kind::InvalidUtf8, *bad});
  auto doc = Reader(bytes).document();
  if (!doc) return fail(PgsqDecodeError{PgsqDecodeError::Kind::InvalidJson, doc.error()});
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  write(*doc, out, 0);
  return out;
}

}  // namespace velmorine::pgsq

#include <http/reply_rows.hpp>

#include <json/text_reader.hpp>

#include <vector>

namespace velmorine::http {
namespace {

// Looks through the object the reader is at (its "{" not yet taken) for the
// member `name`; every member is checked as it is skipped. The member's
// value starts at the reader's place when found; `found` tells whether it
// was there (once).
bool skip_object_finding(json::TextReader& r, std::string_view name, std::optional<std::size_t>& found,
                         const std::function<bool(json::TextReader&)>& into_found) {
  if (r.parse_whitespace() != '{') return false;
  r.eat();
  bool first = true;
  for (;;) {
    auto more = r.has_next_key(first);
    if (!more) return false;
    if (!*more) break;
    auto key = r.parse_key();
    if (!key) return false;
    const bool wanted = *key == name;
    if (!r.parse_object_colon()) return false;
    r.parse_whitespace();
    if (wanted) {
      if (found) return false;  // listed twice: the whole decode refuses it
      found = r.index();
      if (!into_found(r)) return false;
    } else if (!r.ignore_value()) {
      return false;
    }
  }
  return static_cast<bool>(r.end_map());
}

bool find_in(json::TextReader& r, const std::string_view* name, const std::string_view* last, ArrayMember& out) {
  std::optional<std::size_t> found;
  auto ok = skip_object_finding(r, *name, found, [&](json::TextReader& inner) {
    if (name + 1 != last) return find_in(inner, name + 1, last, out);
    if (inner.peek() != '[') return false;
    out.start = inner.index();
    if (!inner.ignore_value()) return false;
    out.end = inner.index();
    return true;
  });
  return ok && found.has_value();
}

}  // namespace

std::optional<ArrayMember> find_array_member(std::string_view body, std::initializer_list<std::string_view> path) {
  if (path.size() == 0) return std::nullopt;
  json::TextReader r(body);
  ArrayMember at;
  if (!find_in(r, path.begin(), path.end(), at) || !r.end()) return std::nullopt;
  return at;
}

std::string without_array(std::string_view body, ArrayMember at) {
  std::string rest;
  rest.reserve(body.size() - (at.end - at.start) + 2);
  rest.append(body.substr(0, at.start));
  rest.append("[]");
  rest.append(body.substr(at.end));
  return rest;
}

bool for_each_element(std::string_view body, ArrayMember at, const std::function<bool(std::string_view)>& take) {
  json::TextReader r(body.substr(at.start, at.end - at.start));
  r.eat();  // "["
  bool first = true;
  for (;;) {
    auto more = r.has_next_element(first);
    if (!more) return false;
    if (!*more) return true;
    const std::size_t start = r.index();
    if (!r.ignore_value()) return false;
    if (!take(r.text().substr(start, r.index() - start))) return false;
  }
}

}  // namespace velmorine::http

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

// The reader is at the value the step `step` looks into; `offset` is where
// the reader's text starts in the body.
bool find_in(json::TextReader& r, std::size_t offset, const PathStep* step, const PathStep* last, ArrayMember& out);

// Looks through the array the reader is at for its first or last element,
// every element checked as it is skipped, and follows the path into it.
bool find_in_element(json::TextReader& r, std::size_t offset, const PathStep* step, const PathStep* last,
                     ArrayMember& out) {
  if (r.parse_whitespace() != '[') return false;
  r.eat();
  const bool want_first = step->kind == PathStep::Kind::first_element;
  bool first = true, found = false;
  std::size_t start = 0, end = 0;
  for (;;) {
    auto more = r.has_next_element(first);
    if (!more) return false;
    if (!*more) break;
    if (want_first && !found) {
      found = true;
      if (!find_in(r, offset, step + 1, last, out)) return false;
      continue;
    }
    start = r.index();
    if (!r.ignore_value()) return false;
    end = r.index();
    found = true;
  }
  if (!r.end_seq()) return false;
  if (!found) return false;
  if (want_first) return true;
  json::TextReader element(r.text().substr(start, end - start));
  return find_in(element, offset + start, step + 1, last, out);
}

bool find_in(json::TextReader& r, std::size_t offset, const PathStep* step, const PathStep* last, ArrayMember& out) {
  if (step == last) {
    if (r.parse_whitespace() != '[') return false;
    out.start = offset + r.index();
    if (!r.ignore_value()) return false;
    out.end = offset + r.index();
    return true;
  }
  if (step->kind != PathStep::Kind::member) return find_in_element(r, offset, step, last, out);
  std::optional<std::size_t> found;
  auto ok = skip_object_finding(r, step->name, found, [&](json::TextReader& inner) {
    return find_in(inner, offset, step + 1, last, out);
  });
  return ok && found.has_value();
}

}  // namespace

std::optional<ArrayMember> find_array_member(std::string_view body, std::initializer_list<PathStep> path) {
  if (path.size() == 0) return std::nullopt;
  json::TextReader r(body);
  ArrayMember at;
  if (!find_in(r, 0, path.begin(), path.end(), at) || !r.end()) return std::nullopt;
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

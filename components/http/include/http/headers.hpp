// A header multimap: names compare without regard to ASCII case, entries keep
// their order, a name may hold several values. Request headers, the headers
// of a response and an engine's session headers all use it.
//
//   http::HeaderMap h;
//   h.append("Set-Cookie", "a=1");
//   h.append("set-cookie", "b=2");
//   h.all("SET-COOKIE");          // {"a=1", "b=2"}
//   h.set("X-User", "alice");     // replaces every value of the name
//   if (const std::string* v = h.first("x-user")) ...
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmorine::http {

using Header = std::pair<std::string, std::string>;

bool same_header_name(std::string_view a, std::string_view b);

class HeaderMap {
 public:
  HeaderMap() = default;
  HeaderMap(std::initializer_list<Header> entries) : entries_(entries) {}

  // Adds a value after the others, whatever the name already holds.
  void append(std::string name, std::string value);
  // The name's only value from now on: the first entry of the name keeps its
  // place with the new value, later ones go; a new name goes at the end.
  void set(std::string_view name, std::string value);
  // Every value of the name.
  void remove(std::string_view name);

  const std::string* first(std::string_view name) const;
  std::vector<std::string_view> all(std::string_view name) const;
  bool contains(std::string_view name) const { return first(name) != nullptr; }

  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  void clear() { entries_.clear(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  friend bool operator==(const HeaderMap&, const HeaderMap&) = default;

 private:
  std::vector<Header> entries_;
};

}  // namespace velmorine::http

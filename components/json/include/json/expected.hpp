// The "expected ..." part of a reading error, kept as up to five pieces so
// that a record's description ("struct " + name) is only joined when an
// error is actually built.
#pragma once

#include <string>
#include <string_view>

namespace velmorine::json {

struct Expected {
  std::string_view a, b, c, d, e;

  constexpr Expected(const char* s) : a(s) {}
  constexpr Expected(std::string_view s) : a(s) {}
  constexpr Expected(std::string_view s1, std::string_view s2, std::string_view s3 = {}, std::string_view s4 = {},
                     std::string_view s5 = {})
      : a(s1), b(s2), c(s3), d(s4), e(s5) {}

  std::string text() const {
    std::string s;
    s.reserve(a.size() + b.size() + c.size() + d.size() + e.size());
    s.append(a).append(b).append(c).append(d).append(e);
    return s;
  }
};

}  // namespace velmorine::json

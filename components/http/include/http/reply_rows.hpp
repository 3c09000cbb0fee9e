// Reading the rows of a JSON reply one at a time, straight from its body:
// the rows' texts are never decoded into a second copy of the whole body
// before they become cells. A reply's rows are one array member (found by
// its member names from the top, each listed once in its object); the rest
// of the reply is decoded on its own, with that array empty.
//
//   if (auto at = http::find_array_member(body, {"data"})) {
//     auto head = json::from_json<Reply>(http::without_array(body, *at));
//     http::for_each_element(body, *at, [&](std::string_view row) { ...; return true; });
//   }
//
// Whatever the body holds otherwise (a syntax fault, a name listed twice, no
// such array) finds nothing, and the engine decodes the whole body as before,
// with that decode's own texts.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace velmorine::http {

// One step of the path to the rows: a member of an object, or the first or
// last element of an array (replies of several statements answer each in
// an array of results).
struct PathStep {
  enum class Kind { member, first_element, last_element };
  Kind kind = Kind::member;
  std::string_view name;
  constexpr PathStep(std::string_view member) noexcept : name(member) {}
  constexpr PathStep(const char* member) noexcept : name(member) {}
  constexpr explicit PathStep(Kind element) noexcept : kind(element) {}
};
inline constexpr PathStep first_element{PathStep::Kind::first_element};
inline constexpr PathStep last_element{PathStep::Kind::last_element};

// The array's text in the body, brackets included.
struct ArrayMember {
  std::size_t start = 0, end = 0;
};

std::optional<ArrayMember> find_array_member(std::string_view body, std::initializer_list<PathStep> path);

// The body with "[]" in place of the array.
std::string without_array(std::string_view body, ArrayMember at);

// Each element's text in order, until `take` answers false; false then.
bool for_each_element(std::string_view body, ArrayMember at, const std::function<bool(std::string_view)>& take);

}  // namespace velmorine::http

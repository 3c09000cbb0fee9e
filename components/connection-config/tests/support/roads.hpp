// Runs one options value through every road by which a configuration is
// read: stored text with "type" first (the options read straight from the
// text), stored text with "options" first (held back), a command argument
// in the array form (read directly from the value) and a command argument
// in the object form (whose "options" sorts first and is held back).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace conncfg_test {

enum class Road { Text, StoredHeldBack, ArgumentArray, ArgumentObject };

inline constexpr Road all_roads[] = {Road::Text, Road::StoredHeldBack, Road::ArgumentArray,
                                     Road::ArgumentObject};

const char* road_name(Road road);

// "ok " followed by the configuration as written again, or the error text.
// Errors of the two stored-text roads must carry a position; it is removed.
std::string read_on(Road road, std::string_view kind, std::string_view options);

// One row of a family table. `expect` is empty for success; the optional
// overrides hold what a road reports instead (the sources differ in a few
// places: surplus array elements, repeated keys, tag forms, key order).
// `held_back` covers both held-back roads unless `stored_held_back` is set.
struct OptionsCase {
  std::string_view name;
  std::string_view kind;
  std::string_view options;
  std::string_view expect = {};
  std::string_view written = {};  // on success: the options as written back
  std::optional<std::string_view> text = {};
  std::optional<std::string_view> argument_array = {};
  std::optional<std::string_view> held_back = {};
  std::optional<std::string_view> stored_held_back = {};
};

// Checks one case under every road; returns the failures as readable lines.
std::vector<std::string> check_case(const OptionsCase& c);

}  // namespace conncfg_test

#define EXPECT_CASES(table)                                              \
  for (const auto& c : table) {                                          \
    for (const auto& failure : ::conncfg_test::check_case(c))            \
      ADD_FAILURE() << c.name << ": " << failure;                        \
  }

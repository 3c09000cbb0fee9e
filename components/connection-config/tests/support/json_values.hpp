// Parsed JSON values as the command layer hands them over.
#pragma once

#include <string_view>

#include <json/value.hpp>

namespace conncfg_test {

// Parses a command argument; the text must be valid JSON.
velmorine::json::Value parse_value(std::string_view text);

}  // namespace conncfg_test

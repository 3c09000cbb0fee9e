// The pretty layout for a value whose strings and keys already hold their
// JSON text (quotes and escapes as written, or a number's digits): they are
// copied, not escaped, so a text can be re-indented without being rewritten.
#pragma once

#include <string>

#include <json/value.hpp>

namespace velmorine::json {

void write_pretty_literal(std::string& out, const Value& value);

}  // namespace velmorine::json

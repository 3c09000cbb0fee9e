// The compact JSON form of every configuration record: no white space, keys
// in declaration order and always present, none written as null, a tagged
// choice as {"type": tag, "options": settings} ({"type": tag} alone for a
// choice without settings), a plain enumeration as its name. Writing cannot
// fail: every value of these records has a JSON form.
#pragma once

#include <string>
#include <string_view>

#include <connection_config/connection_config.hpp>

namespace velmorine::connection_config {

// An object being written: field writers emit "," before every member but
// the first. open() writes "{", close() writes "}".
class ObjectWriter {
 public:
  explicit ObjectWriter(std::string& out) : out_(out) {}
  ObjectWriter& open() {
    out_.push_back('{');
    first_ = true;
    return *this;
  }
  void close() { out_.push_back('}'); }
  // Writes the separator and `"key":`; the caller appends the value.
  std::string& key(std::string_view key);
  std::string& out() { return out_; }

 private:
  std::string& out_;
  bool first_ = true;
};

// The whole configuration: {"type": display name, "options": record}.
void serialize_connection_config(const ConnectionConfig& config, std::string& out);
std::string serialize_connection_config(const ConnectionConfig& config);

// {"cid", "name", "config"}.
void serialize_connection_item_result(const ConnectionItemResult& item, std::string& out);
std::string serialize_connection_item_result(const ConnectionItemResult& item);

}  // namespace velmorine::connection_config

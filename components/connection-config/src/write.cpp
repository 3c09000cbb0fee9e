// The writers are thin: every record's written form comes from its
// declaration in json_schema.hpp, so reading and writing share one table.
#include <connection_config/write.hpp>

#include <connection_config/json_schema.hpp>

namespace velmorine::connection_config {

// first_ is cleared by the first key and set again by open(), so "type" gets no comma and
// "options" does. The returned buffer ends in the colon, and the value must be appended before the
// next key.
std::string& ObjectWriter::key(std::string_view key) {
  if (!first_) out_.push_back(',');
  first_ = false;
  json::append_string(out_, key);
  out_.push_back(':');
  return out_;
}

namespace {

template <class R>
void write_member(ObjectWriter& object, std::string_view key, const R& record) {
  // object.key runs as an argument, so the key is in the buffer before the record's text.
  json::write(object.key(key), record);
}

}  // namespace

// Appends to out and leaves what it already held.
void serialize_connection_config(const ConnectionConfig& config, std::string& out) {
  ObjectWriter object(out);
  object.open();
  json::append_string(object.key("type"), config.type_name());
  std::visit([&](const auto& record) { write_member(object, "options", record); }, config.options);
  object.close();
}

std::string serialize_connection_config(const ConnectionConfig& config) {
  std::string out;
  serialize_connection_config(config, out);
  return out;
}

void serialize_connection_item_result(const ConnectionItemResult& item, std::string& out) {
  json::write(out, item);
}

std::string serialize_connection_item_result(const ConnectionItemResult& item) {
  std::string out;
  serialize_connection_item_result(item, out);
  return out;
}

}  // namespace velmorine::connection_config

namespace velmorine::json {

// Gives the JSON layer the same writer, so a configuration written through its Schema matches one
// written directly.
void Schema<connection_config::ConnectionConfig>::write(std::string& out,
                                                        const connection_config::ConnectionConfig& config) {
  connection_config::serialize_connection_config(config, out);
}

}  // namespace velmorine::json

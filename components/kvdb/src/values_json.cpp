/*
 * Turns parsed JSON values into the key, cursor and set-input types by passing on what from_value
 * returns, failures included.
 */
#include <kvdb/values_json.hpp>

namespace velmorine::kvdb {

json::Result<Key> key_from_value(const json::Value& v) { return json::from_value<Key>(v); }
json::Result<Cursor> cursor_from_value(const json::Value& v) { return json::from_value<Cursor>(v); }
json::Result<KvSetInput> kv_input_from_value(const json::Value& v) { return json::from_value<KvSetInput>(v); }

}  // namespace velmorine::kvdb

/*
 * Reads insert settings from JSON values through json::from_value and hands its result, errors
 * included, to the caller.
 */
#include <batch_insert/options.hpp>

namespace velmorine::batch_insert {

json::Result<InsertValue> insert_value_from_value(const json::Value& value) {
  return json::from_value<InsertValue>(value);
}

json::Result<BatchInsertOptions> batch_insert_options_from_value(const json::Value& value) {
  return json::from_value<BatchInsertOptions>(value);
}

}  // namespace velmorine::batch_insert

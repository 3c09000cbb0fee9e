// Reading connection configurations from the three sources:
//   - stored text: the decrypted JSON text of a stored connection, every
//     error followed by " at line L column C";
//   - a command argument: the parsed JSON value the command layer hands over
//     (objects in sorted key order, so the object form meets "options"
//     first and holds it back);
//   - a held-back member: an "options" value kept until "type" named the kind.
// Every reader returns the whole record or the first reading error; nothing
// partial. Error texts quote the wrongly typed value they met, never a
// correctly typed one, and nothing here logs.
#pragma once

#include <string_view>

#include <json/error.hpp>
#include <json/text_reader.hpp>
#include <json/value.hpp>
#include <runtime/result.hpp>

#include <connection_config/connection_config.hpp>

namespace velmorine::connection_config {

// A message, and for stored text the line and column; message() is the
// display text.
using ConfigReadError = json::Error;

template <class T>
using ReadResult = Result<T, ConfigReadError>;

// A command argument's `config`: the object {"type", "options"} in either
// order, or the array [type, options].
ReadResult<ConnectionConfig> connection_config_from_value(const json::Value& argument);

// A stored configuration: one whole JSON text (only blanks may follow).
ReadResult<ConnectionConfig> connection_config_from_json(std::string_view stored_text);

// The options of a kind already known, from each source. The text reader
// stands before the options value and is left just after it.
ReadResult<ConnectionConfig> connection_options_from_value(ConnectionKind kind, const json::Value& options);
ReadResult<ConnectionConfig> connection_options_from_json(ConnectionKind kind, json::TextReader& reader);
ReadResult<ConnectionConfig> connection_config_from_content(ConnectionKind kind, const json::Value& held_options);

// One stored connection as a command argument ({cid, name, config} or the
// array of the three).
ReadResult<ConnectionItemResult> connection_item_result_from_value(const json::Value& argument);

// A "type" text: exactly one of the 27 display names or the aliases
// "LibSQL" (Turso) and "FastSQLite" (Rqlite); otherwise the unknown-variant
// error listing all 29 accepted names.
ReadResult<ConnectionKind> connection_kind_from_name(std::string_view name);

// The `db` argument of the statement helpers: the name, and for the one-key
// object form the value under it (which must be null). No aliases and no
// key-value kinds.
ReadResult<SqlEngineKind> db_kind_from_variant(std::string_view name, const json::Value* value);
// The same from the whole argument value: a string or a one-key object.
ReadResult<SqlEngineKind> db_kind_from_value(const json::Value& argument);

// The "proxy" of a record kept elsewhere (backup settings): null is none.
ReadResult<std::optional<ProxyConfig>> proxy_config_from_value(const json::Value& proxy);
ReadResult<std::optional<ProxyConfig>> proxy_config_from_json(json::TextReader& reader);
// A held-back "proxy" that is not null.
ReadResult<ProxyConfig> proxy_config_from_content(const json::Value& proxy);

}  // namespace velmorine::connection_config

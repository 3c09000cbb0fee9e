/*
 * Turns JSON arguments into the records that commands take, and writes a URL record back as JSON.
 * The readers hand the value to a schema or to another module's parser and return its failure as a
 * json::Error. The URL query is an object in JSON but a list of pairs in url::UrlOption, so it is
 * converted in both directions.
 */
#include "readers.hpp"

#include <connection_config/read.hpp>

#include <json/describe.hpp>
#include <json/typed.hpp>
#include <json/write.hpp>

#include <map>

namespace velmorine::app_commands {
namespace {

// The argument's shape; `query` arrives as an object, which the parsed
// argument holds sorted by name.
struct UrlOptionArgument {
  std::string scheme;
  std::optional<std::string> host;
  std::string username;
  std::optional<std::string> password;
  std::optional<std::uint16_t> port;
  std::string path;
  // The map orders the names and holds one value for each, so {"b":"2","a":"1"} is passed on as a,
  // then b.
  std::map<std::string, std::string> query;
};

}  // namespace
}  // namespace velmorine::app_commands

// A specialisation has to stand in an enclosing namespace of the template, so
// velmorine::app_commands is closed before it and reopened after it. It must come before
// UrlOptionReader::read, which uses it through from_value.
template <>
struct velmorine::json::Schema<velmorine::app_commands::UrlOptionArgument>
    : velmorine::json::Record<velmorine::app_commands::UrlOptionArgument> {
  using T = velmorine::app_commands::UrlOptionArgument;
  // This name shows up in error texts, such as "expected struct UrlOption with 7 elements".
  static constexpr std::string_view name = "UrlOption";
  // The order counts: the array form of the argument is matched to the fields by position, so
  // moving one changes what callers may send.
  static constexpr auto fields = std::tuple{
      json::field("scheme", &T::scheme),     json::field("host", &T::host), json::field("username", &T::username),
      json::field("password", &T::password), json::field("port", &T::port), json::field("path", &T::path),
      json::field("query", &T::query),
  };
};

namespace velmorine::app_commands {

Result<app::Theme, json::Error> ThemeReader::read(const json::Value& v) const {
  // The theme parser takes JSON text, so the value is written out again first.
  auto theme = app::theme_from_json_value(json::to_compact(v));
  if (!theme) return fail(json::custom(theme.error()));
  return *theme;
}

Result<url::UrlOption, json::Error> UrlOptionReader::read(const json::Value& v) const {
  auto arg = json::from_value<UrlOptionArgument>(v);
  if (!arg) return fail(std::move(arg.error()));
  // Filled by position; swapping two members of the same type, such as username and path, would
  // still compile.
  url::UrlOption out{std::move(arg->scheme), std::move(arg->host), std::move(arg->username), std::move(arg->password),
                     arg->port,              std::move(arg->path), {}};
  // Map keys are const, so the name is copied while the value can be moved.
  for (auto& [name, value] : arg->query) out.query.emplace_back(name, std::move(value));
  return out;
}

// The statement helpers' `db`: a name, or a one-key object whose value is
// null, read with the configuration's own reader and its texts.
Result<sql_text::SqlEngineKind, json::Error> EngineKindReader::read(const json::Value& v) const {
  return connection_config::db_kind_from_value(v);
}

// Writes all seven keys in a fixed order, with null for an absent host, password or port. An empty
// string or port 0 is still written as a value, because presence is what is tested.
std::string write_url_option(const url::UrlOption& o) {
  std::string out = "{\"scheme\":";
  json::append_string(out, o.scheme);
  out += ",\"host\":";
  if (o.host) json::append_string(out, *o.host);
  else out += "null";
  out += ",\"username\":";
  json::append_string(out, o.username);
  out += ",\"password\":";
  if (o.password) json::append_string(out, *o.password);
  else out += "null";
  out += ",\"port\":";
  if (o.port) json::append_unsigned(out, *o.port);
  else out += "null";
  out += ",\"path\":";
  json::append_string(out, o.path);
  out += ",\"query\":{";
  // The pairs keep the order they have in the record.
  for (std::size_t i = 0; i < o.query.size(); ++i) {
    if (i) out += ',';
    json::append_string(out, o.query[i].first);
    out += ':';
    json::append_string(out, o.query[i].second);
  }
  return out + "}}";
}

}  // namespace velmorine::app_commands

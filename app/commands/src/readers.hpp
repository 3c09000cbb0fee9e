// Argument readers of records that the commands here take.
#pragma once

#include <app/theme.hpp>
#include <ipc/arguments.hpp>
#include <sql_text/dialect.hpp>
#include <url/url_commands.hpp>

namespace velmorine::app_commands {

// `theme`: "auto", "light" or "dark" (or an object with one of them as its
// only key, holding null).
struct ThemeReader {
  using value_type = app::Theme;
  static constexpr bool optional = false;
  Result<app::Theme, json::Error> read(const json::Value& v) const;
};

// `option` of encode_url: the URL parts record, object or seven-element array.
struct UrlOptionReader {
  using value_type = url::UrlOption;
  static constexpr bool optional = false;
  Result<url::UrlOption, json::Error> read(const json::Value& v) const;
};

// `db` of the statement commands: one of the 24 engine names exactly, or an
// object whose single member is named so and holds null.
struct EngineKindReader {
  using value_type = sql_text::SqlEngineKind;
  static constexpr bool optional = false;
  Result<sql_text::SqlEngineKind, json::Error> read(const json::Value& v) const;
};

// The decode_url reply: scheme, host, username, password, port, path, query.
std::string write_url_option(const url::UrlOption& option);

}  // namespace velmorine::app_commands

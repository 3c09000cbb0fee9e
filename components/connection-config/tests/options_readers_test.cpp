// The per-source options readers that callers use once they know the kind,
// and the sub-record readers exposed for records kept elsewhere.
#include <gtest/gtest.h>

#include <connection_config/read.hpp>
#include <connection_config/write.hpp>

#include "support/json_values.hpp"

namespace cc = velmorine::connection_config;
namespace json = velmorine::json;
using cc::ConnectionKind;

// The reader is left directly after the closing brace, so a caller can go on reading the
// surrounding text. Leading spaces are skipped, while the space and comma after the options stay
// unread.
TEST(OptionsReaders, TextReaderStopsAfterTheOptions) {
  std::string text = R"(  {"path":"a.db","readonly":true} ,"rest")";
  json::TextReader reader(text);
  auto config = cc::connection_options_from_json(ConnectionKind::DuckDB, reader);
  ASSERT_TRUE(config) << config.error().message();
  EXPECT_EQ(config->kind(), ConnectionKind::DuckDB);
  EXPECT_EQ(text.substr(reader.index()), R"( ,"rest")");

  // The object is 15 characters long, and the missing member is reported at its closing brace,
  // hence column 15.
  json::TextReader bad(R"({"path":"a.db"})");
  auto missing = cc::connection_options_from_json(ConnectionKind::SQLite, bad);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "missing field `readonly` at line 1 column 15");
}

// The same parsed value is read in two ways: directly as options, and as content held back until
// the kind was known. Both refuse the four elements, since the PGlite record has three, but the
// wording differs and callers can see it.
TEST(OptionsReaders, ValueAndHeldBackDifferOnlyWhereTheSourcesDo) {
  auto options = conncfg_test::parse_value(R"(["a.db",true,null,1])");
  auto direct = cc::connection_options_from_value(ConnectionKind::PGlite, options);
  ASSERT_FALSE(direct);
  EXPECT_EQ(direct.error().message(), "invalid length 4, expected fewer elements in array");
  auto held = cc::connection_config_from_content(ConnectionKind::PGlite, options);
  ASSERT_FALSE(held);
  EXPECT_EQ(held.error().message(), "invalid length 4, expected 3 elements in sequence");

  // The kind is kept: the same record read as CockroachDB stays CockroachDB.
  auto pg = conncfg_test::parse_value(
      R"({"user":"u","password":"p","database":"d","tls":{"mode":"Allow","config":{}}})");
  auto cockroach = cc::connection_config_from_content(ConnectionKind::CockroachDB, pg);
  ASSERT_TRUE(cockroach) << cockroach.error().message();
  EXPECT_EQ(cockroach->kind(), ConnectionKind::CockroachDB);
  // Both kinds use PostgresConfig, so the options compare equal although the two configurations
  // have different kinds.
  auto postgres = cc::connection_options_from_value(ConnectionKind::PostgreSQL, pg);
  ASSERT_TRUE(postgres) << postgres.error().message();
  EXPECT_EQ(*postgres->options_if<cc::PostgresConfig>(), *cockroach->options_if<cc::PostgresConfig>());
}

// Reads a proxy on its own, outside any connection. A JSON null is not an error: the read succeeds
// and holds an empty optional.
TEST(OptionsReaders, ProxyOfOtherRecords) {
  auto none = cc::proxy_config_from_value(json::Value());
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());

  auto proxy = cc::proxy_config_from_value(conncfg_test::parse_value(
      R"({"type":"ssh","options":{"host":"h","port":22,"user":"u","auth":{"type":"password","options":{"password":"pw"}}}})"));
  ASSERT_TRUE(proxy) << proxy.error().message();
  ASSERT_TRUE(proxy->has_value());
  // Two dereferences are needed, the first for the result of the read and the second for the
  // optional proxy inside it.
  const auto& ssh = std::get<cc::SshProxyConfig>(**proxy);
  EXPECT_EQ(ssh.port, 22);
  EXPECT_EQ(std::get<cc::SshPasswordAuth>(ssh.auth).password, "pw");

  // Read from text, the error has a position. Column 13 is the closing quote of "SSH", so the tag
  // is refused before the options are read.
  json::TextReader text(R"({"type":"SSH","options":{}})");
  auto unknown = cc::proxy_config_from_json(text);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(), "unknown variant `SSH`, expected `ssh` at line 1 column 13");

  // Held-back content also accepts the tag as an index, so 0 stands for `ssh`. The settings and
  // the auth are in array form here, and a null port is allowed. The result holds the proxy itself
  // with no optional around it, so one dereference is enough.
  auto held = cc::proxy_config_from_content(conncfg_test::parse_value(R"([0,["h",null,"u",["agent",{}]]])"));
  ASSERT_TRUE(held) << held.error().message();
  EXPECT_EQ(std::get<cc::SshProxyConfig>(*held).host, "h");
}

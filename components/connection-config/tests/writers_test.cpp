// The compact written form: escapes, ports, tagged choices, TLS records and
// the proxy member.
#include <gtest/gtest.h>

#include <connection_config/write.hpp>

namespace cc = velmorine::connection_config;
using K = cc::ConnectionKind;

TEST(Writers, TextEscapes) {
  auto config = cc::ConnectionConfig::of<K::SQLite>({"a\tb\"é\x1f/\x7f\\", false, std::nullopt});
  EXPECT_EQ(cc::serialize_connection_config(config),
            "{\"type\":\"SQLite\",\"options\":{\"path\":\"a\\tb\\\"é\\u001f/\x7f\\\\\",\"readonly\":false,"
            "\"initial\":null}}");
}

TEST(Writers, Ports) {
  // Only the port varies between calls, so each check below can search for one fragment instead of
  // spelling out the whole record.
  auto written = [](cc::Port port) {
    cc::KorvantaConfig k{std::nullopt, port, "/p", "", false, std::nullopt, std::nullopt};
    return cc::serialize_connection_config(cc::ConnectionConfig::of<K::Korvanta>(k));
  };
  // The comma in the fragment marks the end of the number, so 65535 could not match inside 655350.
  // Port 0 is a value of its own and must not turn into null.
  EXPECT_NE(written(0).find(R"("port":0,)"), std::string::npos);
  EXPECT_NE(written(65535).find(R"("port":65535,)"), std::string::npos);
  // An absent port keeps its member and is written as null, not left out.
  EXPECT_NE(written(std::nullopt).find(R"("port":null,)"), std::string::npos);
}

// Whole texts are compared, so member order, the lack of whitespace and the null for each absent
// option are all fixed here. Reordering members in the writer fails this test.
TEST(Writers, WholeRecords) {
  struct Case {
    cc::ConnectionConfig config;
    const char* written;
  };
  // A choice without data writes its type alone, as "integrated" does; the SSH agent choice keeps
  // "options" even though its one member is null. The default-built records also fix defaults: TLS
  // mode is Disabled for MariaDB but Preferred for QuestDB.
  const Case cases[] = {
      {cc::ConnectionConfig::of<K::MSSQL>(
           {std::nullopt, std::nullopt, cc::MsSqlIntegratedAuth{}, "db", false, std::nullopt}),
       R"({"type":"MSSQL","options":{"host":null,"port":null,"auth":{"type":"integrated"},"database":"db","readonly":false,"initial":null,"trust_server_certificate":null}})"},
      {cc::ConnectionConfig::of<K::Trino>(
           {cc::HttpProtocol::Https, "h", std::nullopt, "u", cc::TrinoAuth(cc::HttpNoAuth{}), "c", "s", false, true,
            std::nullopt}),
       R"({"type":"Trino","options":{"protocol":"https","host":"h","port":null,"user":"u","auth":{"type":"none"},"catalog":"c","schema":"s","allow_invalid_certs":false,"readonly":true,"proxy":null}})"},
      {cc::ConnectionConfig::of<K::MariaDB>(cc::MySqlConfig{}),
       R"({"type":"MariaDB","options":{"host":null,"port":null,"user":"","password":null,"database":null,"readonly":false,"initial":null,"tls":{"mode":"Disabled","config":{"cert":null,"key":null,"ca":null}},"proxy":null}})"},
      {cc::ConnectionConfig::of<K::Redis>(cc::RedisConfig{}),
       R"({"type":"Redis","options":{"host":null,"port":null,"username":null,"password":null,"readonly":false,"tls":{"enabled":false,"insecure":false,"config":{"cert":null,"key":null,"ca":null}},"proxy":null}})"},
      {cc::ConnectionConfig::of<K::QuestDB>(cc::QuestDbConfig{}),
       R"({"type":"QuestDB","options":{"protocol":"pgwire","host":null,"port":null,"user":"","password":"","readonly":false,"tls":{"mode":"Preferred","config":{"cert":null,"key":null,"ca":null}},"proxy":null}})"},
      {cc::ConnectionConfig::of<K::Korvanta>(
           {std::nullopt, std::nullopt, "/p", "", false, std::nullopt,
            cc::ProxyConfig(cc::SshProxyConfig{"h", std::nullopt, "u", cc::SshAgentAuth{}})}),
       R"({"type":"Korvanta","options":{"host":null,"port":null,"path":"/p","password":"","readonly":false,"initial":null,"proxy":{"type":"ssh","options":{"host":"h","port":null,"user":"u","auth":{"type":"agent","options":{"agent_endpoint":null}}}}}})"},
      {cc::ConnectionConfig::of<K::Turso>({cc::TursoLocalDatabase{"/t", std::nullopt}, false, std::nullopt}),
       R"({"type":"Turso","options":{"database":{"type":"turso","options":{"path":"/t","encryption":null}},"readonly":false,"initial":null}})"},
  };
  // EXPECT_EQ does not stop the test, so one mismatch still lets the remaining kinds be checked.
  for (const auto& c : cases) EXPECT_EQ(cc::serialize_connection_config(c.config), c.written);
}

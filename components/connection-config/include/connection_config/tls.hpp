// TLS settings carried by the network connection kinds. The records only hold
// settings: nothing here looks at a certificate or contacts a server.
#pragma once

#include <optional>
#include <string>

namespace velmorine::connection_config {

// PEM contents (never file names): the connection page stores the whole text
// of the file the user picked. `cert` and `key` form one client identity.
struct TlsConfig {
  std::optional<std::string> cert;  // client certificate chain, own certificate first
  std::optional<std::string> key;   // client private key, unencrypted PKCS #8 (secret)
  std::optional<std::string> ca;    // root certificate to trust
  bool operator==(const TlsConfig&) const = default;
};

enum class PostgresTlsMode { Disabled, Allow, Preferred, Required, VerifyCa, VerifyFull };

// Declaration (and written) order: Required, RequiredVerify, Disabled.
enum class MySqlTlsMode { Required, RequiredVerify, Disabled };

// The `tls` of PostgresConfig and QuestDbConfig.
struct PostgresTlsConfig {
  PostgresTlsMode mode = PostgresTlsMode::Preferred;
  TlsConfig config;
  bool operator==(const PostgresTlsConfig&) const = default;
};

// The `tls` of MySqlConfig and ManticoreSearchConfig. A MySqlConfig read
// without "tls" holds this default: mode Disabled and no material.
struct MySqlTlsConfig {
  MySqlTlsMode mode = MySqlTlsMode::Disabled;
  TlsConfig config;
  bool operator==(const MySqlTlsConfig&) const = default;
};

// The `tls` of RedisConfig.
struct RedisTlsConfig {
  bool enabled = false;
  bool insecure = false;  // true: the server's host name is not verified
  TlsConfig config;
  bool operator==(const RedisTlsConfig&) const = default;
};

const char* postgres_tls_mode_name(PostgresTlsMode mode);
const char* mysql_tls_mode_name(MySqlTlsMode mode);

}  // namespace velmorine::connection_config

// The secret fields of a configuration: the texts that may hold a secret
// reference ("env:", "file:", "exec:") and are resolved before a connect or
// a test. Which fields they are is marked in the records' field tables
// (json_schema.hpp); everything here walks those marks, so a new record's
// secrets are found as soon as its fields are marked.
#pragma once

#include <string>
#include <vector>

#include <connection_config/connection_config.hpp>
#include <connection_config/proxy.hpp>

namespace velmorine::connection_config {

// The secret texts present in the configuration, in resolution order: the
// record's fields in declaration order, into the variant that is set and
// the optional parts that are present, so the proxy (every record's last
// field) comes last. Pointers into `config`, valid while it is unmoved.
std::vector<std::string*> secret_texts(ConnectionConfig& config);

// The same for an SSH proxy alone: its password or its key's passphrase.
std::vector<std::string*> secret_texts(ProxyConfig& proxy);

// Every secret field a kind's record can hold, as paths of JSON keys with
// the variant tag in brackets where a choice decides ("password",
// "auth[jwt].token", "proxy[ssh].auth[password].password"), in field order.
std::vector<std::string> secret_field_paths(ConnectionKind kind);

}  // namespace velmorine::connection_config

/*
 * Looks up connection kinds by exact, case-sensitive name, with an empty result for an unknown
 * one, and gives TLS modes their fixed names.
 */
#include <connection_config/kinds.hpp>
#include <connection_config/tls.hpp>

namespace velmorine::connection_config {

std::optional<ConnectionKind> find_connection_kind(std::string_view name) {
  for (const auto& accepted : accepted_connection_kind_names)
    if (accepted.name == name) return accepted.kind;
  return std::nullopt;
}

// The cast holds only while SqlEngineKind numbers its values as connection_kind_names orders its
// first entries: a match at index 3 becomes the value 3.
std::optional<SqlEngineKind> find_sql_engine_kind(std::string_view name) {
  // No aliases and no key-value kinds: only the first 24 display names.
  for (std::size_t i = 0; i < sql_engine_kind_count; ++i)
    if (connection_kind_names[i] == name) return static_cast<SqlEngineKind>(i);
  return std::nullopt;
}

const char* postgres_tls_mode_name(PostgresTlsMode mode) {
  switch (mode) {
    case PostgresTlsMode::Disabled: return "Disabled";
    case PostgresTlsMode::Allow: return "Allow";
    case PostgresTlsMode::Preferred: return "Preferred";
    case PostgresTlsMode::Required: return "Required";
    case PostgresTlsMode::VerifyCa: return "VerifyCa";
    case PostgresTlsMode::VerifyFull: return "VerifyFull";
  }
  // Reached only by a value that no case names, such as one cast from an integer.
  return "Disabled";
}

const char* mysql_tls_mode_name(MySqlTlsMode mode) {
  switch (mode) {
    case MySqlTlsMode::Required: return "Required";
    case MySqlTlsMode::RequiredVerify: return "RequiredVerify";
    case MySqlTlsMode::Disabled: return "Disabled";
  }
  return "Disabled";
}

}  // namespace velmorine::connection_config

/*
 * Turns a stored record into the settings a client is opened with, replacing absent fields with
 * defaults, and converts client errors into database errors.
 */
#include <engines/sqlserver/sqlserver.hpp>

namespace velmorine::engines::sqlserver {

SqlServerSettings mssql_client_config(connection_config::MsSqlConfig record) {
  SqlServerSettings s;
  // Only an absent host or "." is replaced; an empty string is passed on as it is.
  s.client.host = record.host && *record.host != "." ? *record.host : "localhost";
  s.client.port = record.port.value_or(1433);
  s.client.database = std::move(record.database);
  s.client.application_name = "Velmorine";
  s.client.trust_server_certificate = record.trust_server_certificate.value_or(false);
  s.client.readonly_intent = record.readonly;
  // Any other kind of authentication in the record becomes an integrated login.
  if (auto* login = std::get_if<connection_config::MsSqlServerAuth>(&record.auth))
    s.client.auth = tds::SqlLogin{std::move(login->user), std::move(login->password)};
  else
    s.client.auth = tds::IntegratedLogin{};
  s.initial = std::move(record.initial);
  return s;
}

DatabaseError tds_error(const tds::TdsError& e) { return DatabaseError::of_client(e); }

}  // namespace velmorine::engines::sqlserver

/*
 * Supplies a default configuration and parses PEM text into a root certificate or client identity;
 * each parser returns its result without storing it in a configuration, and turns a parse failure
 * into a TLS error carrying the parser's text.
 */
#include <pgsq/config.hpp>

namespace velmorine::pgsq {

PgsqConfig pgsq_config_default() { return PgsqConfig{}; }

Result<net::RootCertificate, PgsqError> add_root_certificate_pem(const std::string& pem) {
  auto root = net::parse_root_certificate_pem(pem);
  if (!root) return fail(PgsqError::tls("invalid root certificate", root.error().text));
  return std::move(*root);
}

Result<net::ClientIdentity, PgsqError> client_identity_pem(const std::string& cert_pem, const std::string& key_pem) {
  auto identity = net::parse_client_identity_pem(cert_pem, key_pem);
  if (!identity) return fail(PgsqError::tls("invalid client certificate", identity.error().text));
  return std::move(*identity);
}

}  // namespace velmorine::pgsq

// TLS client sessions (TLS 1.2 and 1.3, OpenSSL) over any `Stream`.
//
// Verification is switched in two independent steps so that callers can offer
// "encrypt only", "verify the chain" and "verify the chain and the name": the
// chain check trusts the system's CA bundle plus an optional extra root, and
// the name check accepts DNS names and IP literals (checked against the
// certificate's IP subject-alternative names).
#pragma once

#include <net/stream.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

namespace velmorine::net {

// A failure of the TLS library, with its own text.
struct TlsError {
  std::string text;
  const std::string& message() const { return text; }
};

// One trusted root certificate, parsed from PEM.
class RootCertificate {
 public:
  X509* get() const { return cert_.get(); }

 private:
  friend Result<RootCertificate, TlsError> parse_root_certificate_pem(const std::string& pem);
  std::shared_ptr<X509> cert_;
};

// The client's certificate chain (its own certificate first) with its key.
class ClientIdentity {
 public:
  const std::vector<std::shared_ptr<X509>>& chain() const { return chain_; }
  EVP_PKEY* key() const { return key_.get(); }

 private:
  friend Result<ClientIdentity, TlsError> parse_client_identity_pem(const std::string& cert_pem,
                                                                    const std::string& key_pem);
  std::vector<std::shared_ptr<X509>> chain_;
  std::shared_ptr<EVP_PKEY> key_;
};

// The first certificate of a PEM text.
Result<RootCertificate, TlsError> parse_root_certificate_pem(const std::string& pem);
// `cert_pem`: one or more certificates; `key_pem`: an unencrypted PKCS#8 block
// ("BEGIN PRIVATE KEY") that matches the first certificate.
Result<ClientIdentity, TlsError> parse_client_identity_pem(const std::string& cert_pem, const std::string& key_pem);

// What a client offers in its hello, as OpenSSL's lists: the TLS 1.3 suites
// ("TLS_AES_256_GCM_SHA384:..."), the TLS 1.2 cipher list
// ("ECDHE-ECDSA-AES256-GCM-SHA384:...") and the key-exchange groups
// ("X25519:P-256:..."), each in order of preference.
struct TlsOffer {
  std::string tls13_suites;
  std::string tls12_ciphers;
  std::string groups;
};

// Whether OpenSSL takes every list of `offer`, with its text when it does not.
Result<void, TlsError> check_tls_offer(const TlsOffer& offer);

struct TlsOptions {
  // Sent as SNI (DNS names only: IP literals are never sent as SNI) and, with
  // `verify_host_name`, matched against the certificate.
  std::string server_name;
  bool verify_certificate = true;
  bool verify_host_name = true;  // only meaningful with verify_certificate
  std::optional<RootCertificate> root_certificate;
  std::optional<ClientIdentity> identity;
  // OpenSSL's defaults when absent.
  std::optional<TlsOffer> offer;
};

struct TlsConnectError {
  enum class Stage { BuildConnector, Handshake } stage;
  std::string text;  // the TLS library's text
  const std::string& message() const { return text; }
};

// Runs the client handshake over `transport` and returns the encrypted stream.
awaitable<Result<Stream, TlsConnectError>> tls_connect(Stream transport, TlsOptions options);

}  // namespace velmorine::net

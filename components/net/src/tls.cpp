#include <net/tls.hpp>

#include <boost/asio/ssl.hpp>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace velmorine::net {
namespace {

// Drains OpenSSL's error queue into one text ("a; b").
std::string openssl_errors(const char* fallback) {
  std::string text;
  while (unsigned long code = ERR_get_error()) {
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    if (!text.empty()) text += "; ";
    text += buf;
  }
  return text.empty() ? fallback : text;
}

std::shared_ptr<X509> own(X509* x) { return std::shared_ptr<X509>(x, X509_free); }

struct BioDeleter {
  void operator()(BIO* b) const { BIO_free(b); }
};
using Bio = std::unique_ptr<BIO, BioDeleter>;

Bio memory_bio(const std::string& text) { return Bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size()))); }

// The label of the first PEM block ("-----BEGIN <label>-----"), or empty.
std::string first_pem_label(const std::string& pem) {
  static const std::string begin = "-----BEGIN ";
  auto at = pem.find(begin);
  if (at == std::string::npos) return {};
  auto end = pem.find("-----", at + begin.size());
  if (end == std::string::npos) return {};
  return pem.substr(at + begin.size(), end - at - begin.size());
}

// Host text without the brackets of an IPv6 literal.
std::string bare_host(const std::string& host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
  return host;
}

bool is_ip_literal(const std::string& host) {
  boost::system::error_code ec;
  asio::ip::make_address(host, ec);
  return !ec;
}

class TlsStream final : public StreamImpl {
 public:
  TlsStream(std::shared_ptr<asio::ssl::context> ctx, Stream transport)
      : ctx_(std::move(ctx)), stream_(std::move(transport), *ctx_) {}

  asio::ssl::stream<Stream>& ssl() { return stream_; }

  asio::any_io_executor get_executor() override { return stream_.get_executor(); }
  void async_read_some(asio::mutable_buffer buffer, ReadHandler handler) override {
    stream_.async_read_some(buffer, std::move(handler));
  }
  void async_write_some(asio::const_buffer buffer, WriteHandler handler) override {
    stream_.async_write_some(buffer, std::move(handler));
  }
  void async_shutdown(ShutdownHandler handler) override { stream_.async_shutdown(std::move(handler)); }
  void close() override { stream_.next_layer().close(); }
  std::function<void()> ender() override { return stream_.next_layer().ender(); }

 private:
  std::shared_ptr<asio::ssl::context> ctx_;  // outlives the session that uses it
  asio::ssl::stream<Stream> stream_;
};

Result<void, std::string> apply_offer(SSL_CTX* raw, const TlsOffer& offer) {
  if (SSL_CTX_set_ciphersuites(raw, offer.tls13_suites.c_str()) != 1)
    return fail(openssl_errors("cannot offer the TLS 1.3 cipher suites"));
  if (SSL_CTX_set_cipher_list(raw, offer.tls12_ciphers.c_str()) != 1)
    return fail(openssl_errors("cannot offer the TLS 1.2 cipher suites"));
  if (SSL_CTX_set1_groups_list(raw, offer.groups.c_str()) != 1)
    return fail(openssl_errors("cannot offer the key-exchange groups"));
  return {};
}

Result<std::shared_ptr<asio::ssl::context>, std::string> build_context(const TlsOptions& options) {
  ERR_clear_error();
  auto ctx = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
  SSL_CTX* raw = ctx->native_handle();
  if (SSL_CTX_set_min_proto_version(raw, TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_max_proto_version(raw, TLS1_3_VERSION) != 1) {
    return fail(openssl_errors("cannot restrict the protocol versions"));
  }
  if (options.offer) {
    if (auto offered = apply_offer(raw, *options.offer); !offered) return fail(std::move(offered.error()));
  }
  if (options.verify_certificate) {
    // The system bundle stays trusted; a missing bundle is not an error as
    // long as the extra root can still verify the chain.
    SSL_CTX_set_default_verify_paths(raw);
    ERR_clear_error();
    if (options.root_certificate && X509_STORE_add_cert(SSL_CTX_get_cert_store(raw), options.root_certificate->get()) != 1) {
      return fail(openssl_errors("cannot add the root certificate"));
    }
    SSL_CTX_set_verify(raw, SSL_VERIFY_PEER, nullptr);
  } else {
    SSL_CTX_set_verify(raw, SSL_VERIFY_NONE, nullptr);
  }
  if (options.identity) {
    const auto& chain = options.identity->chain();
    if (SSL_CTX_use_certificate(raw, chain.front().get()) != 1) return fail(openssl_errors("cannot use the certificate"));
    for (std::size_t i = 1; i < chain.size(); ++i) {
      if (SSL_CTX_add1_chain_cert(raw, chain[i].get()) != 1) return fail(openssl_errors("cannot use the chain"));
    }
    if (SSL_CTX_use_PrivateKey(raw, options.identity->key()) != 1 || SSL_CTX_check_private_key(raw) != 1) {
      return fail(openssl_errors("cannot use the private key"));
    }
  }
  return ctx;
}

// Names the handshake failure as precisely as OpenSSL lets us: the
// verification result says why a certificate was refused.
std::string handshake_failure_text(SSL* ssl, const boost::system::error_code& ec) {
  std::string text = ec.message();
  long verify = SSL_get_verify_result(ssl);
  if (verify != X509_V_OK) text += ": " + std::string(X509_verify_cert_error_string(verify));
  return text;
}

}  // namespace

Result<void, TlsError> check_tls_offer(const TlsOffer& offer) {
  ERR_clear_error();
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(SSL_CTX_new(TLS_client_method()), &SSL_CTX_free);
  if (!ctx) return fail(TlsError{openssl_errors("cannot make a TLS context")});
  if (auto offered = apply_offer(ctx.get(), offer); !offered) return fail(TlsError{std::move(offered.error())});
  return {};
}

Result<RootCertificate, TlsError> parse_root_certificate_pem(const std::string& pem) {
  ERR_clear_error();
  auto bio = memory_bio(pem);
  X509* cert = bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr;
  if (!cert) return fail(TlsError{openssl_errors("no certificate found")});
  RootCertificate root;
  root.cert_ = own(cert);
  return root;
}

Result<ClientIdentity, TlsError> parse_client_identity_pem(const std::string& cert_pem, const std::string& key_pem) {
  ERR_clear_error();
  ClientIdentity identity;
  auto certs = memory_bio(cert_pem);
  while (certs) {
    X509* cert = PEM_read_bio_X509(certs.get(), nullptr, nullptr, nullptr);
    if (!cert) break;
    identity.chain_.push_back(own(cert));
  }
  ERR_clear_error();  // the loop always ends with a "no start line"
  if (identity.chain_.empty()) return fail(TlsError{"no certificate found in the certificate text"});

  if (first_pem_label(key_pem) != "PRIVATE KEY") return fail(TlsError{"the key is not an unencrypted PKCS#8 PEM block"});
  auto key_bio = memory_bio(key_pem);
  EVP_PKEY* key = key_bio ? PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr) : nullptr;
  if (!key) return fail(TlsError{openssl_errors("unreadable private key")});
  identity.key_ = std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free);
  if (X509_check_private_key(identity.chain_.front().get(), key) != 1) {
    ERR_clear_error();
    return fail(TlsError{"the private key does not match the certificate"});
  }
  return identity;
}

awaitable<Result<Stream, TlsConnectError>> tls_connect(Stream transport, TlsOptions options) {
  using Stage = TlsConnectError::Stage;
  auto ctx = build_context(options);
  if (!ctx) co_return fail(TlsConnectError{Stage::BuildConnector, ctx.error()});

  auto impl = std::make_unique<TlsStream>(std::move(*ctx), std::move(transport));
  SSL* ssl = impl->ssl().native_handle();
  std::string host = bare_host(options.server_name);
  bool ip = is_ip_literal(host);
  ERR_clear_error();
  if (!ip && !host.empty() && SSL_set_tlsext_host_name(ssl, host.c_str()) != 1) {
    co_return fail(TlsConnectError{Stage::BuildConnector, openssl_errors("cannot set the server name")});
  }
  if (options.verify_certificate && options.verify_host_name) {
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    int ok = ip ? X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) : X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0);
    if (ok != 1) co_return fail(TlsConnectError{Stage::BuildConnector, openssl_errors("cannot set the host name check")});
  }

  auto [ec] = co_await impl->ssl().async_handshake(asio::ssl::stream_base::client, asio::as_tuple(asio::use_awaitable));
  if (ec) co_return fail(TlsConnectError{Stage::Handshake, handshake_failure_text(ssl, ec)});
  co_return Stream(std::move(impl));
}

}  // namespace velmorine::net

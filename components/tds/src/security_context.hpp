// The client's side of an integrated login: a GSSAPI security context with
// the SPNEGO mechanism, which SQL Server's Negotiate package accepts. On this
// platform the user's login is their Kerberos ticket cache (kinit), so the
// credentials are the cache's default ones; no name or password is known here.
//
// Every call may block (the library asks the KDC for a service ticket): the
// client runs them on the blocking pool.
#pragma once

#include <tds/error.hpp>
#include <runtime/result.hpp>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace velmorine::tds {

// "MSSQLSvc/<host>:<port>", the name SQL Server registers its service under.
std::string service_principal(const std::string& host, std::uint16_t port);

struct SecurityStep {
  std::string token;      // to send to the server; empty when there is nothing to send
  bool complete = false;  // the context is established on our side
};

class SecurityContext {
 public:
  explicit SecurityContext(std::string service_principal);
  ~SecurityContext();
  SecurityContext(const SecurityContext&) = delete;
  SecurityContext& operator=(const SecurityContext&) = delete;

  // The first token. Fails with a text that says so when there is no ticket.
  Result<SecurityStep, TdsError> start();
  // The server's next token.
  Result<SecurityStep, TdsError> step(std::span<const std::uint8_t> server_token);
  bool complete() const { return complete_; }

 private:
  Result<SecurityStep, TdsError> advance(std::span<const std::uint8_t> input);
  struct Handles;
  std::string target_;
  std::unique_ptr<Handles> handles_;
  bool complete_ = false;
};

}  // namespace velmorine::tds

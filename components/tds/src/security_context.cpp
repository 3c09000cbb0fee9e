/*
 * Runs the client side of integrated login through GSSAPI, producing the tokens that are exchanged
 * with the server. start checks for a usable Kerberos ticket, imports the service name and makes
 * the first token; step feeds each server token in and yields the next one. Both end in advance,
 * which keeps the negotiation's state in one context handle and records when it is complete. start
 * has to come first, and step refuses tokens before it has named the target or after completion.
 */
#include "security_context.hpp"

#include <gssapi/gssapi.h>
#include <gssapi/gssapi_krb5.h>

namespace velmorine::tds {

// Owns the two library handles. Each is compared with its empty value first, so a login that
// stopped early releases only what it obtained.
struct SecurityContext::Handles {
  gss_name_t target = GSS_C_NO_NAME;
  gss_ctx_id_t context = GSS_C_NO_CONTEXT;
  ~Handles() {
    OM_uint32 minor = 0;
    if (context != GSS_C_NO_CONTEXT) gss_delete_sec_context(&minor, &context, GSS_C_NO_BUFFER);
    if (target != GSS_C_NO_NAME) gss_release_name(&minor, &target);
  }
};

namespace {

// 1.3.6.1.5.5.2
gss_OID_desc spnego_mechanism = {6, const_cast<char*>("\x2b\x06\x01\x05\x05\x02")};

void append_status(std::string& out, OM_uint32 code, int type) {
  OM_uint32 more = 0;
  // One status code can stand for several messages. `more` is the library's position in them and
  // returns to 0 after the last, and the texts are joined with "; ".
  do {
    OM_uint32 minor = 0;
    gss_buffer_desc text = GSS_C_EMPTY_BUFFER;
    if (GSS_ERROR(gss_display_status(&minor, code, type, GSS_C_NO_OID, &more, &text))) return;
    if (text.length != 0) {
      if (!out.empty()) out += "; ";
      out.append(static_cast<const char*>(text.value), text.length);
    }
    gss_release_buffer(&minor, &text);
  } while (more != 0);
}

// The mechanism's own reason when it gave one ("Server ... not found in
// Kerberos database"); the generic major text only when it did not.
std::string status_text(OM_uint32 major, OM_uint32 minor) {
  std::string out;
  if (minor != 0) append_status(out, minor, GSS_C_MECH_CODE);
  if (out.empty()) append_status(out, major, GSS_C_GSS_CODE);
  return out;
}

TdsError failure(std::string text) { return TdsError::of(ErrorKind::Authentication, std::move(text)); }

// SPNEGO hides why it has nothing to offer ("cannot find mechanisms to
// negotiate"); asking Kerberos for the cache's credentials first says it in
// the user's terms.
Result<void, TdsError> check_ticket() {
  // Restricts the request to Kerberos, so that the error is about the ticket and not about
  // negotiation.
  gss_OID_set_desc kerberos_only = {1, const_cast<gss_OID>(gss_mech_krb5)};
  gss_cred_id_t credentials = GSS_C_NO_CREDENTIAL;
  OM_uint32 minor = 0, lifetime = 0;
  const OM_uint32 major = gss_acquire_cred(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE, &kerberos_only, GSS_C_INITIATE,
                                           &credentials, nullptr, &lifetime);
  // The credential is wanted only for its status and lifetime, so it is released at once; advance
  // asks for the default one itself.
  if (credentials != GSS_C_NO_CREDENTIAL) {
    OM_uint32 ignored = 0;
    gss_release_cred(&ignored, &credentials);
  }
  // An expired ticket can show up as an error or as success with no lifetime left. Both are caught
  // before the general error below, which would say that no ticket exists.
  if (GSS_ROUTINE_ERROR(major) == GSS_S_CREDENTIALS_EXPIRED || (!GSS_ERROR(major) && lifetime == 0))
    return fail(failure("The Kerberos ticket for integrated authentication has expired (run kinit to get a new "
                        "one)"));
  if (GSS_ERROR(major))
    return fail(failure("No Kerberos ticket is available for integrated authentication (run kinit to get one): " +
                        status_text(major, minor)));
  return {};
}

}  // namespace

std::string service_principal(const std::string& host, std::uint16_t port) {
  return "MSSQLSvc/" + host + ":" + std::to_string(port);
}

SecurityContext::SecurityContext(std::string service_principal)
    : target_(std::move(service_principal)), handles_(std::make_unique<Handles>()) {}

SecurityContext::~SecurityContext() = default;

Result<SecurityStep, TdsError> SecurityContext::start() {
  if (auto ticket = check_ticket(); !ticket) return fail(std::move(ticket.error()));
  gss_buffer_desc name{target_.size(), target_.data()};
  OM_uint32 minor = 0;
  // A Kerberos principal without a realm: the default realm completes it.
  const OM_uint32 major = gss_import_name(&minor, &name, GSS_KRB5_NT_PRINCIPAL_NAME, &handles_->target);
  if (GSS_ERROR(major))
    return fail(failure("The service principal " + target_ + " is not a valid name: " + status_text(major, minor)));
  // No server token exists yet, and the empty input tells advance to begin the exchange.
  return advance({});
}

Result<SecurityStep, TdsError> SecurityContext::step(std::span<const std::uint8_t> server_token) {
  if (complete_ || handles_->target == GSS_C_NO_NAME)
    return fail(TdsError::protocol("the server sent a security token the login did not expect"));
  return advance(server_token);
}

Result<SecurityStep, TdsError> SecurityContext::advance(std::span<const std::uint8_t> input) {
  gss_buffer_desc in{input.size(), const_cast<std::uint8_t*>(input.data())};
  gss_buffer_desc out = GSS_C_EMPTY_BUFFER;
  OM_uint32 minor = 0;
  // Mutual: the server proves it holds the service's key. No delegation:
  // the user's ticket-granting ticket never leaves this machine.
  const OM_uint32 major = gss_init_sec_context(
      &minor, GSS_C_NO_CREDENTIAL, &handles_->context, handles_->target, &spnego_mechanism,
      GSS_C_MUTUAL_FLAG | GSS_C_REPLAY_FLAG | GSS_C_SEQUENCE_FLAG, 0, GSS_C_NO_CHANNEL_BINDINGS,
      input.empty() ? GSS_C_NO_BUFFER : &in, nullptr, &out, nullptr, nullptr);
  SecurityStep step;
  // Copied before the library's buffer is released. A token can come with the final step too, so
  // the caller must look at it even when `complete` is set.
  if (out.length != 0) step.token.assign(static_cast<const char*>(out.value), out.length);
  // A separate variable, because `minor` still holds the reason that status_text reports below.
  // Releasing before the error test frees the buffer on both paths.
  OM_uint32 ignored = 0;
  gss_release_buffer(&ignored, &out);
  if (GSS_ERROR(major))
    return fail(failure("Integrated authentication to " + target_ + " failed: " + status_text(major, minor)));
  // Without the continue flag the library expects nothing more from the server, and from here on
  // step rejects further tokens.
  complete_ = step.complete = !(major & GSS_S_CONTINUE_NEEDED);
  return step;
}

}  // namespace velmorine::tds

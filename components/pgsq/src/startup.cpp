// Start-up and authentication: the StartupMessage, then cleartext, MD5 or
// SCRAM-SHA-256 answers until ReadyForQuery.
#include <pgsq/client.hpp>

#include "scram.hpp"

#include <algorithm>

namespace velmorine::pgsq {
namespace {

// Takes a newly opened stream through the PostgreSQL login until the server is ready for queries.
// pgsq_startup sends the parameters built here, then answers the server's requests in a loop; a
// SASL request hands the stream to sasl_auth, which runs the SCRAM exchange and returns control to
// the loop. In the middle of that exchange derive_key computes the costly key, on a thread pool
// when one is configured. Answers are encoded into stream.out() and leave only with flush_out, so
// each one is flushed before the next read.
std::map<std::string, std::string> startup_parameters(const PgsqConfig& config) {
  std::map<std::string, std::string> params{
      {"DateStyle", "ISO, MDY"},
      {"TimeZone", "UTC"},
      {"client_encoding", "UTF8"},
      {"database", config.database},
      {"user", config.user},
  };
  if (config.application_name) params["application_name"] = *config.application_name;
  if (config.extra_float_digits) params["extra_float_digits"] = *config.extra_float_digits;
  return params;
}

// A derivation handed to the blocking pool; the connecting task resumes on its
// own executor once the key is ready.
struct PoolDerivation {
  // The suspended coroutine and the pool's task share one job, so this runs when the last of them
  // lets go of it.
  ~PoolDerivation() { std::fill(password.begin(), password.end(), '\0'); }
  std::string password, salt;
  std::uint32_t iterations = 0;
  Digest key{};
};

// A null pool means the key is computed right here, holding the calling thread until it is done.
// Both parameters are taken by value because their strings are moved into the job.
awaitable<Digest> derive_key(std::string password, ScramServerFirst first, asio::thread_pool* pool) {
  // Even the default count costs milliseconds of CPU: the async workers never pay it.
  if (!pool) co_return scram_salted_password(password, first.salt, first.iterations);
  auto job = std::make_shared<PoolDerivation>();
  job->password = std::move(password);
  job->salt = std::move(first.salt);
  job->iterations = first.iterations;
  auto initiate = [pool, job](auto handler) {
    // While the pool computes, the connecting executor may have nothing else pending; the guard
    // keeps its context from running out of work and stopping before the handler comes back.
    auto work = asio::make_work_guard(asio::get_associated_executor(handler));
    asio::post(*pool, [h = std::move(handler), job, work = std::move(work)]() mutable {
      job->key = scram_salted_password(job->password, job->salt, job->iterations);
      auto home = work.get_executor();
      // Calling the handler directly would resume the coroutine on a pool thread; posting it to
      // its own executor keeps the stream's work there.
      asio::post(home, [h = std::move(h)]() mutable { std::move(h)(); });
    });
  };
  // The completion carries no value, hence void(): the key travels in the shared job, written
  // before the handler is posted and read after it has run.
  co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(initiate, asio::use_awaitable);
  co_return job->key;
}

awaitable<Result<void, PgsqError>> sasl_auth(PgStream& stream, const PgsqConfig& config,
                                             std::vector<std::string> mechanisms) {
  bool offered = false;
  for (const auto& m : mechanisms) offered = offered || m == "SCRAM-SHA-256" || m == "SCRAM-SHA-256-PLUS";
  if (!offered) {
    std::string names;
    for (std::size_t i = 0; i < mechanisms.size(); ++i) names += (i ? ", " : "") + mechanisms[i];
    co_return fail(PgsqError::msg("unsupported SASL authentication mechanisms '" + names + "'"));
  }
  auto scram = ScramClient::start(config.user, make_scram_nonce());
  if (!scram) co_return fail(scram.error());

  // The mechanism named is plain SCRAM-SHA-256 even when the PLUS variant is on offer too, since
  // ScramClient does no channel binding.
  auto enc = encode_sasl_initial_response(stream.out(), "SCRAM-SHA-256", scram->client_first_message());
  if (!enc) co_return fail(enc.error());
  if (auto w = co_await stream.flush_out(); !w) co_return fail(w.error());

  auto cont = co_await stream.read_backend_message();
  if (!cont) co_return fail(cont.error());
  auto* auth = std::get_if<Authentication>(&*cont);
  if (!auth || auth->request != Authentication::Request::SASLContinue) {
    co_return fail(PgsqError::unexpected("SASLContinue", debug_text(*cont)));
  }
  auto first = scram->read_server_first(auth->data);
  if (!first) co_return fail(first.error());
  // A missing password is derived as an empty one. *first is copied into the call, so its salt and
  // count are still intact for client_final_message below.
  Digest salted = co_await derive_key(config.password.value_or(""), *first, config.blocking_pool);
  auto final_message = scram->client_final_message(*first, salted);
  // Cleared before the result is checked, so the success and failure paths both leave it zeroed.
  salted.fill(0);
  if (!final_message) co_return fail(final_message.error());
  encode_sasl_response(stream.out(), *final_message);
  if (auto w = co_await stream.flush_out(); !w) co_return fail(w.error());

  auto fin = co_await stream.read_backend_message();
  if (!fin) co_return fail(fin.error());
  // A server that rejects the proof answers with an ErrorResponse in place of SASLFinal; its
  // fields become the error the caller sees.
  if (auto* e = std::get_if<ErrorResponse>(&*fin)) co_return fail(format_pg_error_fields(e->fields));
  auth = std::get_if<Authentication>(&*fin);
  if (!auth || auth->request != Authentication::Request::SASLFinal) {
    co_return fail(PgsqError::unexpected("SASLFinal", debug_text(*fin)));
  }
  // The server has to prove itself as well: a signature that does not match fails the login even
  // though the server accepted ours.
  co_return scram->verify_server_final(auth->data);
}

}  // namespace

awaitable<Result<void, PgsqError>> pgsq_startup(PgStream& stream, const PgsqConfig& config) {
  auto enc = encode_startup(stream.out(), startup_parameters(config));
  if (!enc) co_return fail(enc.error());
  if (auto w = co_await stream.flush_out(); !w) co_return fail(w.error());

  using R = Authentication::Request;
  for (;;) {
    auto m = co_await stream.read_backend_message();
    if (!m) co_return fail(m.error());
    if (std::holds_alternative<ReadyForQuery>(*m)) co_return Result<void, PgsqError>{};
    if (auto* e = std::get_if<ErrorResponse>(&*m)) co_return fail(format_pg_error_fields(e->fields));
    auto* auth = std::get_if<Authentication>(&*m);
    if (!auth) co_return fail(PgsqError::unexpected("Authentication, ReadyForQuery, ErrorResponse", debug_text(*m)));
    switch (auth->request) {
      // Leaves the switch, not the loop: ReadyForQuery is still to come, and read_backend_message
      // passes over the parameter and key messages sent before it.
      case R::Ok: break;
      case R::CleartextPassword: {
        auto p = encode_password(stream.out(), config.password.value_or(""));
        if (!p) co_return fail(p.error());
        if (auto w = co_await stream.flush_out(); !w) co_return fail(w.error());
        break;
      }
      case R::MD5Password: {
        auto p = encode_password(stream.out(), md5_password_answer(config.user, config.password.value_or(""), auth->salt));
        if (!p) co_return fail(p.error());
        if (auto w = co_await stream.flush_out(); !w) co_return fail(w.error());
        break;
      }
      case R::SASL: {
        auto r = co_await sasl_auth(stream, config, std::move(auth->mechanisms));
        if (!r) co_return fail(r.error());
        break;
      }
      // sasl_auth reads its own SASLContinue and SASLFinal, so one that turns up here is out of
      // sequence and ends the login.
      case R::KerberosV5:
      case R::SASLContinue:
      case R::SASLFinal:
        co_return fail(PgsqError::msg("unsupported authentication method: " + debug_text(*auth)));
    }
  }
}

}  // namespace velmorine::pgsq

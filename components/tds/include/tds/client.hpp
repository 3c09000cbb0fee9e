// One open connection to a SQL Server: TCP, TLS for everything after the
// pre-login, a SQL login, then one request at a time.
//
// A request's whole answer is read before the call returns, so a request
// never finds anything of an earlier one on the wire. What the server may
// send is bounded: each packet by the protocol's largest packet size, each
// answer by the configuration's `max_response_bytes` and a number of packets
// that follows from it; a server that breaks a bound ends the connection with
// a protocol error.
#pragma once

#include <tds/config.hpp>
#include <tds/error.hpp>
#include <tds/response.hpp>
#include <runtime/asio.hpp>
#include <runtime/result.hpp>

#include <cstddef>
#include <memory>
#include <string>

namespace velmorine::tds {

// How much of an answer a request keeps.
enum class Keep : std::uint8_t {
  FirstResultSet,    // every result set is read; only the first one's rows are kept
  UntilFirstResult,  // only what comes before the first result set's metadata is examined
};

class Client {
 public:
  struct State;
  Client() = default;
  explicit Client(std::shared_ptr<State> s) : state_(std::move(s)) {}

  // Connects, negotiates encryption (full encryption or nothing), logs in.
  static awaitable<Result<Client, TdsError>> connect(ClientConfig config);

  // The text as one SQL batch.
  awaitable<Result<Response, TdsError>> batch(std::string sql, Keep keep = Keep::FirstResultSet);
  // The text as a call of sp_executesql with no parameters.
  awaitable<Result<Response, TdsError>> execute_sql(std::string sql);

  explicit operator bool() const { return state_ != nullptr; }
  void close();

 private:
  std::shared_ptr<State> state_;
};

}  // namespace velmorine::tds

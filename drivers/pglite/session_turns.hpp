// Whose turn it is on the one PGlite session of a directory. The serving
// process runs one message at a time and, while a connection has a
// transaction open, only that connection's messages: any other connection's
// message would wait in its queue for as long as the transaction stays open,
// with no bound and no word. So the connections of this process take turns
// here first: one exchange at a time, and none for another connection while
// one holds a transaction, waiting for that at most a bound and then giving
// up with a text that says why.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

namespace velmorine::drivers::pglite {

inline constexpr auto transaction_wait = std::chrono::seconds(5);
inline constexpr const char* held_by_another_text =
    "Another window holds a transaction on this PGlite database: commit or roll it back there, then try again";

class SessionTurns {
 public:
  // Waits until `who` may use the session: no other exchange in flight, and
  // no transaction open on another connection. A running exchange is waited
  // for (a statement ends); a transaction held open elsewhere at most `bound`
  // from when it is first seen, after which this answers false. Once `who`
  // has waited out one open transaction, its next calls while that same
  // transaction stays open answer false at once (a window's queued commands
  // each answer now, not one bound after another).
  bool begin(const void* who, std::chrono::milliseconds bound = transaction_wait);
  // Ends the exchange `begin` allowed; `in_transaction` tells whether `who`
  // has a transaction open after it.
  void end(const void* who, bool in_transaction);
  // `who` has closed: the server rolls back whatever it had open.
  void forget(const void* who);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  const void* in_flight_ = nullptr;
  const void* holder_ = nullptr;
  std::uint64_t transaction_ = 0;  // counts the transactions held open
  std::map<const void*, std::uint64_t> waited_out_;  // who gave up on which of them
};

}  // namespace velmorine::drivers::pglite

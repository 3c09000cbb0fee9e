// Numbered HTTP requests ("resource ids") whose transfers the back end's HTTP
// client (components/http) runs, kept by a thread of the engine's own. Every
// public call returns at once; its completion runs later on the engine's
// thread, must not block, and must not destroy the engine.
//
// A body is read through a buffer of `max_buffered` bytes: while it is full
// the transfer stops reading from the connection until the page reads.
//
// A request lives from `create` until its body has been read to the end, it
// is cancelled, or it fails. A request nobody touches for `idle_timeout` while
// no call on it is waiting (its window went away, say) is dropped, and at most
// `max_open` requests exist at once, so a page that forgets its requests
// cannot pile them up.
#pragma once

#include <http_fetch/request.hpp>
#include <runtime/job.hpp>

#include <chrono>
#include <cstddef>
#include <memory>

namespace velmorine::http_fetch {

template <class T>
using Completion = runtime::UniqueFunction<void(Result<T, FetchError>)>;

struct EngineOptions {
  // Unread body bytes held per request before the transfer is paused.
  std::size_t max_buffered = 1024 * 1024;
  std::size_t max_open = 256;
  std::chrono::milliseconds idle_timeout{std::chrono::minutes(5)};
};

class Engine {
 public:
  explicit Engine(EngineOptions options = {});
  ~Engine();  // shutdown(Pending::answer)
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Checks the request (see validate_request) and numbers it; nothing is sent.
  void create(RequestSpec spec, Completion<Rid> done);
  // Sends the request and completes when the response's headers are in.
  void send(Rid rid, Completion<ResponseHead> done);
  // The body bytes received since the last read, waiting until there are
  // some or the body ended. The finished chunk frees the request.
  void read_body(Rid rid, Completion<BodyChunk> done);
  // Abort the request in any state and free it; a waiting send or read
  // completes with "Request cancelled".
  void cancel(Rid rid, Completion<void> done);

  // Requests that exist now (for tests and diagnostics).
  std::size_t open_requests() const;

  enum class Pending {
    answer,   // waiting calls complete with the shut-down error
    abandon,  // waiting calls are dropped unanswered: at process exit the pages
              // and the shell that would carry their answers are already gone
  };
  // Stops the thread and frees every request. Later calls fail with the
  // shut-down error. Idempotent.
  void shutdown(Pending pending);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velmorine::http_fetch

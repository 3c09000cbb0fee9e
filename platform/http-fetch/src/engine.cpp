#include <http_fetch/engine.hpp>

#include <http/body_stream.hpp>
#include <http/client.hpp>
#include <runtime/ascii_case.hpp>
#include <runtime/asio.hpp>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace velmorine::http_fetch {
namespace {

using Clock = std::chrono::steady_clock;
using runtime::Job;

// Look for forgotten requests at least this often.
constexpr std::chrono::milliseconds kSweepEvery{1000};

// At process exit a waiting call's answer would go through a shell that no
// longer exists; the memory is reclaimed with the process anyway.
template <class T>
void abandon(T&& thing) {
  (void)new std::decay_t<T>(std::forward<T>(thing));
}

template <class T>
T take(T& slot) {
  T out = std::move(slot);
  slot = T();
  return out;
}

// Whether a header of the page's carries a credential: the names that hold
// one (an AI provider's "x-api-key" or "x-goog-api-key", a bearer token,
// a cookie). libcurl itself drops only Authorization and Cookie when a
// redirection changes the host, so these must not follow one elsewhere.
bool credential_header(std::string_view name) {
  const std::string n = runtime::ascii_lowercase(name);
  if (n == "authorization" || n == "proxy-authorization" || n == "cookie") return true;
  for (std::string_view part : {"key", "token", "secret", "auth", "password", "session"})
    if (n.find(part) != std::string::npos) return true;
  return false;
}

// The pages' requests go out as a browser frames them, on the one HTTP
// client of the back end: no overall time limit (answers stream for as long
// as they take), libcurl's own connect limit unless the page names one.
http::ClientOptions page_client_options() {
  http::ClientOptions o;
  o.connect_timeout = std::chrono::milliseconds(0);  // libcurl's default
  o.timeout = std::chrono::milliseconds(0);
  o.max_redirections = kDefaultMaxRedirections;
  o.user_agent = "velmorine";
  o.max_body_bytes = 0;  // every body is streamed, bounded by its buffer
  return o;
}

ResponseHead head_of(http::Response response) {
  ResponseHead head;
  head.status = response.status;
  head.status_text = std::move(response.reason);
  head.url = std::move(response.url);
  for (const auto& [name, value] : response.headers) head.headers.emplace_back(name, value);
  return head;
}

}  // namespace

class Engine::Impl {
 public:
  struct Transfer {
    enum class Stage { created, sending, receiving };

    Rid rid = 0;
    RequestSpec spec;
    Stage stage = Stage::created;
    bool released = false;  // freed: whatever the client still reports is dropped
    bool running = false;   // a send is with the client
    asio::cancellation_signal cancel;
    std::shared_ptr<http::BodyStream> stream;
    Completion<ResponseHead> on_head;

    bool body_ended = false;
    std::optional<FetchError> body_error;
    Completion<BodyChunk> on_chunk;

    Clock::time_point touched = Clock::now();
  };
  using TransferPtr = std::shared_ptr<Transfer>;

  explicit Impl(EngineOptions options)
      : options_(options), work_(asio::make_work_guard(io_)), sweep_(io_), client_(page_client_options()) {
    schedule_sweep();
    thread_ = std::thread([this] { io_.run(); });
  }

  ~Impl() { stop(Pending::answer); }

  // Runs `job` on the engine's thread; after shut-down runs it right here,
  // where it finds the engine closed and answers with the shut-down error.
  void post(Job job) {
    {
      std::lock_guard lock(mutex_);
      if (accepting_) {
        asio::post(io_, std::move(job));
        return;
      }
    }
    job();
  }

  void stop(Pending pending) {
    bool first = false;
    {
      std::lock_guard lock(mutex_);
      if (!stop_requested_) {
        stop_requested_ = true;
        first = true;
        pending_ = pending;
      }
    }
    if (first) asio::post(io_, [this] { close_on_thread(); });
    std::lock_guard lock(join_mutex_);
    if (thread_.joinable()) thread_.join();
  }

  bool closed() const { return closed_; }
  std::size_t open_requests() const { return open_count_; }

  // Answers a call that came after shut-down, or drops it at process exit.
  template <class T>
  void refuse(Completion<T> done) {
    if (abandoning()) return abandon(std::move(done));
    done(fail(FetchError{FetchErrorKind::ShutDown, {}}));
  }

  // ---- everything below runs on the engine's thread ----

  void create(RequestSpec spec, Completion<Rid> done) {
    if (transfers_.size() >= options_.max_open)
      return done(fail(FetchError{FetchErrorKind::TooManyRequests, std::to_string(options_.max_open)}));
    auto t = std::make_shared<Transfer>();
    t->rid = next_rid_++;
    t->spec = std::move(spec);
    Rid rid = t->rid;
    transfers_.emplace(rid, std::move(t));
    open_count_ = transfers_.size();
    done(rid);
  }

  void send(Rid rid, Completion<ResponseHead> done) {
    TransferPtr t = find(rid);
    if (!t) return done(fail(unknown(rid)));
    if (t->stage != Transfer::Stage::created)
      return done(fail(FetchError{FetchErrorKind::AlreadySent, std::to_string(rid)}));
    t->touched = Clock::now();
    t->stage = Transfer::Stage::sending;
    t->on_head = std::move(done);
    t->running = true;
    asio::co_spawn(io_, run(t, request_for(t)), asio::bind_cancellation_slot(t->cancel.slot(), asio::detached));
  }

  void read_body(Rid rid, Completion<BodyChunk> done) {
    TransferPtr t = find(rid);
    if (!t) return done(fail(unknown(rid)));
    if (t->stage != Transfer::Stage::receiving)
      return done(fail(FetchError{FetchErrorKind::NoResponseYet, std::to_string(rid)}));
    if (t->on_chunk) return done(fail(FetchError{FetchErrorKind::ReadPending, std::to_string(rid)}));
    t->touched = Clock::now();
    t->on_chunk = std::move(done);
    flush_read(*t);
  }

  void cancel(Rid rid, Completion<void> done) {
    TransferPtr t = find(rid);
    if (!t) return done(fail(unknown(rid)));
    auto head = take(t->on_head);
    auto chunk = take(t->on_chunk);
    release(rid);
    FetchError cancelled{FetchErrorKind::Cancelled, {}};
    if (head) head(fail(cancelled));
    if (chunk) chunk(fail(cancelled));
    done({});
  }

 private:
  static FetchError unknown(Rid rid) { return FetchError{FetchErrorKind::UnknownRid, std::to_string(rid)}; }

  bool abandoning() {
    std::lock_guard lock(mutex_);
    return pending_ == Pending::abandon;
  }

  TransferPtr find(Rid rid) {
    auto it = transfers_.find(rid);
    return it == transfers_.end() ? nullptr : it->second;
  }

  // A transfer still with the client is cancelled there: the client drops
  // it and closes its connection; its late completion finds it released.
  void release(Rid rid) {
    auto it = transfers_.find(rid);
    if (it == transfers_.end()) return;
    TransferPtr t = it->second;
    transfers_.erase(it);
    open_count_ = transfers_.size();
    t->released = true;
    if (t->running) t->cancel.emit(asio::cancellation_type::terminal);
  }

  // The page's request in the client's terms. The head and the body's
  // arrival come back on the client's thread and are posted here.
  http::Request request_for(const TransferPtr& t) {
    const RequestSpec& s = t->spec;
    http::Request r;
    r.method = s.method;
    r.url = s.url;
    r.resolve_dot_segments = true;  // as the page's own fetch would
    for (const auto& [name, value] : s.headers) {
      if (credential_header(name)) r.stay_on_origin = true;
      r.headers.append(name, value);
    }
    // A POST, PUT or PATCH without a body still says so with a zero length.
    r.posts_body = s.body.has_value() || s.method == "POST" || s.method == "PUT" || s.method == "PATCH";
    if (s.body) r.body = *s.body;
    if (s.connect_timeout_ms && *s.connect_timeout_ms > 0)
      r.connect_timeout = std::chrono::milliseconds(*s.connect_timeout_ms);
    r.max_redirections = s.max_redirections;
    std::weak_ptr<Transfer> weak = t;
    t->stream = std::make_shared<http::BodyStream>(options_.max_buffered, [this, weak] {
      asio::post(io_, [this, weak] {
        if (auto t = weak.lock(); t && !t->released) flush_read(*t);
      });
    });
    r.stream = t->stream;
    r.on_head = [this, weak](http::Response head) {
      asio::post(io_, [this, weak, head = std::move(head)]() mutable {
        if (auto t = weak.lock(); t && !t->released) deliver_head(*t, std::move(head));
      });
    };
    return r;
  }

  // Holds the transfer (and so its cancellation signal) until the client
  // has answered.
  awaitable<void> run(TransferPtr t, http::Request request) {
    // Freed before the coroutine first ran: its cancellation found no send.
    if (t->released) {
      t->running = false;
      co_return;
    }
    auto result = co_await client_.send(std::move(request));
    t->running = false;
    if (!t->released) on_done(*t, std::move(result));
  }

  void deliver_head(Transfer& t, http::Response head) {
    if (t.stage != Transfer::Stage::sending) return;
    t.stage = Transfer::Stage::receiving;
    t.touched = Clock::now();
    if (auto done = take(t.on_head)) done(head_of(std::move(head)));
  }

  // Answers a waiting read when there is something to answer with. Returns
  // true when that freed the transfer.
  bool flush_read(Transfer& t) {
    if (!t.on_chunk) return false;
    std::string data = t.stream ? t.stream->take() : std::string();
    if (!data.empty()) {
      const bool finished = t.body_ended && !t.body_error;
      auto done = take(t.on_chunk);
      t.touched = Clock::now();
      if (finished) release(t.rid);
      done(BodyChunk{std::move(data), finished});
      return finished;
    }
    if (!t.body_error && !t.body_ended) return false;
    auto done = take(t.on_chunk);
    auto error = t.body_error;
    release(t.rid);
    if (error) done(fail(*error));
    else done(BodyChunk{{}, true});
    return true;
  }

  void on_done(Transfer& t, Result<http::Response, http::HttpFailure> result) {
    if (!result) {
      const http::HttpFailure& f = result.error();
      // libcurl's own description of what went wrong, as the page shows it.
      FetchError error{FetchErrorKind::Transport, f.causes.empty() ? f.text : f.causes.back().text};
      if (t.stage != Transfer::Stage::receiving) {
        auto done = take(t.on_head);
        release(t.rid);
        if (done) done(fail(std::move(error)));
        return;
      }
      t.body_error = std::move(error);
    } else {
      if (t.stage == Transfer::Stage::sending) deliver_head(t, *result);
      t.body_ended = true;
    }
    flush_read(t);
  }

  // Requests no call is waiting on and the page has not touched for a while
  // belong to a page that forgot them (or went away).
  void drop_idle() {
    auto now = Clock::now();
    std::vector<Rid> idle;
    for (auto& [rid, t] : transfers_)
      if (!t->on_head && !t->on_chunk && now - t->touched > options_.idle_timeout) idle.push_back(rid);
    for (Rid rid : idle) release(rid);
  }

  void schedule_sweep() {
    auto every = std::min(kSweepEvery, std::max(std::chrono::milliseconds(10), options_.idle_timeout));
    sweep_.expires_after(every);
    sweep_.async_wait([this](const boost::system::error_code& ec) {
      if (ec || closed_) return;
      drop_idle();
      schedule_sweep();
    });
  }

  // Frees every request and lets the thread end once the client has
  // answered the cancelled sends.
  void close_on_thread() {
    closed_ = true;
    Pending pending;
    {
      std::lock_guard lock(mutex_);
      accepting_ = false;
      pending = pending_;
    }
    sweep_.cancel();
    FetchError shut{FetchErrorKind::ShutDown, {}};
    std::vector<Rid> all;
    for (auto& [rid, t] : transfers_) all.push_back(rid);
    for (Rid rid : all) {
      TransferPtr t = find(rid);
      auto head = take(t->on_head);
      auto chunk = take(t->on_chunk);
      release(rid);
      if (pending == Pending::abandon) {
        if (head) abandon(std::move(head));
        if (chunk) abandon(std::move(chunk));
        continue;
      }
      if (head) head(fail(shut));
      if (chunk) chunk(fail(shut));
    }
    work_.reset();
  }

  EngineOptions options_;
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  asio::steady_timer sweep_;
  // Declared after the context: destroyed first, so no completion of the
  // client's is ever posted to a context that is gone.
  http::Client client_;
  std::thread thread_;
  std::mutex join_mutex_;

  std::mutex mutex_;  // guards the three below
  bool accepting_ = true;
  bool stop_requested_ = false;
  Pending pending_ = Pending::answer;

  std::atomic<bool> closed_{false};
  std::atomic<std::size_t> open_count_{0};

  // Engine thread only.
  std::map<Rid, TransferPtr> transfers_;
  Rid next_rid_ = 1;
};

Engine::Engine(EngineOptions options) : impl_(std::make_unique<Impl>(options)) {}

Engine::~Engine() = default;

void Engine::create(RequestSpec spec, Completion<Rid> done) {
  auto valid = validate_request(std::move(spec));
  if (!valid) return done(fail(valid.error()));
  impl_->post([impl = impl_.get(), spec = std::move(*valid), done = std::move(done)]() mutable {
    if (impl->closed()) return impl->refuse(std::move(done));
    impl->create(std::move(spec), std::move(done));
  });
}

void Engine::send(Rid rid, Completion<ResponseHead> done) {
  impl_->post([impl = impl_.get(), rid, done = std::move(done)]() mutable {
    if (impl->closed()) return impl->refuse(std::move(done));
    impl->send(rid, std::move(done));
  });
}

void Engine::read_body(Rid rid, Completion<BodyChunk> done) {
  impl_->post([impl = impl_.get(), rid, done = std::move(done)]() mutable {
    if (impl->closed()) return impl->refuse(std::move(done));
    impl->read_body(rid, std::move(done));
  });
}

void Engine::cancel(Rid rid, Completion<void> done) {
  impl_->post([impl = impl_.get(), rid, done = std::move(done)]() mutable {
    if (impl->closed()) return impl->refuse(std::move(done));
    impl->cancel(rid, std::move(done));
  });
}

std::size_t Engine::open_requests() const { return impl_->open_requests(); }

void Engine::shutdown(Pending pending) { impl_->stop(pending); }

}  // namespace velmorine::http_fetch

#include <http_fetch/engine.hpp>

#include "head_parser.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <deque>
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

// Poll at least this often, so idle requests are noticed without traffic.
constexpr int kPollMillis = 1000;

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

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Whether a header of the page's carries a credential: the names that hold
// one (an AI provider's "x-api-key" or "x-goog-api-key", a bearer token,
// a cookie). libcurl itself drops only Authorization and Cookie when a
// redirection changes the host, so these must not follow one elsewhere.
bool credential_header(std::string_view name) {
  const std::string n = lower_ascii(name);
  if (n == "authorization" || n == "proxy-authorization" || n == "cookie") return true;
  for (std::string_view part : {"key", "token", "secret", "auth", "password", "session"})
    if (n.find(part) != std::string::npos) return true;
  return false;
}

// "scheme://host:port" of a parsed URL, the host in lower case; none when
// the URL lacks one of them.
std::optional<std::string> origin_of(CURLU* u) {
  char* scheme = nullptr;
  char* host = nullptr;
  char* port = nullptr;
  std::optional<std::string> out;
  if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK)
    out = lower_ascii(scheme) + "://" + lower_ascii(host) + ":" + port;
  curl_free(scheme);
  curl_free(host);
  curl_free(port);
  return out;
}

// Whether `location`, read against `current`, names another origin; a
// location that cannot be read counts as another.
bool leaves_origin(const char* current, const std::string& location) {
  CURLU* here = curl_url();
  if (here == nullptr) return true;
  bool leaves = true;
  if (current != nullptr && curl_url_set(here, CURLUPART_URL, current, 0) == CURLUE_OK) {
    const auto from = origin_of(here);
    // Set on the same handle, a relative location resolves against the current URL.
    if (from && curl_url_set(here, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK) {
      const auto to = origin_of(here);
      leaves = !to || *to != *from;
    }
  }
  curl_url_cleanup(here);
  return leaves;
}

}  // namespace

class Engine::Impl {
 public:
  struct Transfer {
    enum class Stage { created, sending, receiving };

    Rid rid = 0;
    RequestSpec spec;
    std::size_t max_buffered = 0;
    CURL* easy = nullptr;
    curl_slist* header_list = nullptr;
    bool in_multi = false;
    char error_text[CURL_ERROR_SIZE] = {};

    Stage stage = Stage::created;
    bool carries_credentials = false;  // a redirection to another origin is the response
    bool stopped_at_redirect = false;  // the transfer ended on purpose after that head
    HeadParser parser;
    Completion<ResponseHead> on_head;

    std::string body;                     // received, not yet read
    bool body_ended = false;
    std::optional<FetchError> body_error;
    bool paused = false;
    Completion<BodyChunk> on_chunk;

    Clock::time_point touched = Clock::now();
    Impl* engine = nullptr;
  };

  explicit Impl(EngineOptions options) : options_(options) {
    init_curl_once();
    multi_ = curl_multi_init();
    thread_ = std::thread([this] { loop(); });
  }

  ~Impl() {
    stop(Pending::answer);
    curl_multi_cleanup(multi_);
  }

  // Runs `job` on the engine's thread; after shut-down runs it right here,
  // where it finds the engine closed and answers with the shut-down error.
  void post(Job job) {
    {
      std::lock_guard lock(mutex_);
      if (accepting_) {
        jobs_.push_back(std::move(job));
        curl_multi_wakeup(multi_);
        return;
      }
    }
    job();
  }

  void stop(Pending pending) {
    {
      std::lock_guard lock(mutex_);
      if (!stop_requested_) {
        stop_requested_ = true;
        pending_ = pending;
      }
    }
    curl_multi_wakeup(multi_);
    std::lock_guard lock(join_mutex_);
    if (thread_.joinable()) thread_.join();
  }

  bool closed() const { return closed_; }
  std::size_t open_requests() const { return open_count_; }

  // ---- everything below runs on the engine's thread ----

  void create(RequestSpec spec, Completion<Rid> done) {
    if (transfers_.size() >= options_.max_open)
      return done(fail(FetchError{FetchErrorKind::TooManyRequests, std::to_string(options_.max_open)}));
    auto t = std::make_unique<Transfer>();
    t->rid = next_rid_++;
    t->spec = std::move(spec);
    t->max_buffered = options_.max_buffered;
    t->engine = this;
    Rid rid = t->rid;
    transfers_.emplace(rid, std::move(t));
    open_count_ = transfers_.size();
    done(rid);
  }

  void send(Rid rid, Completion<ResponseHead> done) {
    Transfer* t = find(rid);
    if (t == nullptr) return done(fail(unknown(rid)));
    if (t->stage != Transfer::Stage::created)
      return done(fail(FetchError{FetchErrorKind::AlreadySent, std::to_string(rid)}));
    t->touched = Clock::now();
    if (auto prepared = prepare(*t); !prepared) {
      release(rid);
      return done(fail(prepared.error()));
    }
    if (curl_multi_add_handle(multi_, t->easy) != CURLM_OK) {
      release(rid);
      return done(fail(FetchError{FetchErrorKind::Transport, "the HTTP request could not be started"}));
    }
    t->in_multi = true;
    t->stage = Transfer::Stage::sending;
    t->on_head = std::move(done);
  }

  void read_body(Rid rid, Completion<BodyChunk> done) {
    Transfer* t = find(rid);
    if (t == nullptr) return done(fail(unknown(rid)));
    if (t->stage != Transfer::Stage::receiving)
      return done(fail(FetchError{FetchErrorKind::NoResponseYet, std::to_string(rid)}));
    if (t->on_chunk) return done(fail(FetchError{FetchErrorKind::ReadPending, std::to_string(rid)}));
    t->touched = Clock::now();
    t->on_chunk = std::move(done);
    if (flush_read(*t)) return;
    if (t->paused && t->body.size() < t->max_buffered) {
      // May hand over the held data at once, through on_write.
      t->paused = false;
      curl_easy_pause(t->easy, CURLPAUSE_CONT);
    }
  }

  void cancel(Rid rid, Completion<void> done) {
    Transfer* t = find(rid);
    if (t == nullptr) return done(fail(unknown(rid)));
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

  Transfer* find(Rid rid) {
    auto it = transfers_.find(rid);
    return it == transfers_.end() ? nullptr : it->second.get();
  }

  // Never called from inside a libcurl callback of the same transfer.
  void release(Rid rid) {
    auto it = transfers_.find(rid);
    if (it == transfers_.end()) return;
    Transfer& t = *it->second;
    if (t.in_multi) curl_multi_remove_handle(multi_, t.easy);
    if (t.easy != nullptr) curl_easy_cleanup(t.easy);
    if (t.header_list != nullptr) curl_slist_free_all(t.header_list);
    transfers_.erase(it);
    open_count_ = transfers_.size();
  }

  Result<void, FetchError> prepare(Transfer& t) {
    t.easy = curl_easy_init();
    if (t.easy == nullptr) return fail(FetchError{FetchErrorKind::Transport, "the HTTP client could not be started"});
    CURL* e = t.easy;
    const RequestSpec& s = t.spec;
    CURLcode rc = CURLE_OK;
    auto set = [&rc](CURLcode r) {
      if (rc == CURLE_OK) rc = r;
    };
    set(curl_easy_setopt(e, CURLOPT_URL, s.url.c_str()));
    set(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, s.max_redirections != 0 ? 1L : 0L));
    set(curl_easy_setopt(e, CURLOPT_MAXREDIRS, s.max_redirections));
    set(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS)));
    set(curl_easy_setopt(e, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)));
    set(curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L));
    set(curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L));
    set(curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, ""));  // every coding libcurl decodes, like a browser
    set(curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));  // a proxy's CONNECT answer is not the response
    set(curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L));  // streamed answers can be quiet for a long time
    set(curl_easy_setopt(e, CURLOPT_USERAGENT, "velmorine"));
    if (s.connect_timeout_ms && *s.connect_timeout_ms > 0)
      set(curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, *s.connect_timeout_ms));
    set(curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.error_text));
    set(curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::on_header));
    set(curl_easy_setopt(e, CURLOPT_HEADERDATA, &t));
    set(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::on_write));
    set(curl_easy_setopt(e, CURLOPT_WRITEDATA, &t));
    set(curl_easy_setopt(e, CURLOPT_PRIVATE, &t));

    // GET, HEAD and POST keep libcurl's own handling, which turns a POST into
    // a GET on 301, 302 and 303 as browsers do; the rest are named verbatim.
    bool sends_body = s.body.has_value() || s.method == "POST" || s.method == "PUT" || s.method == "PATCH";
    if (s.method == "GET") set(curl_easy_setopt(e, CURLOPT_HTTPGET, 1L));
    else if (s.method == "HEAD") set(curl_easy_setopt(e, CURLOPT_NOBODY, 1L));
    else if (s.method != "POST") set(curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, s.method.c_str()));
    if (sends_body) {
      // A POST, PUT or PATCH without a body still says so with a zero length.
      const std::string& data = s.body ? *s.body : empty_body_;
      set(curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(data.size())));
      set(curl_easy_setopt(e, CURLOPT_POSTFIELDS, data.data()));
    }

    bool has_content_type = false;
    for (const auto& [name, value] : s.headers) {
      if (curl_strequal(name.c_str(), "content-type")) has_content_type = true;
      if (credential_header(name)) t.carries_credentials = true;
      // "Name:" would make libcurl drop the header; "Name;" sends it empty.
      std::string line = value.empty() ? name + ";" : name + ": " + value;
      t.header_list = curl_slist_append(t.header_list, line.c_str());
    }
    // libcurl would label a body as a form and ask for 100-continue; a
    // browser does neither.
    if (sends_body && !has_content_type) t.header_list = curl_slist_append(t.header_list, "Content-Type:");
    t.header_list = curl_slist_append(t.header_list, "Expect:");
    set(curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.header_list));
    if (rc != CURLE_OK) return fail(FetchError{FetchErrorKind::Transport, curl_easy_strerror(rc)});
    return {};
  }

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    std::size_t n = size * count;
    if (t.stage != Transfer::Stage::sending) return n;  // trailers
    if (t.parser.feed(std::string_view(data, n)) != HeadParser::Line::End) return n;
    long status = t.parser.status();
    bool interim = status < 200;
    // libcurl goes on to the next address itself; that block is not the response.
    bool followed = status >= 300 && status < 400 && t.spec.max_redirections != 0 && t.parser.has_value("location");
    if (followed && t.carries_credentials && leaves_origin_now(t)) {
      // The page's credentials stay with the origin it sent them to: this
      // answer is the response, and the transfer ends before libcurl
      // follows it (returning short makes libcurl stop).
      deliver_head(t);
      t.stopped_at_redirect = true;
      return 0;
    }
    if (!interim && !followed) deliver_head(t);
    return n;
  }

  static bool leaves_origin_now(Transfer& t) {
    char* current = nullptr;
    curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &current);
    for (const auto& [name, value] : t.parser.headers())
      if (curl_strequal(name.c_str(), "location")) return leaves_origin(current, value);
    return true;
  }

  static std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    std::size_t n = size * count;
    if (t.stage == Transfer::Stage::sending) deliver_head(t);
    if (t.body.size() >= t.max_buffered) {
      // Back-pressure: libcurl keeps these bytes and stops reading the
      // socket until a read makes room.
      t.paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    t.body.append(data, n);
    flush_read(t);
    return n;
  }

  static void deliver_head(Transfer& t) {
    ResponseHead head;
    head.status = t.parser.status();
    head.status_text = t.parser.status_text();
    char* url = nullptr;
    if (curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url != nullptr) head.url = url;
    else head.url = t.spec.url;
    head.headers = t.parser.take_headers();
    t.stage = Transfer::Stage::receiving;
    t.touched = Clock::now();
    if (auto done = take(t.on_head)) done(std::move(head));
  }

  // Answers a waiting read when there is something to answer with. Returns
  // true when that freed the transfer (only possible outside callbacks, as
  // only the finished transfer's last read frees it).
  static bool flush_read(Transfer& t) {
    if (!t.on_chunk) return false;
    if (!t.body.empty()) {
      BodyChunk chunk{take(t.body), t.body_ended && !t.body_error};
      auto done = take(t.on_chunk);
      t.touched = Clock::now();
      if (chunk.finished) {
        t.engine->release(t.rid);
        done(std::move(chunk));
        return true;
      }
      done(std::move(chunk));
      return false;
    }
    if (!t.body_error && !t.body_ended) return false;
    auto done = take(t.on_chunk);
    auto error = t.body_error;
    t.engine->release(t.rid);
    if (error) done(fail(*error));
    else done(BodyChunk{{}, true});
    return true;
  }

  void on_done(Transfer& t, CURLcode rc) {
    curl_multi_remove_handle(multi_, t.easy);
    t.in_multi = false;
    if (rc != CURLE_OK && !t.stopped_at_redirect) {
      FetchError error{FetchErrorKind::Transport, t.error_text[0] != '\0' ? t.error_text : curl_easy_strerror(rc)};
      if (t.stage != Transfer::Stage::receiving) {
        auto done = take(t.on_head);
        release(t.rid);
        if (done) done(fail(std::move(error)));
        return;
      }
      t.body_error = std::move(error);
    } else {
      // A response whose end of headers did not look final (a redirect
      // libcurl chose not to follow) is the response after all.
      if (t.stage == Transfer::Stage::sending) deliver_head(t);
      t.body_ended = true;
    }
    flush_read(t);
  }

  void collect_finished() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      CURLcode rc = msg->data.result;
      Transfer* t = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
      if (t != nullptr) on_done(*t, rc);
    }
  }

  // Requests no call is waiting on and the page has not touched for a while
  // belong to a page that forgot them (or went away).
  void drop_idle() {
    auto now = Clock::now();
    if (now - last_sweep_ < std::chrono::milliseconds(200)) return;
    last_sweep_ = now;
    std::vector<Rid> idle;
    for (auto& [rid, t] : transfers_)
      if (!t->on_head && !t->on_chunk && now - t->touched > options_.idle_timeout) idle.push_back(rid);
    for (Rid rid : idle) release(rid);
  }

  void loop() {
    for (;;) {
      std::deque<Job> jobs;
      bool stop;
      {
        std::lock_guard lock(mutex_);
        jobs.swap(jobs_);
        stop = stop_requested_;
      }
      for (auto& job : jobs) job();
      if (stop) break;
      int running = 0;
      curl_multi_perform(multi_, &running);
      collect_finished();
      drop_idle();
      int poll_millis = kPollMillis;
      if (options_.idle_timeout < std::chrono::milliseconds(kPollMillis))
        poll_millis = std::max(10, static_cast<int>(options_.idle_timeout.count()));
      curl_multi_poll(multi_, nullptr, 0, poll_millis, nullptr);
    }
    closed_ = true;
    std::deque<Job> rest;
    Pending pending;
    {
      std::lock_guard lock(mutex_);
      accepting_ = false;
      rest.swap(jobs_);
      pending = pending_;
    }
    FetchError shut{FetchErrorKind::ShutDown, {}};
    for (auto& job : rest) {
      if (pending == Pending::answer) job();
      else abandon(std::move(job));
    }
    std::vector<Rid> all;
    for (auto& [rid, t] : transfers_) all.push_back(rid);
    for (Rid rid : all) {
      Transfer& t = *transfers_.at(rid);
      auto head = take(t.on_head);
      auto chunk = take(t.on_chunk);
      release(rid);
      if (pending == Pending::abandon) {
        if (head) abandon(std::move(head));
        if (chunk) abandon(std::move(chunk));
        continue;
      }
      if (head) head(fail(shut));
      if (chunk) chunk(fail(shut));
    }
  }

  EngineOptions options_;
  CURLM* multi_ = nullptr;
  std::thread thread_;
  std::mutex join_mutex_;

  std::mutex mutex_;  // guards the four below
  std::deque<Job> jobs_;
  bool accepting_ = true;
  bool stop_requested_ = false;
  Pending pending_ = Pending::answer;

  std::atomic<bool> closed_{false};
  std::atomic<std::size_t> open_count_{0};

  // Engine thread only.
  std::map<Rid, std::unique_ptr<Transfer>> transfers_;
  Rid next_rid_ = 1;
  Clock::time_point last_sweep_ = Clock::now();
  const std::string empty_body_;
};

namespace {

FetchError shut_down() { return FetchError{FetchErrorKind::ShutDown, {}}; }

}  // namespace

Engine::Engine(EngineOptions options) : impl_(std::make_unique<Impl>(options)) {}

Engine::~Engine() = default;

void Engine::create(RequestSpec spec, Completion<Rid> done) {
  auto valid = validate_request(std::move(spec));
  if (!valid) return done(fail(valid.error()));
  impl_->post([impl = impl_.get(), spec = std::move(*valid), done = std::move(done)]() mutable {
    if (impl->closed()) return done(fail(shut_down()));
    impl->create(std::move(spec), std::move(done));
  });
}

void Engine::send(Rid rid, Completion<ResponseHead> done) {
  impl_->post([impl = impl_.get(), rid, done = std::move(done)]() mutable {
    if (impl->closed()) return done(fail(shut_down()));
    impl->send(rid, std::move(done));
  });
}

void Engine::read_body(Rid rid, Completion<BodyChunk> done) {
  impl_->post([impl = impl_.get(), rid, done = std::move(done)]() mutable {
    if (impl->closed()) return done(fail(shut_down()));
    impl->read_body(rid, std::move(done));
  });
}

void Engine::cancel(Rid rid, Completion<void> done) {
  impl_->post([impl = impl_.get(), rid, done = std::move(done)]() mutable {
    if (impl->closed()) return done(fail(shut_down()));
    impl->cancel(rid, std::move(done));
  });
}

std::size_t Engine::open_requests() const { return impl_->open_requests(); }

void Engine::shutdown(Pending pending) { impl_->stop(pending); }

}  // namespace velmorine::http_fetch

#include <http/client.hpp>

#include <runtime/stored_handler.hpp>

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

namespace velmorine::http {
namespace {

using Completion = runtime::StoredHandler<Result<Response, HttpFailure>>;

// libcurl's process-wide set-up must happen once before the first handle,
// whichever client comes first.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The failure libcurl reported, classed the way describe_http_error names it:
// the client's own error text as the outer cause, libcurl's detail (the
// error buffer) as the innermost.
HttpFailure transfer_failure(CURLcode code, const char* detail, const std::string& url) {
  HttpFailure f;
  f.text = curl_easy_strerror(code);
  f.url = url;
  HttpCause outer{f.text};
  HttpCause inner{detail && *detail ? std::string(detail) : f.text};
  switch (code) {
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_BAD_FUNCTION_ARGUMENT:
      f.classification = HttpFailureClass::Builder;
      break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
      f.classification = HttpFailureClass::Request;
      inner.connect = true;
      break;
    case CURLE_OPERATION_TIMEDOUT:
      f.classification = HttpFailureClass::Request;
      inner.timeout = true;
      break;
    case CURLE_TOO_MANY_REDIRECTS:
      f.classification = HttpFailureClass::Redirect;
      break;
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_WRITE_ERROR:
      f.classification = HttpFailureClass::Body;
      break;
    default:
      f.classification = HttpFailureClass::Request;
      break;
  }
  f.causes = {std::move(outer), std::move(inner)};
  return f;
}

HttpFailure shut_down_failure(const std::string& url) {
  HttpFailure f;
  f.classification = HttpFailureClass::Request;
  f.text = "the HTTP client was shut down";
  f.causes = {HttpCause{f.text}};
  f.url = url;
  return f;
}

}  // namespace

const std::string* Response::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (same_name(key, name)) return &value;
  return nullptr;
}

std::optional<HttpFailure> status_failure(const Response& response) {
  if (response.status < 400 || response.status > 599) return std::nullopt;
  HttpFailure f;
  f.classification = HttpFailureClass::Status;
  f.status = response.status;
  f.text = status_with_reason(response.status);
  f.url = response.url;
  return f;
}

// One libcurl multi handle and the thread that drives it. Requests arrive
// through a queue and a wake-up; every completion is posted to the awaiting
// task's executor.
class Client::Transport {
 public:
  explicit Transport(ClientOptions options) : options_(std::move(options)) {
    init_curl_once();
    multi_ = curl_multi_init();
    thread_ = std::thread([this] { run(); });
  }

  ~Transport() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    curl_multi_wakeup(multi_);
    thread_.join();
    curl_multi_cleanup(multi_);
  }

  const ClientOptions& options() const { return options_; }

  void submit(Request request, Completion done) {
    std::unique_lock lock(mutex_);
    if (stopping_) {
      lock.unlock();
      const std::string url = request.url;
      done.finish(fail(shut_down_failure(url)));
      return;
    }
    queued_.push_back(Queued{std::move(request), std::move(done)});
    lock.unlock();
    curl_multi_wakeup(multi_);
  }

 private:
  struct Queued {
    Request request;
    Completion done;
  };

  struct Transfer {
    Request request;
    Completion done;
    CURL* easy = nullptr;
    curl_slist* header_list = nullptr;
    Response response;
    char error_text[CURL_ERROR_SIZE] = {};

    ~Transfer() {
      if (easy) curl_easy_cleanup(easy);
      if (header_list) curl_slist_free_all(header_list);
    }
  };

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    // A new status line (after a redirection or a 100 Continue) starts the
    // headers afresh: only the final response's are kept.
    if (line.rfind("HTTP/", 0) == 0) {
      t->response.headers.clear();
      return size * count;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return size * count;
    auto value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    t->response.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    return size * count;
  }

  static std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<Transfer*>(user)->response.body.append(data, size * count);
    return size * count;
  }

  // Configures the handle; a setup failure completes the transfer at once.
  CURLcode configure(Transfer& t) {
    CURL* e = t.easy;
    const Request& r = t.request;
    CURLcode rc = CURLE_OK;
    auto set = [&rc](CURLcode c) {
      if (rc == CURLE_OK) rc = c;
    };
    set(curl_easy_setopt(e, CURLOPT_URL, r.url.c_str()));
    set(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, options_.max_redirections != 0 ? 1L : 0L));
    set(curl_easy_setopt(e, CURLOPT_MAXREDIRS, options_.max_redirections));
    set(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(e, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)));
    set(curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, options_.accept_invalid_certs ? 0L : 1L));
    set(curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, options_.accept_invalid_certs ? 0L : 2L));
    set(curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, ""));
    set(curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L));
    set(curl_easy_setopt(e, CURLOPT_USERAGENT, options_.user_agent.c_str()));
    set(curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout.count())));
    const auto timeout = r.timeout.value_or(options_.timeout);
    set(curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count())));
    set(curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.error_text));
    set(curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transport::on_header));
    set(curl_easy_setopt(e, CURLOPT_HEADERDATA, &t));
    set(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transport::on_write));
    set(curl_easy_setopt(e, CURLOPT_WRITEDATA, &t));
    set(curl_easy_setopt(e, CURLOPT_PRIVATE, &t));
    if (r.basic_auth) {
      set(curl_easy_setopt(e, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC)));
      set(curl_easy_setopt(e, CURLOPT_USERNAME, r.basic_auth->first.c_str()));
      set(curl_easy_setopt(e, CURLOPT_PASSWORD, r.basic_auth->second.c_str()));
    }
    const bool with_body = !r.body.empty() || r.method == "POST" || r.method == "PUT" || r.method == "PATCH";
    if (r.method == "HEAD") set(curl_easy_setopt(e, CURLOPT_NOBODY, 1L));
    else if (!with_body && r.method == "GET") set(curl_easy_setopt(e, CURLOPT_HTTPGET, 1L));
    if (with_body) {
      set(curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size())));
      set(curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.data()));
    }
    if (r.method != "GET" && r.method != "HEAD" && r.method != "POST")
      set(curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str()));
    // An empty "Expect:" stops libcurl waiting for a 100 Continue before a
    // large body, which many HTTP query services never send.
    t.header_list = curl_slist_append(t.header_list, "Expect:");
    for (const auto& [name, value] : r.headers) {
      std::string line = name + (value.empty() ? ";" : ": " + value);
      t.header_list = curl_slist_append(t.header_list, line.c_str());
    }
    set(curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.header_list));
    return rc;
  }

  void start(Queued q) {
    auto t = std::make_unique<Transfer>();
    t->request = std::move(q.request);
    t->done = std::move(q.done);
    t->easy = curl_easy_init();
    if (!t->easy) return t->done.finish(fail(transfer_failure(CURLE_OUT_OF_MEMORY, nullptr, t->request.url)));
    if (auto rc = configure(*t); rc != CURLE_OK)
      return t->done.finish(fail(transfer_failure(rc, t->error_text, t->request.url)));
    if (curl_multi_add_handle(multi_, t->easy) != CURLM_OK)
      return t->done.finish(fail(transfer_failure(CURLE_FAILED_INIT, nullptr, t->request.url)));
    running_.push_back(std::move(t));
  }

  void finish(CURL* easy, CURLcode code) {
    auto it = std::find_if(running_.begin(), running_.end(), [easy](const auto& t) { return t->easy == easy; });
    if (it == running_.end()) return;
    auto t = std::move(*it);
    running_.erase(it);
    curl_multi_remove_handle(multi_, easy);
    if (code != CURLE_OK) return t->done.finish(fail(transfer_failure(code, t->error_text, t->request.url)));
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    char* final_url = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &final_url);
    t->response.status = static_cast<std::uint16_t>(status);
    t->response.url = final_url ? final_url : t->request.url;
    t->done.finish(std::move(t->response));
  }

  void run() {
    for (;;) {
      std::deque<Queued> arrived;
      {
        std::lock_guard lock(mutex_);
        if (stopping_) break;
        arrived.swap(queued_);
      }
      for (auto& q : arrived) start(std::move(q));
      int still_running = 0;
      curl_multi_perform(multi_, &still_running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi_, &left))
        if (msg->msg == CURLMSG_DONE) finish(msg->easy_handle, msg->data.result);
      curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
    // Whatever is still queued or running completes with the shut-down failure.
    std::deque<Queued> arrived;
    {
      std::lock_guard lock(mutex_);
      arrived.swap(queued_);
    }
    for (auto& q : arrived) q.done.finish(fail(shut_down_failure(q.request.url)));
    for (auto& t : running_) {
      curl_multi_remove_handle(multi_, t->easy);
      t->done.finish(fail(shut_down_failure(t->request.url)));
    }
    running_.clear();
  }

  const ClientOptions options_;
  CURLM* multi_ = nullptr;
  std::mutex mutex_;
  bool stopping_ = false;
  std::deque<Queued> queued_;
  std::list<std::unique_ptr<Transfer>> running_;  // the transfer thread's own
  std::thread thread_;
};

namespace {

// A named initiation, not a lambda inside the co_await expression (g++ 12).
struct InitiateSend {
  std::shared_ptr<Client::Transport> transport;
  template <class Handler>
  void operator()(Handler handler, Request request) const {
    transport->submit(std::move(request), Completion::from(std::move(handler)));
  }
};

}  // namespace

Client::Client(ClientOptions options) : transport_(std::make_shared<Transport>(std::move(options))) {}

const ClientOptions& Client::options() const { return transport_->options(); }

awaitable<Result<Response, HttpFailure>> Client::send(Request request) const {
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(Result<Response, HttpFailure>)>(
      InitiateSend{transport_}, asio::use_awaitable, std::move(request));
}

}  // namespace velmorine::http

#include <http/client.hpp>

#include "head_parser.hpp"

#include <proxy/listener.hpp>
#include <runtime/ascii_case.hpp>
#include <runtime/async_mutex.hpp>
#include <runtime/stored_handler.hpp>
#include <url/url.hpp>

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <atomic>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace velmorine::http {
namespace {

using Completion = runtime::StoredHandler<Result<Response, HttpFailure>>;

// libcurl's process-wide set-up must happen once before the first handle,
// whichever client comes first.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What libcurl's code says about the server and the connection to it.
runtime::FailureCause transfer_cause(CURLcode code) {
  using runtime::FailureCause;
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_PROXY:
      return FailureCause::Network;
    case CURLE_OPERATION_TIMEDOUT:
      return FailureCause::Timeout;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
      return FailureCause::LostConnection;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return FailureCause::Protocol;
    default:
      // Ours: a URL that cannot be sent, a receiver that stopped, memory.
      return FailureCause::Unclassified;
  }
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
  f.classified = transfer_cause(code);
  return f;
}

HttpFailure cancelled_failure(const std::string& url) {
  HttpFailure f;
  f.classification = HttpFailureClass::Request;
  f.text = "the request was cancelled";
  f.causes = {HttpCause{f.text}};
  f.url = url;
  f.cancelled = true;
  return f;
}

HttpFailure too_large_failure(std::size_t limit, const std::string& url) {
  HttpFailure f;
  f.classification = HttpFailureClass::Body;
  f.text = "the response body is larger than " + std::to_string(limit) + " bytes";
  f.causes = {HttpCause{f.text}};
  f.url = url;
  f.body_too_large = true;
  return f;
}

// The request's body file could not be read, or the response's not written.
HttpFailure file_failure(const std::string& text, const std::string& url) {
  HttpFailure f;
  f.classification = HttpFailureClass::Body;
  f.text = text;
  f.causes = {HttpCause{f.text}};
  f.url = url;
  f.file_error = true;
  return f;
}

HttpFailure sink_refused_failure(const std::string& url) {
  HttpFailure f;
  f.classification = HttpFailureClass::Body;
  f.text = "the body's receiver stopped the transfer";
  f.causes = {HttpCause{f.text}};
  f.url = url;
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
    out = runtime::ascii_lowercase(scheme) + "://" + runtime::ascii_lowercase(host) + ":" + port;
  curl_free(scheme);
  curl_free(host);
  curl_free(port);
  return out;
}

// Whether `location`, read against `current` the way libcurl will read it,
// names another origin; a location that cannot be read counts as another.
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

std::optional<HttpFailure> status_failure(const Response& response) {
  if (response.status < 400 || response.status > 599) return std::nullopt;
  HttpFailure f;
  f.classification = HttpFailureClass::Status;
  f.status = response.status;
  f.classified = status_cause(response.status);
  f.text = status_with_reason(response.status);
  f.url = response.url;
  return f;
}

// One libcurl multi handle and the thread that drives it. Requests arrive
// through a queue and a wake-up; every completion is posted to the awaiting
// task's executor. A cancellation only raises the request's flag and wakes
// the thread, which drops the transfer on its next turn.
class Client::Transport : public std::enable_shared_from_this<Client::Transport> {
 public:
  explicit Transport(ClientOptions options) : options_(std::move(options)) {
    init_curl_once();
    multi_ = curl_multi_init();
    thread_ = std::thread([this] { run(); });
  }

  ~Transport() {
    stop();
    curl_multi_cleanup(multi_);
  }

  // Called from any thread but the transfer thread; a second call waits for
  // nothing.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    curl_multi_wakeup(multi_);
    std::lock_guard join_lock(join_mutex_);
    if (thread_.joinable()) thread_.join();
  }

  const ClientOptions& options() const { return options_; }

  // The connection the client serves has ended: every request, queued or
  // running, completes as cancelled on the transfer thread's next turn, and
  // later ones at once. Any thread; never waits.
  void abort() {
    {
      std::lock_guard lock(mutex_);
      aborted_ = true;
    }
    curl_multi_wakeup(multi_);
  }
  bool ended() {
    std::lock_guard lock(mutex_);
    return aborted_;
  }

  // `connect_to` is a CURLOPT_CONNECT_TO entry, for a tunnelled request.
  void submit(Request request, std::string connect_to, Completion done) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    if (done.slot.is_connected()) {
      std::weak_ptr<Transport> weak = weak_from_this();
      done.slot.assign([cancelled, weak](asio::cancellation_type) {
        cancelled->store(true);
        if (auto self = weak.lock()) curl_multi_wakeup(self->multi_);
      });
    }
    std::unique_lock lock(mutex_);
    if (stopping_ || aborted_) {
      const bool ended = aborted_ && !stopping_;
      lock.unlock();
      const std::string url = request.url;
      done.finish(fail(ended ? cancelled_failure(url) : shut_down_failure(url)));
      return;
    }
    queued_.push_back(Queued{std::move(request), std::move(connect_to), std::move(done), std::move(cancelled)});
    lock.unlock();
    curl_multi_wakeup(multi_);
  }

 private:
  struct Queued {
    Request request;
    std::string connect_to;
    Completion done;
    std::shared_ptr<std::atomic<bool>> cancelled;
  };

  struct Transfer {
    Request request;
    Completion done;
    std::shared_ptr<std::atomic<bool>> cancelled;
    // Raised by the body stream's reader once it made room again.
    std::shared_ptr<std::atomic<bool>> resume = std::make_shared<std::atomic<bool>>(false);
    HeadParser parser;
    long redirections = 0;            // followed by this request
    bool head_delivered = false;      // `on_head` had the final head
    bool stopped_at_redirect = false; // ended on purpose at a redirection to another origin
    CURL* easy = nullptr;
    curl_slist* header_list = nullptr;
    curl_slist* connect_to = nullptr;
    Response response;
    std::size_t body_limit = 0;  // zero: none
    bool too_large = false;
    bool sink_refused = false;
    char error_text[CURL_ERROR_SIZE] = {};
    std::FILE* source = nullptr;  // body_file
    std::FILE* sink = nullptr;    // save_body_to, once a 2xx body arrives
    bool sink_decided = false;
    std::string file_error;       // why the body file could not be read or written
    std::size_t body_sent = 0;    // of an in-memory upload

    ~Transfer() {
      if (source) std::fclose(source);
      if (sink) std::fclose(sink);
      if (easy) curl_easy_cleanup(easy);
      if (header_list) curl_slist_free_all(header_list);
      if (connect_to) curl_slist_free_all(connect_to);
    }
  };

  // Each header block (an interim 1xx answer, a redirection that is
  // followed, the final response) starts with its status line; only the last
  // block's headers are kept, and trailers after the body are not headers.
  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    if (t->parser.feed(std::string_view(data, n)) != HeadParser::Line::End) return n;
    t->response.headers = HeaderMap();
    for (const auto& [name, value] : t->parser.headers()) t->response.headers.append(name, value);
    t->response.reason = t->parser.status_text();
    const long status = t->parser.status();
    // libcurl goes on to the next address itself; that block is not the response.
    const bool followed = status >= 300 && status < 400 && t->redirections != 0 && t->parser.has_value("location");
    if (followed && t->request.stay_on_origin && leaves_origin_now(*t)) {
      // The request's credentials stay with the origin they were sent to:
      // this answer is the response, and the transfer ends before libcurl
      // follows it (returning short makes libcurl stop).
      deliver_head(*t);
      t->stopped_at_redirect = true;
      return 0;
    }
    if (status >= 200 && !followed) deliver_head(*t);
    return n;
  }

  static bool leaves_origin_now(Transfer& t) {
    char* current = nullptr;
    curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &current);
    if (const std::string* location = t.response.headers.first("location")) return leaves_origin(current, *location);
    return true;
  }

  // Hands the final head to `on_head`, once; at the latest with the first
  // byte of the body or at the end (a redirection libcurl chose not to follow
  // is the response after all).
  static void deliver_head(Transfer& t) {
    if (t.head_delivered) return;
    t.head_delivered = true;
    if (!t.request.on_head) return;
    Response head;
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    head.status = static_cast<std::uint16_t>(status);
    head.reason = t.response.reason;
    head.headers = t.response.headers;
    char* url = nullptr;
    head.url = curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url ? url : t.request.url;
    t.request.on_head(std::move(head));
  }

  // Returning less than was handed over makes libcurl end the transfer with
  // a write error, which finish() reports as the body limit.
  // Decides, at the first byte of the final response, whether its body goes
  // to the file: only a 2xx body does.
  static bool open_sink(Transfer& t) {
    t.sink_decided = true;
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) return true;
    // Whatever arrives is the user's data: the file is private to the user.
    // The caller names a new temporary beside its target (which it renames
    // into place), so anything already there, a link above all, is refused
    // rather than written through.
    const int fd = ::open(t.request.save_body_to->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    t.sink = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!t.sink && fd >= 0) ::close(fd);
    if (!t.sink) {
      t.file_error = std::string("cannot create the file: ") + std::strerror(errno);
      return false;
    }
    return true;
  }

  static std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    deliver_head(*t);
    if (t->request.stream) {
      // Refused while full: libcurl keeps the piece and reads on once resumed.
      return t->request.stream->offer(std::string_view(data, n)) ? n : CURL_WRITEFUNC_PAUSE;
    }
    if (t->request.body_sink) {
      long status = 0;
      curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
      if (t->request.body_sink(static_cast<std::uint16_t>(status), std::string_view(data, n))) return n;
      t->sink_refused = true;
      return 0;
    }
    if (t->request.save_body_to) {
      if (!t->sink_decided && !open_sink(*t)) return 0;
      if (t->sink) {
        if (std::fwrite(data, 1, n, t->sink) != n) {
          t->file_error = std::string("cannot write the file: ") + std::strerror(errno);
          return 0;
        }
        t->response.saved_bytes += n;
        return n;
      }
    }
    if (t->request.keep_body_up_to && t->response.body.size() + n > *t->request.keep_body_up_to) {
      long status = 0;
      curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
      if (status >= 200 && status <= 299) {
        t->response.body_dropped = true;
        t->response.body.clear();
        return 0;
      }
    }
    if (t->body_limit != 0 && t->response.body.size() + n > t->body_limit) {
      t->too_large = true;
      return 0;
    }
    grow_body_once(*t, n);
    t->response.body.append(data, n);
    return n;
  }

  // A body past its first mebibyte gets room for its whole limit at once:
  // pages are mapped only as the body fills them, and growing by doubling
  // would copy the body into a buffer twice its size (a body near the limit
  // would be held twice while it is copied).
  static void grow_body_once(Transfer& t, std::size_t n) {
    std::string& body = t.response.body;
    const std::size_t need = body.size() + n;
    if (t.body_limit == 0 || need <= body.capacity() || need <= (1u << 20) || body.capacity() >= t.body_limit) return;
    try {
      body.reserve(t.body_limit);
    } catch (const std::bad_alloc&) {
      // Not that much room at once: the body grows as it would have.
    } catch (const std::length_error&) {
    }
  }

  // An upload's body: the request's file, or (for PUT) its body in memory.
  static std::size_t on_read(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    if (!t->source) {
      const std::string& body = t->request.body;
      const std::size_t n = std::min(size * count, body.size() - t->body_sent);
      std::memcpy(data, body.data() + t->body_sent, n);
      t->body_sent += n;
      return n;
    }
    const std::size_t n = std::fread(data, 1, size * count, t->source);
    if (n == 0 && std::ferror(t->source)) {
      t->file_error = std::string("cannot read the file: ") + std::strerror(errno);
      return CURL_READFUNC_ABORT;
    }
    return n;
  }

  static int on_seek(void* user, curl_off_t offset, int origin) {
    auto* t = static_cast<Transfer*>(user);
    if (!t->source) {
      if (origin != SEEK_SET || offset < 0 || static_cast<std::size_t>(offset) > t->request.body.size())
        return CURL_SEEKFUNC_CANTSEEK;
      t->body_sent = static_cast<std::size_t>(offset);
      return CURL_SEEKFUNC_OK;
    }
    return fseeko(t->source, static_cast<off_t>(offset), origin) == 0 ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_CANTSEEK;
  }

  // Configures the handle; a setup failure completes the transfer at once.
  CURLcode configure(Transfer& t, const std::string& connect_to) {
    CURL* e = t.easy;
    const Request& r = t.request;
    CURLcode rc = CURLE_OK;
    auto set = [&rc](CURLcode c) {
      if (rc == CURLE_OK) rc = c;
    };
    const bool tunnelled = !connect_to.empty();
    // Through a tunnel a redirection could name a host the forward does not
    // lead to, and libcurl would then connect there directly.
    const long redirections = tunnelled ? 0L : r.max_redirections.value_or(options_.max_redirections);
    t.redirections = redirections;
    set(curl_easy_setopt(e, CURLOPT_URL, r.url.c_str()));
    set(curl_easy_setopt(e, CURLOPT_PATH_AS_IS, r.resolve_dot_segments ? 0L : 1L));
    set(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, redirections != 0 ? 1L : 0L));
    set(curl_easy_setopt(e, CURLOPT_MAXREDIRS, redirections));
    set(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));  // a proxy's CONNECT answer is not the response
    set(curl_easy_setopt(e, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)));
    set(curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, options_.accept_invalid_certs ? 0L : 1L));
    set(curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, options_.accept_invalid_certs ? 0L : 2L));
    set(curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, ""));
    if (options_.ca_file) set(curl_easy_setopt(e, CURLOPT_CAINFO, options_.ca_file->c_str()));
    set(curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L));
    if (!options_.keep_idle_connections) set(curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L));
    set(curl_easy_setopt(e, CURLOPT_USERAGENT, options_.user_agent.c_str()));
    set(curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(r.connect_timeout.value_or(options_.connect_timeout).count())));
    const auto timeout = r.timeout.value_or(options_.timeout);
    set(curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count())));
    if (options_.idle_timeout.count() > 0) {
      set(curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L));
      set(curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options_.idle_timeout.count())));
    }
    set(curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.error_text));
    set(curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transport::on_header));
    set(curl_easy_setopt(e, CURLOPT_HEADERDATA, &t));
    set(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transport::on_write));
    set(curl_easy_setopt(e, CURLOPT_WRITEDATA, &t));
    set(curl_easy_setopt(e, CURLOPT_PRIVATE, &t));
    if (tunnelled) {
      t.connect_to = curl_slist_append(t.connect_to, connect_to.c_str());
      set(curl_easy_setopt(e, CURLOPT_CONNECT_TO, t.connect_to));
      set(curl_easy_setopt(e, CURLOPT_NOPROXY, "*"));
    }
    if (r.basic_auth) {
      set(curl_easy_setopt(e, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC)));
      set(curl_easy_setopt(e, CURLOPT_USERNAME, r.basic_auth->first.c_str()));
      set(curl_easy_setopt(e, CURLOPT_PASSWORD, r.basic_auth->second.c_str()));
    }
    if (r.posts_body) {
      // GET, HEAD and POST keep libcurl's own handling, which turns a POST
      // into a GET on 301, 302 and 303 as browsers do; the rest are named verbatim.
      if (r.method == "GET") set(curl_easy_setopt(e, CURLOPT_HTTPGET, 1L));
      else if (r.method == "HEAD") set(curl_easy_setopt(e, CURLOPT_NOBODY, 1L));
      else if (r.method != "POST") set(curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str()));
      if (*r.posts_body) {
        set(curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size())));
        set(curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.data()));
      }
      return finish_headers(t, rc);
    }
    const bool with_body = !r.body.empty() || r.method == "POST" || r.method == "PUT" || r.method == "PATCH";
    if (r.method == "HEAD") set(curl_easy_setopt(e, CURLOPT_NOBODY, 1L));
    else if (!with_body && r.method == "GET") set(curl_easy_setopt(e, CURLOPT_HTTPGET, 1L));
    // A PUT goes out as an upload, so libcurl adds no form Content-Type the
    // caller did not ask for (an S3 object would keep it).
    if (r.body_file || r.method == "PUT") {
      curl_off_t size = static_cast<curl_off_t>(r.body.size());
      if (r.body_file) {
        t.source = std::fopen(r.body_file->c_str(), "rb");
        struct stat st {};
        if (!t.source || fstat(fileno(t.source), &st) != 0) {
          t.file_error = std::string("cannot read the file: ") + std::strerror(errno);
          return CURLE_READ_ERROR;
        }
        size = static_cast<curl_off_t>(st.st_size);
      }
      set(curl_easy_setopt(e, CURLOPT_UPLOAD, 1L));
      set(curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, size));
      set(curl_easy_setopt(e, CURLOPT_READFUNCTION, &Transport::on_read));
      set(curl_easy_setopt(e, CURLOPT_READDATA, &t));
      set(curl_easy_setopt(e, CURLOPT_SEEKFUNCTION, &Transport::on_seek));
      set(curl_easy_setopt(e, CURLOPT_SEEKDATA, &t));
    } else if (with_body) {
      set(curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size())));
      set(curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.data()));
    }
    if (r.method != "GET" && r.method != "HEAD" && r.method != "POST")
      set(curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str()));
    return finish_headers(t, rc);
  }

  CURLcode finish_headers(Transfer& t, CURLcode rc) {
    const Request& r = t.request;
    // An empty "Expect:" stops libcurl waiting for a 100 Continue before a
    // large body, which many HTTP query services never send.
    t.header_list = curl_slist_append(t.header_list, "Expect:");
    for (const auto& [name, value] : r.headers) {
      // "Name:" would make libcurl drop the header; "Name;" sends it empty.
      std::string line = name + (value.empty() ? ";" : ": " + value);
      t.header_list = curl_slist_append(t.header_list, line.c_str());
    }
    // A posted body as given goes without the form type libcurl would add.
    if (r.posts_body.value_or(false) && !r.headers.contains("content-type"))
      t.header_list = curl_slist_append(t.header_list, "Content-Type:");
    CURLcode set = curl_easy_setopt(t.easy, CURLOPT_HTTPHEADER, t.header_list);
    return rc != CURLE_OK ? rc : set;
  }

  void start(Queued q) {
    auto t = std::make_unique<Transfer>();
    t->request = std::move(q.request);
    t->done = std::move(q.done);
    t->cancelled = std::move(q.cancelled);
    t->body_limit = t->request.max_body_bytes.value_or(options_.max_body_bytes);
    if (t->cancelled->load()) return t->done.finish(fail(cancelled_failure(t->request.url)));
    t->easy = curl_easy_init();
    if (!t->easy) return t->done.finish(fail(transfer_failure(CURLE_OUT_OF_MEMORY, nullptr, t->request.url)));
    if (auto rc = configure(*t, q.connect_to); rc != CURLE_OK) {
      if (!t->file_error.empty()) return t->done.finish(fail(file_failure(t->file_error, t->request.url)));
      return t->done.finish(fail(transfer_failure(rc, t->error_text, t->request.url)));
    }
    if (curl_multi_add_handle(multi_, t->easy) != CURLM_OK)
      return t->done.finish(fail(transfer_failure(CURLE_FAILED_INIT, nullptr, t->request.url)));
    if (t->request.stream) {
      std::weak_ptr<Transport> weak = weak_from_this();
      t->request.stream->on_resume([flag = t->resume, weak] {
        flag->store(true);
        if (auto self = weak.lock()) curl_multi_wakeup(self->multi_);
      });
    }
    running_.push_back(std::move(t));
  }

  void finish(CURL* easy, CURLcode code) {
    auto it = std::find_if(running_.begin(), running_.end(), [easy](const auto& t) { return t->easy == easy; });
    if (it == running_.end()) return;
    auto t = std::move(*it);
    running_.erase(it);
    curl_multi_remove_handle(multi_, easy);
    if (t->too_large) return t->done.finish(fail(too_large_failure(t->body_limit, t->request.url)));
    if (t->sink_refused) return t->done.finish(fail(sink_refused_failure(t->request.url)));
    if (!t->file_error.empty()) return t->done.finish(fail(file_failure(t->file_error, t->request.url)));
    if (code != CURLE_OK && !t->response.body_dropped && !t->stopped_at_redirect) {
      auto failure = transfer_failure(code, t->error_text, t->request.url);
      // The system's own word where a socket call failed (a refused
      // connection, a reset); elsewhere libcurl's number may be left over.
      long os_errno = 0;
      if ((code == CURLE_COULDNT_CONNECT || code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR) &&
          curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &os_errno) == CURLE_OK)
        failure.os_errno = static_cast<int>(os_errno);
      return t->done.finish(fail(std::move(failure)));
    }
    deliver_head(*t);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (t->request.save_body_to && status >= 200 && status <= 299) {
      if (!t->sink_decided && !open_sink(*t))
        return t->done.finish(fail(file_failure(t->file_error, t->request.url)));
      std::FILE* f = std::exchange(t->sink, nullptr);
      if (f && (std::fflush(f) != 0 || std::fclose(f) != 0))
        return t->done.finish(fail(file_failure(std::string("cannot write the file: ") + std::strerror(errno),
                                                t->request.url)));
    }
    char* final_url = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &final_url);
    t->response.status = static_cast<std::uint16_t>(status);
    t->response.url = final_url ? final_url : t->request.url;
    t->done.finish(std::move(t->response));
  }

  // Transfers whose task gave them up: removed from the multi handle, which
  // closes their connection, and completed as cancelled.
  void drop_cancelled() {
    for (auto it = running_.begin(); it != running_.end();) {
      if (!(*it)->cancelled->load()) {
        ++it;
        continue;
      }
      auto t = std::move(*it);
      it = running_.erase(it);
      curl_multi_remove_handle(multi_, t->easy);
      t->done.finish(fail(cancelled_failure(t->request.url)));
    }
  }

  void run() {
    for (;;) {
      std::deque<Queued> arrived;
      bool aborted = false;
      {
        std::lock_guard lock(mutex_);
        if (stopping_) break;
        arrived.swap(queued_);
        aborted = aborted_;
      }
      if (aborted) {
        for (auto& q : arrived) q.cancelled->store(true);
        for (auto& t : running_) t->cancelled->store(true);
      }
      for (auto& q : arrived) start(std::move(q));
      drop_cancelled();
      // Resuming may hand libcurl's held piece over at once, through on_write.
      for (auto& t : running_)
        if (t->resume->exchange(false)) curl_easy_pause(t->easy, CURLPAUSE_CONT);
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
  bool aborted_ = false;
  std::mutex join_mutex_;  // stop() from two threads joins once
  std::deque<Queued> queued_;
  std::list<std::unique_ptr<Transfer>> running_;  // the transfer thread's own
  std::thread thread_;
};

// The loopback forwards of a tunnelled client, one per target host and port,
// opened by the first request to that target and closed with the client.
struct Client::Tunnels {
  explicit Tunnels(connection_config::SshProxyConfig s) : ssh(std::move(s)) {}
  connection_config::SshProxyConfig ssh;
  runtime::AsyncMutex mutex;  // one opening at a time, so a target gets one forward
  std::map<std::string, std::pair<std::uint16_t, proxy::TunnelStop>> open;
};

namespace {

// A named initiation, not a lambda inside the co_await expression (g++ 12).
struct InitiateSend {
  std::shared_ptr<Client::Transport> transport;
  template <class Handler>
  void operator()(Handler handler, Request request, std::string connect_to) const {
    transport->submit(std::move(request), std::move(connect_to), Completion::from(std::move(handler)));
  }
};

awaitable<Result<Response, HttpFailure>> submit(std::shared_ptr<Client::Transport> transport, Request request,
                                                std::string connect_to) {
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(Result<Response, HttpFailure>)>(
      InitiateSend{std::move(transport)}, asio::use_awaitable, std::move(request), std::move(connect_to));
}

HttpFailure tunnel_failure(std::string text, const std::string& url, HttpFailureClass c, bool connect) {
  HttpFailure f;
  f.classification = c;
  f.text = std::move(text);
  f.causes = {HttpCause{f.text, false, connect}};
  f.url = url;
  // The tunnel to the server could not be opened.
  if (connect) f.classified = runtime::FailureCause::Network;
  return f;
}

// The target of a request as the forward needs it: host (IPv6 in brackets)
// and port, the scheme's default when the URL has none. A URL that cannot be
// read here is refused rather than sent past the tunnel.
Result<std::pair<std::string, std::uint16_t>, HttpFailure> tunnel_target(const std::string& text) {
  auto parsed = url::Url::parse(text);
  if (!parsed)
    return fail(tunnel_failure(std::string(parsed.error().message()), text, HttpFailureClass::Builder, false));
  if ((parsed->scheme() != "http" && parsed->scheme() != "https") || !parsed->host())
    return fail(tunnel_failure("URL scheme is not allowed", text, HttpFailureClass::Builder, false));
  const std::uint16_t port = parsed->port().value_or(parsed->scheme() == "https" ? 443 : 80);
  return std::make_pair(parsed->host()->serialized, port);
}

awaitable<Result<std::uint16_t, HttpFailure>> forward_port(std::shared_ptr<Client::Tunnels> tunnels, std::string host,
                                                           std::uint16_t port, std::string url) {
  auto guard = co_await tunnels->mutex.lock();
  const std::string key = host + ":" + std::to_string(port);
  if (auto it = tunnels->open.find(key); it != tunnels->open.end()) co_return it->second.first;
  // The forward's target goes to the SSH server without brackets.
  std::string target = host.size() > 1 && host.front() == '[' ? host.substr(1, host.size() - 2) : host;
  // A local, not a temporary inside the co_await expression (g++ 12 frees
  // such a temporary's members twice).
  proxy::TunnelTarget where{std::move(target), tunnels->ssh, port};
  auto bound = co_await proxy::bind_tunnel_listener(std::move(where));
  if (!bound) co_return fail(tunnel_failure(bound.error().message(), url, HttpFailureClass::Request, true));
  const std::uint16_t local = bound->first.port();
  tunnels->open.emplace(key, std::make_pair(local, std::move(bound->second)));
  co_return local;
}

awaitable<Result<Response, HttpFailure>> send_tunnelled(std::shared_ptr<Client::Transport> transport,
                                                        std::shared_ptr<Client::Tunnels> tunnels, Request request) {
  // An ended client opens no tunnel forward either.
  if (transport->ended()) co_return fail(cancelled_failure(request.url));
  auto target = tunnel_target(request.url);
  if (!target) co_return fail(std::move(target.error()));
  auto local = co_await forward_port(std::move(tunnels), target->first, target->second, request.url);
  if (!local) co_return fail(std::move(local.error()));
  std::string connect_to = target->first + ":" + std::to_string(target->second) + ":127.0.0.1:" + std::to_string(*local);
  co_return co_await submit(std::move(transport), std::move(request), std::move(connect_to));
}

}  // namespace

namespace {

// Every live transport, for stop_all_transfers; expired entries are pruned
// as clients come.
struct LiveTransports {
  std::mutex mutex;
  std::vector<std::weak_ptr<Client::Transport>> all;
};

LiveTransports& live_transports() {
  static auto* live = new LiveTransports;  // never destroyed: transports may outlive main's statics
  return *live;
}

}  // namespace

Client::Client(ClientOptions options) {
  if (options.tunnel) tunnels_ = std::make_shared<Tunnels>(*options.tunnel);
  transport_ = std::make_shared<Transport>(std::move(options));
  auto& live = live_transports();
  std::lock_guard lock(live.mutex);
  std::erase_if(live.all, [](const std::weak_ptr<Transport>& t) { return t.expired(); });
  live.all.push_back(transport_);
}

void stop_all_transfers() {
  std::vector<std::shared_ptr<Client::Transport>> running;
  {
    auto& live = live_transports();
    std::lock_guard lock(live.mutex);
    for (auto& weak : live.all)
      if (auto t = weak.lock()) running.push_back(std::move(t));
  }
  for (auto& t : running) t->stop();
}

const ClientOptions& Client::options() const { return transport_->options(); }

void Client::end_with(const std::shared_ptr<runtime::AbortSignal>& abort) const {
  if (!abort) return;
  // Held weakly: the signal outlives no client on its account.
  abort->watch([weak = std::weak_ptr<Transport>(transport_)] {
    if (auto t = weak.lock()) t->abort();
  });
}

awaitable<Result<Response, HttpFailure>> Client::send(Request request) const {
  if (tunnels_) return send_tunnelled(transport_, tunnels_, std::move(request));
  return submit(transport_, std::move(request), std::string());
}

}  // namespace velmorine::http

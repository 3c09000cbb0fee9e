#include <platform_bridge/bridge_shell.hpp>

#include <platform/bridge_script.hpp>
#include <platform/page_operations.hpp>
#include <platform/page_security.hpp>
#include <runtime/hex.hpp>
#include <runtime/ids.hpp>
#include <runtime/trim.hpp>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <sys/socket.h>

namespace velmorine::platform_bridge {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = boost::asio::ip::tcp;
using namespace velmorine::platform;
using ipc::BytePieces;

std::string random_hex(std::size_t bytes) {
  std::vector<unsigned char> b(bytes);
  runtime::random_bytes(b);
  return runtime::hex_encode(b);
}

std::string json_string(std::string_view text) { return js_string_literal(text); }

std::string url_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else if (s[i] == '+') {
      out += ' ';
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string query_value(std::string_view query, std::string_view key) {
  std::size_t at = 0;
  while (at <= query.size()) {
    auto end = query.find('&', at);
    if (end == std::string_view::npos) end = query.size();
    auto part = query.substr(at, end - at);
    auto eq = part.find('=');
    if (part.substr(0, eq) == key && eq != std::string_view::npos) return url_decode(part.substr(eq + 1));
    at = end + 1;
  }
  return {};
}

// The value of the cookie named exactly `name` in a Cookie header
// ("a=1; b=2"), if there is one.
std::optional<std::string> cookie_value(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    auto end = header.find(';');
    auto pair = header.substr(0, end);
    header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
    pair = runtime::trim_start(pair, runtime::kSpaceTab);
    auto eq = pair.find('=');
    if (eq == std::string_view::npos || pair.substr(0, eq) != name) continue;
    return std::string(pair.substr(eq + 1));
  }
  return std::nullopt;
}

struct Window {
  std::string label;
  WindowSettings settings;
  std::string id;
  bool built_by_back_end = false;
  bool visible = false;
  std::deque<std::pair<std::string, std::string>> events;
  std::vector<std::function<void()>> destroyed;
};

struct Answer {
  unsigned status = 200;
  std::string type = "application/json";
  std::string body;
  // A large byte reply is written from its pieces instead of `body`: joining
  // it first would copy it whole into memory touched for the first time.
  std::unique_ptr<BytePieces> pieces;
};

// Bytes already joined, written as they are.
class OnePiece final : public BytePieces {
 public:
  explicit OnePiece(std::vector<std::uint8_t> data) : data_(std::move(data)) {}
  std::size_t size() const override { return data_.size(); }
  std::vector<std::span<const std::uint8_t>> pieces() const override { return {data_}; }
  std::vector<std::uint8_t> take() override { return std::move(data_); }

 private:
  std::vector<std::uint8_t> data_;
};

class BridgeReply final : public Reply {
 public:
  explicit BridgeReply(std::shared_ptr<std::promise<Answer>> p) : promise_(std::move(p)) {}
  ~BridgeReply() override { error(json_string("the command ended without a reply")); }
  void json(std::string text) override { finish({200, "application/json", std::move(text)}); }
  // Written as one piece: copying a large reply into a string would touch
  // as much fresh memory again.
  void bytes(std::vector<std::uint8_t> data) override {
    finish({200, "application/octet-stream", {}, std::make_unique<OnePiece>(std::move(data))});
  }
  void bytes_in_pieces(std::unique_ptr<BytePieces> data) override {
    finish({200, "application/octet-stream", {}, std::move(data)});
  }
  void error(std::string value) override { finish({200, std::string(kRejectionContentType), std::move(value)}); }

 private:
  void finish(Answer a) {
    if (!promise_) return;
    promise_->set_value(std::move(a));
    promise_.reset();
  }
  std::shared_ptr<std::promise<Answer>> promise_;
};

}  // namespace

class BridgeShell final : public Shell, public WindowlessHost {
 public:
  BridgeShell(std::string key, const AssetSource& assets, BridgeOptions options)
      : key_(std::move(key)), assets_(assets), options_(std::move(options)), token_(random_hex(24)),
        main_(std::this_thread::get_id()), acceptor_(io_) {}

  ~BridgeShell() override {
    stopping_ = true;
    boost::system::error_code ec;
    // Unblocks the accepting thread (closing alone does not).
    if (acceptor_.is_open()) ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
    acceptor_.close(ec);
    events_cv_.notify_all();
    deadlines_cv_.notify_all();
    if (accept_thread_.joinable()) accept_thread_.join();
    if (watchdog_thread_.joinable()) watchdog_thread_.join();
    end_sessions();
  }

  bool listen(std::string& error) {
    boost::system::error_code ec;
    tcp::endpoint ep(boost::asio::ip::make_address("127.0.0.1"), options_.port);
    acceptor_.open(ep.protocol(), ec);
    if (!ec) acceptor_.bind(ep, ec);
    if (!ec) acceptor_.listen(64, ec);
    if (ec) {
      error = ec.message();
      return false;
    }
    port_ = acceptor_.local_endpoint().port();
    accept_thread_ = std::thread([this] { accept_loop(); });
    watchdog_thread_ = std::thread([this] { watchdog_loop(); });
    return true;
  }

  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string base_url() const { return "http://" + host() + "/t/" + token_; }

  // Shell.
  void set_hooks(ShellHooks hooks) override { hooks_ = std::move(hooks); }
  void set_invoke_handler(std::shared_ptr<InvokeHandler> handler) override { handler_ = std::move(handler); }
  int run() override {
    if (hooks_.setup) {
      auto r = hooks_.setup();
      if (!r) {
        std::fprintf(stderr, "error while running application: %s\n", r.error().text.c_str());
        return 1;
      }
    }
    pump_until([this] {
      std::lock_guard lock(mutex_);
      return quit_.has_value();
    });
    if (hooks_.exiting) hooks_.exiting();
    return *quit_;
  }
  void quit(int status) override {
    {
      std::lock_guard lock(mutex_);
      if (!quit_) quit_ = status;
    }
    jobs_cv_.notify_all();
  }
  void post(runtime::Job job) override {
    {
      std::lock_guard lock(mutex_);
      // Once the shell is going nothing runs jobs; one dropped here answers
      // the command it carries.
      if (stopping_) return;
      jobs_.push_back(std::move(job));
    }
    jobs_cv_.notify_all();
  }
  bool on_main_thread() const override { return std::this_thread::get_id() == main_; }
  void pump_until(const std::function<bool()>& done) override {
    for (;;) {
      for (;;) {
        runtime::Job job;
        {
          std::lock_guard lock(mutex_);
          if (jobs_.empty()) break;
          job = std::move(jobs_.front());
          jobs_.pop_front();
        }
        job();
      }
      if (done()) return;
      std::unique_lock lock(mutex_);
      jobs_cv_.wait_for(lock, std::chrono::milliseconds(50), [this] { return !jobs_.empty(); });
    }
  }

  template <class F>
  auto on_main(F f) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    if (on_main_thread()) return f();
    auto p = std::make_shared<std::promise<R>>();
    auto fut = p->get_future();
    post([p, f = std::move(f)]() mutable {
      if constexpr (std::is_void_v<R>) {
        f();
        p->set_value();
      } else {
        p->set_value(f());
      }
    });
    return fut.get();
  }

  ShellResult<> create_window(const WindowSettings& s) override {
    std::string url;
    {
      std::lock_guard lock(mutex_);
      if (by_label_.count(s.label)) return fail(ShellError{"a window with label `" + s.label + "` already exists"});
      auto w = std::make_shared<Window>();
      w->label = s.label;
      w->settings = s;
      w->id = random_hex(12);
      w->built_by_back_end = true;
      by_label_[s.label] = w;
      by_id_[w->id] = w;
      url = base_url() + "/w/" + w->id + "/" + s.page;
    }
    if (options_.on_window) options_.on_window(s.label, url);
    return {};
  }
  bool has_window(const std::string& label) const override {
    std::lock_guard lock(mutex_);
    return by_label_.count(label) != 0;
  }
  std::vector<std::string> window_labels() const override {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [l, w] : by_label_) out.push_back(l);
    return out;
  }
  ShellResult<> unminimize(const std::string& label) override { return exists(label); }
  ShellResult<> show(const std::string& label) override {
    std::lock_guard lock(mutex_);
    auto it = by_label_.find(label);
    if (it == by_label_.end()) return fail(ShellError{"window not found: " + label});
    it->second->visible = true;
    return {};
  }
  ShellResult<> focus(const std::string& label) override { return exists(label); }
  ShellResult<> close(const std::string& label) override {
    return on_main([this, label]() -> ShellResult<> {
      if (!has_window(label)) return fail(ShellError{"window not found: " + label});
      if (hooks_.close_requested) hooks_.close_requested(label);
      std::shared_ptr<Window> w;
      bool last;
      {
        std::lock_guard lock(mutex_);
        auto it = by_label_.find(label);
        if (it == by_label_.end()) return {};
        w = it->second;
        by_label_.erase(it);
        by_id_.erase(w->id);
        last = by_label_.empty();
      }
      for (auto& fn : w->destroyed) fn();
      w->destroyed.clear();
      // A browser tab is not closed by us; the test bridge keeps serving,
      // so an empty bridge does not quit.
      (void)last;
      return {};
    });
  }
  ShellResult<double> scale_factor(const std::string& label) const override {
    if (!has_window(label)) return fail(ShellError{"window not found: " + label});
    return 1.0;
  }
  ShellResult<PhysicalSize> inner_size(const std::string& label) const override {
    std::lock_guard lock(mutex_);
    auto it = by_label_.find(label);
    if (it == by_label_.end()) return fail(ShellError{"window not found: " + label});
    return PhysicalSize{it->second->settings.width, it->second->settings.height};
  }
  ShellResult<PhysicalPosition> outer_position(const std::string& label) const override {
    std::lock_guard lock(mutex_);
    auto it = by_label_.find(label);
    if (it == by_label_.end()) return fail(ShellError{"window not found: " + label});
    return PhysicalPosition{it->second->settings.x.value_or(0), it->second->settings.y.value_or(0)};
  }
  bool on_destroyed(const std::string& label, std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    auto it = by_label_.find(label);
    if (it == by_label_.end()) return false;
    it->second->destroyed.push_back(std::move(fn));
    return true;
  }
  ShellResult<> emit(const std::string& event, const std::string& payload) override {
    {
      std::lock_guard lock(mutex_);
      for (auto& [id, w] : by_id_) w->events.emplace_back(event, payload);
    }
    events_cv_.notify_all();
    return {};
  }
  ShellResult<> emit_to(const std::string& label, const std::string& event, const std::string& payload) override {
    {
      std::lock_guard lock(mutex_);
      auto it = by_label_.find(label);
      if (it != by_label_.end()) it->second->events.emplace_back(event, payload);
    }
    events_cv_.notify_all();
    return {};
  }
  void set_theme(AppTheme) override {}

  // A browser tab has no native window: these succeed without effect; the
  // dialogs, menus, clipboard reads, the opener and leaving the process are
  // not found here (the browser tests answer them in the page, or not at all).
  void window_show(PageCall& call) override { call.reply->json("null"); }
  void window_close(PageCall& call) override { call.reply->json("null"); }
  void window_minimize(PageCall& call) override { call.reply->json("null"); }
  void window_toggle_maximize(PageCall& call) override { call.reply->json("null"); }
  void window_is_maximized(PageCall& call) override { call.reply->json("false"); }
  void window_set_title(PageCall& call) override { call.reply->json("null"); }
  void window_start_dragging(PageCall& call) override { call.reply->json("null"); }
  void set_zoom(PageCall& call) override { call.reply->json("null"); }
  void clipboard_write_text(PageCall& call) override { call.reply->json("null"); }

 private:
  ShellResult<> exists(const std::string& label) const {
    if (!has_window(label)) return fail(ShellError{"window not found: " + label});
    return {};
  }

  void accept_loop() {
    while (!stopping_) {
      boost::system::error_code ec;
      tcp::socket socket(io_);
      acceptor_.accept(socket, ec);
      if (ec) {
        if (stopping_) return;
        continue;
      }
      // A reply in pieces leaves as its head and then its body; without this
      // the body would wait for the page's delayed acknowledgement of the
      // head (tens of milliseconds on every such reply).
      socket.set_option(tcp::no_delay(true), ec);
      // Each connection holds a thread: past the limit a new one is closed
      // at once rather than letting idle clients pile up threads.
      if (sessions_.fetch_add(1) >= options_.max_connections) {
        sessions_.fetch_sub(1);
        socket.close(ec);
        continue;
      }
      std::thread([this, s = std::make_unique<tcp::socket>(std::move(socket))]() mutable {
        const int fd = s->native_handle();
        if (enter_session(fd)) session(*s);
        // Unlisted before it closes, so that its number, free again, is not
        // taken by a new connection while still listed; and gone before the
        // end is counted, as a socket belongs to the shell's io_context.
        forget_session(fd);
        s.reset();
        end_session();
      }).detach();
    }
  }

  // Connection threads are detached, so the shell waits for them when it
  // goes: one still running would touch a shell that is gone (and count its
  // end against whatever was built in its place). A session that starts
  // once the shell is stopping ends at once; open ones are woken by
  // shutting their sockets, and one waiting for a queued command is
  // answered when the queue is dropped.
  bool enter_session(int fd) {
    std::lock_guard lock(deadlines_mutex_);
    if (stopping_) return false;
    live_.insert(fd);
    return true;
  }
  void forget_session(int fd) {
    std::lock_guard lock(deadlines_mutex_);
    live_.erase(fd);
  }
  void end_session() {
    std::lock_guard lock(deadlines_mutex_);
    sessions_.fetch_sub(1);
    // Notified under the lock: the shell cannot finish going before this
    // thread has let go of it.
    sessions_cv_.notify_all();
  }
  void end_sessions() {
    {
      std::lock_guard lock(deadlines_mutex_);
      for (int fd : live_) ::shutdown(fd, SHUT_RDWR);
    }
    std::deque<runtime::Job> dropped;
    {
      std::lock_guard lock(mutex_);
      dropped.swap(jobs_);
    }
    dropped.clear();
    std::unique_lock lock(deadlines_mutex_);
    // A command still working elsewhere holds its reply until it ends; past
    // this wait such a connection is left to the process's end.
    sessions_cv_.wait_for(lock, std::chrono::seconds(5), [this] { return sessions_.load() == 0; });
  }

  // The one thread that ends connections whose request did not arrive in
  // time: shutting a socket down wakes its blocked read, which then fails.
  void watchdog_loop() {
    std::unique_lock lock(deadlines_mutex_);
    while (!stopping_) {
      auto now = std::chrono::steady_clock::now();
      for (auto& [fd, deadline] : deadlines_)
        if (deadline <= now) ::shutdown(fd, SHUT_RDWR);
      deadlines_cv_.wait_for(lock, std::chrono::milliseconds(50));
    }
  }
  void arm(int fd) {
    std::lock_guard lock(deadlines_mutex_);
    deadlines_[fd] = std::chrono::steady_clock::now() + options_.request_timeout;
  }
  void disarm(int fd) {
    std::lock_guard lock(deadlines_mutex_);
    deadlines_.erase(fd);
  }

  // Whether the request carries this run's token, and the path without the
  // token prefix. `from_path` tells whether the token came in the path.
  template <class Request>
  bool authorised(const Request& req, std::string& path, bool& from_path) const {
    std::string target(req.target());
    auto prefix = "/t/";
    from_path = false;
    if (target.rfind(prefix, 0) == 0) {
      auto end = target.find('/', 3);
      std::string given = target.substr(3, end == std::string::npos ? std::string::npos : end - 3);
      path = end == std::string::npos ? "/" : target.substr(end);
      from_path = true;
      return runtime::constant_time_equal(given, token_);
    }
    path = target;
    auto value = cookie_value(req[http::field::cookie], "velmorine_token");
    return value && runtime::constant_time_equal(*value, token_);
  }

  // One request at a time: its head is read and checked (Host, Origin,
  // token) before any of its body is, so a request without the token costs
  // no more than its head; the whole request must arrive within the request
  // timeout, while the answer may take as long as the command does.
  void session(tcp::socket& socket) {
    const int fd = socket.native_handle();
    beast::flat_buffer buffer;
    for (;;) {
      http::request_parser<http::string_body> parser;
      parser.header_limit(64 * 1024);
      parser.body_limit(options_.body_limit);
      boost::system::error_code ec;
      arm(fd);
      http::read_header(socket, buffer, parser, ec);
      if (ec) return disarm(fd);
      if (auto refused = refuse(parser.get())) {
        disarm(fd);
        refused->keep_alive(false);
        refused->prepare_payload();
        http::write(socket, *refused, ec);
        return;
      }
      http::read(socket, buffer, parser, ec);
      disarm(fd);
      if (ec) return;
      auto req = parser.release();
      std::unique_ptr<BytePieces> pieces;
      auto res = respond(req, pieces);
      res.keep_alive(req.keep_alive());
      if (pieces) write_in_pieces(socket, res, *pieces, ec);
      else {
        res.prepare_payload();
        http::write(socket, res, ec);
      }
      if (ec || !req.keep_alive() || stopping_) return;
    }
  }

  // The head as for any answer, then the pieces straight from where they
  // were packed: the same bytes on the wire as a joined body.
  static void write_in_pieces(tcp::socket& socket, http::response<http::string_body>& head, const BytePieces& pieces,
                              boost::system::error_code& ec) {
    head.content_length(pieces.size());
    http::response_serializer<http::string_body> serializer(head);
    http::write_header(socket, serializer, ec);
    if (ec) return;
    std::vector<boost::asio::const_buffer> buffers;
    for (auto piece : pieces.pieces()) buffers.emplace_back(piece.data(), piece.size());
    boost::asio::write(socket, buffers, ec);
  }

  // The checks every request passes before its body is read.
  std::optional<http::response<http::string_body>> refuse(const http::request<http::string_body>& head) const {
    // The Host must be ours (no DNS rebinding) and a sent Origin our own.
    if (head[http::field::host] != host()) return make(403, "text/plain", "wrong host");
    auto origin = head[http::field::origin];
    if (!origin.empty() && origin != "http://" + host()) return make(403, "text/plain", "wrong origin");
    std::string path;
    bool from_path = false;
    if (!authorised(head, path, from_path)) return make(403, "text/plain", "missing or wrong token");
    return std::nullopt;
  }

  http::response<http::string_body> make(unsigned status, std::string type, std::string body) const {
    http::response<http::string_body> res{static_cast<http::status>(status), 11};
    res.set(http::field::content_type, type);
    res.set(http::field::cache_control, "no-store");
    res.set("X-Content-Type-Options", "nosniff");
    res.body() = std::move(body);
    return res;
  }

  // An IPC answer in pieces leaves its body empty and hands them out in `pieces`.
  http::response<http::string_body> respond(http::request<http::string_body>& req,
                                            std::unique_ptr<BytePieces>& pieces) {
    std::string path;
    bool from_path = false;
    if (auto refused = refuse(req)) return std::move(*refused);
    authorised(req, path, from_path);

    std::string query;
    if (auto q = path.find('?'); q != std::string::npos) {
      query = path.substr(q + 1);
      path = path.substr(0, q);
    }
    http::response<http::string_body> res;
    if (path.rfind(kIpcPathPrefix, 0) == 0 && req.method() == http::verb::post) {
      res = ipc(req, url_decode(path.substr(kIpcPathPrefix.size())), pieces);
    } else if (path == "/__events" && req.method() == http::verb::post) {
      res = poll_events(req);
    } else if (path.rfind("/__bridge/", 0) == 0) {
      res = script_for(path.substr(10, path.size() - 10 - (path.size() >= 13 ? 3 : 0)));
    } else if (req.method() == http::verb::get) {
      res = page_or_asset(path, query);
    } else {
      res = make(405, "text/plain", "method not allowed");
    }
    if (from_path) res.set(http::field::set_cookie, "velmorine_token=" + token_ + "; Path=/; HttpOnly; SameSite=Strict");
    return res;
  }

  std::shared_ptr<Window> window_by_id(const std::string& id) {
    std::lock_guard lock(mutex_);
    auto it = by_id_.find(id);
    return it == by_id_.end() ? nullptr : it->second;
  }

  http::response<http::string_body> script_for(const std::string& id) {
    auto w = window_by_id(id);
    if (!w) return make(404, "text/plain", "no such window");
    BridgeScriptOptions o{key_, "", w->id, true};
    std::string script = bridge_script(o);
    if (w->settings.init_script) script += "\n" + *w->settings.init_script + "\n";
    return make(200, "text/javascript; charset=utf-8", std::move(script));
  }

  // A page opened straight from the base URL becomes a window of its own.
  std::shared_ptr<Window> adopt(const std::string& page, const std::string& query) {
    auto w = std::make_shared<Window>();
    w->id = random_hex(12);
    w->settings.page = page.substr(1);
    if (page == "/database.html" || page == "/backup.html") {
      auto record = query_value(query, "connection");
      std::string cid = "browser";
      if (auto at = record.find("\"cid\":\""); at != std::string::npos)
        cid = record.substr(at + 7, record.find('"', at + 7) - at - 7);
      w->label = page == "/backup.html" ? "backup_" + cid : cid;
      if (!record.empty()) w->settings.init_script = "window.__CONNECTION = '" + js_single_quoted_body(record) + "';";
    } else if (page == "/settings.html") {
      w->label = "settings";
      auto tab = query_value(query, "tab");
      if (!tab.empty()) w->settings.init_script = "window.__DEFAULT_TAB = " + js_string_literal(tab);
    } else {
      w->label = "connections";
    }
    std::lock_guard lock(mutex_);
    by_id_[w->id] = w;
    if (!by_label_.count(w->label)) by_label_[w->label] = w;
    return w;
  }

  http::response<http::string_body> page_or_asset(std::string path, const std::string& query) {
    std::shared_ptr<Window> w;
    if (path.rfind("/w/", 0) == 0) {
      auto end = path.find('/', 3);
      w = window_by_id(path.substr(3, end - 3));
      if (!w || end == std::string::npos) return make(404, "text/plain", "no such window");
      path = path.substr(end);
    }
    auto normalized = normalize_asset_path(path);
    const Asset* asset = normalized ? assets_.find(*normalized) : nullptr;
    if (!asset) return make(404, "text/plain", "not found");
    auto body = expand(*asset);
    if (!body) return make(500, "text/plain", "damaged asset");
    bool html = normalized->size() > 5 && normalized->substr(normalized->size() - 5) == ".html";
    if (html) {
      if (!w) w = adopt(*normalized, query);
      // The bridge script runs first: a classic script at the head's start.
      std::string tag = "<script src=\"/__bridge/" + w->id + ".js\"></script>";
      auto head = body->find("<head>");
      if (head != std::string::npos) body->insert(head + 6, tag);
      else body->insert(0, tag);
    }
    auto res = make(200, std::string(asset->mime), std::move(*body));
    if (html) res.set("Content-Security-Policy", std::string(content_security_policy()));
    return res;
  }

  // The request's body moves into the command's payload: a long script is not copied.
  http::response<http::string_body> ipc(http::request<http::string_body>& req, const std::string& command,
                                        std::unique_ptr<BytePieces>& pieces) {
    if (!runtime::constant_time_equal(std::string(req[kInvokeKeyHeader]), key_))
      return make(403, "application/json", json_string("invalid invoke key"));
    auto w = window_by_id(std::string(req[kWindowHeader]));
    if (!w) return make(403, "application/json", json_string("unknown window"));
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    auto invoke = std::make_shared<InvokeRequest>();
    invoke->command = command;
    invoke->raw_payload = req[http::field::content_type].starts_with("application/octet-stream");
    invoke->payload = std::move(req.body());
    invoke->window_label = w->label;
    invoke->reply = std::make_unique<BridgeReply>(promise);
    // The handler runs on the main thread, as in the desktop shell.
    post([this, invoke] {
      if (handle_page_operation(*this, *this, *invoke)) return;
      if (handler_ && handler_->handle(*invoke)) return;
      if (invoke->reply) invoke->reply->error(json_string(command_not_found(invoke->command)));
    });
    auto a = future.get();
    pieces = std::move(a.pieces);
    return make(a.status, a.type, std::move(a.body));
  }

  http::response<http::string_body> poll_events(const http::request<http::string_body>& req) {
    if (!runtime::constant_time_equal(std::string(req[kInvokeKeyHeader]), key_))
      return make(403, "application/json", json_string("invalid invoke key"));
    auto w = window_by_id(std::string(req[kWindowHeader]));
    if (!w) return make(403, "application/json", json_string("unknown window"));
    std::unique_lock lock(mutex_);
    events_cv_.wait_for(lock, std::chrono::seconds(20), [&] { return !w->events.empty() || stopping_; });
    std::string body = "[";
    while (!w->events.empty()) {
      auto [event, payload] = std::move(w->events.front());
      w->events.pop_front();
      if (body.size() > 1) body += ",";
      body += "{\"event\":" + json_string(event) + ",\"payload\":" + (payload.empty() ? "null" : payload) + "}";
    }
    body += "]";
    lock.unlock();
    return make(200, "application/json", std::move(body));
  }

  std::string key_;
  const AssetSource& assets_;
  BridgeOptions options_;
  std::string token_;
  std::thread::id main_;
  ShellHooks hooks_;
  std::shared_ptr<InvokeHandler> handler_;
  boost::asio::io_context io_;
  tcp::acceptor acceptor_;
  std::uint16_t port_ = 0;
  std::thread accept_thread_;
  std::thread watchdog_thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> sessions_{0};
  std::mutex deadlines_mutex_;
  std::condition_variable deadlines_cv_;
  std::map<int, std::chrono::steady_clock::time_point> deadlines_;
  std::set<int> live_;
  std::condition_variable sessions_cv_;
  mutable std::mutex mutex_;
  std::condition_variable jobs_cv_;
  std::condition_variable events_cv_;
  std::deque<runtime::Job> jobs_;
  std::optional<int> quit_;
  std::map<std::string, std::shared_ptr<Window>> by_label_;
  std::map<std::string, std::shared_ptr<Window>> by_id_;
};

std::unique_ptr<Shell> make_bridge_shell(std::string invoke_key, const AssetSource& assets, BridgeOptions options,
                                         std::string& error) {
  auto shell = std::make_unique<BridgeShell>(std::move(invoke_key), assets, std::move(options));
  if (!shell->listen(error)) return nullptr;
  return shell;
}

std::string bridge_base_url(Shell& shell) { return static_cast<BridgeShell&>(shell).base_url(); }

}  // namespace velmorine::platform_bridge

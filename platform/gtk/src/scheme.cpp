// Requests to app://localhost/: the embedded pages, and IPC messages (also
// from the development server's pages, page_source.hpp).
#include "gtk_shell_impl.hpp"
#include "reply_handoff.hpp"

#include <platform/page_security.hpp>
#include <platform/bridge_script.hpp>
#include <runtime/ids.hpp>

#include <libsoup/soup.h>

#include <algorithm>

namespace velmorine::platform_gtk {
namespace {

// The response takes the body's buffer as it is: a large query reply is not
// copied again on its way to the page.
template <class Container>
GBytes* adopt_bytes(Container&& body) {
  auto* owned = new std::decay_t<Container>(std::forward<Container>(body));
  return g_bytes_new_with_free_func(owned->data(), owned->size(),
                                    [](gpointer p) { delete static_cast<std::decay_t<Container>*>(p); }, owned);
}

// Finishes the request with `bytes` as its body (taking the reference).
void respond_with(WebKitURISchemeRequest* request, int status, std::string_view content_type, GBytes* bytes,
                  ResponseKind kind);

// The error texts these replies carry are JSON strings.
std::string json_string(std::string_view text) { return platform::js_string_literal(text); }

// Answers one IPC request; the answer is carried to the main thread, where
// WebKit wants it.
class GtkReply final : public Reply {
 public:
  // Holds no shell pointer: replies can outlive the shell (a detached
  // worker answering during exit).
  GtkReply(WebKitURISchemeRequest* request, std::string allow_origin)
      : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))), allow_origin_(std::move(allow_origin)) {}
  ~GtkReply() override {
    if (request_ != nullptr) error(json_string("the command ended without a reply"));
  }
  void json(std::string text) override { finish(200, "application/json", std::move(text)); }
  void bytes(std::vector<std::uint8_t> data) override {
    if (data.size() < kHandoffMinBytes) {
      finish(200, "application/octet-stream", ResponseBody(std::move(data)));
      return;
    }
    std::string token = announce(data.size());
    auto file = make_file({std::span<const std::uint8_t>(data)});
    if (!file) {
      withdraw(token);
      finish(200, "application/octet-stream", ResponseBody(std::move(data)));
      return;
    }
    data = {};
    send_file(std::move(*file), std::move(token));
  }
  // A large reply's pieces go straight into the handoff file: never joined
  // into one vector first.
  void bytes_in_pieces(std::unique_ptr<ipc::BytePieces> data) override {
    if (data->size() < kHandoffMinBytes) {
      bytes(data->take());
      return;
    }
    std::string token = announce(data->size());
    auto file = make_file(data->pieces());
    if (!file) {
      withdraw(token);
      finish(200, "application/octet-stream", ResponseBody(data->take()));
      return;
    }
    data.reset();
    send_file(std::move(*file), std::move(token));
  }
  void error(std::string json_value) override {
    finish(200, kRejectionContentType.data(), std::move(json_value));
  }

 private:
  void finish(int status, const char* type, ResponseBody body) {
    WebKitURISchemeRequest* request = request_;
    request_ = nullptr;
    if (request == nullptr) return;
    post_to_main_loop([request, status, type, body = std::move(body), origin = allow_origin_]() mutable {
      respond(request, status, type, std::move(body), {.allow_origin = origin});
      g_object_unref(request);
    });
  }
  // The copy into the handoff file is made on the replying thread; the main
  // thread only sends it on.
  static std::optional<HandoffFile> make_file(const std::vector<std::span<const std::uint8_t>>& pieces) {
    trace_start("reply", "answered");  // where the desktop-grid benchmark starts the reply's way
    return handoff_file(pieces);
  }
  // The page is told of a large reply before its file is written, so that it
  // makes room for it meanwhile; answers the reply's token.
  std::string announce(std::uint64_t size) {
    std::string token = next_handoff_token();
    if (request_ == nullptr) return token;
    auto* request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request_));
    post_to_main_loop([request, token, size] {
      announce_handoff(request, token, size);
      g_object_unref(request);
    });
    return token;
  }
  void withdraw(const std::string& token) {
    if (request_ == nullptr) return;
    auto* request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request_));
    post_to_main_loop([request, token] {
      withdraw_handoff(request, token);
      g_object_unref(request);
    });
  }
  // Hands the file to the page, or answers with its bytes as the body when
  // the page cannot take it (no module in its web process).
  void send_file(HandoffFile file, std::string token) {
    WebKitURISchemeRequest* request = std::exchange(request_, nullptr);
    if (request == nullptr) return;
    post_to_main_loop([request, file = std::move(file), token = std::move(token), origin = allow_origin_]() mutable {
      if (!hand_off(request, file, token, origin)) {
        withdraw_handoff(request, token);
        if (auto mapped = map_handoff_file(file))
          respond_with(request, 200, "application/octet-stream", adopt_bytes(std::move(*mapped)),
                       {.allow_origin = origin});
        else
          respond(request, 200, kRejectionContentType, json_string("the reply could not be read back"),
                  {.allow_origin = origin});
      }
      g_object_unref(request);
    });
  }
  WebKitURISchemeRequest* request_;
  std::string allow_origin_;
};

// The body is read straight into the string, in large pieces: a script of
// megabytes costs a few reads, not hundreds of small copies.
std::string read_body(WebKitURISchemeRequest* request) {
  std::string body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (stream == nullptr) return body;
  constexpr std::size_t kPiece = 256 * 1024;
  std::size_t used = 0;
  for (;;) {
    if (body.size() - used < kPiece) body.resize(std::max(body.size() * 2, used + kPiece));
    gssize n = g_input_stream_read(stream, body.data() + used, body.size() - used, nullptr, nullptr);
    if (n <= 0) break;
    used += static_cast<std::size_t>(n);
  }
  body.resize(used);
  g_object_unref(stream);
  return body;
}

}  // namespace

void respond(WebKitURISchemeRequest* request, int status, std::string_view content_type, ResponseBody body,
             ResponseKind kind) {
  respond_with(request, status, content_type,
               std::visit([](auto&& b) { return adopt_bytes(std::move(b)); }, std::move(body)), kind);
}

namespace {
void respond_with(WebKitURISchemeRequest* request, int status, std::string_view content_type, GBytes* bytes,
                  ResponseKind kind) {
  auto size = g_bytes_get_size(bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  std::string type(content_type);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  if (kind.page) {
    std::string csp(content_security_policy());
    soup_message_headers_append(headers, "Content-Security-Policy", csp.c_str());
  }
  if (!kind.allow_origin.empty()) {
    std::string origin(kind.allow_origin);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}
}  // namespace

void GtkShell::serve(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!g_str_has_prefix(uri, "app://localhost/")) {
    respond(request, 404, "text/plain; charset=utf-8", "not found");
    return;
  }
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.rfind(kIpcPathPrefix, 0) == 0) {
    char* command = g_uri_unescape_string(path.c_str() + kIpcPathPrefix.size(), nullptr);
    std::string name = command != nullptr ? command : "";
    g_free(command);
    serve_ipc(request, name);
    return;
  }
  serve_asset(request, path);
}

void GtkShell::serve_ipc(WebKitURISchemeRequest* request, const std::string& command) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  // The web engine names the requesting page's origin when it is not this
  // scheme's own; a page cannot choose what it says.
  const char* origin = headers != nullptr ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  if (!is_page_request_origin(pages_, origin ? std::optional<std::string_view>(origin) : std::nullopt)) {
    respond(request, 403, "application/json", json_string("invalid origin"));
    return;
  }
  // Only the development server's pages read the answers across origins.
  const std::string allow_origin = origin != nullptr && origin != kAppOrigin ? origin : "";
  const char* key = headers != nullptr ? soup_message_headers_get_one(headers, kInvokeKeyHeader.data()) : nullptr;
  if (g_strcmp0(method, "POST") != 0 || key == nullptr || !runtime::constant_time_equal(key, invoke_key_)) {
    respond(request, 403, "application/json", json_string("invalid invoke key"), {.allow_origin = allow_origin});
    return;
  }
  // The caller is the web view the request came from, never what the page says.
  GtkWin* win = find_by_view(webkit_uri_scheme_request_get_web_view(request));
  if (win == nullptr) {
    respond(request, 403, "application/json", json_string("unknown window"), {.allow_origin = allow_origin});
    return;
  }
  const char* type = headers != nullptr ? soup_message_headers_get_one(headers, "Content-Type") : nullptr;
  InvokeRequest invoke;
  invoke.command = command;
  invoke.payload = read_body(request);
  invoke.raw_payload = type != nullptr && g_str_has_prefix(type, "application/octet-stream");
  invoke.window_label = win->label;
  invoke.reply = std::make_unique<GtkReply>(request, allow_origin);
  if (handle_page_operation(*this, *this, invoke)) return;
  if (handler_ && handler_->handle(invoke)) return;
  if (invoke.reply) invoke.reply->error(json_string(command_not_found(command)));
}

void GtkShell::serve_asset(WebKitURISchemeRequest* request, const std::string& raw_path) {
  auto path = normalize_asset_path(raw_path);
  const Asset* asset = path ? assets_.find(*path) : nullptr;
  if (asset == nullptr) {
    respond(request, 404, "text/plain; charset=utf-8", "not found");
    return;
  }
  auto body = expand(*asset);
  if (!body) {
    respond(request, 500, "text/plain; charset=utf-8", "damaged asset");
    return;
  }
  respond(request, 200, asset->mime, std::move(*body), {.page = true});
}

}  // namespace velmorine::platform_gtk

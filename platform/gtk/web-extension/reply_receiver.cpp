// Runs in each web process of the windows. A large byte reply comes from the
// shell as one message holding a sealed memory file (the custom scheme would
// feed it to the page in 8 KB pieces, far slower than memory); this module
// copies it into an ArrayBuffer of the page and hands it to the bridge, which
// resolves the command that asked for it. The module answers "ready" to the
// shell for each page, so the shell only hands replies to pages that have it.
#include <webkit2/webkit-web-extension.h>
#include <gio/gunixfdlist.h>
#include <jsc/jsc.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Names shared with the shell's reply_handoff.cpp.
constexpr const char* kReplyMessage = "velmorine-reply";
constexpr const char* kReadyMessage = "velmorine-reply-receiver-ready";
constexpr const char* kMainFrameKey = "velmorine-main-frame";

// The frame whose page script world holds the bridge; kept as WebKit clears
// the window object on each load of the main frame.
void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  g_object_set_data_full(G_OBJECT(page), kMainFrameKey, g_object_ref(frame), g_object_unref);
}

// A new ArrayBuffer of the page's own heap (WebKit refuses buffers over
// memory it did not allocate) holding the file's bytes; null when it cannot
// be made.
JSCValue* buffer_from_file(JSCContext* js, int fd, std::uint64_t size) {
  std::string make = "new ArrayBuffer(" + std::to_string(size) + ")";
  JSCValue* buffer = jsc_context_evaluate(js, make.c_str(), -1);
  JSCException* thrown = jsc_context_get_exception(js);
  if (thrown != nullptr || buffer == nullptr || !jsc_value_is_array_buffer(buffer)) {
    jsc_context_clear_exception(js);
    if (buffer != nullptr) g_object_unref(buffer);
    return nullptr;
  }
  if (size == 0) return buffer;
  gsize room = 0;
  void* to = jsc_value_array_buffer_get_data(buffer, &room);
  void* from = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  if (from == MAP_FAILED || to == nullptr || room < size) {
    if (from != MAP_FAILED) munmap(from, size);
    g_object_unref(buffer);
    return nullptr;
  }
  std::memcpy(to, from, size);
  munmap(from, size);
  // A buffer whose bytes the C API has touched can never be transferred (to
  // the reply decoder's worker): the page gets a copy made by the engine.
  JSCValue* copy = jsc_value_object_invoke_method(buffer, "slice", G_TYPE_INT, 0, G_TYPE_NONE);
  g_object_unref(buffer);
  if (jsc_context_get_exception(js) != nullptr || copy == nullptr || !jsc_value_is_array_buffer(copy)) {
    jsc_context_clear_exception(js);
    if (copy != nullptr) g_object_unref(copy);
    return nullptr;
  }
  return copy;
}

// Calls the bridge's receiver with the token and the buffer, or with the
// token, null and the failure text.
void deliver(JSCContext* js, const char* token, JSCValue* buffer, const char* failure) {
  JSCValue* bridge = jsc_context_get_value(js, "__VELMORINE_IPC__");
  JSCValue* receive = jsc_value_is_object(bridge) ? jsc_value_object_get_property(bridge, "__handoff") : nullptr;
  if (receive != nullptr && jsc_value_is_function(receive)) {
    JSCValue* none = jsc_value_new_null(js);
    JSCValue* answer = buffer != nullptr
                           ? jsc_value_function_call(receive, G_TYPE_STRING, token, JSC_TYPE_VALUE, buffer, G_TYPE_NONE)
                           : jsc_value_function_call(receive, G_TYPE_STRING, token, JSC_TYPE_VALUE, none,
                                                     G_TYPE_STRING, failure, G_TYPE_NONE);
    if (answer != nullptr) g_object_unref(answer);
    g_object_unref(none);
    jsc_context_clear_exception(js);
  }
  if (receive != nullptr) g_object_unref(receive);
  g_object_unref(bridge);
}

gboolean on_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), kReplyMessage) != 0) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  if (parameters == nullptr || fds == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sht)")))
    return TRUE;
  const char* token = nullptr;
  gint32 handle = 0;
  guint64 size = 0;
  g_variant_get(parameters, "(&sht)", &token, &handle, &size);
  auto* frame = static_cast<WebKitFrame*>(g_object_get_data(G_OBJECT(page), kMainFrameKey));
  if (frame == nullptr) return TRUE;
  int fd = g_unix_fd_list_get(fds, handle, nullptr);
  JSCContext* js = webkit_frame_get_js_context(frame);
  JSCValue* buffer = fd >= 0 ? buffer_from_file(js, fd, size) : nullptr;
  if (fd >= 0) close(fd);
  deliver(js, token, buffer, "The reply could not be read into the page");
  if (buffer != nullptr) g_object_unref(buffer);
  g_object_unref(js);
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), nullptr);
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(kReadyMessage, nullptr), nullptr, nullptr,
                                       nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}

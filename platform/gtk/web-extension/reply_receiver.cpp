// Runs in each web process of the windows. A large byte reply comes from the
// shell as one message holding a sealed memory file (the custom scheme would
// feed it to the page in 8 KB pieces, far slower than memory); this module
// maps the file and gives the page an ArrayBuffer over the mapping, with no
// copy, and hands it to the bridge, which resolves the command that asked for
// it. The mapping goes back to the system the moment the page's collector
// frees the buffer. The module answers "ready" to the shell for each page, so
// the shell only hands replies to pages that have it.
#include <JavaScriptCore/JSBase.h>
#include <webkit2/webkit-web-extension.h>
#include <gio/gunixfdlist.h>
#include <jsc/jsc.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Names shared with the shell's reply_handoff.cpp.
constexpr const char* kReplyMessage = "velmorine-reply";
constexpr const char* kReadyMessage = "velmorine-reply-receiver-ready";
constexpr const char* kMainFrameKey = "velmorine-main-frame";
// What the page calls when it has let go of a large reply (names shared with
// the page's shared/ipc.ts).
constexpr const char* kDroppedFunction = "__VELMORINE_REPLY_DROPPED__";

// With VELMORINE_START_TRACE set, the steps of a reply's way through this
// process, traced as the shell traces (for the desktop-grid benchmark).
void trace(const char* step) {
  static const bool on = [] {
    const char* v = std::getenv("VELMORINE_START_TRACE");
    return v != nullptr && *v != '\0';
  }();
  if (!on) return;
  std::fprintf(stderr, "velmorine-start: reply %s %lld\n", step, static_cast<long long>(g_get_monotonic_time()));
  std::fflush(stderr);
}

// A page that lets go of a large reply is usually idle afterwards, and an idle
// page's collector may not run for minutes: the reply's memory would stay
// held. This asks the page's collector for a full collection soon (it runs
// on its own timer, not inside this call). The engine's C API is the only
// one that can; it takes the frame's global context.
void collect_soon(GWeakRef* page_ref) {
  auto* page = static_cast<WebKitWebPage*>(g_weak_ref_get(page_ref));
  if (page == nullptr) return;
  if (auto* frame = static_cast<WebKitFrame*>(g_object_get_data(G_OBJECT(page), kMainFrameKey))) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    JSGlobalContextRef global = webkit_frame_get_javascript_global_context(frame);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (global != nullptr) JSGarbageCollect(global);
  }
  g_object_unref(page);
}

void free_page_ref(gpointer data) {
  auto* ref = static_cast<GWeakRef*>(data);
  g_weak_ref_clear(ref);
  delete ref;
}

// The frame whose page script world holds the bridge; kept as WebKit clears
// the window object on each load of the main frame, when the page's function
// for dropped replies is defined again.
void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  g_object_set_data_full(G_OBJECT(page), kMainFrameKey, g_object_ref(frame), g_object_unref);
  JSCContext* js = webkit_frame_get_js_context(frame);
  auto* page_ref = new GWeakRef;
  g_weak_ref_init(page_ref, page);
  JSCValue* dropped = jsc_value_new_function(js, kDroppedFunction, G_CALLBACK(collect_soon), page_ref, free_page_ref,
                                             G_TYPE_NONE, 0);
  JSCValue* global = jsc_context_get_global_object(js);
  jsc_value_object_define_property_data(global, kDroppedFunction, JSC_VALUE_PROPERTY_CONFIGURABLE, dropped);
  g_object_unref(global);
  g_object_unref(dropped);
  g_object_unref(js);
}

// One mapping of a reply file, unmapped when the page's buffer over it dies.
struct Mapping {
  void* at;
  std::size_t size;
};

void unmap(void* data) {
  auto* m = static_cast<Mapping*>(data);
  munmap(m->at, m->size);
  delete m;
}

// The page's ArrayBuffer over the file's bytes; null when they cannot be
// mapped. The mapping is private and writable: the page may write into its
// buffer (a copy of the touched page is made then), the file stays as sealed.
// The C API never asks for the buffer's bytes afterwards: a buffer whose
// bytes it has asked for is pinned, and the bridge could no longer transfer
// it to the decoder's worker.
JSCValue* map_reply(JSCContext* js, int fd, std::uint64_t size) {
  if (size == 0) return jsc_context_evaluate(js, "new ArrayBuffer(0)", -1);
  // Never map past the file's end (reading there would fault).
  struct stat file {};
  if (fstat(fd, &file) != 0 || static_cast<std::uint64_t>(file.st_size) < size) return nullptr;
  void* at = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
  if (at == MAP_FAILED) return nullptr;
  auto* mapping = new Mapping{at, size};
  JSCValue* buffer = jsc_value_new_array_buffer(js, at, size, unmap, mapping);
  if (buffer == nullptr) unmap(mapping);
  return buffer;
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
  trace("received");
  int fd = g_unix_fd_list_get(fds, handle, nullptr);
  JSCContext* js = webkit_frame_get_js_context(frame);
  JSCValue* buffer = fd >= 0 ? map_reply(js, fd, size) : nullptr;
  if (fd >= 0) close(fd);
  if (jsc_context_get_exception(js) != nullptr) jsc_context_clear_exception(js);
  trace("copied");
  if (buffer != nullptr && jsc_value_is_array_buffer(buffer))
    deliver(js, token, buffer, nullptr);
  else
    deliver(js, token, nullptr, "The reply could not be read into the page");
  trace("delivered");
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

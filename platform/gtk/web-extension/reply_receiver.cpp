// Runs in each web process of the windows. A large byte reply comes from the
// shell as one message holding a sealed memory file (the custom scheme would
// feed it to the page in 8 KB pieces, far slower than memory), announced by
// one before it; this module copies it into an ArrayBuffer of the page
// (reply_transfers.cpp) and hands it to the bridge, which resolves the
// command that asked for it. The module answers "ready" to the
// shell for each page, so the shell only hands replies to pages that have it.
// It also gives the page a way to have its collector run soon once it has let
// go of a large reply.
#include "reply_transfers.hpp"

#include <JavaScriptCore/JSBase.h>
#include <webkit2/webkit-web-extension.h>
#include <gio/gunixfdlist.h>
#include <jsc/jsc.h>

#include <dlfcn.h>

namespace {

using namespace velmorine::web_extension;

// Names shared with the shell's reply_handoff.cpp.
constexpr const char* kReplyMessage = "velmorine-reply";
constexpr const char* kComingMessage = "velmorine-reply-coming";
constexpr const char* kWithdrawnMessage = "velmorine-reply-withdrawn";
constexpr const char* kReadyMessage = "velmorine-reply-receiver-ready";
constexpr const char* kMainFrameKey = "velmorine-main-frame";
// What the page calls when it has let go of a large reply (the name is shared
// with the page's shared/ipc.ts).
constexpr const char* kDroppedFunction = "__VELMORINE_REPLY_DROPPED__";

// A page that lets go of a large reply is usually idle afterwards, and an
// idle page's collector may not run for minutes: the reply's memory stays
// held. Asking the engine for a collection "soon" (its public C call) gave
// nothing back within 15 s; a full collection done at once gives it all back.
// That blocks the page's thread for a moment, so it waits until no reply has
// come or been let go for a second: never while a new result arrives and is
// drawn. The engine exports the call without declaring it; without it, the
// public call is the one there is.
constexpr guint kQuietMilliseconds = 1000;
guint collection_source = 0;

using CollectCall = void (*)(JSContextRef);
CollectCall full_collection() {
  static const auto call = reinterpret_cast<CollectCall>(dlsym(RTLD_DEFAULT, "JSSynchronousGarbageCollectForDebugging"));
  return call != nullptr ? call : JSGarbageCollect;
}

gboolean collect_when_quiet(gpointer page_ref) {
  gint64 quiet_for = (g_get_monotonic_time() - last_reply_activity()) / 1000;
  if (quiet_for < kQuietMilliseconds) return G_SOURCE_CONTINUE;  // looked at again a second later
  collection_source = 0;
  auto* page = static_cast<WebKitWebPage*>(g_weak_ref_get(static_cast<GWeakRef*>(page_ref)));
  if (page == nullptr) return G_SOURCE_REMOVE;
  if (auto* frame = static_cast<WebKitFrame*>(g_object_get_data(G_OBJECT(page), kMainFrameKey))) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    JSGlobalContextRef global = webkit_frame_get_javascript_global_context(frame);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (global != nullptr) {
      trace("collecting");
      full_collection()(global);
      trace("collected");
    }
  }
  g_object_unref(page);
  return G_SOURCE_REMOVE;
}

void free_page_ref(gpointer data) {
  auto* ref = static_cast<GWeakRef*>(data);
  g_weak_ref_clear(ref);
  delete ref;
}

GWeakRef* new_page_ref(WebKitWebPage* page) {
  auto* ref = new GWeakRef;
  g_weak_ref_init(ref, page);
  return ref;
}

// What the page calls when it has let go of a large reply.
void reply_dropped(GWeakRef* page_ref) {
  note_reply_activity();
  if (collection_source != 0) return;
  auto* page = static_cast<WebKitWebPage*>(g_weak_ref_get(page_ref));
  if (page == nullptr) return;
  collection_source = g_timeout_add_full(G_PRIORITY_DEFAULT_IDLE, kQuietMilliseconds, collect_when_quiet,
                                         new_page_ref(page), free_page_ref);
  g_object_unref(page);
}

// The frame whose page script world holds the bridge; kept as WebKit clears
// the window object on each load of the main frame, when the page's function
// for dropped replies is defined again.
void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  g_object_set_data_full(G_OBJECT(page), kMainFrameKey, g_object_ref(frame), g_object_unref);
  JSCContext* js = webkit_frame_get_js_context(frame);
  JSCValue* dropped = jsc_value_new_function(js, kDroppedFunction, G_CALLBACK(reply_dropped), new_page_ref(page),
                                             free_page_ref, G_TYPE_NONE, 0);
  JSCValue* global = jsc_context_get_global_object(js);
  jsc_value_object_define_property_data(global, kDroppedFunction, JSC_VALUE_PROPERTY_CONFIGURABLE, dropped);
  g_object_unref(global);
  g_object_unref(dropped);
  g_object_unref(js);
}

JSCContext* page_context(WebKitWebPage* page) {
  auto* frame = static_cast<WebKitFrame*>(g_object_get_data(G_OBJECT(page), kMainFrameKey));
  return frame != nullptr ? webkit_frame_get_js_context(frame) : nullptr;
}

// A large reply announced: its buffer is asked for now.
void on_coming(WebKitWebPage* page, GVariant* parameters) {
  if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(st)"))) return;
  const char* token = nullptr;
  guint64 size = 0;
  g_variant_get(parameters, "(&st)", &token, &size);
  if (JSCContext* js = page_context(page)) {
    reply_announced(js, token, size);
    g_object_unref(js);
  }
}

// An announced reply that will not come as a file.
void on_withdrawn(GVariant* parameters) {
  if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)"))) return;
  const char* token = nullptr;
  g_variant_get(parameters, "(&s)", &token);
  reply_withdrawn(token);
}

// A large reply's file.
void on_reply(WebKitWebPage* page, WebKitUserMessage* message) {
  GVariant* parameters = webkit_user_message_get_parameters(message);
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  if (parameters == nullptr || fds == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sht)"))) return;
  const char* token = nullptr;
  gint32 handle = 0;
  guint64 size = 0;
  g_variant_get(parameters, "(&sht)", &token, &handle, &size);
  JSCContext* js = page_context(page);
  if (js == nullptr) return;
  reply_arrived(js, token, g_unix_fd_list_get(fds, handle, nullptr), size);
  g_object_unref(js);
}

gboolean on_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  const char* name = webkit_user_message_get_name(message);
  if (g_strcmp0(name, kReplyMessage) == 0) on_reply(page, message);
  else if (g_strcmp0(name, kComingMessage) == 0) on_coming(page, webkit_user_message_get_parameters(message));
  else if (g_strcmp0(name, kWithdrawnMessage) == 0) on_withdrawn(webkit_user_message_get_parameters(message));
  else return FALSE;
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

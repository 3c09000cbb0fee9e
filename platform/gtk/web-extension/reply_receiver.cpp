// Runs in each web process of the windows. A large byte reply comes from the
// shell as one message holding a sealed memory file (the custom scheme would
// feed it to the page in 8 KB pieces, far slower than memory); this module
// copies it into an ArrayBuffer of the page and hands it to the bridge, which
// resolves the command that asked for it. The module answers "ready" to the
// shell for each page, so the shell only hands replies to pages that have it.
// It also gives the page a way to have its collector run soon once it has let
// go of a large reply.
#include <JavaScriptCore/JSBase.h>
#include <webkit2/webkit-web-extension.h>
#include <gio/gunixfdlist.h>
#include <jsc/jsc.h>

#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

// Names shared with the shell's reply_handoff.cpp.
constexpr const char* kReplyMessage = "velmorine-reply";
constexpr const char* kReadyMessage = "velmorine-reply-receiver-ready";
constexpr const char* kMainFrameKey = "velmorine-main-frame";
// What the page calls when it has let go of a large reply (the name is shared
// with the page's shared/ipc.ts).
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

// A page that lets go of a large reply is usually idle afterwards, and an
// idle page's collector may not run for minutes: the reply's memory stays
// held. Asking the engine for a collection "soon" (its public C call) gave
// nothing back within 15 s; a full collection done at once gives it all back.
// That blocks the page's thread for a moment, so it waits until no reply has
// come or been let go for a second: never while a new result arrives and is
// drawn. The engine exports the call without declaring it; without it, the
// public call is the one there is.
constexpr guint kQuietMilliseconds = 1000;
gint64 last_reply_activity = 0;  // monotonic microseconds; main thread only
guint collection_source = 0;

void note_reply_activity() { last_reply_activity = g_get_monotonic_time(); }

using CollectCall = void (*)(JSContextRef);
CollectCall full_collection() {
  static const auto call = reinterpret_cast<CollectCall>(dlsym(RTLD_DEFAULT, "JSSynchronousGarbageCollectForDebugging"));
  return call != nullptr ? call : JSGarbageCollect;
}

gboolean collect_when_quiet(gpointer page_ref) {
  gint64 quiet_for = (g_get_monotonic_time() - last_reply_activity) / 1000;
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

JSCValue* evaluate(JSCContext* js, const std::string& script) {
  JSCValue* value = jsc_context_evaluate(js, script.c_str(), -1);
  if (jsc_context_get_exception(js) != nullptr) {
    jsc_context_clear_exception(js);
    if (value != nullptr) g_object_unref(value);
    return nullptr;
  }
  return value;
}

// One reply on its way into the page. The bytes go into a new ArrayBuffer of
// the page's own heap (a buffer over the mapped file itself would spare the
// copy, but the web process ends at once with "Disabling Primitive gigacage
// is forbidden" when one is made over memory the engine did not allocate;
// and WebKit never transfers a buffer whose bytes the C API has touched: the
// page's buffer is written only by the engine, from a small staging buffer
// this module fills). The copy runs a few milliseconds at a time between the
// page's other work, so the page keeps drawing while a reply of tens of
// megabytes comes in. A step is small enough to end well inside a turn even
// where first touches of fresh memory are slow (each page of the new buffer
// faults once): 4 MB steps ran 17-40 ms each on a virtual machine, and the
// page's frames waited behind them.
constexpr std::size_t kStep = 1024 * 1024;

struct Transfer {
  ~Transfer() {
    if (from != nullptr) munmap(from, size);
    for (JSCValue* v : {target, staging, copy_step})
      if (v != nullptr) g_object_unref(v);
    if (js != nullptr) g_object_unref(js);
  }
  JSCContext* js = nullptr;
  std::string token;
  void* from = nullptr;  // the file, mapped
  std::uint64_t size = 0;
  std::uint64_t done = 0;
  JSCValue* target = nullptr;   // the page's ArrayBuffer
  JSCValue* staging = nullptr;  // kStep bytes, written by this module
  void* staging_data = nullptr;
  JSCValue* copy_step = nullptr;  // (target, staging, at, length) => copies staging into target at `at`
};

// Sets up the transfer of the file's bytes; null when the page cannot take them.
Transfer* start_transfer(JSCContext* js, int fd, std::uint64_t size, std::string token) {
  auto* t = new Transfer;
  t->js = JSC_CONTEXT(g_object_ref(js));
  t->token = std::move(token);
  t->size = size;
  t->staging = evaluate(js, "new ArrayBuffer(" + std::to_string(kStep) + ")");
  t->copy_step = evaluate(js, "(to, from, at, n) => { new Uint8Array(to, at, n).set(new Uint8Array(from, 0, n)); }");
  gsize room = 0;
  if (t->staging != nullptr && jsc_value_is_array_buffer(t->staging))
    t->staging_data = jsc_value_array_buffer_get_data(t->staging, &room);
  // Never read past the file's end (the mapping would fault there).
  struct stat file {};
  bool whole = fstat(fd, &file) == 0 && static_cast<std::uint64_t>(file.st_size) >= size;
  void* from = size > 0 && whole ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
  t->from = from == MAP_FAILED ? nullptr : from;
  bool ready = t->copy_step != nullptr && t->staging_data != nullptr && room >= kStep && (t->from != nullptr || size == 0);
  if (!ready) {
    delete t;
    return nullptr;
  }
  return t;
}

// The buffer the bytes go into comes from the page: its decoder's worker makes
// it and touches its memory off the page's thread (a buffer of tens of
// megabytes made here was zeroed, or first touched, on the page's thread,
// which held it for up to a quarter of a second). A page without that, or one
// whose buffer does not come, gets one made here.
// (The page's function name is shared with the page's shared/ipc.ts.)
constexpr const char* kAskForTarget =
    "(size, done) => {"
    "  const fresh = () => done(new ArrayBuffer(size));"
    "  const made = globalThis.__VELMORINE_REPLY_BUFFER__;"
    "  if (typeof made !== 'function') return fresh();"
    "  Promise.resolve().then(() => made(size)).then("
    "    (b) => (b instanceof ArrayBuffer && !b.resizable && b.byteLength === size ? done(b) : fresh()), fresh);"
    "}";

// Until the page's buffer comes; the transfer is the copy's from then on.
struct Awaited {
  Transfer* transfer;
};

void forget_awaited(gpointer data) {
  auto* awaited = static_cast<Awaited*>(data);
  delete awaited->transfer;  // the page went before its buffer came
  delete awaited;
}

gboolean copy_some(gpointer data);
void deliver(JSCContext* js, const char* token, JSCValue* buffer, const char* failure);

void on_target(JSCValue* buffer, gpointer data) {
  auto* awaited = static_cast<Awaited*>(data);
  Transfer* t = std::exchange(awaited->transfer, nullptr);
  if (t == nullptr) return;
  if (!jsc_value_is_array_buffer(buffer) || jsc_value_array_buffer_get_size(buffer) != t->size) {
    deliver(t->js, t->token.c_str(), nullptr, "The reply could not be read into the page");
    delete t;
    return;
  }
  trace("buffered");
  t->target = JSC_VALUE(g_object_ref(buffer));
  // The steps run before the page's redraws (so the copy is not put off
  // while the page animates) and after its events.
  g_idle_add_full(G_PRIORITY_HIGH_IDLE, copy_some, t, nullptr);
}

// False when the page could not be asked (the transfer is then over).
bool ask_for_target(Transfer* t) {
  JSCValue* ask = evaluate(t->js, kAskForTarget);
  if (ask == nullptr) return false;
  auto* awaited = new Awaited{t};
  JSCValue* done = jsc_value_new_function(t->js, nullptr, G_CALLBACK(on_target), awaited, forget_awaited, G_TYPE_NONE,
                                          1, JSC_TYPE_VALUE);
  JSCValue* ignored = jsc_value_function_call(ask, G_TYPE_DOUBLE, static_cast<double>(t->size), JSC_TYPE_VALUE, done,
                                              G_TYPE_NONE);
  if (ignored != nullptr) g_object_unref(ignored);
  jsc_context_clear_exception(t->js);
  g_object_unref(done);
  g_object_unref(ask);
  return true;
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

// Copies one step; false when the page refused it (the transfer is then over).
bool copy_step(Transfer* t) {
  std::uint64_t n = std::min<std::uint64_t>(kStep, t->size - t->done);
  std::memcpy(t->staging_data, static_cast<const std::uint8_t*>(t->from) + t->done, n);
  JSCValue* ignored = jsc_value_function_call(t->copy_step, JSC_TYPE_VALUE, t->target, JSC_TYPE_VALUE, t->staging,
                                              G_TYPE_DOUBLE, static_cast<double>(t->done), G_TYPE_DOUBLE,
                                              static_cast<double>(n), G_TYPE_NONE);
  if (ignored != nullptr) g_object_unref(ignored);
  if (jsc_context_get_exception(t->js) != nullptr) {
    jsc_context_clear_exception(t->js);
    return false;
  }
  t->done += n;
  return true;
}

// A turn of the copy: steps until the turn's time is used, so the page's
// thread is held a few milliseconds at a time. One step a turn let each step
// wait for a frame of the page in between: a reply of tens of megabytes took
// hundreds of milliseconds to come in that way.
constexpr gint64 kTurnMicroseconds = 8000;

// One turn of a transfer; the last one hands the buffer to the bridge.
gboolean copy_some(gpointer data) {
  auto* t = static_cast<Transfer*>(data);
  gint64 until = g_get_monotonic_time() + kTurnMicroseconds;
  while (t->done < t->size && g_get_monotonic_time() < until) {
    if (!copy_step(t)) {
      deliver(t->js, t->token.c_str(), nullptr, "The reply could not be read into the page");
      delete t;
      return G_SOURCE_REMOVE;
    }
  }
  if (t->done < t->size) return G_SOURCE_CONTINUE;
  trace("copied");
  note_reply_activity();
  deliver(t->js, t->token.c_str(), t->target, nullptr);
  trace("delivered");
  delete t;
  return G_SOURCE_REMOVE;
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
  note_reply_activity();
  int fd = g_unix_fd_list_get(fds, handle, nullptr);
  JSCContext* js = webkit_frame_get_js_context(frame);
  Transfer* transfer = fd >= 0 ? start_transfer(js, fd, size, token) : nullptr;
  if (fd >= 0) close(fd);
  if (transfer != nullptr && !ask_for_target(transfer)) {
    delete transfer;
    transfer = nullptr;
  }
  if (transfer == nullptr) deliver(js, token, nullptr, "The reply could not be read into the page");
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

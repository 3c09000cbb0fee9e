// The large replies on their way into a page: each is announced (its size
// known, the page asked for the buffer it goes into) and its sealed memory
// file then arrives; the copy into the page's buffer starts once both the
// buffer and the file are there, in whichever order they come.
#include "reply_transfers.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

namespace velmorine::web_extension {

void trace(const char* step) {
  static const bool on = [] {
    const char* v = std::getenv("VELMORINE_START_TRACE");
    return v != nullptr && *v != '\0';
  }();
  if (!on) return;
  std::fprintf(stderr, "velmorine-start: reply %s %lld\n", step, static_cast<long long>(g_get_monotonic_time()));
  std::fflush(stderr);
}

namespace {

gint64 last_activity = 0;  // monotonic microseconds; main thread only

}  // namespace

void note_reply_activity() { last_activity = g_get_monotonic_time(); }
gint64 last_reply_activity() { return last_activity; }

JSCValue* evaluate(JSCContext* js, const std::string& script) {
  JSCValue* value = jsc_context_evaluate(js, script.c_str(), -1);
  if (jsc_context_get_exception(js) != nullptr) {
    jsc_context_clear_exception(js);
    if (value != nullptr) g_object_unref(value);
    return nullptr;
  }
  return value;
}

namespace {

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

// A reply is announced before its file is written: the page's buffer is asked
// for then, and made while the shell still writes the file. The copy starts
// once both the buffer and the file are there, in whichever order they come.
// A reply the shell never announced (or whose announcement came late) asks
// for its buffer when its file comes.
struct Transfer {
  ~Transfer() {
    if (fd >= 0) close(fd);
    if (expiry != 0) g_source_remove(expiry);
    for (JSCValue* v : {target, staging, copy_step})
      if (v != nullptr) g_object_unref(v);
    if (js != nullptr) g_object_unref(js);
  }
  JSCContext* js = nullptr;
  std::string token;
  int fd = -1;  // the file, once it came; read with pread (a mapping of it faults page by page, three times slower here)
  std::uint64_t size = 0;
  std::uint64_t done = 0;
  JSCValue* target = nullptr;   // the page's ArrayBuffer, once it came
  bool refused = false;         // the page's buffer came wrong: the reply fails when its file comes
  JSCValue* staging = nullptr;  // kStep bytes, written by this module
  void* staging_data = nullptr;
  JSCValue* copy_step = nullptr;  // (target, staging, at, length) => copies staging into target at `at`
  guint expiry = 0;               // until the file, or the page's buffer, comes
};

// Replies waiting for their file or their buffer, by token (main thread only).
// One whose other half never comes (a page that went, a shell that gave up
// without saying so) is dropped after a while.
std::map<std::string, Transfer*> waiting;
guint wait_seconds = 60;

// A transfer for a reply of `size` bytes; null when the page cannot take one.
Transfer* new_transfer(JSCContext* js, std::string token, std::uint64_t size) {
  auto* t = new Transfer;
  t->js = JSC_CONTEXT(g_object_ref(js));
  t->token = std::move(token);
  t->size = size;
  t->staging = evaluate(js, "new ArrayBuffer(" + std::to_string(kStep) + ")");
  t->copy_step = evaluate(js, "(to, from, at, n) => { new Uint8Array(to, at, n).set(new Uint8Array(from, 0, n)); }");
  gsize room = 0;
  if (t->staging != nullptr && jsc_value_is_array_buffer(t->staging))
    t->staging_data = jsc_value_array_buffer_get_data(t->staging, &room);
  if (t->copy_step == nullptr || t->staging_data == nullptr || room < kStep) {
    delete t;
    return nullptr;
  }
  return t;
}

// Takes the file (closed when it cannot hold the reply); false then.
bool take_file(Transfer* t, int fd) {
  // The file must hold the whole reply (it is sealed, so it stays that way).
  struct stat file {};
  if (fstat(fd, &file) != 0 || static_cast<std::uint64_t>(file.st_size) < t->size) {
    close(fd);
    return false;
  }
  t->fd = fd;
  return true;
}

Transfer* take_waiting(const std::string& token) {
  auto found = waiting.find(token);
  if (found == waiting.end()) return nullptr;
  Transfer* t = found->second;
  waiting.erase(found);
  if (t->expiry != 0) g_source_remove(std::exchange(t->expiry, 0));
  return t;
}

void deliver(JSCContext* js, const char* token, JSCValue* buffer, const char* failure);
constexpr const char* kReadFailure = "The reply could not be read into the page";

// Ends a transfer with the failure answered to the page.
void fail(Transfer* t) {
  deliver(t->js, t->token.c_str(), nullptr, kReadFailure);
  delete t;
}

gboolean expire(gpointer data) {
  const auto* token = static_cast<const std::string*>(data);
  auto found = waiting.find(*token);
  if (found != waiting.end()) {
    Transfer* t = found->second;
    t->expiry = 0;  // this source ends with this call
    waiting.erase(found);
    if (t->fd >= 0) fail(t);  // its file came, its buffer never did: the caller is answered
    else delete t;
  }
  return G_SOURCE_REMOVE;
}

void free_token(gpointer data) { delete static_cast<std::string*>(data); }

void wait_for_rest(Transfer* t) {
  waiting[t->token] = t;
  t->expiry = g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, wait_seconds, expire, new std::string(t->token), free_token);
}

gboolean copy_some(gpointer data);

// The steps run before the page's redraws (so the copy is not put off while
// the page animates) and after its events.
void begin_copy(Transfer* t) {
  trace("buffered");
  g_idle_add_full(G_PRIORITY_HIGH_IDLE, copy_some, t, nullptr);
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

void on_target(JSCValue* buffer, gpointer data) {
  Transfer* t = take_waiting(*static_cast<const std::string*>(data));
  if (t == nullptr) return;  // withdrawn, or waited for too long
  if (!jsc_value_is_array_buffer(buffer) || jsc_value_array_buffer_get_size(buffer) != t->size) t->refused = true;
  else t->target = JSC_VALUE(g_object_ref(buffer));
  if (t->fd < 0) wait_for_rest(t);
  else if (t->refused) fail(t);
  else begin_copy(t);
}

// Asks the page for the reply's buffer; false when the page could not be asked.
bool ask_for_target(Transfer* t) {
  JSCValue* ask = evaluate(t->js, kAskForTarget);
  if (ask == nullptr) return false;
  JSCValue* done = jsc_value_new_function(t->js, nullptr, G_CALLBACK(on_target), new std::string(t->token), free_token,
                                          G_TYPE_NONE, 1, JSC_TYPE_VALUE);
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

// Copies one step; false when the file could not be read or the page refused
// the step (the transfer is then over).
bool copy_step(Transfer* t) {
  std::uint64_t n = std::min<std::uint64_t>(kStep, t->size - t->done);
  for (std::uint64_t got = 0; got < n;) {
    ssize_t r = pread(t->fd, static_cast<std::uint8_t*>(t->staging_data) + got, n - got, static_cast<off_t>(t->done + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    got += static_cast<std::uint64_t>(r);
  }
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
      fail(t);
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

}  // namespace

void reply_announced(JSCContext* js, const std::string& token, std::uint64_t size) {
  trace("announced");
  note_reply_activity();
  if (waiting.find(token) != waiting.end()) return;
  if (Transfer* t = new_transfer(js, token, size)) {
    wait_for_rest(t);
    if (!ask_for_target(t)) delete take_waiting(t->token);  // asked again when the file comes
  }
}

void reply_withdrawn(const std::string& token) {
  Transfer* t = take_waiting(token);
  if (t != nullptr && t->fd < 0) delete t;
  else if (t != nullptr) wait_for_rest(t);  // its file came after all
}

void reply_arrived(JSCContext* js, const std::string& token, int fd, std::uint64_t size) {
  trace("received");
  note_reply_activity();
  Transfer* t = take_waiting(token);
  if (t != nullptr && t->size != size) {  // not the reply announced under that token
    delete t;
    t = nullptr;
  }
  bool asked = t != nullptr;
  if (t == nullptr) t = new_transfer(js, token, size);
  if (t == nullptr || fd < 0 || !take_file(t, fd)) {
    if (t == nullptr && fd >= 0) close(fd);
    if (t != nullptr) fail(t);
    else deliver(js, token.c_str(), nullptr, kReadFailure);
  } else if (t->refused) {
    fail(t);
  } else if (t->target != nullptr) {
    begin_copy(t);
  } else {
    wait_for_rest(t);
    if (!asked && !ask_for_target(t)) fail(take_waiting(token));
  }
}

std::size_t replies_waiting() { return waiting.size(); }

void wait_for_replies_at_most(guint seconds) { wait_seconds = seconds; }

}  // namespace velmorine::web_extension

// The bridge script's handoff of large byte replies, run in WebKit's own
// script engine: the bytes may reach the page before or after the answer
// that names them, or fail to.
#include <platform/bridge_script.hpp>
#include <platform/page_security.hpp>

#include "script_context.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using velmorine::platform::bridge_script;
using velmorine::platform::js_string_literal;
using velmorine::platform::kHandoffContentType;

// The bridge in a bare script context whose fetch answers every command with
// a handoff token: "1" for the first, "2" for the second...
class Bridge {
 public:
  Bridge() {
    run("var window = globalThis; var fetched = 0;");
    run("var fetch = () => { const token = String(++fetched); return Promise.resolve({ok: true, status: 200, "
        "headers: {get: () => " + js_string_literal(kHandoffContentType) + "}, text: () => Promise.resolve(token)}); };");
    run(bridge_script({"key", "app://localhost", std::nullopt, false}));
    run("var seen = null; var ipc = window.__VELMORINE_IPC__;");
  }
  // Runs a script (its promises settle before this returns) and answers the
  // text of its value, or of what it threw.
  std::string run(const std::string& script) { return js_.run(script); }

  // Starts a command whose outcome lands in `seen`: the bytes joined by
  // commas, or "rejected: " and the reason.
  void invoke() {
    run("ipc.invoke('sql_query', {sql: 'x'}).then((b) => { seen = new Uint8Array(b).join(','); }, "
        "(e) => { seen = 'rejected: ' + e; });");
  }

 private:
  velmorine::platform_gtk::testing::ScriptContext js_;
};

struct Case {
  const char* name;
  bool bytes_first;
  const char* handoff;  // the module's call, token 1
  const char* seen;
};

TEST(BridgeHandoff, TheBytesResolveTheCommandThatNamesThem) {
  const Case cases[] = {
      {"bytes before the answer", true, "ipc.__handoff('1', new Uint8Array([1, 2, 3]).buffer)", "1,2,3"},
      {"bytes after the answer", false, "ipc.__handoff('1', new Uint8Array([4, 5]).buffer)", "4,5"},
      {"failure before the answer", true, "ipc.__handoff('1', null, 'out of memory')", "rejected: out of memory"},
      {"failure after the answer", false, "ipc.__handoff('1', null, 'out of memory')", "rejected: out of memory"},
      {"not a byte buffer", false, "ipc.__handoff('1', [1, 2])", "rejected: The reply could not be read into the page"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bridge bridge;
    if (c.bytes_first) bridge.run(c.handoff);
    bridge.invoke();
    if (!c.bytes_first) {
      EXPECT_EQ(bridge.run("String(seen)"), "null");  // still waiting for its bytes
      bridge.run(c.handoff);
    }
    EXPECT_EQ(bridge.run("String(seen)"), c.seen);
  }
}

TEST(BridgeHandoff, EachCommandTakesOnlyItsOwnBytes) {
  Bridge bridge;
  bridge.run("var a = null, b = null;"
             "ipc.invoke('sql_query', {}).then((x) => { a = new Uint8Array(x)[0]; });"
             "ipc.invoke('sql_query', {}).then((x) => { b = new Uint8Array(x)[0]; });");
  bridge.run("ipc.__handoff('2', new Uint8Array([22]).buffer)");
  EXPECT_EQ(bridge.run("`${a} ${b}`"), "null 22");
  bridge.run("ipc.__handoff('1', new Uint8Array([11]).buffer)");
  EXPECT_EQ(bridge.run("`${a} ${b}`"), "11 22");
  // A token handed over twice, or never asked for, settles nothing else.
  bridge.run("ipc.__handoff('1', new Uint8Array([99]).buffer)");
  EXPECT_EQ(bridge.run("`${a} ${b}`"), "11 22");
}

}  // namespace

// A bare script context of WebKit's engine for tests: runs a script (its
// promises settle before the call returns) and answers the text of its value,
// or of what it threw.
#pragma once

#include <jsc/jsc.h>

#include <string>

namespace velmorine::platform_gtk::testing {

class ScriptContext {
 public:
  ScriptContext() = default;
  ~ScriptContext() { g_object_unref(js_); }
  ScriptContext(const ScriptContext&) = delete;
  ScriptContext& operator=(const ScriptContext&) = delete;

  std::string run(const std::string& script) {
    JSCValue* value = jsc_context_evaluate(js_, script.c_str(), -1);
    std::string out;
    if (JSCException* thrown = jsc_context_get_exception(js_)) {
      out = std::string("thrown: ") + jsc_exception_get_message(thrown);
      jsc_context_clear_exception(js_);
    } else if (char* text = jsc_value_to_string(value)) {
      out = text;
      g_free(text);
    }
    g_object_unref(value);
    return out;
  }
  JSCContext* js() { return js_; }

 private:
  JSCContext* js_ = jsc_context_new();
};

}  // namespace velmorine::platform_gtk::testing

// Before a window goes, its page makes the stores it still holds back (text
// typed a moment ago, a setting changed within its debounce) and waits for
// the answers of the store commands on their way; only then does the close
// (or the application's exit) go on. A page that does not answer within the
// bound (hung, or its web process gone) holds nothing up any longer.
#include "gtk_shell_impl.hpp"

#include <memory>

namespace velmorine::platform_gtk {
namespace {

constexpr guint kSettleBoundMs = 2000;

// What the page offers for this (web/src/shared/pending-stores.ts); a page
// that has not started yet, or another page, has nothing to settle.
constexpr const char* kSettleScript =
    "const settle = window.__VELMORINE_SETTLE__;"
    "if (typeof settle === 'function') await settle();"
    "return null;";

// Answered once, by the page or by the bound, whichever comes first.
struct Settling {
  std::function<void()> then;
  guint bound = 0;
  void finish() {
    if (!then) return;
    if (bound != 0) g_source_remove(bound);
    bound = 0;
    auto next = std::move(then);
    then = nullptr;
    next();
  }
};
using SettlingRef = std::shared_ptr<Settling>;

void on_page_settled(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<SettlingRef> settling(static_cast<SettlingRef*>(data));
  if (JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr))
    g_object_unref(v);
  (*settling)->finish();
}

gboolean on_settle_bound(gpointer data) {
  auto& settling = *static_cast<SettlingRef*>(data);
  settling->bound = 0;  // this source ends here
  settling->finish();
  return G_SOURCE_REMOVE;
}

}  // namespace

void settle_page(GtkWin* win, std::function<void()> then) {
  auto settling = std::make_shared<Settling>();
  settling->then = std::move(then);
  settling->bound = g_timeout_add_full(G_PRIORITY_DEFAULT, kSettleBoundMs, on_settle_bound, new SettlingRef(settling),
                                       [](gpointer p) { delete static_cast<SettlingRef*>(p); });
  webkit_web_view_call_async_javascript_function(win->view, kSettleScript, -1, nullptr, nullptr, nullptr, nullptr,
                                                 on_page_settled, new SettlingRef(settling));
}

void settle_pages(const std::vector<GtkWin*>& wins, std::function<void()> then) {
  if (wins.empty()) return then();
  auto left = std::make_shared<std::size_t>(wins.size());
  auto all = std::make_shared<std::function<void()>>(std::move(then));
  for (GtkWin* win : wins)
    settle_page(win, [left, all] {
      if (--*left == 0) (*all)();
    });
}

}  // namespace velmorine::platform_gtk

/*
 * Checks the page grant from both sides. The operation table is walked to show that each operation
 * a page can name maps to a permission the capability holds, and a table of calls shows the exact
 * refusal text for the rest. A refusal is an optional string, so nullopt means the call may go
 * ahead. Permission names and operation names are separate spellings, joined by
 * page_operation_grant.
 */
#include <platform/page_grant.hpp>
#include <platform/page_operation_table.hpp>

#include <json/text_reader.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace velmorine::platform {
namespace {

// The parse result is dereferenced unchecked, so the text must be valid JSON; use it only with
// literals written in this file.
json::Value object(std::string_view text) { return *json::parse(text); }

// Matches the whole permission string exactly; no pattern or prefix is expanded.
bool granted(std::string_view permission) {
  const auto& all = page_capability().permissions;
  return std::find(all.begin(), all.end(), permission) != all.end();
}

TEST(PageGrant, EveryPageOperationPerformsAGrantedOperation) {
  const auto ours = page_operation_names();
  // A set drops repeats, so its size equals the list's only when every name is unique.
  EXPECT_EQ(std::set<std::string_view>(ours.begin(), ours.end()).size(), ours.size()) << "no name in two rows";
  for (auto op : ours) {
    const PageOperationGrant* grant = page_operation_grant(op);
    // ASSERT rather than EXPECT, because the next line dereferences the grant.
    ASSERT_NE(grant, nullptr) << op;
    EXPECT_TRUE(granted(grant->permission)) << op << " performs " << grant->permission;
    // Empty arguments carry no URL, so this asks only about the operation itself and leaves the
    // URL scopes to the case table below.
    EXPECT_EQ(page_grant_refusal("connections", op, json::Object{}), std::nullopt) << op;
  }
  // Operations the grant leaves out stay out, whatever the shell could do.
  for (auto refused : {"plugin:window|set_size", "plugin:window|hide", "plugin:window|create",
                       "plugin:webview|clear_all_browsing_data", "plugin:opener|open_path",
                       "plugin:clipboard-manager|read_image", "plugin:clipboard-manager|clear"})
    EXPECT_FALSE(granted(refused)) << refused;
}

// The label does not affect whether a call is granted, even when it is empty; it shows up only in
// the refusal text.
TEST(PageGrant, OneCapabilityForEveryWindow) {
  for (auto label : {"connections", "settings", "c0ffee-cid", "backup_c0ffee-cid", ""})
    EXPECT_EQ(page_grant_refusal(label, "window_show", json::Object{}), std::nullopt) << label;
}

TEST(PageGrant, RefusedOperationsAndUrlsOutsideTheirScope) {
  struct Case {
    const char* op;
    const char* args;
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {"window_set_size", "{}", "shell:window_set_size not allowed on window `settings`"},
      {"clipboard_read_image", "{}", "shell:clipboard_read_image not allowed on window `settings`"},
      {"open_path", "{\"path\":\"/etc\"}", "shell:open_path not allowed on window `settings`"},
      {"", "{}", "shell: not allowed on window `settings`"},
      // the opener: mail, telephone and web links only
      {"open_url", "{\"url\":\"mailto:a@example.com\"}", std::nullopt},
      {"open_url", "{\"url\":\"tel:+4930123\"}", std::nullopt},
      {"open_url", "{\"url\":\"HTTPS://example.com/a?b\"}", std::nullopt},
      {"open_url", "{\"url\":\"http://example.com:8080/\"}", std::nullopt},
      {"open_url", "{\"url\":\"file:///etc/passwd\"}", "Not allowed to open url file:///etc/passwd"},
      {"open_url", "{\"url\":\"javascript:alert(1)\"}", "Not allowed to open url javascript:alert(1)"},
      {"open_url", "{\"url\":\"http:example.com\"}", "Not allowed to open url http:example.com"},
      {"open_url", "{\"url\":\" https://example.com\"}", "Not allowed to open url  https://example.com"},
      // HTTP requests: http and https, with or without a port
      {"http_fetch", "{\"method\":\"GET\",\"url\":\"https://api.example.com/v1/models\"}", std::nullopt},
      {"http_fetch", "{\"method\":\"GET\",\"url\":\"http://127.0.0.1:11434/api/tags\"}", std::nullopt},
      {"http_fetch", "{\"method\":\"GET\",\"url\":\"ftp://127.0.0.1/x\"}",
       "url not allowed on the configured scope: ftp://127.0.0.1/x"},
      {"http_fetch", "{\"method\":\"GET\",\"url\":\"mailto:a@example.com\"}",
       "url not allowed on the configured scope: mailto:a@example.com"},
      {"http_fetch", "{\"method\":\"GET\",\"url\":\"data:text/plain,x\"}",
       "url not allowed on the configured scope: data:text/plain,x"},
      // a missing URL is the operation's own error to give
      {"http_fetch", "{\"method\":\"GET\"}", std::nullopt},
      // files: any path
      {"fs_read_text_file", "{\"path\":\"/etc/hosts\"}", std::nullopt},
      {"fs_write_file", "{\"path\":\"relative/x.bin\",\"base64\":\"\"}", std::nullopt},
  };
  // The operation and arguments are printed on failure, as the loop gives every case the same
  // source line.
  for (const auto& c : cases)
    EXPECT_EQ(page_grant_refusal("settings", c.op, object(c.args)), c.refusal) << c.op << " " << c.args;
}

}  // namespace
}  // namespace velmorine::platform

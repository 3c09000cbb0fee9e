/*
 * Pins what a page depends on: how asset paths are normalized and typed, how text is escaped into
 * the bridge script, and which URL schemes the opener accepts.
 */
#include <platform/assets.hpp>
#include <platform/bridge_script.hpp>
#include <platform/page_security.hpp>

#include <gtest/gtest.h>

namespace velmorine::platform {
namespace {

TEST(AssetPaths, NormalizeAndRefuseEscapes) {
  EXPECT_EQ(normalize_asset_path("/"), "/connections.html");
  // The query and the fragment are both cut off before the path is used, leaving only the file's
  // path.
  EXPECT_EQ(normalize_asset_path("/assets/a.js?v=1#x"), "/assets/a.js");
  EXPECT_FALSE(normalize_asset_path("/../etc/passwd"));
  EXPECT_FALSE(normalize_asset_path("/assets/./a.js"));
  EXPECT_EQ(mime_type_for("/a/b.WOFF2"), "font/woff2");
  EXPECT_EQ(mime_type_for("/connections.html"), "text/html; charset=utf-8");
  EXPECT_EQ(mime_type_for("/x"), "application/octet-stream");
}

TEST(BridgeScript, LiteralsCannotBreakOut) {
  EXPECT_EQ(js_string_literal("a\"b\\c</script>\n"), "\"a\\\"b\\\\c\\u003c/script\\u003e\\n\"");
  auto s = bridge_script({"k\"ey", "app://localhost", std::nullopt, false});
  EXPECT_NE(s.find("const KEY=\"k\\\"ey\";"), std::string::npos);
  EXPECT_NE(s.find("__VELMORINE_IPC__"), std::string::npos);
  // An empty payload is sent as null, since nothing between the comma and the bracket would drop
  // the argument.
  EXPECT_EQ(event_dispatch_script("refresh-connections", ""),
            "window.__VELMORINE_IPC__&&window.__VELMORINE_IPC__.__dispatch(\"refresh-connections\",null);");
}

TEST(PageSecurity, OpenerSchemes) {
  // Schemes match without regard to case.
  EXPECT_TRUE(is_openable_url("HTTPS://example.com"));
  EXPECT_TRUE(is_openable_url("mailto:a@b"));
  EXPECT_FALSE(is_openable_url("file:///etc/passwd"));
  EXPECT_FALSE(is_openable_url("javascript:alert(1)"));
  EXPECT_NE(content_security_policy().find("object-src 'none'"), std::string_view::npos);
}

}  // namespace
}  // namespace velmorine::platform

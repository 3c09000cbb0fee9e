/*
 * Drives a bridge shell over real HTTP on the loopback address, the way a page does, and checks
 * what it admits, refuses and answers. Each test builds a shell around one in-memory page and
 * takes the port and path prefix from the shell's base URL. The client part then runs on a second
 * thread while the test's own thread turns the shell's loop. The client loads the page first,
 * because the window id it must send with later commands is written there.
 */
#include <platform_bridge/bridge_shell.hpp>

#include <platform/page_security.hpp>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <brotli/encode.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

namespace velmorine::platform_bridge {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = boost::asio::ip::tcp;

// Holds one Brotli-compressed page. `asset` refers to the bytes inside `packed`, so a copy of this
// object would still refer to the first one's buffer. The tests declare it before the shell, so it
// outlives the shell.
struct OnePage final : platform::AssetSource {
  OnePage() {
    std::string html = "<html><head><title>t</title></head><body></body></html>";
    packed.resize(BrotliEncoderMaxCompressedSize(html.size()) + 64);
    // Goes in as the buffer's capacity and comes back as the compressed length, which the second
    // resize cuts the buffer to.
    std::size_t n = packed.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, html.size(),
                          reinterpret_cast<const std::uint8_t*>(html.data()), &n, packed.data());
    packed.resize(n);
    asset = {"/connections.html", "text/html; charset=utf-8", packed.data(), packed.size()};
  }
  const platform::Asset* find(std::string_view path) const override { return path == asset.path ? &asset : nullptr; }
  std::vector<std::uint8_t> packed;
  platform::Asset asset;
};

// Puts the window label and payload into its answer, so a test can see what the shell passed on.
// The payload is inserted unquoted and must be JSON itself. Returning false declines the command
// without touching the reply.
struct Echo final : platform::InvokeHandler {
  bool handle(platform::InvokeRequest& r) override {
    if (r.command != "echo") return false;
    r.reply->json("{\"label\":\"" + r.window_label + "\",\"payload\":" + r.payload + "}");
    return true;
  }
};

// Bytes kept as separate pieces, as a packed query reply is.
struct Pieces final : ipc::BytePieces {
  explicit Pieces(std::vector<std::string> p) : parts(std::move(p)) {}
  std::size_t size() const override {
    std::size_t n = 0;
    for (const auto& p : parts) n += p.size();
    return n;
  }
  // The spans point into `parts` and stay good only until take() clears it or the object goes
  // away.
  std::vector<std::span<const std::uint8_t>> pieces() const override {
    std::vector<std::span<const std::uint8_t>> out;
    for (const auto& p : parts) out.emplace_back(reinterpret_cast<const std::uint8_t*>(p.data()), p.size());
    return out;
  }
  std::vector<std::uint8_t> take() override {
    std::vector<std::uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    parts.clear();
    return all;
  }
  std::vector<std::string> parts;
};

// Answers "bytes" joined and "pieces" in pieces, with the same bytes.
struct ByteAnswers final : platform::InvokeHandler {
  // Mixes a short part, an empty one, a large one and one with a zero byte: 4 + 0 + 300000 + 3 =
  // 300007 bytes. The explicit length 3 is needed because a string built from the literal alone
  // would end at its leading zero byte and be empty.
  static std::vector<std::string> parts() { return {"head", "", std::string(300000, 'x'), std::string("\0\1\2", 3)}; }
  bool handle(platform::InvokeRequest& r) override {
    if (r.command == "bytes") r.reply->bytes(Pieces(parts()).take());
    else if (r.command == "pieces") r.reply->bytes_in_pieces(std::make_unique<Pieces>(parts()));
    else if (r.command == "empty") r.reply->bytes_in_pieces(std::make_unique<Pieces>(std::vector<std::string>{}));
    else return false;
    return true;
  }
};

// Sends one request on a connection of its own and blocks until the whole response is in, so it
// has to run off the thread that turns the shell's loop. Connection and protocol errors throw. A
// header passed in replaces one of the same name.
http::response<http::string_body> request(std::uint16_t port, http::verb verb, const std::string& target,
                                          std::vector<std::pair<std::string, std::string>> headers = {},
                                          std::string body = {}) {
  boost::asio::io_context io;
  tcp::socket s(io);
  s.connect({boost::asio::ip::make_address("127.0.0.1"), port});
  http::request<http::string_body> req{verb, target, 11};
  req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  for (auto& [k, v] : headers) req.set(k, v);
  req.body() = std::move(body);
  // Sets Content-Length from the body, so it must follow the body's assignment.
  req.prepare_payload();
  http::write(s, req);
  beast::flat_buffer buf;
  http::response<http::string_body> res;
  http::read(s, buf, res);
  return res;
}

// Runs `client` as the page would, on a thread of its own, while the shell's
// loop turns on this one; returns once the client is done.
template <class Shell, class Client>
void as_page(Shell& shell, Client client) {
  std::atomic<bool> done{false};
  auto task = std::async(std::launch::async, [&] {
    // Sets the flag on each way out of the client: a normal end, a failed ASSERT_ that returns
    // early, or an exception. Without that the loop below would keep turning.
    struct Stop {
      std::atomic<bool>& d;
      ~Stop() { d = true; }
    } stop{done};
    client();
  });
  shell.pump_until([&] { return done.load(); });
  // Rethrows on the test's thread whatever the client threw. A failed ASSERT_ only returns from
  // the client, so the test's code after as_page still runs.
  task.get();
}

// The bridge's port and its "/t/<token>" path prefix, from its base URL.
struct Address {
  std::uint16_t port;
  std::string prefix;
};
template <class Shell>
Address address_of(Shell& shell) {
  const auto base = bridge_base_url(shell);
  // The scheme, the loopback address and the colon take 7 + 9 + 1 = 17 characters, so the port
  // starts at index 17. With port 40123 the next slash is at 22, and 22 - 17 = 5 digits are
  // parsed. The prefix runs from "/t/" to the end of the URL.
  return {static_cast<std::uint16_t>(std::stoi(base.substr(17, base.find('/', 17) - 17))), base.substr(base.find("/t/"))};
}

// The window id the bridge writes into the page it serves ("" if none).
std::string page_window(std::uint16_t port, const std::string& prefix) {
  auto page = request(port, http::verb::get, prefix + "/connections.html");
  auto at = page.body().find("/__bridge/");
  // "/__bridge/" is 10 characters long, so the id is the 24 characters that follow it.
  return at == std::string::npos ? std::string() : page.body().substr(at + 10, 24);
}

// Varies one credential at a time, so that each 403 can be pinned on a single check, and then
// shows that the right set gets through.
TEST(BridgeShell, TokenOriginKeyAndWindowAreChecked) {
  OnePage assets;
  std::string error;
  auto shell = make_bridge_shell("KEY-0123456789abcdef", assets, {}, error);
  ASSERT_TRUE(shell) << error;
  shell->set_invoke_handler(std::make_shared<Echo>());
  const auto [port, prefix] = address_of(*shell);

  as_page(*shell, [&] {
    EXPECT_EQ(request(port, http::verb::get, "/connections.html").result_int(), 403);
    EXPECT_EQ(request(port, http::verb::get, "/t/wrong/connections.html").result_int(), 403);
    EXPECT_EQ(request(port, http::verb::get, prefix + "/connections.html", {{"Origin", "http://evil.example"}})
                  .result_int(),
              403);
    auto page = request(port, http::verb::get, prefix + "/connections.html");
    EXPECT_EQ(page.result_int(), 200);
    EXPECT_EQ(std::string(page["Content-Security-Policy"]), platform::content_security_policy());
    auto at = page.body().find("/__bridge/");
    EXPECT_NE(at, std::string::npos);
    EXPECT_LT(at, page.body().find("<title>"));
    std::string window = page.body().substr(at + 10, 24);
    auto cookie = std::string(page[http::field::set_cookie]);
    // Keeps only name=value; the attributes after the first semicolon are for the browser and are
    // not sent back.
    cookie = cookie.substr(0, cookie.find(';'));
    // The cookie alone admits later requests.
    EXPECT_EQ(request(port, http::verb::get, "/__bridge/" + window + ".js", {{"Cookie", cookie}}).result_int(), 200);

    // The body claims a label of its own, which must not count: the label in the answer has to
    // come from the window id in the header.
    auto ipc = [&](std::string key, std::string win, std::string command) {
      return request(port, http::verb::post, prefix + "/__ipc/" + command,
                     {{"X-Velmorine-Key", key}, {"X-Velmorine-Window", win}, {"Content-Type", "application/json"}},
                     "{\"label\":\"forged\"}");
    };
    EXPECT_EQ(ipc("nope", window, "echo").result_int(), 403);
    EXPECT_EQ(ipc("KEY-0123456789abcdef", "unknown", "echo").result_int(), 403);
    auto ok = ipc("KEY-0123456789abcdef", window, "echo");
    EXPECT_EQ(ok.result_int(), 200);
    EXPECT_EQ(ok.body(), "{\"label\":\"connections\",\"payload\":{\"label\":\"forged\"}}");
    // A rejected command is an answer: status 200, marked as a rejection.
    auto missing = ipc("KEY-0123456789abcdef", window, "nothing");
    EXPECT_EQ(missing.result_int(), 200);
    EXPECT_EQ(std::string(missing[http::field::content_type]), platform::kRejectionContentType);
    EXPECT_EQ(missing.body(), "\"Command nothing not found\"");
    auto version = ipc("KEY-0123456789abcdef", window, "shell:app_version");
    EXPECT_EQ(version.result_int(), 200);
    // A rejection has status 200 as well, so the content type is what shows that this command
    // succeeded. Echo declines it, so the answer does not come from the handler.
    EXPECT_EQ(std::string(version[http::field::content_type]), "application/json");
  });
}

// The pages' grant holds on the bridge's path: an operation outside it and a
// URL outside its scope are refused with the grant's text, as rejections.
TEST(BridgeShell, PageGrantRefusesOutsideItsOperationsAndScopes) {
  OnePage assets;
  std::string error;
  auto shell = make_bridge_shell("KEY-0123456789abcdef", assets, {}, error);
  ASSERT_TRUE(shell) << error;
  bool fetched = false;
  // Makes no network request and only notes that it was reached. The flag is read after as_page
  // returns, when the client is done.
  shell->page_operations().add(&platform::ApplicationPageHandlers::http_fetch,
                                [&](std::string_view, const std::string&, const std::string&, auto reply) {
    fetched = true;
    reply->json("1");
  });
  const auto [port, prefix] = address_of(*shell);

  struct Case {
    std::string command, args;
    std::string answer;  // the reply's body
    bool rejected;
  };
  // Two operations outside the grant, three URLs with schemes outside its scope, and one permitted
  // query. The last keeps the test from passing on a shell that rejects everything.
  const Case cases[] = {
      {"shell:window_set_size", "{}", "\"shell:window_set_size not allowed on window `connections`\"", true},
      {"shell:clipboard_read_image", "{}", "\"shell:clipboard_read_image not allowed on window `connections`\"",
       true},
      {"shell:open_url", "{\"url\":\"file:///etc/passwd\"}", "\"Not allowed to open url file:///etc/passwd\"", true},
      {"shell:http_fetch", "{\"method\":\"GET\",\"url\":\"ftp://127.0.0.1/x\"}",
       "\"url not allowed on the configured scope: ftp://127.0.0.1/x\"", true},
      {"shell:http_fetch", "{\"method\":\"GET\",\"url\":\"file:///etc/passwd\"}",
       "\"url not allowed on the configured scope: file:///etc/passwd\"", true},
      {"shell:window_is_maximized", "{}", "false", false},
  };

  as_page(*shell, [&] {
    const std::string window = page_window(port, prefix);
    ASSERT_FALSE(window.empty());
    for (const auto& c : cases) {
      auto res = request(port, http::verb::post, prefix + "/__ipc/" + c.command,
                         {{"X-Velmorine-Key", "KEY-0123456789abcdef"},
                          {"X-Velmorine-Window", window},
                          {"Content-Type", "application/json"}},
                         c.args);
      EXPECT_EQ(res.result_int(), 200) << c.command;
      EXPECT_EQ(res.body(), c.answer) << c.command;
      // Compares two booleans, so it also fails when an allowed command is marked as a rejection.
      EXPECT_EQ(std::string(res[http::field::content_type]) == platform::kRejectionContentType, c.rejected)
          << c.command;
    }
  });
  EXPECT_FALSE(fetched) << "a refused fetch never reaches the HTTP client";
}

// The page's file operations through the bridge, as the browser tests reach
// them: a device, a FIFO and a file past the limit are refused at once (the
// loop keeps answering), and a write replaces the file whole and private.
TEST(BridgeShell, HostileFilesAreRefusedAndWritesArePrivate) {
  OnePage assets;
  std::string error;
  auto shell = make_bridge_shell("KEY-0123456789abcdef", assets, {}, error);
  ASSERT_TRUE(shell) << error;
  const auto [port, prefix] = address_of(*shell);
  // The process id keeps parallel runs apart, and remove_all clears what an earlier process with
  // the same id left behind.
  const auto dir = std::filesystem::temp_directory_path() / ("bridge-files-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string fifo = (dir / "fifo").string();
  // Nothing here opens the FIFO for writing, so a plain blocking open for reading would hang the
  // loop.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string huge = (dir / "huge").string();
  std::ofstream(huge).close();
  // 1 << 33 is 8589934592 bytes, 64 times the limit of 134217728 in the expected text. Only the
  // length is set, so on file systems with sparse files it takes almost no space.
  std::filesystem::resize_file(huge, 1ull << 33);
  const std::string target = (dir / "export.csv").string();
  std::ofstream(target) << "old";
  // Starts out readable by others, so that the 0600 checked at the end shows the write changed the
  // mode.
  std::filesystem::permissions(target, std::filesystem::perms(0644));

  struct Case {
    std::string command, args, answer;
    bool rejected;
  };
  // Order matters: app_version after the refusals shows that the loop still answers, and the last
  // read must find what the write before it stored. Paths go into the JSON as they are, so the
  // temporary directory's name must need no escaping.
  const Case cases[] = {
      {"shell:fs_read_file", R"({"path":"/dev/zero"})",
       R"("failed to open file at path: /dev/zero with error: not a regular file")", true},
      {"shell:fs_read_text_file", R"({"path":")" + fifo + R"("})",
       R"("failed to open file at path: )" + fifo + R"( with error: not a regular file")", true},
      {"shell:fs_read_file", R"({"path":")" + huge + R"("})",
       R"("failed to read file at path: )" + huge + R"( with error: file is larger than 134217728 bytes")", true},
      {"shell:app_version", "{}", R"("0.0.0")", false},
      {"shell:fs_write_text_file", R"({"path":")" + target + R"(","contents":"a,b"})", "null", false},
      {"shell:fs_read_text_file", R"({"path":")" + target + R"("})", R"("a,b")", false},
  };
  as_page(*shell, [&] {
    const std::string window = page_window(port, prefix);
    ASSERT_FALSE(window.empty());
    for (const auto& c : cases) {
      auto res = request(port, http::verb::post, prefix + "/__ipc/" + c.command,
                         {{"X-Velmorine-Key", "KEY-0123456789abcdef"},
                          {"X-Velmorine-Window", window},
                          {"Content-Type", "application/json"}},
                         c.args);
      EXPECT_EQ(res.body(), c.answer) << c.command << " " << c.args;
      EXPECT_EQ(std::string(res[http::field::content_type]) == platform::kRejectionContentType, c.rejected)
          << c.command << " " << c.args;
    }
  });
  EXPECT_EQ(static_cast<unsigned>(std::filesystem::status(target).permissions()), 0600u);
  std::filesystem::remove_all(dir);
}

// A reply handed over in pieces reaches the page as the same bytes, with the
// same head, as one handed over joined; the connection stays usable after it.
TEST(BridgeShell, ByteRepliesInPiecesArriveAsJoinedOnes) {
  OnePage assets;
  std::string error;
  auto shell = make_bridge_shell("KEY-0123456789abcdef", assets, {}, error);
  ASSERT_TRUE(shell) << error;
  shell->set_invoke_handler(std::make_shared<ByteAnswers>());
  const auto [port, prefix] = address_of(*shell);
  auto joined = Pieces(ByteAnswers::parts()).take();
  const std::string expected(joined.begin(), joined.end());

  as_page(*shell, [&] {
    const std::string window = page_window(port, prefix);
    ASSERT_FALSE(window.empty());
    boost::asio::io_context io;
    tcp::socket s(io);
    s.connect({boost::asio::ip::make_address("127.0.0.1"), port});
    // Lives outside the loop because a read may take in bytes past the end of one response; those
    // belong to the next.
    beast::flat_buffer buf;
    // One kept-alive connection for all: a wrong length would garble the next answer.
    for (std::string command : {"pieces", "bytes", "empty", "pieces"}) {
      http::request<http::string_body> req{http::verb::post, prefix + "/__ipc/" + command, 11};
      req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
      req.set("X-Velmorine-Key", "KEY-0123456789abcdef");
      req.set("X-Velmorine-Window", window);
      req.set(http::field::content_type, "application/json");
      req.body() = "{}";
      req.keep_alive(true);
      req.prepare_payload();
      http::write(s, req);
      http::response<http::string_body> res;
      http::read(s, buf, res);
      EXPECT_EQ(res.result_int(), 200) << command;
      EXPECT_EQ(std::string(res[http::field::content_type]), "application/octet-stream") << command;
      EXPECT_EQ(std::string(res[http::field::cache_control]), "no-store") << command;
      EXPECT_EQ(std::string(res["X-Content-Type-Options"]), "nosniff") << command;
      EXPECT_TRUE(res.keep_alive()) << command;
      // "empty" has no pieces at all, and the "pieces" after it only parses if that zero-length
      // answer was framed correctly.
      EXPECT_EQ(res.body(), command == "empty" ? std::string() : expected) << command;
    }
  });
}

}  // namespace
}  // namespace velmorine::platform_bridge

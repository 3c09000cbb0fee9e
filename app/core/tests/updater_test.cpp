#include <app/updater.hpp>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <json/write.hpp>
#include <sodium.h>

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace velmorine::app {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = boost::asio::ip::tcp;

std::string b64(const std::string& bin) {
  std::string out(sodium_base64_encoded_len(bin.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bin.data()), bin.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL
  return out;
}

// A minisign key pair and its signatures, made the way the release step does.
struct Signer {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  std::string key_id = "\x01\x02\x03\x04\x05\x06\x07\x08";
  Signer() {
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(pk, sk);
  }
  std::string public_key() const {
    std::string raw = "Ed" + key_id + std::string(reinterpret_cast<const char*>(pk), 32);
    return b64("untrusted comment: minisign public key 0807060504030201\n" + b64(raw) + "\n");
  }
  std::string sign(const std::string& message) const {
    unsigned char hash[64], sig[64], global[64];
    crypto_generichash(hash, 64, reinterpret_cast<const unsigned char*>(message.data()), message.size(), nullptr, 0);
    crypto_sign_detached(sig, nullptr, hash, 64, sk);
    std::string comment = "timestamp:1 file:velmorine";
    std::string both = std::string(reinterpret_cast<char*>(sig), 64) + comment;
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(both.data()), both.size(), sk);
    return "untrusted comment: signature\n" + b64("ED" + key_id + std::string(reinterpret_cast<char*>(sig), 64)) +
           "\ntrusted comment: " + comment + "\n" + b64(std::string(reinterpret_cast<char*>(global), 64)) + "\n";
  }
};

// Serves fixed bodies by path on 127.0.0.1 until destroyed.
struct Server {
  boost::asio::io_context io;
  tcp::acceptor acceptor{io, {boost::asio::ip::make_address("127.0.0.1"), 0}};
  std::map<std::string, std::string> bodies;
  std::thread thread;
  std::atomic<bool> stop{false};
  std::string base() const { return "http://127.0.0.1:" + std::to_string(acceptor.local_endpoint().port()); }
  void start() {
    thread = std::thread([this] {
      while (!stop) {
        tcp::socket s(io);
        boost::system::error_code ec;
        acceptor.accept(s, ec);
        if (ec || stop) return;
        beast::flat_buffer buf;
        http::request<http::string_body> req;
        http::read(s, buf, req, ec);
        if (ec) continue;
        auto it = bodies.find(std::string(req.target()));
        http::response<http::string_body> res{it == bodies.end() ? http::status::not_found : http::status::ok, 11};
        if (it != bodies.end()) res.body() = it->second;
        res.prepare_payload();
        http::write(s, res, ec);
      }
    });
  }
  ~Server() {
    stop = true;
    boost::system::error_code ec;
    tcp::socket wake(io);
    wake.connect(acceptor.local_endpoint(), ec);
    thread.join();
  }
};

TEST(Updater, EndpointAndVersions) {
  EXPECT_EQ(fill_endpoint("https://u/release/{{target}}/{{arch}}/{{current_version}}", "linux", "x86_64", "3.1.5"),
            "https://u/release/linux/x86_64/3.1.5");
  EXPECT_TRUE(is_newer_version("3.2.0", "3.1.5"));
  EXPECT_TRUE(is_newer_version("v3.1.10", "3.1.5"));
  EXPECT_FALSE(is_newer_version("3.1.5", "3.1.5"));
  EXPECT_FALSE(is_newer_version("garbage", "3.1.5"));
  EXPECT_TRUE(parse_public_key(default_updater_settings().public_key));
}

TEST(Updater, AnUnreachableServerIsNamedWithoutTheLibrarysSourceLocation) {
  // A loopback port that was just free: nothing listens there.
  boost::asio::io_context io;
  tcp::acceptor probe{io, {boost::asio::ip::make_address("127.0.0.1"), 0}};
  auto port = probe.local_endpoint().port();
  probe.close();
  auto r = http_get("http://127.0.0.1:" + std::to_string(port) + "/manifest.json");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "update server unreachable: Connection refused");
}

TEST(Updater, CheckThenDownloadOnlyWithAValidSignature) {
  Signer signer;
  Server server;
  std::string release = "release bytes";
  server.bodies["/pkg"] = release;
  server.bodies["/evil"] = "other bytes";
  auto manifest = [&](std::string version, std::string url, std::string signature) {
    return json::to_compact(json::Object{{"signature", signature}, {"url", server.base() + url}, {"version", version}});
  };
  server.bodies["/release/linux/x86_64/3.1.5"] = manifest("3.2.0", "/pkg", signer.sign(release));
  server.bodies["/release/linux/x86_64/3.2.0"] = manifest("3.2.0", "/pkg", signer.sign(release));
  server.bodies["/release/linux/x86_64/3.0.0"] = manifest("3.2.0", "/evil", signer.sign(release));
  server.start();

  UpdaterSettings settings{server.base() + "/release/{{target}}/{{arch}}/{{current_version}}", signer.public_key(),
                           "3.1.5"};
  auto found = check_for_update(settings);
  ASSERT_TRUE(found) << found.error();
  ASSERT_TRUE(*found);
  EXPECT_EQ((*found)->version, "3.2.0");
  auto bytes = download_update(settings, **found);
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(*bytes, release);

  settings.current_version = "3.2.0";
  auto none = check_for_update(settings);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);

  // Bytes that do not match their signature are never handed out.
  settings.current_version = "3.0.0";
  auto tampered = check_for_update(settings);
  ASSERT_TRUE(tampered && *tampered);
  EXPECT_EQ(download_update(settings, **tampered).error(), "signature verification failed");

  // Nor are bytes signed by another key.
  Signer other;
  settings.public_key = other.public_key();
  settings.current_version = "3.1.5";
  auto info = check_for_update(settings);
  ASSERT_TRUE(info && *info);
  EXPECT_FALSE(download_update(settings, **info));
}

}  // namespace
}  // namespace velmorine::app

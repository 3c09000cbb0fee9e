/*
 * Drives the updater against loopback servers, from fetching a manifest to downloading a package
 * and verifying its signature. Signer makes key pairs and signatures at run time, and Server
 * answers by path. The current version is filled into the endpoint, so changing it in the settings
 * selects which manifest a check receives. A check compares versions; the signature is tested when
 * the download runs, so a check can succeed for a package whose download is then refused.
 */
#include <app/updater.hpp>

#include <json/write.hpp>
#include <sodium.h>
#include <test_support/loopback_server.hpp>
#include <test_support/scripted_http.hpp>

#include <gtest/gtest.h>

#include <map>

namespace velmorine::app {
namespace {

std::string b64(const std::string& bin) {
  // The encoded length includes a terminating NUL: 42 bytes give 56 characters and a buffer of 57.
  std::string out(sodium_base64_encoded_len(bin.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bin.data()), bin.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL
  return out;
}

// A minisign key pair and its signatures, made the way the release step does.
struct Signer {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  // Every Signer uses the same id, so signatures from two signers differ by key and not by id. The
  // public key's comment shows these bytes in reverse order, as a little-endian number.
  std::string key_id = "\x01\x02\x03\x04\x05\x06\x07\x08";
  Signer() {
    // The library has to be initialized before the key pair is drawn; a result of 1 means it
    // already was, hence the check for at least 0.
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(pk, sk);
  }
  std::string public_key() const {
    // The decoded key is 42 bytes: the 2-byte algorithm mark, the 8-byte id and the 32-byte
    // Ed25519 key. The whole two-line text is then encoded once more, so a reader has to decode
    // twice.
    std::string raw = "Ed" + key_id + std::string(reinterpret_cast<const char*>(pk), 32);
    return b64("untrusted comment: minisign public key 0807060504030201\n" + b64(raw) + "\n");
  }
  std::string sign(const std::string& message) const {
    unsigned char hash[64], sig[64], global[64];
    // The mark "ED" stands for the prehashed form: the signature covers the 64-byte BLAKE2b hash
    // of the message, not the message itself.
    crypto_generichash(hash, 64, reinterpret_cast<const unsigned char*>(message.data()), message.size(), nullptr, 0);
    crypto_sign_detached(sig, nullptr, hash, 64, sk);
    std::string comment = "timestamp:1 file:velmorine";
    // The second signature covers the first one followed by the comment text, so neither can be
    // changed without breaking it.
    std::string both = std::string(reinterpret_cast<char*>(sig), 64) + comment;
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(both.data()), both.size(), sk);
    return "untrusted comment: signature\n" + b64("ED" + key_id + std::string(reinterpret_cast<char*>(sig), 64)) +
           "\ntrusted comment: " + comment + "\n" + b64(std::string(reinterpret_cast<char*>(global), 64)) + "\n";
  }
};

// Serves fixed bodies by path on loopback (404 for any other path) and
// records what it was asked.
struct Server {
  // Declared before http, because the replies read this map: it exists before the server starts
  // and is destroyed after the server has gone.
  std::map<std::string, std::string> bodies;  // filled before the first request
  test_support::ScriptedHttpServer http{std::vector<test_support::ScriptedReply>(
      64, test_support::ScriptedReply{.respond = [this](const test_support::SeenRequest& r) {
        auto it = bodies.find(r.target);
        if (it == bodies.end()) return test_support::ScriptedReply{.status = 404};
        return test_support::ScriptedReply{.body = it->second};
      }})};
  std::string base() const { return http.base(); }
};

// A loopback port that was just free: nothing listens there.
std::uint16_t free_port() {
  std::uint16_t port = 0;
  {
    // The probe is destroyed at the end of the inner block, which frees the port before it is
    // returned; a connection to it is then refused.
    test_support::LoopbackServer probe([](int) {});
    port = probe.port();
  }
  return port;
}

TEST(Updater, EndpointAndVersions) {
  EXPECT_EQ(fill_endpoint("https://u/release/{{target}}/{{arch}}/{{current_version}}", "linux", "x86_64", "3.1.5"),
            "https://u/release/linux/x86_64/3.1.5");
  EXPECT_TRUE(is_newer_version("3.2.0", "3.1.5"));
  // A leading "v" is accepted, and parts compare as numbers: 10 is newer than 5, though "10" sorts
  // before "5" as text.
  EXPECT_TRUE(is_newer_version("v3.1.10", "3.1.5"));
  EXPECT_FALSE(is_newer_version("3.1.5", "3.1.5"));
  EXPECT_FALSE(is_newer_version("garbage", "3.1.5"));
  EXPECT_TRUE(parse_public_key(default_updater_settings().public_key));
}

TEST(Updater, AnUnreachableServerIsNamedWithoutTheLibrarysSourceLocation) {
  auto r = http_get("http://127.0.0.1:" + std::to_string(free_port()) + "/manifest.json");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "update server unreachable: Connection refused");
  UpdaterSettings settings{"http://127.0.0.1:" + std::to_string(free_port()) + "/release/{{target}}", "", "3.1.5"};
  auto check = check_for_update(settings);
  ASSERT_FALSE(check);
  EXPECT_EQ(check.error(), "update server unreachable: Connection refused");
}

TEST(Updater, WhatTheServerIsAskedAndWhatItMayAnswer) {
  test_support::ScriptedHttpServer server({
      {.status = 200, .body = "manifest"},
      {.status = 302, .headers = {{"Location", "{base}/elsewhere"}}},
      {.status = 500, .body = "down"},
  });
  auto ok = http_get(server.base() + "/release/linux/x86_64/3.1.5");
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(*ok, "manifest");
  // A redirection is not followed: it is an answer like any other but 200.
  EXPECT_EQ(http_get(server.base() + "/moved").error(), "update server answered 302");
  EXPECT_EQ(http_get(server.base() + "/down").error(), "update server answered 500");
  auto seen = server.requests();
  // Three calls made three requests. Following the redirection would have added a fourth and used
  // up the reply meant for /down.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].target, "/release/linux/x86_64/3.1.5");
  EXPECT_EQ(seen[0].header("user-agent"), "velmorine/3.1.5");
  EXPECT_EQ(seen[0].header("host"), "127.0.0.1:" + std::to_string(server.port()));
  EXPECT_TRUE(seen[0].body.empty());

  EXPECT_EQ(http_get("ftp://127.0.0.1/x").error(), "unsupported URL: ftp://127.0.0.1/x");
  EXPECT_EQ(http_get("not a url").error(), "unsupported URL: not a url");
  // The scheme is supported here but the host is missing, which gives a different error from an
  // unsupported scheme.
  EXPECT_EQ(http_get("http://").error(), "invalid URL: http://");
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
  // This manifest pairs the signature of the release bytes with the path of other bytes, so the
  // mismatch shows only once the package has been fetched.
  server.bodies["/release/linux/x86_64/3.0.0"] = manifest("3.2.0", "/evil", signer.sign(release));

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
  // Being up to date is a success holding an empty value, not an error, so the outer and inner
  // results are tested apart.
  EXPECT_FALSE(*none);

  // Bytes that do not match their signature are never handed out.
  settings.current_version = "3.0.0";
  auto tampered = check_for_update(settings);
  ASSERT_TRUE(tampered && *tampered);
  EXPECT_EQ(download_update(settings, **tampered).error(), "signature verification failed");

  // Nor are bytes signed by another key.
  Signer other;
  // The manifest and package are the ones that passed above. With the key id equal in both
  // signers, the key itself is what makes verification fail.
  settings.public_key = other.public_key();
  settings.current_version = "3.1.5";
  auto info = check_for_update(settings);
  ASSERT_TRUE(info && *info);
  EXPECT_FALSE(download_update(settings, **info));
}

}  // namespace
}  // namespace velmorine::app

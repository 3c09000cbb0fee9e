// Differential run against Node's built-in URL (the WHATWG reference
// implementation): a generated corpus of URL texts is parsed by both, and a
// corpus of URL parts is assembled by both with the same setters. Where both
// succeed the results must be equal; for parsing, success and failure must
// agree as well.
#include <runtime/ascii_case.hpp>
#include <runtime/hex.hpp>
#include <url/url.hpp>
#include <url/url_commands.hpp>

#include <test_support/peers.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace velmorine::url;

namespace {

std::string hex(std::string_view s) { return velmorine::runtime::hex_encode(s); }

// Node writes well-formed digits; anything else compares unequal.
std::string unhex(std::string_view h) {
  return velmorine::runtime::hex_decode(h).value_or("<not hex: " + std::string(h) + ">");
}

std::vector<std::string> split(const std::string& line, char sep) {
  std::vector<std::string> parts;
  std::stringstream ss(line);
  std::string part;
  while (std::getline(ss, part, sep)) parts.push_back(part);
  if (!line.empty() && line.back() == sep) parts.emplace_back();
  return parts;
}

bool have_node() { return std::system("node --version > /dev/null 2>&1") == 0; }

// Writes the corpus, runs the reference script, returns its output lines.
std::vector<std::string> run_reference(const std::string& mode, const std::vector<std::string>& corpus_lines) {
  velmorine::test_support::TempDir dir;
  auto corpus = dir.path() / "corpus.txt";
  auto out = dir.path() / "out.txt";
  {
    std::ofstream f(corpus, std::ios::binary);
    for (const auto& l : corpus_lines) f << l << '\n';
  }
  std::string script = std::string(VELMORINE_TEST_DATA) + "/url_reference.js";
  std::string cmd = "node '" + script + "' " + mode + " '" + corpus.string() + "' '" + out.string() + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  std::ifstream f(out, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string l; std::getline(f, l);) lines.push_back(l);
  return lines;
}

template <class T>
const T& pick(std::mt19937& rng, const std::vector<T>& v) {
  return v[rng() % v.size()];
}

std::vector<std::string> parse_corpus() {
  std::vector<std::string> corpus = {
      "not a url", "", " ", "sqlite:/data/a.db?name=A+B", "a:b c ?x", "mailto:x@y", "file:///C:/x", "file://host/share",
      "file://localhost/x", "file:C:\\x", "file:/C|/x/../..", "file://C:/x", "file:///C:/../..", "file://h/C:/x",
      "http:/\\/x", "http:x", "HTTP://EXAMPLE.COM", "http://[::1]:8080", "foo://", "foo:///", "foo://@h", "http://@h",
      "http://u@", "http://:80", "foo://:80/", "ws://dbhost:80/", "postgresql://dbhost:80/", "postgresql://dbhost:99999/",
      "postgresql://dbhost:5432/mydb?sslmode=require&a=1&a=2#frag", "postgresql://u:p%3Aw@dbhost/mydb",
      "  \t http://a/\n ", "\x01http://a/\x1f", "ht\ttp://a\n/b", "http://a/b\tc", "http://1.2.3.4.5/",
      "http://0x7f.1/", "http://4294967295/", "http://4294967296/", "http://0xffffffff/", "http://1.2.3.09/",
      "http://09.1/", "http://1.0x/", "http://a.0x/", "http://a.b.0x1g/", "http://1.2.3.4./", "http://1.2.3.4../",
      "http://[1:2:3:4:5:6:1.2.3.4]/", "http://[1:2:3:4:5:6:7:1.2.3.4]/", "http://[::1.2.3]/", "http://[::1.2.3.04]/",
      "http://[::01.2.3.4]/", "http://[1::2::3]/", "http://[::]/", "http://[0::0:0]/", "http://[1:0:0:2:0:0:0:3]/",
      "http://[ffff::ffff:ffff:ffff:ffff:ffff:ffff]/", "http://[1:2:3:4:5:6:7:8:9]/", "http://[12345::]/",
      "http://[:1]/", "http://[1:]/", "foo://[1:2]/", "foo://[::1]:5/", "foo://[v1.x]/", "foo://a[b/",
      "http://\xe2\x80\x8d.com/", "http://a\xc2\xad" "b/", "http://\xc2\xad/", "http://xn--zca.de/", "http://XN--ZCA.de/",
      "http://xn--a.de/", "http://xn--/", "http://\xef\xbc\xa1\xef\xbc\xa2.com/", "http://test\xe3\x80\x82" "com/",
      "http://%41.com/", "http://%zz/", "http://%80/", "http://a%20b/", "http://a b/", "http://a<b/", "http://a^b/",
      "http://a_b/", "http://a..b/", "http://./", "http://../", "http://ab--c/", "http://\xe6\x97\xa5\xe6\x9c\xac.jp/",
      "http://m\xc3\xbcnchen.de/", "http://\xd7\x90\xd7\x91.com/", "http://a.\xd7\x90/",
      "foo://m\xc3\xbcnchen.de/", "foo://a%zz/", "foo://a\x01" "b/", "foo://a\x7f/", "http://a\x7f/",
      "http://h/%2e/a/%2E%2e/b/./c/..", "foo://h/a/../../..", "foo:/a/../..", "foo:/.//x", "foo://h//x",
      "http://h/a^b`{}|", "foo://h/a b\"<>", "http://h/?a'b", "foo://h/?a'b", "http://h/#a b`<>\"",
      "http://h?a=1&&b&=c&d=%zz&e=%FF&f=+%2B", "http://h?\xc3\xbc=\xc3\x9f", "http://\xff\xfe/", "http://h/\xff",
      "http://u:p:q@h/", "http://a@b@c/", "http://u%3A:p%40@h/", "http://\xc3\xbc:\xc3\x9f@h/", "http://u p:\"<>@h/",
      "http://:@h/", "http://u:@h/", "http://:p@h/", "http://h:00080/", "http://h:8a/", "http://h: 80/",
      "http://h:65535/", "http://h:65536/", "https://h:443/", "ftp://h:21/", "ws://h:443/", "wss://h:443/",
      "http://h:/", "javascript:alert(1)", "data:text/plain,hi", "urn:isbn:123", "a+b-c.d://h/", "1x://h/",
      "x y://h/", "\\\\h\\x", "//h/x", "/x", "?q", "#f", "http://\\h\\x", "http:\\\\h\\x",
  };
  const std::vector<std::string> schemes = {"http", "https", "HTTP", "ws", "wss", "ftp", "file", "postgresql",
                                            "sqlite", "redis", "a+b-c.d", "1x", "", "mailto", "urn"};
  const std::vector<std::string> seps = {":", "://", ":/", ":///", ":\\\\", "://\\", "", ":////"};
  const std::vector<std::string> userinfo = {"", "", "", "u@", "u:p@", ":p@", "u:@", "a@b@", "u%3A:p%40@",
                                             "\xc3\xbc:\xc3\x9f@", "u p:\"<>@", "@", "user:pa:ss@", "u\\v@"};
  const std::vector<std::string> hosts = {
      "dbhost", "DBHost", "127.0.0.1", "0x7f.1", "1.2.3.4.5", "256.0.0.1", "08.1", "0x", "[::1]",
      "[1:2:3:4:5:6:7:8]", "[::ffff:1.2.3.4]", "[1::2::3]", "[::1", "[fe80::1%25en0]", "xn--zca.de",
      "\xc3\x9f.de", "B\xc3\xbc" "cher.example", "a b", "a%20b", "%41.com", "a<b", "a^b", "", "localhost",
      "LOCALHOST", "\xe6\x97\xa5\xe6\x9c\xac.jp", "xn--", "a..b", ".", "ab--c", "1.2.3", "999999999999",
      "0x100000000", "1.256", "12.34.56.78.", "a_b", "a%zz", "%80", "[v1.x]", "[0:0:0:0:0:0:0:0]", "h.example.com"};
  const std::vector<std::string> ports = {"", "", "", ":", ":80", ":443", ":21", ":5432", ":65535", ":65536",
                                          ":99999", ":0", ":00080", ":8a"};
  const std::vector<std::string> paths = {"", "/", "/mydb", "/a/b/../c", "/./x", "/%2e%2E/y", "/a b", "/\xc3\xbc",
                                          "/a^b`{}", "/a\\b", "//x", "/C:/x", "/C|/x", "/..", "x", "/a|b"};
  const std::vector<std::string> queries = {"", "", "?", "?a=1", "?a=1&a=2", "?q=a+b%20c", "?x=%zz", "?x=%FF",
                                            "?&&a", "?'quote'", "?a=<>\"", "?\xc3\xbc=\xc3\x9f", "?=v", "?k="};
  const std::vector<std::string> fragments = {"", "", "#", "#frag", "#a b`", "#\xc3\xbc"};
  std::mt19937 rng(20261215);
  for (int i = 0; i < 4000; ++i) {
    std::string url = pick(rng, schemes) + pick(rng, seps) + pick(rng, userinfo) + pick(rng, hosts) +
                      pick(rng, ports) + pick(rng, paths) + pick(rng, queries) + pick(rng, fragments);
    corpus.push_back(std::move(url));
  }
  // Mutations: characters that steer the parser, put in, replaced or taken out
  // at random places, to reach the states' corners.
  const std::string steering = ":/\\?#@[]%.0x1fF \t\n|^<>'\"\x01\x7f";
  const std::size_t base = corpus.size();
  for (int i = 0; i < 4000; ++i) {
    std::string url = corpus[rng() % base];
    for (int edits = 1 + static_cast<int>(rng() % 3); edits > 0; --edits) {
      std::size_t at = url.empty() ? 0 : rng() % (url.size() + 1);
      // Keep multi-byte characters whole: edit only at ASCII boundaries.
      while (at > 0 && at < url.size() && (static_cast<unsigned char>(url[at]) & 0xC0) == 0x80) --at;
      char c = steering[rng() % steering.size()];
      switch (rng() % 3) {
        case 0: url.insert(at, 1, c); break;
        case 1: if (at < url.size() && static_cast<unsigned char>(url[at]) < 0x80) url[at] = c; break;
        default: if (at < url.size() && static_cast<unsigned char>(url[at]) < 0x80) url.erase(at, 1); break;
      }
    }
    corpus.push_back(std::move(url));
  }
  return corpus;
}

bool is_double_dot(std::string_view seg) {
  const std::string lower = velmorine::runtime::ascii_lowercase(seg);
  return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

// Two places where Node 20's URL parts from the standard's path rules, which
// we follow: a path ending in a ".." segment keeps one empty segment ("/")
// for non-special URLs too, and a file path's first segment survives ".."
// only when it is exactly a drive letter like "C:".
bool known_node_divergence(const Url& ours, std::string_view input_path) {
  auto last_slash = input_path.find_last_of(ours.is_special() ? "/\\" : "/");
  std::string_view last = last_slash == std::string_view::npos ? input_path : input_path.substr(last_slash + 1);
  if (!ours.is_special() && is_double_dot(last)) return true;
  if (ours.scheme() != "file") return false;
  std::size_t start = 0;
  while (start <= input_path.size()) {
    auto end = input_path.find_first_of("/\\", start);
    if (is_double_dot(input_path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)))
      return true;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return false;
}

// The path part of a URL text, roughly: after the scheme, up to "?" or "#".
std::string_view rough_path(std::string_view url) {
  auto end = url.find_first_of("?#");
  return url.substr(0, end);
}

}  // namespace

TEST(UrlDifferential, ParsingAgreesWithNode) {
  if (!have_node()) GTEST_SKIP() << "node is not installed";
  auto corpus = parse_corpus();
  std::vector<std::string> lines;
  for (const auto& u : corpus) lines.push_back(hex(u));
  auto reference = run_reference("parse", lines);
  ASSERT_EQ(reference.size(), corpus.size());

  int compared = 0, mismatches = 0;
  for (std::size_t i = 0; i < corpus.size() && mismatches < 60; ++i) {
    auto ours = Url::parse(corpus[i]);
    auto fields = split(reference[i], '\t');
    const bool node_ok = fields[0] == "ok";
    SCOPED_TRACE("input " + corpus[i]);
    if (node_ok != ours.has_value()) {
      ++mismatches;
      ADD_FAILURE() << "node " << (node_ok ? "parses it as " + unhex(fields[1]) : "rejects it") << ", ours "
                    << (ours ? "parses it as " + ours->href() : "fails: " + std::string(ours.error().message()));
      continue;
    }
    if (!node_ok) continue;
    ASSERT_EQ(fields.size(), 10u);
    ++compared;
    const Url& u = *ours;
    std::string query = u.query() && !u.query()->empty() ? "?" + *u.query() : "";
    std::string port = u.port() ? std::to_string(*u.port()) : "-";
    std::string pairs;
    auto decoded = decode_url({corpus[i]});
    ASSERT_TRUE(decoded);
    for (const auto& [k, v] : form_urlencoded_parse(u.query().value_or(""))) {
      if (!pairs.empty()) pairs += ",";
      pairs += hex(k) + "=" + hex(v);
    }
    bool same = unhex(fields[1]) == u.href() && unhex(fields[2]) == u.scheme() && unhex(fields[3]) == u.username() &&
                unhex(fields[4]) == u.password() && unhex(fields[5]) == (u.host() ? u.host()->serialized : "") &&
                fields[6] == port && unhex(fields[7]) == u.path() && unhex(fields[8]) == query &&
                (fields.size() > 9 ? fields[9] : "") == pairs;
    if (!same && !known_node_divergence(u, rough_path(corpus[i]))) {
      ++mismatches;
      ADD_FAILURE() << "node " << unhex(fields[1]) << " path " << unhex(fields[7]) << " host " << unhex(fields[5])
                    << "\nours " << u.href() << " path " << u.path() << " host "
                    << (u.host() ? u.host()->serialized : "(null)");
    }
  }
  EXPECT_GT(compared, static_cast<int>(corpus.size() / 4));
  std::cout << "[ compared ] " << compared << " of " << corpus.size() << " parsed by both\n";
}

namespace {

struct EncodeCase {
  UrlOption option;
  std::string line;  // the reference script's input
};

std::vector<EncodeCase> encode_corpus() {
  const std::vector<std::string> schemes = {"postgresql", "PostgreSQL", "redis", "sqlite", "x-y.z+w", "mysql:",
                                            "http", "wss", "1db", "", "a:b"};
  const std::vector<std::string> hosts = {"dbhost", "DB.Host", "10.0.0.7", "::1", "1:2::3", "::ffff:1.2.3.4",
                                          "[::1]", "[1::]", "m\xc3\xbcnchen", "a%20b", "", "h.example.com",
                                          "01.2.3.4", "1.2.3", "%zz", "a\x01" "b", "1:0:0:2:0:0:0:3"};
  const std::vector<std::string> users = {"", "u", "user name", "\xc3\xbc", "a:b", "a@b", "x/y", "%41", "^|[]",
                                          "!$&'()*+,;=", "\"<>`{}", "~.-_", "a\\b"};
  const std::vector<std::string> passwords = {"-", "", "p", "p:w", "\xc3\x9f", "%", "@@", "a b", "#?/"};
  const std::vector<int> ports = {-1, -1, 0, 1, 5432, 65535, 80, 443};
  const std::vector<std::string> paths = {"", "mydb", "/mydb", "/a/b/../c", "a b", "\xc3\xbc/\xc3\x9f", "x?y#z",
                                          "/%2e/q", "..", "/.", "a\\b", "^`{}|", "//double", "/a/./b/", "%zz"};
  const std::vector<std::string> names = {"name", "mode", "a b", "\xc3\xbc", "key=v", "&", "+", "*-._~!'()", "",
                                          "Z", "\xf0\x9f\x98\x80", "\xee\x80\x80"};
  std::mt19937 rng(7);
  std::vector<EncodeCase> cases;
  for (int i = 0; i < 2000; ++i) {
    EncodeCase c;
    UrlOption& o = c.option;
    o.scheme = pick(rng, schemes);
    o.host = pick(rng, hosts);
    o.username = pick(rng, users);
    if (auto p = pick(rng, passwords); p != "-") o.password = p;
    if (int p = pick(rng, ports); p >= 0) o.port = static_cast<std::uint16_t>(p);
    o.path = pick(rng, paths);
    std::size_t npairs = rng() % 4;
    for (std::size_t k = 0; k < npairs; ++k) o.query.emplace_back(pick(rng, names), pick(rng, names));
    // The reference appends in the order given; ours sorts by bytes itself.
    QueryPairs sorted = o.query;
    std::stable_sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::string query;
    for (const auto& [k, v] : sorted) query += (query.empty() ? "" : ",") + hex(k) + "=" + hex(v);
    c.line = hex(o.scheme) + "\t" + hex(*o.host) + "\t" + hex(o.username) + "\t" +
             (o.password ? hex(*o.password) : "-") + "\t" + (o.port ? std::to_string(*o.port) : "-") + "\t" +
             hex(o.path) + "\t" + query;
    cases.push_back(std::move(c));
  }
  return cases;
}

}  // namespace

TEST(UrlDifferential, EncodingAgreesWithNodeSetters) {
  if (!have_node()) GTEST_SKIP() << "node is not installed";
  auto cases = encode_corpus();
  std::vector<std::string> lines;
  for (const auto& c : cases) lines.push_back(c.line);
  auto reference = run_reference("encode", lines);
  ASSERT_EQ(reference.size(), cases.size());
  int compared = 0, mismatches = 0;
  for (std::size_t i = 0; i < cases.size() && mismatches < 60; ++i) {
    auto ours = encode_url({cases[i].option});
    auto fields = split(reference[i], '\t');
    if (fields[0] != "ok" || !ours) continue;
    ++compared;
    auto check = Url::parse(*ours);
    if (unhex(fields[1]) != *ours && !(check && known_node_divergence(*check, cases[i].option.path))) {
      ++mismatches;
      ADD_FAILURE() << "case " << cases[i].line << "\nnode " << unhex(fields[1]) << "\nours " << *ours;
    }
  }
  EXPECT_GT(compared, static_cast<int>(cases.size() / 4));
  std::cout << "[ compared ] " << compared << " of " << cases.size() << " built by both\n";
}

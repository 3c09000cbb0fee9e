// Hosts: the plain IP address texts encode_url recognises, the URL
// Standard's IPv4/IPv6 readings and serializations, opaque hosts.
#include <url/host.hpp>

#include <gtest/gtest.h>

#include <vector>

using namespace velmorine::url;

TEST(IpAddressText, WholeTextMustBeAnAddress) {
  struct Case {
    std::string text;
    std::optional<std::string> host;
  } cases[] = {
      {"10.0.0.7", "10.0.0.7"},
      {"0.0.0.0", "0.0.0.0"},
      {"255.255.255.255", "255.255.255.255"},
      {"010.0.0.7", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1.2.3.4.5", std::nullopt},
      {"256.1.1.1", std::nullopt},
      {"1.2.3.4 ", std::nullopt},
      {"::1", "[::1]"},
      {"::", "[::]"},
      {"1:2:3:4:5:6:7:8", "[1:2:3:4:5:6:7:8]"},
      {"1:2:3:4:5:6:7::", "[1:2:3:4:5:6:7:0]"},
      {"0001:0:0:0:0:0:0:ABCD", "[1::abcd]"},
      {"::ffff:1.2.3.4", "[::ffff:102:304]"},
      {"1:2:3:4:5:6:1.2.3.4", "[1:2:3:4:5:6:102:304]"},
      {"1:2:3:4:5:6:7:8:9", std::nullopt},
      {"1:2:3:4:5:6:7:1.2.3.4", std::nullopt},
      {"1::2::3", std::nullopt},
      {"1.2.3.4::", std::nullopt},
      {"::1.2.3.04", std::nullopt},
      {"::1.2.3", std::nullopt},
      {"12345::", std::nullopt},
      {"fe80::1%eth0", std::nullopt},
      {"[::1]", std::nullopt},
      {":::", std::nullopt},
      {":", std::nullopt},
      {"", std::nullopt},
      {"dbhost", std::nullopt},
  };
  for (const auto& c : cases) {
    auto host = parse_ip_address_text(c.text);
    if (!c.host) {
      EXPECT_FALSE(host) << c.text << " gave " << host->serialized;
    } else {
      ASSERT_TRUE(host) << c.text;
      EXPECT_EQ(host->serialized, *c.host) << c.text;
    }
  }
}

TEST(HostParser, SpecialSchemeHosts) {
  struct Case {
    std::string input;
    std::string serialized;  // "" with `error` set means a failure
    HostKind kind = HostKind::Domain;
    std::optional<UrlErrorKind> error = std::nullopt;
  } cases[] = {
      {"Example.COM", "example.com"},
      {"0x7f.1", "127.0.0.1", HostKind::Ipv4},
      {"2130706433", "127.0.0.1", HostKind::Ipv4},
      {"0300.0250.1", "192.168.0.1", HostKind::Ipv4},
      {"1.2.3.4.", "1.2.3.4", HostKind::Ipv4},
      {"4294967296", "", HostKind::Ipv4, UrlErrorKind::InvalidIpv4Address},
      {"1.65535", "1.0.255.255", HostKind::Ipv4},
      {"1.256.3", "", HostKind::Ipv4, UrlErrorKind::InvalidIpv4Address},
      {"1.256.3.4", "", HostKind::Ipv4, UrlErrorKind::InvalidIpv4Address},
      {"09", "", HostKind::Ipv4, UrlErrorKind::InvalidIpv4Address},
      {"a.0x", "", HostKind::Ipv4, UrlErrorKind::InvalidIpv4Address},
      {"a.0x1g", "a.0x1g"},
      {"%41%42.com", "ab.com"},
      {"\xef\xbc\xa1.com", "a.com"},
      {"B\xc3\xbc" "cher.example", "xn--bcher-kva.example"},
      {"xn--bcher-kva.example", "xn--bcher-kva.example"},
      {"\xc3\x9f.de", "xn--zca.de"},
      {"[::1]", "[::1]", HostKind::Ipv6},
      {"[0:0:1:0:0:1:0:0]", "[::1:0:0:1:0:0]", HostKind::Ipv6},
      {"[1:0:2:3:4:5:6:7]", "[1:0:2:3:4:5:6:7]", HostKind::Ipv6},
      {"[::1", "", HostKind::Ipv6, UrlErrorKind::InvalidIpv6Address},
      {"[", "", HostKind::Ipv6, UrlErrorKind::InvalidIpv6Address},
      {"a%00b", "", HostKind::Domain, UrlErrorKind::InvalidDomainCharacter},
      {"a%zz", "", HostKind::Domain, UrlErrorKind::InvalidDomainCharacter},
      {"xn--", "", HostKind::Domain, UrlErrorKind::IdnaError},
      {"\xe2\x80\x8d.com", "", HostKind::Domain, UrlErrorKind::IdnaError},
      {"%80", "", HostKind::Domain, UrlErrorKind::IdnaError},
  };
  for (const auto& c : cases) {
    auto host = parse_host(c.input, false);
    if (c.error) {
      ASSERT_FALSE(host) << c.input << " gave " << host->serialized;
      EXPECT_EQ(host.error().kind, *c.error) << c.input;
    } else {
      ASSERT_TRUE(host) << c.input << ": " << host.error().message();
      EXPECT_EQ(host->serialized, c.serialized) << c.input;
      EXPECT_EQ(host->kind, c.kind) << c.input;
    }
  }
}

TEST(HostParser, OpaqueHosts) {
  EXPECT_EQ(parse_host("M\xc3\xbcnchen", true)->serialized, "M%C3%BCnchen");
  EXPECT_EQ(parse_host("a\x01%zz", true)->serialized, "a%01%zz");
  EXPECT_EQ(parse_host("", true)->kind, HostKind::Empty);
  EXPECT_EQ(parse_host("[::1]", true)->kind, HostKind::Ipv6);
  for (std::string bad : std::vector<std::string>{"a b", "a#b", "a/b", "a:b", "a<b", "a>b", "a?b", "a@b", "a[b", "a\\b", "a]b", "a^b", "a|b",
                          std::string("a\0b", 3), "a\tb", "a\nb", "a\rb"}) {
    auto host = parse_host(bad, true);
    ASSERT_FALSE(host) << bad;
    EXPECT_EQ(host.error().kind, UrlErrorKind::InvalidDomainCharacter);
  }
}

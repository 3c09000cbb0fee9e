// ProxyConfig, SshProxyConfig and SshAuth, read as the "proxy" of a
// PostgreSQL configuration.
#include <gtest/gtest.h>

#include "support/fragments.hpp"
#include "support/roads.hpp"

using conncfg_test::OptionsCase;

// Builds PostgreSQL options that hold the required members and the given proxy. The macros here
// work by joining adjacent string literals at compile time, so an argument must itself be a
// literal or a macro that expands to one; a std::string or a const char* variable would not
// compile. The argument is JSON text, so a proxy of null is passed as "null" and a text proxy
// needs its own quotes inside the literal.
#define WITH_PROXY(proxy) "{" PG_REQUIRED R"(,"proxy":)" proxy "}"
// Wraps the settings in a proxy that is valid apart from them, with the tag `ssh` before the
// options. An error in such a case therefore comes from the settings. Cases that test the tag or
// the outer shape of the proxy use WITH_PROXY instead.
#define WITH_SETTINGS(settings) WITH_PROXY(R"({"type":"ssh","options":)" settings "}")
// Adds one more layer, with a valid host and user, so that only the auth varies. `port` is left
// out on purpose: it is optional, and WRITTEN_AUTH expects it back as null. For example, an auth
// of `"agent"` lands at proxy, options, auth and is refused there for being text.
#define WITH_AUTH(auth) WITH_SETTINGS(R"({"host":"h","user":"u","auth":)" auth "}")
// The expected output for a proxy with the given settings. The settings must be in written form,
// with every member present and in the writer's order, because the outcome is compared as text and
// not as JSON.
#define WRITTEN_SETTINGS(settings) PG_W(R"({"type":"ssh","options":)" settings "}")
// The counterpart of WITH_AUTH on the output side: the same host and user, and the port that was
// left out written as null. The two must change together, or the cases that pair them would fail.
#define WRITTEN_AUTH(auth) WRITTEN_SETTINGS(R"({"host":"h","port":null,"user":"u","auth":)" auth "}")
// The auth tags in the order in which the error lists them. The wording "one of" belongs to lists
// with several names; the proxy tag has a single choice, and its error reads "expected `ssh`".
#define AUTH_TAGS "one of `password`, `key`, `agent`"

namespace {

// A case that must be read gives the rewritten configuration in `written`, and one that must fail
// gives its message in `expect`. The other message members cover roads whose outcome differs. Most
// differences come from tags given as a number: text refuses them as "expected variant
// identifier", while held-back content takes them as an index and checks the range, so 1 is
// outside `0 <= i < 1` for the proxy and 3 is outside `0 <= i < 3` for the auth. Ports are pinned
// at the edge of u16: 65535 is read, 65536 and -1 are not.
const OptionsCase proxy_cases[] = {
    {.name = "proxy absent", .kind = "PostgreSQL", .options = "{" PG_REQUIRED "}",
     .written = PG_W("null")},
    {.name = "proxy null", .kind = "PostgreSQL", .options = WITH_PROXY("null"), .written = PG_W("null")},
    {.name = "agent proxy", .kind = "PostgreSQL", .options = WITH_PROXY(AGENT_PROXY),
     .written = PG_W(AGENT_PROXY_W)},
    {.name = "options before type", .kind = "PostgreSQL",
     .options = WITH_PROXY(R"({"options":)" SSH_SETTINGS R"(,"note":1,"type":"ssh"})"),
     .written = PG_W(AGENT_PROXY_W)},
    {.name = "type only", .kind = "PostgreSQL", .options = WITH_PROXY(R"({"type":"ssh"})"),
     .expect = "missing field `options`"},
    {.name = "options only", .kind = "PostgreSQL", .options = WITH_PROXY(R"({"options":)" SSH_SETTINGS "}"),
     .expect = "missing field `type`"},
    {.name = "empty proxy object", .kind = "PostgreSQL", .options = WITH_PROXY("{}"),
     .expect = "missing field `type`"},
    {.name = "tag in capitals", .kind = "PostgreSQL",
     .options = WITH_PROXY(R"({"type":"SSH","options":)" SSH_SETTINGS "}"),
     .expect = "unknown variant `SSH`, expected `ssh`"},
    {.name = "proxy as text", .kind = "PostgreSQL", .options = WITH_PROXY(R"("ssh")"),
     .expect = "invalid type: string \"ssh\", expected adjacently tagged enum ProxyConfig"},
    {.name = "proxy array form", .kind = "PostgreSQL", .options = WITH_PROXY(R"(["ssh",)" SSH_SETTINGS "]"),
     .written = PG_W(AGENT_PROXY_W)},
    {.name = "proxy tag as index", .kind = "PostgreSQL", .options = WITH_PROXY("[0," SSH_SETTINGS "]"),
     .expect = "invalid type: integer `0`, expected variant identifier", .held_back = ""},
    {.name = "proxy tag index out of range", .kind = "PostgreSQL",
     .options = WITH_PROXY("[1," SSH_SETTINGS "]"),
     .expect = "invalid type: integer `1`, expected variant identifier",
     .held_back = "invalid value: integer `1`, expected variant index 0 <= i < 1"},
    {.name = "proxy empty array", .kind = "PostgreSQL", .options = WITH_PROXY("[]"),
     .expect = "invalid length 0, expected adjacently tagged enum ProxyConfig"},
    {.name = "proxy array of one", .kind = "PostgreSQL", .options = WITH_PROXY(R"(["ssh"])"),
     .expect = "invalid length 1, expected adjacently tagged enum ProxyConfig"},
    // SshProxyConfig.
    {.name = "settings null", .kind = "PostgreSQL", .options = WITH_SETTINGS("null"),
     .expect = "invalid type: null, expected struct SshProxyConfig"},
    {.name = "port null", .kind = "PostgreSQL",
     .options = WITH_SETTINGS(R"({"host":"h","port":null,"user":"u","auth":)" AGENT_AUTH "}"),
     .written = PG_W(AGENT_PROXY_W)},
    {.name = "port 65535", .kind = "PostgreSQL",
     .options = WITH_SETTINGS(R"({"host":"","port":65535,"user":"","auth":)" AGENT_AUTH "}"),
     .written = WRITTEN_SETTINGS(R"({"host":"","port":65535,"user":"","auth":)" AGENT_AUTH_W "}")},
    {.name = "port 65536", .kind = "PostgreSQL",
     .options = WITH_SETTINGS(R"({"host":"h","port":65536,"user":"u","auth":)" AGENT_AUTH "}"),
     .expect = "invalid value: integer `65536`, expected u16"},
    {.name = "port -1", .kind = "PostgreSQL",
     .options = WITH_SETTINGS(R"({"host":"h","port":-1,"user":"u","auth":)" AGENT_AUTH "}"),
     .expect = "invalid value: integer `-1`, expected u16"},
    {.name = "port 22.0", .kind = "PostgreSQL",
     .options = WITH_SETTINGS(R"({"host":"h","port":22.0,"user":"u","auth":)" AGENT_AUTH "}"),
     .expect = "invalid type: floating point `22.0`, expected u16"},
    {.name = "port as text", .kind = "PostgreSQL",
     .options = WITH_SETTINGS(R"({"host":"h","port":"22","user":"u","auth":)" AGENT_AUTH "}"),
     .expect = "invalid type: string \"22\", expected u16"},
    {.name = "no host, user or auth", .kind = "PostgreSQL", .options = WITH_SETTINGS(R"({"Host":"h"})"),
     .expect = "missing field `host`"},
    {.name = "host only", .kind = "PostgreSQL", .options = WITH_SETTINGS(R"({"host":"h"})"),
     .expect = "missing field `user`"},
    {.name = "host and user", .kind = "PostgreSQL", .options = WITH_SETTINGS(R"({"host":"h","user":"u"})"),
     .expect = "missing field `auth`"},
    {.name = "port text reported before missing host", .kind = "PostgreSQL",
     .options = WITH_SETTINGS(R"({"port":"22"})"), .expect = "invalid type: string \"22\", expected u16"},
    {.name = "host twice", .kind = "PostgreSQL",
     .options = WITH_SETTINGS(R"({"host":"a","host":"h","user":"u","auth":)" AGENT_AUTH "}"),
     .expect = "duplicate field `host`",
     .stored_held_back = "duplicate field `host`"},
    {.name = "settings array of four", .kind = "PostgreSQL",
     .options = WITH_SETTINGS(R"(["h",null,"u",)" AGENT_AUTH "]"), .written = PG_W(AGENT_PROXY_W)},
    {.name = "settings array of three", .kind = "PostgreSQL", .options = WITH_SETTINGS(R"(["h",null,"u"])"),
     .expect = "invalid length 3, expected struct SshProxyConfig with 4 elements"},
    {.name = "settings empty array", .kind = "PostgreSQL", .options = WITH_SETTINGS("[]"),
     .expect = "invalid length 0, expected struct SshProxyConfig with 4 elements"},
    {.name = "settings array of five", .kind = "PostgreSQL",
     .options = WITH_SETTINGS(R"(["h",null,"u",)" AGENT_AUTH ",0]"),
     // A parsed proxy object meets "options" before "type": its settings are
     // held back in both argument roads.
     .expect = "invalid length 5, expected 4 elements in sequence", .text = "trailing characters"},
    // SshAuth.
    {.name = "agent without options", .kind = "PostgreSQL", .options = WITH_AUTH(R"({"type":"agent"})"),
     .expect = "missing field `options`"},
    {.name = "agent endpoint null", .kind = "PostgreSQL",
     .options = WITH_AUTH(R"({"type":"agent","options":{"agent_endpoint":null}})"),
     .written = PG_W(AGENT_PROXY_W)},
    {.name = "agent options null", .kind = "PostgreSQL",
     .options = WITH_AUTH(R"({"type":"agent","options":null})"),
     .expect = "invalid type: null, expected struct variant SshAuth::Agent"},
    {.name = "password needs password", .kind = "PostgreSQL",
     .options = WITH_AUTH(R"({"type":"password","options":{}})"), .expect = "missing field `password`"},
    {.name = "password written", .kind = "PostgreSQL",
     .options = WITH_AUTH(R"({"options":{"password":"s"},"type":"password"})"),
     .written = WRITTEN_AUTH(R"({"type":"password","options":{"password":"s"}})")},
    {.name = "key needs key", .kind = "PostgreSQL",
     .options = WITH_AUTH(R"({"type":"key","options":{"password":"x"}})"), .expect = "missing field `key`"},
    {.name = "key without passphrase", .kind = "PostgreSQL",
     .options = WITH_AUTH(R"({"type":"key","options":{"key":"K","other":[]}})"),
     .written = WRITTEN_AUTH(R"({"type":"key","options":{"key":"K","password":null}})")},
    {.name = "payload as array", .kind = "PostgreSQL",
     .options = WITH_AUTH(R"({"type":"password","options":[]})"),
     .expect = "invalid type: sequence, expected struct variant SshAuth::Password"},
    {.name = "payload array matching members", .kind = "PostgreSQL",
     .options = WITH_AUTH(R"({"type":"key","options":["K",null]})"),
     .expect = "invalid type: sequence, expected struct variant SshAuth::Key"},
    {.name = "tag Key", .kind = "PostgreSQL", .options = WITH_AUTH(R"({"type":"Key","options":{}})"),
     .expect = "unknown variant `Key`, expected " AUTH_TAGS},
    {.name = "tag ssh-agent", .kind = "PostgreSQL", .options = WITH_AUTH(R"({"type":"ssh-agent","options":{}})"),
     .expect = "unknown variant `ssh-agent`, expected " AUTH_TAGS},
    {.name = "auth tag index", .kind = "PostgreSQL", .options = WITH_AUTH(R"([2,{}])"),
     .text = "invalid type: integer `2`, expected variant identifier"},
    {.name = "auth tag index out of range", .kind = "PostgreSQL", .options = WITH_AUTH(R"([3,{}])"),
     .expect = "invalid value: integer `3`, expected variant index 0 <= i < 3",
     .text = "invalid type: integer `3`, expected variant identifier"},
    {.name = "auth array of one", .kind = "PostgreSQL", .options = WITH_AUTH(R"(["agent"])"),
     .expect = "invalid length 1, expected adjacently tagged enum SshAuth"},
    {.name = "auth as text", .kind = "PostgreSQL", .options = WITH_AUTH(R"("agent")"),
     .expect = "invalid type: string \"agent\", expected adjacently tagged enum SshAuth"},
};

}  // namespace

// The whole table is run by this one statement, so a new case needs only a row in proxy_cases, and
// its name should be distinct enough to find it by. The expected messages are written without a
// position.
TEST(ProxyRecords, EveryRoad) { EXPECT_CASES(proxy_cases); }

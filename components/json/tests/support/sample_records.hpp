// Records and enums declared the way the rest of the system declares its
// own, used by the reading and writing tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include <json/typed.hpp>

namespace sample {

namespace json = velmorine::json;

// Equality is memberwise, which is what lets a test compare a record read back with the original.
// The members' order matches the schema's, so an aggregate initialiser and the JSON array form
// list the values alike.
struct FileConfig {  // a required text, a required boolean, an optional text
  std::string path;
  bool readonly = false;
  std::optional<std::string> initial;
  bool operator==(const FileConfig&) const = default;
};

// A separate type is needed because a schema belongs to a type: the same members under other field
// rules cannot share one.
struct LenientFileConfig {  // the same with a defaulted boolean
  std::string path;
  bool readonly = false;
  std::optional<std::string> initial;
  bool operator==(const LenientFileConfig&) const = default;
};

// The spelling in JSON comes from the schema's table and not from the enumerators: Http is written
// as `http`.
enum class Protocol { Http, Https };
enum class TlsMode { Disabled, Required, RequiredVerify };  // unknown names read as Disabled

struct PasswordAuth {
  std::string username;
  std::string password;
  bool operator==(const PasswordAuth&) const = default;
};
struct JwtAuth {
  std::string token;
  bool operator==(const JwtAuth&) const = default;
};
// Standing first in Auth, this is what a default-constructed Auth holds. It has no schema of its
// own, since a variant without payload needs none.
struct NoAuth {
  bool operator==(const NoAuth&) const = default;
};
using Auth = std::variant<NoAuth, PasswordAuth, JwtAuth>;

// The port has the same 16-bit range as the server's, and none is distinct from 0.
struct Tunnel {
  std::string host;
  std::optional<std::uint16_t> port;
  bool operator==(const Tunnel&) const = default;
};
using Proxy = std::variant<Tunnel>;  // newtype variant "ssh"

struct LocalFile {
  std::string path;
  bool operator==(const LocalFile&) const = default;
};
struct Remote {
  std::string url;
  bool operator==(const Remote&) const = default;
};
// Two payloads of one type: positions, not types, pick the variant.
using Database = std::variant<LocalFile, LocalFile, Remote>;

// A default-constructed server has protocol Http, no auth, TLS disabled and no host, port or
// proxy. These initialisers do not make a key optional when reading; that is decided in the
// schema.
struct ServerConfig {
  Protocol protocol = Protocol::Http;
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;
  Auth auth;
  TlsMode tls = TlsMode::Disabled;
  std::optional<Proxy> proxy;
  bool operator==(const ServerConfig&) const = default;
};

// `rows` holds values of mixed kinds side by side, and `extra` can be any JSON value, null when
// nothing is set. The map keeps the counters sorted by name, so their written order does not
// depend on the order of insertion.
struct Reply {  // an HTTP reply with free-form parts
  std::vector<std::string> columns;
  std::vector<std::vector<json::Value>> rows;
  std::optional<double> elapsed;
  std::map<std::string, std::int64_t> counters;
  json::Value extra;
  bool operator==(const Reply&) const = default;
};

// The integer is held as text, so its digits are kept as given: "-12" is written as a JSON string,
// not as a number.
struct IntegerCell {
  std::string value;
  bool operator==(const IntegerCell&) const = default;
};
struct NullCell {
  bool operator==(const NullCell&) const = default;
};
using Cell = std::variant<IntegerCell, NullCell>;  // internally tagged

struct Empty {
  bool operator==(const Empty&) const = default;
};

// The first two alternatives share a type, so only the index tells them apart, as in Database.
struct Connection {  // an enum that wraps its variant
  std::variant<FileConfig, FileConfig, Remote> options;
  bool operator==(const Connection&) const = default;
};

// The sizes are unsigned 64-bit, so a negative limit is refused, not wrapped around.
struct Page {  // scalars whose wanted type errors name otherwise
  std::uint64_t limit = 0;
  std::optional<std::uint64_t> offset;
  std::string sql;
  bool operator==(const Page&) const = default;
};

}  // namespace sample

namespace velmorine::json {

// Specialising Schema is what makes a plain struct readable and writable; the struct itself knows
// nothing of JSON.
template <>
struct Schema<sample::FileConfig> : Record<sample::FileConfig> {
  // This text appears in errors, as in "expected struct FileConfig".
  static constexpr std::string_view name = "FileConfig";
  // The order here matters in three ways: it is the order of the written keys, the position of
  // each element in the array form, and the order in which missing fields are looked for. For `{}`
  // the error therefore names `path`, not `readonly`.
  static constexpr auto fields = std::tuple{
      field("path", &sample::FileConfig::path),
      field("readonly", &sample::FileConfig::readonly),
      field("initial", &sample::FileConfig::initial),
  };
};

template <>
struct Schema<sample::LenientFileConfig> : Record<sample::LenientFileConfig> {
  static constexpr std::string_view name = "LenientFileConfig";
  // Only `readonly` may be absent and take its default. `initial` needs no such mark as a key,
  // because it is optional, but in an array its element must be there.
  static constexpr auto fields = std::tuple{
      field("path", &sample::LenientFileConfig::path),
      field("readonly", &sample::LenientFileConfig::readonly).defaulted(),
      field("initial", &sample::LenientFileConfig::initial),
  };
};

// Each pair ties the JSON text to its enumerator. No fallback is declared here, unlike for
// TlsMode.
template <>
struct Schema<sample::Protocol> : PlainEnum<sample::Protocol> {
  static constexpr Name<sample::Protocol> names[] = {{"http", sample::Protocol::Http},
                                                     {"https", sample::Protocol::Https}};
};

template <>
struct Schema<sample::TlsMode> : PlainEnum<sample::TlsMode> {
  static constexpr Name<sample::TlsMode> names[] = {{"Disabled", sample::TlsMode::Disabled},
                                                    {"Required", sample::TlsMode::Required},
                                                    {"RequiredVerify", sample::TlsMode::RequiredVerify}};
  // The fallback for a name not in the table. It agrees with the default used in ServerConfig when
  // the key is absent, so an unknown mode and a missing one read alike.
  static constexpr sample::TlsMode other = sample::TlsMode::Disabled;
};

template <>
struct Schema<sample::PasswordAuth> : Record<sample::PasswordAuth> {
  static constexpr std::string_view name = "PasswordAuth";
  static constexpr auto fields = std::tuple{field("username", &sample::PasswordAuth::username),
                                            field("password", &sample::PasswordAuth::password)};
};

template <>
struct Schema<sample::JwtAuth> : Record<sample::JwtAuth> {
  static constexpr std::string_view name = "JwtAuth";
  static constexpr auto fields = std::tuple{field("token", &sample::JwtAuth::token)};
};

// The entries must stand in the order of the std::variant alternatives, because an entry is
// matched to its alternative by position. The first text of each is the tag in JSON: no auth is
// written as `{"type":"none"}`.
template <>
struct Schema<sample::Auth> : TaggedEnum<sample::Auth> {
  static constexpr std::string_view name = "Auth";
  static constexpr auto variants = std::tuple{
      unit_variant("none", "None"),
      struct_variant<sample::PasswordAuth>("password", "Password"),
      struct_variant<sample::JwtAuth>("jwt", "Jwt"),
  };
};

template <>
struct Schema<sample::Tunnel> : Record<sample::Tunnel> {
  static constexpr std::string_view name = "Tunnel";
  static constexpr auto fields = std::tuple{field("host", &sample::Tunnel::host), field("port", &sample::Tunnel::port)};
};

// A variant with one alternative is still written under its tag, so `ssh` has to appear in the
// JSON.
template <>
struct Schema<sample::Proxy> : TaggedEnum<sample::Proxy> {
  static constexpr std::string_view name = "Proxy";
  static constexpr auto variants = std::tuple{newtype_variant<sample::Tunnel>("ssh", "Ssh")};
};

template <>
struct Schema<sample::LocalFile> : Record<sample::LocalFile> {
  static constexpr std::string_view name = "LocalFile";
  static constexpr auto fields = std::tuple{field("path", &sample::LocalFile::path)};
};

template <>
struct Schema<sample::Remote> : Record<sample::Remote> {
  static constexpr std::string_view name = "Remote";
  static constexpr auto fields = std::tuple{field("url", &sample::Remote::url)};
};

// `libsql` and `turso` both carry a LocalFile, so swapping the two lines would still compile but
// would exchange their meaning. `file` is a second tag accepted for the first entry.
template <>
struct Schema<sample::Database> : TaggedEnum<sample::Database> {
  static constexpr std::string_view name = "Database";
  static constexpr auto variants = std::tuple{
      struct_variant<sample::LocalFile>("libsql", "LibSQL").alias("file"),
      struct_variant<sample::LocalFile>("turso", "Turso"),
      struct_variant<sample::Remote>("remote", "Remote"),
  };
};

// In this order a server is written as protocol, host, port, auth, tls, proxy. The three optional
// fields are written as null when empty, since none of them is marked to be left out.
template <>
struct Schema<sample::ServerConfig> : Record<sample::ServerConfig> {
  static constexpr std::string_view name = "ServerConfig";
  static constexpr auto fields = std::tuple{
      field("protocol", &sample::ServerConfig::protocol),
      field("host", &sample::ServerConfig::host),
      field("port", &sample::ServerConfig::port),
      field("auth", &sample::ServerConfig::auth),
      field("tls", &sample::ServerConfig::tls).defaulted(),
      field("proxy", &sample::ServerConfig::proxy),
  };
};

// The marks act on different sides. `cols` is accepted on reading, but `columns` is what gets
// written; `elapsed` is left out when empty; `counters` becomes an empty map when absent. `extra`
// has no mark, yet an absent key reads as null, so `{"cols":["c"],"rows":[]}` is a complete reply.
template <>
struct Schema<sample::Reply> : Record<sample::Reply> {
  static constexpr std::string_view name = "Reply";
  static constexpr auto fields = std::tuple{
      field("columns", &sample::Reply::columns).alias("cols"),
      field("rows", &sample::Reply::rows),
      field("elapsed", &sample::Reply::elapsed).omit_if_none(),
      field("counters", &sample::Reply::counters).defaulted(),
      field("extra", &sample::Reply::extra),
  };
};

template <>
struct Schema<sample::IntegerCell> : Record<sample::IntegerCell> {
  static constexpr std::string_view name = "IntegerCell";
  static constexpr auto fields = std::tuple{field("value", &sample::IntegerCell::value)};
};

// The payload's fields stand beside the tag in one object, so an integer cell is
// `{"type":"integer","value":"1"}`. The payload must not have a field named `type`, or it would
// collide with the tag.
template <>
struct Schema<sample::Cell> : InternalEnum<sample::Cell> {
  // The declared name is `Value`, which differs from the C++ alias Cell.
  static constexpr std::string_view name = "Value";
  static constexpr auto variants = std::tuple{
      struct_variant<sample::IntegerCell>("integer", "Integer"),
      unit_variant("null", "Null"),
  };
};

// An empty tuple is a valid field list: any key is unknown, and the array form is `[]`.
template <>
struct Schema<sample::Empty> : Record<sample::Empty> {
  static constexpr std::string_view name = "Empty";
  static constexpr auto fields = std::tuple{};
};

// The variant sits inside a struct, so the schema has to say how to reach it and how to rebuild
// the struct from it; the two functions below do that.
template <>
struct Schema<sample::Connection> : TaggedEnum<sample::Connection> {
  static constexpr std::string_view name = "Connection";
  using variant_type = decltype(sample::Connection::options);
  // Returns a reference into `c`, so it must not be used after `c` is gone.
  static const variant_type& variant_of(const sample::Connection& c) { return c.options; }
  // Takes the variant by value and moves it in, which keeps its index and avoids copying the
  // payload's strings.
  static sample::Connection from_variant(variant_type v) { return sample::Connection{std::move(v)}; }
  static constexpr auto variants = std::tuple{
      newtype_variant<sample::FileConfig>("SQLite", "SQLite"),
      newtype_variant<sample::FileConfig>("DuckDB", "DuckDB").alias("Duck"),
      newtype_variant<sample::Remote>("Remote", "Remote"),
  };
};

// describe_as replaces only the type named in errors; the range and kinds accepted still follow
// the member's type.
template <>
struct Schema<sample::Page> : Record<sample::Page> {
  static constexpr std::string_view name = "Page";
  static constexpr auto fields = std::tuple{
      field("limit", &sample::Page::limit).describe_as("usize"),
      field("offset", &sample::Page::offset).describe_as("usize"),
      field("sql", &sample::Page::sql).describe_as("a borrowed string"),
  };
};

}  // namespace velmorine::json

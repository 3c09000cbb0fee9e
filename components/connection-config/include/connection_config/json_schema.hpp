// How every configuration record is read and written as JSON: one short
// declaration per type for the JSON core's typed records. The three reading
// sources (stored text, a parsed command argument, a held-back member) share
// these declarations and differ only where the JSON core's sources do. The
// sub-records that several kinds hold (TLS, the SSH proxy) are declared here;
// each kind's own records are declared in its file under kinds/.
//
// Other components that hold these records in records of their own (the
// backup settings' "proxy", for one) include this header to read them.
#pragma once

#include <array>
#include <cstddef>
#include <tuple>
#include <utility>
#include <variant>

#include <json/typed.hpp>

#include <connection_config/connection_config.hpp>

namespace velmorine::json {

namespace cc_detail = ::velmorine::connection_config;

// ---- secret fields ----------------------------------------------------------

// A field whose text may be a secret reference ("env:", "file:", "exec:")
// that is resolved before a connect or a test: the walk of secrets.hpp
// replaces exactly the fields marked so, in field order. Every other field
// passes through unresolved, whatever its text. Mark the finished field:
// secret(field("password", &T::password)).
template <class F>
struct SecretField : F {
  static constexpr bool is_secret = true;
};
template <class F>
constexpr SecretField<F> secret(F f) {
  return SecretField<F>{f};
}

// ---- TLS ------------------------------------------------------------------

template <>
struct Schema<cc_detail::TlsConfig> : Record<cc_detail::TlsConfig> {
  using T = cc_detail::TlsConfig;
  static constexpr std::string_view name = "TlsConfig";
  static constexpr auto fields =
      std::tuple{field("cert", &T::cert), field("key", &T::key), field("ca", &T::ca)};
};

template <>
struct Schema<cc_detail::PostgresTlsMode> : PlainEnum<cc_detail::PostgresTlsMode> {
  using E = cc_detail::PostgresTlsMode;
  static constexpr Name<E> names[] = {{"Disabled", E::Disabled}, {"Allow", E::Allow},
                                      {"Preferred", E::Preferred}, {"Required", E::Required},
                                      {"VerifyCa", E::VerifyCa}, {"VerifyFull", E::VerifyFull}};
};

// No catch-all: a name outside the three is refused like any unknown name,
// so a misspelt mode cannot quietly turn into a connection without TLS. The
// pages and the writer only ever produce these three names.
template <>
struct Schema<cc_detail::MySqlTlsMode> : PlainEnum<cc_detail::MySqlTlsMode> {
  using E = cc_detail::MySqlTlsMode;
  static constexpr Name<E> names[] = {
      {"Required", E::Required}, {"RequiredVerify", E::RequiredVerify}, {"Disabled", E::Disabled}};
};

template <>
struct Schema<cc_detail::PostgresTlsConfig> : Record<cc_detail::PostgresTlsConfig> {
  using T = cc_detail::PostgresTlsConfig;
  static constexpr std::string_view name = "PostgresTlsConfig";
  static constexpr auto fields = std::tuple{field("mode", &T::mode), field("config", &T::config)};
};

template <>
struct Schema<cc_detail::MySqlTlsConfig> : Record<cc_detail::MySqlTlsConfig> {
  using T = cc_detail::MySqlTlsConfig;
  static constexpr std::string_view name = "MySqlTlsConfig";
  static constexpr auto fields = std::tuple{field("mode", &T::mode), field("config", &T::config)};
};

template <>
struct Schema<cc_detail::RedisTlsConfig> : Record<cc_detail::RedisTlsConfig> {
  using T = cc_detail::RedisTlsConfig;
  static constexpr std::string_view name = "RedisTlsConfig";
  static constexpr auto fields =
      std::tuple{field("enabled", &T::enabled), field("insecure", &T::insecure), field("config", &T::config)};
};

// ---- SSH proxy ----------------------------------------------------------------

template <>
struct Schema<cc_detail::SshPasswordAuth> {
  using T = cc_detail::SshPasswordAuth;
  static constexpr auto fields = std::tuple{secret(field("password", &T::password))};
};

template <>
struct Schema<cc_detail::SshKeyAuth> {
  using T = cc_detail::SshKeyAuth;
  static constexpr auto fields = std::tuple{field("key", &T::key), secret(field("password", &T::password))};
};

template <>
struct Schema<cc_detail::SshAgentAuth> {
  using T = cc_detail::SshAgentAuth;
  static constexpr auto fields = std::tuple{field("agent_endpoint", &T::agent_endpoint)};
};

template <>
struct Schema<cc_detail::SshAuth> : TaggedEnum<cc_detail::SshAuth> {
  static constexpr std::string_view name = "SshAuth";
  static constexpr auto variants = std::tuple{
      struct_variant<cc_detail::SshPasswordAuth>("password", "Password"),
      struct_variant<cc_detail::SshKeyAuth>("key", "Key"),
      struct_variant<cc_detail::SshAgentAuth>("agent", "Agent"),
  };
};

template <>
struct Schema<cc_detail::SshProxyConfig> : Record<cc_detail::SshProxyConfig> {
  using T = cc_detail::SshProxyConfig;
  static constexpr std::string_view name = "SshProxyConfig";
  static constexpr auto fields = std::tuple{field("host", &T::host), field("port", &T::port),
                                            field("user", &T::user), field("auth", &T::auth)};
};

template <>
struct Schema<cc_detail::ProxyConfig> : TaggedEnum<cc_detail::ProxyConfig> {
  static constexpr std::string_view name = "ProxyConfig";
  static constexpr auto variants = std::tuple{newtype_variant<cc_detail::SshProxyConfig>("ssh", "Ssh")};
};

// ---- shared by the HTTP kinds ---------------------------------------------------

template <>
struct Schema<cc_detail::HttpProtocol> : PlainEnum<cc_detail::HttpProtocol> {
  static constexpr Name<cc_detail::HttpProtocol> names[] = {{"http", cc_detail::HttpProtocol::Http},
                                                            {"https", cc_detail::HttpProtocol::Https}};
};

}  // namespace velmorine::json

// ---- each kind's fields, from its own file (options.hpp says how) ---------------

#define VELMORINE_KIND_FIELDS
#include <connection_config/kind_files.inc>
#undef VELMORINE_KIND_FIELDS

namespace velmorine::json {

// ---- the envelope -------------------------------------------------------------

// ConnectionConfig is an adjacently tagged choice over the kinds; the i-th
// variant is kind i, tagged with the kind's display name and described by its
// variant name. An alias makes the unknown-variant text list one name more.
namespace cc_json_detail {

// The record of kind I as the envelope reads it. Its readers are declared
// here and instantiated once per kind and reading source, in the units
// read_text.cpp, read_value.cpp and read_content.cpp, so that no unit that
// reads configurations instantiates the records' readers again.
template <std::size_t I>
struct KindOptions {
  using Record = std::variant_alternative_t<I, cc_detail::ConnectionOptions>;
  Record record;
  operator Record() && { return std::move(record); }
};

template <std::size_t I>
constexpr auto kind_variant() {
  constexpr const auto& info = cc_detail::kinds[I];
  auto v = newtype_variant<KindOptions<I>>(info.name, info.variant);
  return info.alias.empty() ? v : v.alias(info.alias);
}

template <std::size_t... I>
constexpr auto kind_variants(std::index_sequence<I...>) {
  return std::tuple{kind_variant<I>()...};
}

template <std::size_t... I>
constexpr auto sql_kind_names(std::index_sequence<I...>) {
  return std::array<Name<cc_detail::SqlEngineKind>, sizeof...(I)>{
      Name<cc_detail::SqlEngineKind>(cc_detail::kinds[I].name, static_cast<cc_detail::SqlEngineKind>(I))...};
}

}  // namespace cc_json_detail

template <std::size_t I>
struct Schema<cc_json_detail::KindOptions<I>> {
  using Record = typename cc_json_detail::KindOptions<I>::Record;
  template <class Src>
  static Result<cc_json_detail::KindOptions<I>> read(Src& src);  // src/read_kind.hpp
  static void write(std::string& out, const Record& record) { Schema<Record>::write(out, record); }
};

template <>
struct Schema<cc_detail::ConnectionOptions> : TaggedEnum<cc_detail::ConnectionOptions> {
  static constexpr std::string_view name = "ConnectionConfig";
  static constexpr auto variants =
      cc_json_detail::kind_variants(std::make_index_sequence<cc_detail::connection_kind_count>{});
};

template <>
struct Schema<cc_detail::ConnectionConfig> {
  template <class Src>
  static Result<cc_detail::ConnectionConfig> read(Src& src) {
    auto options = Schema<cc_detail::ConnectionOptions>::read(src);
    if (!options) return fail(std::move(options.error()));
    return cc_detail::ConnectionConfig(std::move(*options));
  }
  static void write(std::string& out, const cc_detail::ConnectionConfig& config);
};

template <>
struct Schema<cc_detail::ConnectionItemResult> : Record<cc_detail::ConnectionItemResult> {
  using T = cc_detail::ConnectionItemResult;
  static constexpr std::string_view name = "ConnectionItemResult";
  static constexpr auto fields = std::tuple{field("cid", &T::cid), field("name", &T::name), field("config", &T::config)};
};

// The statement helpers' `db` names: the SQL kinds' display names, no aliases.
template <>
struct Schema<cc_detail::SqlEngineKind> : PlainEnum<cc_detail::SqlEngineKind> {
  static constexpr auto names =
      cc_json_detail::sql_kind_names(std::make_index_sequence<cc_detail::sql_engine_kind_count>{});
};

}  // namespace velmorine::json

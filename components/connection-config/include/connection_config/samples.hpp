// A filled-in configuration of every kind, for the tests of this component
// and of those that handle configurations. In a sample every text that is
// not secret is `text`, every secret text is `secret`, every flag is set
// and every optional part is present: a round trip then proves that each
// member is in its record's field table, and a resolution that exactly the
// secret fields are resolved. Each kind's sample is written in its own file
// under kinds/ (options.hpp says how those files are read).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <connection_config/connection_config.hpp>

namespace velmorine::connection_config {

// The sample of one record type; each kind's file specialises it.
template <class Record>
Record sample_options(const std::string&, const std::string&) {
  static_assert(sizeof(Record) == 0, "each kind's file gives its record a sample");
  return Record{};
}

// The pieces that samples of several kinds hold.
inline TlsConfig sample_tls(const std::string& text) { return {text, text, text}; }
inline ProxyConfig sample_proxy(const std::string& text, const std::string& secret) {
  return SshProxyConfig{text, std::uint16_t{22}, text, SshPasswordAuth{secret}};
}

}  // namespace velmorine::connection_config

#define VELMORINE_KIND_SAMPLE
#include <connection_config/kind_files.inc>
#undef VELMORINE_KIND_SAMPLE

namespace velmorine::connection_config {

namespace detail {
template <std::size_t... I>
std::vector<ConnectionConfig> sample_configs(const std::string& text, const std::string& secret,
                                             std::index_sequence<I...>) {
  return {ConnectionConfig(ConnectionOptions(
      std::in_place_index<I>, sample_options<std::variant_alternative_t<I, ConnectionOptions>>(text, secret)))...};
}
template <std::size_t... I>
std::vector<ConnectionConfig> empty_configs(std::index_sequence<I...>) {
  return {ConnectionConfig(ConnectionOptions(std::in_place_index<I>))...};
}
}  // namespace detail

// The sample of every kind, in kind order.
inline std::vector<ConnectionConfig> sample_configs(const std::string& text, const std::string& secret) {
  return detail::sample_configs(text, secret, std::make_index_sequence<connection_kind_count>{});
}

// A configuration of every kind, in kind order, with its record's defaults
// alone: what a kind does with the parts left out.
inline std::vector<ConnectionConfig> empty_configs() {
  return detail::empty_configs(std::make_index_sequence<connection_kind_count>{});
}

}  // namespace velmorine::connection_config

// The definition of each kind's record reader, for read.cpp, which
// instantiates it once per reading source. VELMORINE_READ_KIND(E, Src) makes
// the reader of kind E for Src.
#pragma once

#include <connection_config/json_schema.hpp>

template <std::size_t I>
template <class Src>
velmorine::json::Result<velmorine::json::cc_json_detail::KindOptions<I>>
velmorine::json::Schema<velmorine::json::cc_json_detail::KindOptions<I>>::read(Src& src) {
  auto record = Schema<Record>::read(src);
  if (!record) return fail(std::move(record.error()));
  return cc_json_detail::KindOptions<I>{std::move(*record)};
}

#define VELMORINE_READ_KIND(E, Src)                                                                            \
  template velmorine::json::Result<velmorine::json::cc_json_detail::KindOptions<static_cast<std::size_t>(      \
      velmorine::connection_config::ConnectionKind::E)>>                                                       \
  velmorine::json::Schema<velmorine::json::cc_json_detail::KindOptions<static_cast<std::size_t>(               \
      velmorine::connection_config::ConnectionKind::E)>>::read<Src>(Src&);

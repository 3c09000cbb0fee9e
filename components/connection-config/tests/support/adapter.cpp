/*
 * Turns the component's read results into a success flag and plain text. Both readers end in
 * outcome_of, which writes a configuration that was read out again, so the tables compare text and
 * not configuration objects.
 */
#include "support/adapter.hpp"

#include <connection_config/kinds.hpp>
#include <connection_config/read.hpp>
#include <connection_config/write.hpp>
#include <json/text_reader.hpp>

namespace cc = velmorine::connection_config;

namespace conncfg_test {

namespace {

Outcome outcome_of(const cc::ReadResult<cc::ConnectionConfig>& read) {
  if (!read) return {false, read.error().message()};
  return {true, cc::serialize_connection_config(*read)};
}

}  // namespace

Outcome read_stored(std::string_view whole) { return outcome_of(cc::connection_config_from_json(whole)); }

Outcome read_argument(std::string_view whole) {
  // Repeated keys have to survive this parse, or the reader could not report a duplicate field for
  // an argument.
  auto value = velmorine::json::parse(whole, velmorine::json::ObjectOrder::SortedKeepingRepeats);
  if (!value) return {false, "(argument is not JSON) " + value.error().message()};
  return outcome_of(cc::connection_config_from_value(*value));
}

std::string_view canonical_kind_name(std::string_view accepted_name) {
  auto kind = cc::find_connection_kind(accepted_name);
  // A name that belongs to no kind comes back unchanged.
  return kind ? cc::display_name(*kind) : accepted_name;
}

}  // namespace conncfg_test

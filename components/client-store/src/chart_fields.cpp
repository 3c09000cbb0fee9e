/*
 * Writes axis visibility and curve types as members of a JSON object that the caller's
 * ObjectWriter builds.
 */
#include <client_store/chart_fields.hpp>
#include <json/write.hpp>

namespace velmorine::client_store {

void write_hidden_field(ObjectWriter& object, std::string_view key, bool hidden) {
  object.key(key) += hidden ? "{\"hidden\":true}" : "{\"hidden\":false}";
}

void serialize_curve_type(ObjectWriter& object, CurveType curve) {
  // Indexed by the enumerator's number, so the order must follow CurveType: Monotone is 2 and
  // gives "monotone".
  static constexpr std::string_view names[] = {"bump", "linear", "monotone", "step", "stepBefore", "stepAfter"};
  json::append_string(object.key("type"), names[static_cast<int>(curve)]);
}

void write_axis(std::string& out, const Axis& axis) {
  ObjectWriter object(out);
  object.open();
  write_hidden_field(object, "x", axis.x.hidden);
  write_hidden_field(object, "y", axis.y.hidden);
  object.close();
}

}  // namespace velmorine::client_store

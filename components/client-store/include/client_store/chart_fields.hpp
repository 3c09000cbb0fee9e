// Two members of a dashboard chart's configuration that have writers of
// their own: an axis's visibility and a line or area series' curve type.
#pragma once

#include <connection_config/write.hpp>

#include <string_view>

namespace velmorine::client_store {

struct AxisOptions {
  bool hidden = false;
};

struct Axis {
  AxisOptions x, y;
};

enum class CurveType { Bump, Linear, Monotone, Step, StepBefore, StepAfter };

using connection_config::ObjectWriter;

// "x":{"hidden":true}
void write_hidden_field(ObjectWriter& object, std::string_view key, bool hidden);
// "type":"monotone"
void serialize_curve_type(ObjectWriter& object, CurveType curve);
// {"x":{"hidden":…},"y":{"hidden":…}}
void write_axis(std::string& out, const Axis& axis);

}  // namespace velmorine::client_store

/*
 * Pins the exact JSON text of chart axes and of the listed curve types: compact, with keys in the
 * order they are written.
 */
#include <client_store/chart_fields.hpp>

#include <gtest/gtest.h>

using namespace velmorine::client_store;

TEST(ChartFields, AxesAndCurveNames) {
  std::string axes;
  write_axis(axes, Axis{{false}, {true}});
  EXPECT_EQ(axes, R"({"x":{"hidden":false},"y":{"hidden":true}})");
  const std::pair<CurveType, const char*> curves[] = {
      {CurveType::Bump, "bump"}, {CurveType::Linear, "linear"}, {CurveType::Monotone, "monotone"},
      {CurveType::Step, "step"}, {CurveType::StepBefore, "stepBefore"}, {CurveType::StepAfter, "stepAfter"},
  };
  for (auto [curve, name] : curves) {
    std::string out;
    ObjectWriter object(out);
    object.open();
    // The value is appended raw to what key returns, so it has to bring its own JSON quotes.
    object.key("dataKey") += "\"v\"";
    serialize_curve_type(object, curve);
    object.close();
    EXPECT_EQ(out, std::string(R"({"dataKey":"v","type":")") + name + "\"}");
  }
}

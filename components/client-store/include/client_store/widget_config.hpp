// A dashboard widget's configuration: title, SQL, refresh period and how it
// is drawn (a table, a composed bar/line/area chart or a pie chart).
//
// The store never interprets it; it only checks its shape when it arrives
// and writes it back in one compact form, so the `config` column of
// `dashboard` always holds that form whatever the page sent:
//
//   auto cfg = client_store::widget_config_from_value(argument);  // the page's "config"
//   std::string text = client_store::write_widget_config(*cfg);
//   // {"name":"New Table","source":"","interval":20,"options":{"type":"table","config":{}}}
//
// Readers follow the record rules of json/record.hpp over the three sources:
// every field required, unknown keys skipped, the array form accepted.
#pragma once

#include <client_store/chart_fields.hpp>
#include <json/typed.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmorine::client_store {

enum class ChartLayout { Horizontal, Vertical };

struct BarItem {
  std::string data_key;
  std::uint32_t bar_size = 0;
  std::string fill;
};

struct LineItem {
  std::string data_key;
  std::string stroke;
  CurveType type = CurveType::Bump;
};

struct AreaItem {
  std::string data_key;
  std::string fill;
  CurveType type = CurveType::Bump;
};

struct ComposedChartConfig {
  Axis axis;
  ChartLayout layout = ChartLayout::Horizontal;
  std::string category_data_key;
  std::vector<BarItem> bars;
  std::vector<LineItem> lines;
  std::vector<AreaItem> areas;
};

struct PieChartConfig {
  std::string name_key;
  std::string data_key;
  std::uint16_t start_color_index = 0;
};

struct TableConfig {};

// "type": "table" | "composed" | "pie", "config": the kind's record.
using WidgetOptions = std::variant<TableConfig, ComposedChartConfig, PieChartConfig>;

struct WidgetConfig {
  std::string name;
  std::string source;
  std::uint32_t interval = 0;  // seconds; 0 = no automatic refresh
  WidgetOptions options;
};

// The page's "config" argument (a parsed value).
json::Result<WidgetConfig> widget_config_from_value(const json::Value& value);
// A stored `config` column (JSON text).
json::Result<WidgetConfig> widget_config_from_text(std::string_view text);
// The one written form.
std::string write_widget_config(const WidgetConfig& config);

}  // namespace velmorine::client_store

namespace velmorine::json {

template <>
struct Schema<client_store::AxisOptions> : Record<client_store::AxisOptions> {
  static constexpr std::string_view name = "AxisOptions";
  static constexpr auto fields = std::tuple{field("hidden", &client_store::AxisOptions::hidden)};
};

template <>
struct Schema<client_store::Axis> : Record<client_store::Axis> {
  static constexpr std::string_view name = "Axis";
  static constexpr auto fields = std::tuple{field("x", &client_store::Axis::x), field("y", &client_store::Axis::y)};
  static void write(std::string& out, const client_store::Axis& axis) { client_store::write_axis(out, axis); }
};

template <>
struct Schema<client_store::ChartLayout> : PlainEnum<client_store::ChartLayout> {
  static constexpr Name<client_store::ChartLayout> names[] = {{"horizontal", client_store::ChartLayout::Horizontal},
                                                              {"vertical", client_store::ChartLayout::Vertical}};
};

template <>
struct Schema<client_store::CurveType> : PlainEnum<client_store::CurveType> {
  using C = client_store::CurveType;
  static constexpr Name<C> names[] = {{"bump", C::Bump},         {"linear", C::Linear},
                                      {"monotone", C::Monotone}, {"step", C::Step},
                                      {"stepBefore", C::StepBefore}, {"stepAfter", C::StepAfter}};
};

template <>
struct Schema<client_store::BarItem> : Record<client_store::BarItem> {
  using T = client_store::BarItem;
  static constexpr std::string_view name = "BarItem";
  static constexpr auto fields =
      std::tuple{field("dataKey", &T::data_key), field("barSize", &T::bar_size), field("fill", &T::fill)};
};

template <>
struct Schema<client_store::LineItem> : Record<client_store::LineItem> {
  using T = client_store::LineItem;
  static constexpr std::string_view name = "LineItem";
  static constexpr auto fields =
      std::tuple{field("dataKey", &T::data_key), field("stroke", &T::stroke), field("type", &T::type)};
};

template <>
struct Schema<client_store::AreaItem> : Record<client_store::AreaItem> {
  using T = client_store::AreaItem;
  static constexpr std::string_view name = "AreaItem";
  static constexpr auto fields =
      std::tuple{field("dataKey", &T::data_key), field("fill", &T::fill), field("type", &T::type)};
};

template <>
struct Schema<client_store::ComposedChartConfig> : Record<client_store::ComposedChartConfig> {
  using T = client_store::ComposedChartConfig;
  static constexpr std::string_view name = "ComposedChartConfig";
  static constexpr auto fields = std::tuple{field("axis", &T::axis),       field("layout", &T::layout),
                                            field("categoryDataKey", &T::category_data_key),
                                            field("bars", &T::bars),       field("lines", &T::lines),
                                            field("areas", &T::areas)};
};

template <>
struct Schema<client_store::PieChartConfig> : Record<client_store::PieChartConfig> {
  using T = client_store::PieChartConfig;
  static constexpr std::string_view name = "PieChartConfig";
  static constexpr auto fields = std::tuple{field("nameKey", &T::name_key), field("dataKey", &T::data_key),
                                            field("startColorIndex", &T::start_color_index)};
};

template <>
struct Schema<client_store::TableConfig> : Record<client_store::TableConfig> {
  static constexpr std::string_view name = "TableConfig";
  static constexpr auto fields = std::tuple{};
};

template <>
struct Schema<client_store::WidgetOptions> : TaggedEnum<client_store::WidgetOptions> {
  static constexpr std::string_view name = "WidgetOptions";
  static constexpr std::string_view content = "config";
  // In stored text the kind is a string only; {"table":null} is refused there.
  static constexpr bool text_tag_is_identifier = true;
  static constexpr auto variants = std::tuple{
      newtype_variant<client_store::TableConfig>("table", "Table"),
      newtype_variant<client_store::ComposedChartConfig>("composed", "Composed"),
      newtype_variant<client_store::PieChartConfig>("pie", "Pie"),
  };
};

template <>
struct Schema<client_store::WidgetConfig> : Record<client_store::WidgetConfig> {
  using T = client_store::WidgetConfig;
  static constexpr std::string_view name = "WidgetConfig";
  static constexpr auto fields = std::tuple{field("name", &T::name), field("source", &T::source),
                                            field("interval", &T::interval), field("options", &T::options)};
};

}  // namespace velmorine::json

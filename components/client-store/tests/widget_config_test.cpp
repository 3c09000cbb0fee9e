// The reading rules of a widget's configuration as tables over the three
// sources: JSON text (the stored column), a parsed value (the page's
// argument) and buffered content (a "config" met before its "type").
#include <client_store/widget_config.hpp>

#include <gtest/gtest.h>
#include <test_support/json_sources.hpp>

using namespace velmorine::client_store;
using json_test::Case;

namespace {

// Used both as an input fragment and as expected output, so it must stay in the exact form the
// writer produces: "type" before "config", no spaces. Its 28 characters also enter the column
// number expected for the five-element array in widget_cases.
#define TABLE_OPTIONS R"({"type":"table","config":{}})"
// The two flags differ so that mixing up x and y would show in the output. The columns 61, 68 and
// 76 expected in chart_cases count these 42 characters, so a change of length here shifts them.
#define AXIS R"({"x":{"hidden":false},"y":{"hidden":true}})"
// The raw literal closes before AXIS and reopens after it, and the compiler joins the adjacent
// pieces into one text. The members stand in the order the writer uses, which lets rows that give
// them in another order, or as an array, expect this same text.
#define EMPTY_CHART R"({"axis":)" AXIS R"(,"layout":"vertical","categoryDataKey":"","bars":[],"lines":[],"areas":[]})"

const Case widget_cases[] = {
    {R"({"name":"New Table","source":"\n\n","interval":20,"options":)" TABLE_OPTIONS "}",
     R"(ok {"name":"New Table","source":"\n\n","interval":20,"options":{"type":"table","config":{}}})"},
    // Members in another order, extra members at every level.
    {R"({"zz":[1,{"q":2}],"options":{"x":0,"config":{"a":1},"type":"table"},"interval":0,"source":"s","name":"n"})",
     R"(ok {"name":"n","source":"s","interval":0,"options":{"type":"table","config":{}}})"},
    {R"({"name":"","source":"","interval":4294967295,"options":)" TABLE_OPTIONS "}",
     R"(ok {"name":"","source":"","interval":4294967295,"options":{"type":"table","config":{}}})"},
    {R"({"name":"","source":"","interval":4294967296,"options":)" TABLE_OPTIONS "}",
     "invalid value: integer `4294967296`, expected u32"},
    {R"({"name":"","source":"","interval":-1,"options":)" TABLE_OPTIONS "}", "invalid value: integer `-1`, expected u32"},
    {R"({"name":"","source":"","interval":20.0,"options":)" TABLE_OPTIONS "}",
     "invalid type: floating point `20.0`, expected u32"},
    {R"({"name":"","source":"","interval":"20","options":)" TABLE_OPTIONS "}",
     R"(invalid type: string "20", expected u32)"},
    {R"({"name":null,"source":"","interval":0,"options":)" TABLE_OPTIONS "}", "invalid type: null, expected a string"},
    {"{}", "missing field `name`"},
    {R"({"name":"","source":""})", "missing field `interval`"},
    {R"(["n","s",5,)" TABLE_OPTIONS "]",
     R"(ok {"name":"n","source":"s","interval":5,"options":{"type":"table","config":{}}})"},
    {R"(["n","s",5])", "invalid length 3, expected struct WidgetConfig with 4 elements"},
    {R"(["n","s",5,)" TABLE_OPTIONS ",1]", "", "trailing characters at line 1 column 41",
     "invalid length 5, expected fewer elements in array", "invalid length 5, expected 4 elements in sequence"},
    {"null", "invalid type: null, expected struct WidgetConfig"},
    {R"({"name":"q\" b\\ t\t é","source":"","interval":0,"options":)" TABLE_OPTIONS "}",
     R"(ok {"name":"q\" b\\ t\t é","source":"","interval":0,"options":{"type":"table","config":{}}})"},
    // A key given twice: the parsed argument keeps the last one.
    {R"({"name":"a","name":"b","source":"","interval":0,"options":)" TABLE_OPTIONS "}", "duplicate field `name`", {},
     R"(ok {"name":"b","source":"","interval":0,"options":{"type":"table","config":{}}})"},
};

// "type" decides how "config" is read, yet either may come first, and a two-element array gives
// them by position. A table's config may be an object or an array, and both are written back as
// {}. Buffered content also takes a variant's number, counted from zero in the order table,
// composed, pie: in [1,{}] the 1 picks composed, whose empty config then fails on its first field,
// `axis`. The other two sources refuse the number itself. startColorIndex is held to 16 bits, so
// 65535 passes and 65536 fails.
const Case options_cases[] = {
    {R"({"type":"table"})", "missing field `config`"},
    {R"({"type":"table","config":{}})", "ok " TABLE_OPTIONS},
    {R"({"type":"table","config":{"a":1}})", "ok " TABLE_OPTIONS},
    {R"({"type":"table","config":[]})", "ok " TABLE_OPTIONS},
    {R"({"type":"table","config":null})", "invalid type: null, expected struct TableConfig"},
    {R"({"type":"table","config":"x"})", R"(invalid type: string "x", expected struct TableConfig)"},
    {R"({"config":{},"type":"table"})", "ok " TABLE_OPTIONS},
    {R"({"config":{}})", "missing field `type`"},
    {R"({"other":1})", "missing field `type`"},
    {R"({"type":"Table","config":{}})", "unknown variant `Table`, expected one of `table`, `composed`, `pie`"},
    {R"({"type":"table","config":{},"type":"table"})", "duplicate field `type`", {}, "ok " TABLE_OPTIONS},
    {R"({"config":{},"config":{},"type":"table"})", "duplicate field `config`", {}, "ok " TABLE_OPTIONS},
    // The kind as a one-member object: a parsed argument only.
    {R"({"type":{"table":null},"config":{}})", "ok " TABLE_OPTIONS,
     "invalid type: map, expected variant identifier at line 1 column 8"},
    {R"({"type":{"table":1},"config":{}})", "invalid type: integer `1`, expected unit",
     "invalid type: map, expected variant identifier at line 1 column 8"},
    {R"({"type":{},"config":{}})", "invalid value: map, expected map with a single key",
     "invalid type: map, expected variant identifier at line 1 column 8"},
    {R"({"type":5,"config":{}})", "invalid type: integer `5`, expected string or map",
     "invalid type: integer `5`, expected variant identifier at line 1 column 9"},
    {R"(["pie",{"nameKey":"a","dataKey":"b","startColorIndex":65535}])",
     R"(ok {"type":"pie","config":{"nameKey":"a","dataKey":"b","startColorIndex":65535}})"},
    {R"({"config":{"startColorIndex":0,"dataKey":"b","nameKey":"a"},"type":"pie"})",
     R"(ok {"type":"pie","config":{"nameKey":"a","dataKey":"b","startColorIndex":0}})"},
    {R"({"type":"pie","config":{"nameKey":"a","dataKey":"b","startColorIndex":65536}})",
     "invalid value: integer `65536`, expected u16"},
    {R"({"type":"pie","config":{"nameKey":"a","startColorIndex":1}})", "missing field `dataKey`"},
    {R"({"type":"pie","config":["a","b"]})", "invalid length 2, expected struct PieChartConfig with 3 elements"},
    {R"(["pie"])", "invalid length 1, expected adjacently tagged enum WidgetOptions"},
    {"[]", "invalid length 0, expected adjacently tagged enum WidgetOptions"},
    {R"([1,{}])", "invalid type: integer `1`, expected variant identifier", {}, {}, "missing field `axis`"},
    {"true", "invalid type: boolean `true`, expected adjacently tagged enum WidgetOptions"},
    {R"({"type":"composed","config":)" EMPTY_CHART "}", R"(ok {"type":"composed","config":)" EMPTY_CHART "}"},
};

// Members are read in input order and the first fault ends the read, while absent fields are
// looked for once the object is finished. That is why an axis without "y" reports `y` and not the
// absent layout. Keys match by exact case: "Layout" is skipped as foreign, and `layout` is then
// missing. For the repeated "bars", stored text and buffered content stop at the second key, but
// the parsed value has one left and goes on to report `axis`. Arrays nest by position, so
// [[true],[false]] sets x hidden and y shown.
const Case chart_cases[] = {
    {EMPTY_CHART, "ok " EMPTY_CHART},
    {R"({"areas":[],"lines":[],"bars":[],"categoryDataKey":"","layout":"vertical","axis":)" AXIS "}", "ok " EMPTY_CHART},
    {"[" AXIS R"(,"vertical","",[],[],[]])", "ok " EMPTY_CHART},
    {"[" AXIS R"(,"vertical","",[],[]])", "invalid length 5, expected struct ComposedChartConfig with 6 elements"},
    {"[" AXIS R"(,"vertical","",[],[],[],0])", "", "trailing characters at line 1 column 68",
     "invalid length 7, expected fewer elements in array", "invalid length 7, expected 6 elements in sequence"},
    {"1", "invalid type: integer `1`, expected struct ComposedChartConfig"},
    {R"({"axis":)" AXIS R"(,"layout":"vertical","categoryDataKey":null,"bars":[],"lines":[],"areas":[]})",
     "invalid type: null, expected a string"},
    {R"({"axis":{"x":{"hidden":true}}})", "missing field `y`"},
    {R"({"axis":{"x":{"hidden":0},"y":{"hidden":true}}})", "invalid type: integer `0`, expected a boolean"},
    {R"({"axis":{"x":{"hidden":"true"},"y":{"hidden":true}}})", R"(invalid type: string "true", expected a boolean)"},
    {R"({"axis":{"x":{},"y":{"hidden":true}}})", "missing field `hidden`"},
    {R"({"axis":[[true],[false]],"layout":"horizontal","categoryDataKey":"c","bars":[],"lines":[],"areas":[]})",
     R"(ok {"axis":{"x":{"hidden":true},"y":{"hidden":false}},"layout":"horizontal","categoryDataKey":"c","bars":[],"lines":[],"areas":[]})"},
    {R"({"axis":[[true]]})", "invalid length 1, expected struct Axis with 2 elements"},
    {R"({"axis":[[],[]]})", "invalid length 0, expected struct AxisOptions with 1 element"},
    {R"({"axis":null})", "invalid type: null, expected struct Axis"},
    {R"({"categoryDataKey":"","bars":[],"lines":[],"areas":[]})", "missing field `axis`"},
    {R"({"axis":)" AXIS R"(,"layout":"vertical","categoryDataKey":"","bars":[],"lines":[]})", "missing field `areas`"},
    {R"({"axis":)" AXIS R"(,"Layout":"vertical","categoryDataKey":"","bars":[],"lines":[],"areas":[]})",
     "missing field `layout`"},
    {R"({"axis":)" AXIS R"(,"layout":"Horizontal"})", "unknown variant `Horizontal`, expected `horizontal` or `vertical`"},
    {R"({"axis":)" AXIS R"(,"layout":{"vertical":null},"categoryDataKey":"","bars":[],"lines":[],"areas":[]})",
     "ok " EMPTY_CHART},
    {R"({"axis":)" AXIS R"(,"layout":{"vertical":0}})", "invalid type: integer `0`, expected unit"},
    // An empty object in place of null: buffered content only.
    {R"({"axis":)" AXIS R"(,"layout":{"vertical":{}},"categoryDataKey":"","bars":[],"lines":[],"areas":[]})",
     "invalid type: map, expected unit", {}, {}, "ok " EMPTY_CHART},
    {R"({"axis":)" AXIS R"(,"layout":5})", "invalid type: integer `5`, expected string or map",
     "expected value at line 1 column 61"},
    {R"({"axis":)" AXIS R"(,"layout":{"vertical":null,"horizontal":null}})",
     "invalid value: map, expected map with a single key", "expected value at line 1 column 76"},
    {R"({"bars":[],"bars":[]})", "duplicate field `bars`", {}, "missing field `axis`"},
    // Foreign keys are skipped whatever they hold, also twice.
    {R"({"x":{"y":[1,2,{}]},"x":null,"axis":)" AXIS R"(,"layout":"vertical","categoryDataKey":"","bars":[],"lines":[],"areas":[]})",
     "ok " EMPTY_CHART},
};

// Written in declared member order, so the shuffled object and the positional array
// ["a",20,"#ffffff"] in the table below can both expect it.
#define BAR R"({"dataKey":"a","barSize":20,"fill":"#ffffff"})"

// When several fields are absent, the one declared first is named: {"barSize":1} lacks both
// dataKey and fill but reports `dataKey`. The two negative inputs fail differently, since -1 is an
// integer out of range whereas -0 is taken as the floating point number -0.0. In the four-element
// row the error column 14 is the surplus 0 inside the inner array. A lone object is not accepted
// as a list of one.
const Case bar_cases[] = {
    {"[]", "ok []"},
    {"[" BAR "]", "ok [" BAR "]"},
    {R"([{"fill":"#ffffff","color":"red","barSize":20,"dataKey":"a"}])", "ok [" BAR "]"},
    {R"([{"barSize":1}])", "missing field `dataKey`"},
    {R"([{"dataKey":"a","barSize":1}])", "missing field `fill`"},
    {R"([{"dataKey":"a","dataKey":"b","barSize":1,"fill":""}])", "duplicate field `dataKey`", {},
     R"(ok [{"dataKey":"b","barSize":1,"fill":""}])"},
    {R"([{"dataKey":"","barSize":4294967295,"fill":""}])", R"(ok [{"dataKey":"","barSize":4294967295,"fill":""}])"},
    {R"([{"dataKey":"","barSize":4294967296,"fill":""}])", "invalid value: integer `4294967296`, expected u32"},
    {R"([{"dataKey":"","barSize":-1,"fill":""}])", "invalid value: integer `-1`, expected u32"},
    {R"([{"dataKey":"","barSize":20.0,"fill":""}])", "invalid type: floating point `20.0`, expected u32"},
    {R"([{"dataKey":"","barSize":-0,"fill":""}])", "invalid type: floating point `-0.0`, expected u32"},
    {R"([{"dataKey":"","barSize":"20","fill":""}])", R"(invalid type: string "20", expected u32)"},
    {R"([["a",20,"#ffffff"]])", "ok [" BAR "]"},
    {R"([["a",20]])", "invalid length 2, expected struct BarItem with 3 elements"},
    {"[[]]", "invalid length 0, expected struct BarItem with 3 elements"},
    {R"([["a",20,"b",0]])", "", "trailing characters at line 1 column 14",
     "invalid length 4, expected fewer elements in array", "invalid length 4, expected 3 elements in sequence"},
    {"null", "invalid type: null, expected a sequence"},
    {R"(["x"])", R"(invalid type: string "x", expected struct BarItem)"},
    {R"({"dataKey":"a"})", "invalid type: map, expected a sequence"},
};

// A curve may be a bare name or a one-member object with null, and here stored text accepts both,
// unlike the "type" of the widget options, which it takes as a string. The object's value must be
// null, so {"step":1} fails. Names are compared exactly, with neither case folding nor trimming:
// "Linear" and " linear" are both unknown. For the number 7 the stored text reports column 36,
// where the 7 itself stands.
const Case line_cases[] = {
    {R"([{"type":"stepBefore","stroke":"#000000","dataKey":"v"}])",
     R"(ok [{"dataKey":"v","stroke":"#000000","type":"stepBefore"}])"},
    {R"([["v","","stepAfter"],["w","",{"monotone":null}]])",
     R"(ok [{"dataKey":"v","stroke":"","type":"stepAfter"},{"dataKey":"w","stroke":"","type":"monotone"}])"},
    {R"([{"dataKey":"v","stroke":""}])", "missing field `type`"},
    {R"([{"dataKey":"v","stroke":"","type":"Linear"}])",
     "unknown variant `Linear`, expected one of `bump`, `linear`, `monotone`, `step`, `stepBefore`, `stepAfter`"},
    {R"([{"dataKey":"v","stroke":"","type":" linear"}])",
     "unknown variant ` linear`, expected one of `bump`, `linear`, `monotone`, `step`, `stepBefore`, `stepAfter`"},
    {R"([{"dataKey":"v","stroke":"","type":{"step":1}}])", "invalid type: integer `1`, expected unit"},
    {R"([{"dataKey":"v","stroke":"","type":7}])", "invalid type: integer `7`, expected string or map",
     "expected value at line 1 column 36"},
    {R"([1])", "invalid type: integer `1`, expected struct LineItem"},
};

// Areas use the same curve names as lines but carry "fill" where lines carry "stroke". The first
// row also checks that two items keep their order.
const Case area_cases[] = {
    {R"([{"dataKey":"v","fill":"","type":"bump"},{"dataKey":"w","fill":"#123456","type":"step"}])",
     R"(ok [{"dataKey":"v","fill":"","type":"bump"},{"dataKey":"w","fill":"#123456","type":"step"}])"},
    {R"([{"dataKey":"v","fill":""}])", "missing field `type`"},
    {R"([["v",""]])", "invalid length 2, expected struct AreaItem with 3 elements"},
    {R"([true])", "invalid type: boolean `true`, expected struct AreaItem"},
};

}  // namespace

// Each table is read as its own type from the top, so the columns in its errors count from the
// start of that row's input and not from an enclosing widget.
TEST(WidgetConfigRules, Record) { EXPECT_JSON_CASES(WidgetConfig, widget_cases); }
TEST(WidgetConfigRules, Options) { EXPECT_JSON_CASES(WidgetOptions, options_cases); }
TEST(WidgetConfigRules, ComposedChart) { EXPECT_JSON_CASES(ComposedChartConfig, chart_cases); }
// The macro takes the type as a plain argument; a type with a comma outside parentheses, such as a
// two-parameter template, would be split in two.
TEST(WidgetConfigRules, BarItems) { EXPECT_JSON_CASES(std::vector<BarItem>, bar_cases); }
TEST(WidgetConfigRules, LineItems) { EXPECT_JSON_CASES(std::vector<LineItem>, line_cases); }
TEST(WidgetConfigRules, AreaItems) { EXPECT_JSON_CASES(std::vector<AreaItem>, area_cases); }

// A composed chart whose "config" comes before "type": held back from the
// stored text, then read with the held-back rules; its errors still carry
// the text's position.
TEST(WidgetConfigRules, HeldBackChartFromStoredText) {
  const std::string chart = EMPTY_CHART;
  // The chart has to be kept until "composed" is seen. The expected output below has "type" first,
  // which shows that the writer does not preserve input order.
  auto read = widget_config_from_text(R"({"name":"c","source":"","interval":5,"options":{"config":)" + chart +
                                      R"(,"type":"composed"}})");
  // Stops the test here on failure, because the next check dereferences the result.
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(write_widget_config(*read),
            R"({"name":"c","source":"","interval":5,"options":{"type":"composed","config":)" + chart + "}}");
  // The bad axis sits in the held-back part, so the error arises when that part is read as a
  // composed chart, after "type" has been met.
  auto bad = widget_config_from_text(
      R"({"name":"c","source":"","interval":5,"options":{"config":{"axis":1},"type":"composed"}})");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().msg, "invalid type: integer `1`, expected struct Axis");
  // msg is compared above without any position in it, so the position needs this check of its own.
  EXPECT_TRUE(bad.error().has_position());
}

// Compares texts rather than records: the config is written, read back and written again, and both
// texts must match. The literal in between pins the written form, so a writer and reader that
// changed together would still be caught.
TEST(WidgetConfigRules, WrittenFormReadsBackEqual) {
  // The values are picked to expose mistakes: a quote and a newline that need escaping, a
  // non-ASCII letter that is written as it is, and different keys and colours for bar, line and
  // area so that a swap would show. The braces fill the members by position, so reordering a
  // struct's fields changes what these values mean.
  WidgetConfig config{"név \"1\"", "SELECT 1;\n", 60,
                      ComposedChartConfig{Axis{{false}, {true}},
                                          ChartLayout::Horizontal,
                                          "day",
                                          {BarItem{"n", 12, "#aaaaaa"}},
                                          {LineItem{"m", "#bbbbbb", CurveType::Monotone}},
                                          {AreaItem{"o", "#cccccc", CurveType::StepAfter}}}};
  const std::string text = write_widget_config(config);
  // In these raw literals \" and \n are a backslash and a letter or quote, which is the escaped
  // form inside JSON. The pieces are split in the middle of objects and joined by the compiler.
  EXPECT_EQ(text,
            R"({"name":"név \"1\"","source":"SELECT 1;\n","interval":60,"options":{"type":"composed","config":{"axis":)"
            R"({"x":{"hidden":false},"y":{"hidden":true}},"layout":"horizontal","categoryDataKey":"day","bars":[{"dataKey":"n",)"
            R"("barSize":12,"fill":"#aaaaaa"}],"lines":[{"dataKey":"m","stroke":"#bbbbbb","type":"monotone"}],"areas":)"
            R"([{"dataKey":"o","fill":"#cccccc","type":"stepAfter"}]}}})");
  auto back = widget_config_from_text(text);
  ASSERT_TRUE(back);
  // A field the reader dropped or altered would show up here as a difference from the first text.
  EXPECT_EQ(write_widget_config(*back), text);
}

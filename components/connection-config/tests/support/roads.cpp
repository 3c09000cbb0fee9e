/*
 * Builds one configuration text for each road, reads it through the adapter and compares the
 * result with what the case expects. check_case calls read_on road by road and carries the first
 * text written over to the later roads, so a case checks each road by itself and also that the
 * successful ones agree. Nothing here fails a test directly: the failures go back to the caller as
 * strings.
 */
#include "support/roads.hpp"

#include <regex>

#include "support/adapter.hpp"

namespace conncfg_test {

const char* road_name(Road road) {
  switch (road) {
    case Road::Text: return "stored text";
    case Road::StoredHeldBack: return "stored text, options first";
    case Road::ArgumentArray: return "argument array";
    case Road::ArgumentObject: return "argument object";
  }
  return "?";
}

namespace {

// kind and options go in unescaped, so kind must need no JSON escaping and options must itself be
// JSON.
std::string envelope_text(Road road, std::string_view kind, std::string_view options) {
  std::string type = "\"" + std::string(kind) + "\"";
  switch (road) {
    case Road::Text:
    case Road::ArgumentObject:
      return "{\"type\":" + type + ",\"options\":" + std::string(options) + "}";
    case Road::StoredHeldBack:
      return "{\"options\":" + std::string(options) + ",\"type\":" + type + "}";
    case Road::ArgumentArray:
      return "[" + type + "," + std::string(options) + "]";
  }
  return {};
}

std::string strip_position(const std::string& text, bool& had_position) {
  static const std::regex suffix(" at line [0-9]+ column [0-9]+$");
  std::smatch m;
  had_position = std::regex_search(text, m, suffix);
  return had_position ? text.substr(0, static_cast<std::size_t>(m.position(0))) : text;
}

}  // namespace

std::string read_on(Road road, std::string_view kind, std::string_view options) {
  std::string whole = envelope_text(road, kind, options);
  bool stored = road == Road::Text || road == Road::StoredHeldBack;
  auto outcome = stored ? read_stored(whole) : read_argument(whole);
  if (outcome.ok) return "ok " + outcome.text;
  if (!stored) return outcome.text;
  bool had_position = false;
  std::string message = strip_position(outcome.text, had_position);
  // The prefix makes the text differ from the expected message, so a stored road that loses its
  // position fails the case.
  if (!had_position) return "(no position) " + outcome.text;
  return message;
}

std::vector<std::string> check_case(const OptionsCase& c) {
  std::vector<std::string> failures;
  std::string first_written;
  for (Road road : all_roads) {
    std::string_view expect = c.expect;
    // An override that is set but empty still counts: it says this road succeeds even where expect
    // names an error.
    switch (road) {
      case Road::Text: if (c.text) expect = *c.text; break;
      case Road::ArgumentArray: if (c.argument_array) expect = *c.argument_array; break;
      case Road::ArgumentObject: if (c.held_back) expect = *c.held_back; break;
      case Road::StoredHeldBack:
        if (c.stored_held_back) expect = *c.stored_held_back;
        else if (c.held_back) expect = *c.held_back;
        break;
    }
    std::string got = read_on(road, c.kind, c.options);
    if (expect.empty()) {
      if (got.rfind("ok ", 0) != 0) {
        failures.push_back(std::string(road_name(road)) + ": expected success, got: " + got);
        continue;
      }
      std::string written = got.substr(3);
      if (first_written.empty()) first_written = written;
      else if (written != first_written)
        failures.push_back(std::string(road_name(road)) + ": read " + written + ", other roads " +
                           first_written);
      // Without written, a case checks only that its successful roads wrote the same text.
      if (!c.written.empty()) {
        std::string want = "{\"type\":\"" + std::string(canonical_kind_name(c.kind)) +
                           "\",\"options\":" + std::string(c.written) + "}";
        if (written != want)
          failures.push_back(std::string(road_name(road)) + ": written " + written +
                             ", expected " + want);
      }
    } else if (got != expect) {
      failures.push_back(std::string(road_name(road)) + ": got \"" + got + "\", expected \"" +
                         std::string(expect) + "\"");
    }
  }
  return failures;
}

}  // namespace conncfg_test

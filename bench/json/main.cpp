// JSON benchmark: parse and re-write one generated ~10 MB document.
//
//   velmorine_bench_json [megabytes] [rounds]
//
// Prints the best time of each step and the ratios: ours against
// nlohmann-json for parse + compact write (the goal is at least 1.5x), and
// our parse against simdjson's DOM parse (a limit, not a goal).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

#include <nlohmann/json.hpp>
#ifdef VELMORINE_BENCH_SIMDJSON
#include <simdjson.h>
#endif

#include <json/text_reader.hpp>
#include <json/write.hpp>

#include <bench_report/report.hpp>

namespace json = velmorine::json;

namespace {

// A document shaped like the replies and records the system handles: rows
// of objects with texts (some escaped or non-ASCII), integers, floats,
// booleans, nulls and small nested arrays.
std::string generate(std::size_t target_bytes) {
  // The fixed seed makes runs of one build measure the same document. The remainder in pick is
  // used instead of a standard distribution, whose results may differ between libraries; n must be
  // positive, and the result lies in 0 to n - 1.
  std::mt19937_64 rng(42);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); };
  // The words are already in JSON's escaped form, because they are pasted between quotes without
  // an escaping pass. The fifth holds raw UTF-8 bytes, while the eighth carries backslash-u
  // sequences that a parser has to decode. A new word with a bare quote or backslash would break
  // the document.
  const char* words[] = {"alpha", "beta", "gamma", "delta", "caf\xc3\xa9", "line\\nbreak", "quote\\\"d",
                         "\\u00e9t\\u00e9", "path/to/file.db", "SELECT * FROM t WHERE id = 1"};
  std::string out = "[";
  std::size_t row = 0;
  // The size is tested before each row, so the text passes the target by less than one row and the
  // closing bracket. A target of 0 gives an empty array.
  while (out.size() < target_bytes) {
    // The old value decides the comma and the new one becomes the id: the first row sees 0, gets
    // no comma and is written with id 1.
    if (row++) out += ',';
    out += "{\"id\":" + std::to_string(row);
    out += ",\"name\":\"" + std::string(words[pick(10)]) + "-" + std::to_string(pick(100000)) + "\"";
    out += ",\"score\":" + std::to_string(pick(1000000) / 1000.0);
    out += ",\"delta\":" + std::to_string(-pick(100000));
    // The shift leaves 53 random bits, as many as a double holds exactly, and ldexp scales them
    // into 0 up to but not including 1. The text has six decimals: a draw of 0.5 becomes 0.0005
    // and is written as 0.000500.
    out += ",\"ratio\":" + std::to_string(std::ldexp(static_cast<double>(rng() >> 11), -53) * 1e-3);
    out += std::string(",\"active\":") + (pick(2) ? "true" : "false");
    out += ",\"note\":null";
    out += ",\"tags\":[";
    // The count n is drawn once, before the loop, and gives 0 to 4 tags; only the tags after the
    // first bring a comma.
    for (int t = 0, n = pick(5); t < n; ++t) out += (t ? ",\"" : "\"") + std::string(words[pick(10)]) + "\"";
    out += "],\"point\":{\"x\":" + std::to_string(pick(1000)) + ",\"y\":" + std::to_string(pick(1000)) + "}}";
  }
  out += "]";
  return out;
}

// Returns the fastest round in milliseconds. The rounds must number at least one, or the step does
// not run and 1e300 is returned. The indirect call through std::function costs next to nothing
// beside a step that handles megabytes.
double best_ms(int rounds, const std::function<void()>& step) {
  double best = 1e300;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    step();
    auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
  const std::string doc = generate(megabytes * 1024 * 1024);
  const double mb = static_cast<double>(doc.size()) / (1024.0 * 1024.0);
  std::printf("document: %.1f MB, best of %d rounds\n", mb, rounds);

  // Collects the output sizes so that the compiler cannot drop the measured work; the exit code
  // depends on it too.
  std::size_t sink = 0;
  // Lives outside the parse step because the write step serializes what the last parse round left
  // here, so the parse has to be measured first.
  json::Value ours_value;
  const double ours_parse = best_ms(rounds, [&] {
    auto v = json::parse(doc, json::ObjectOrder::Text);
    if (!v) {
      std::fprintf(stderr, "parse failed: %s\n", v.error().message().c_str());
      std::exit(1);
    }
    ours_value = std::move(*v);
  });
  const double ours_write = best_ms(rounds, [&] { sink += json::to_compact(ours_value).size(); });
  // Needs no error check, as the parse step above has already accepted this same text or ended the
  // program. Freeing the parsed value falls inside the time, as it does in the nlohmann step.
  const double ours_both = best_ms(rounds, [&] {
    auto v = json::parse(doc, json::ObjectOrder::Text);
    sink += json::to_compact(*v).size();
  });

  // nlohmann reports bad input by throwing, so its steps have no result to test.
  nlohmann::json theirs_value;
  const double theirs_parse = best_ms(rounds, [&] { theirs_value = nlohmann::json::parse(doc); });
  const double theirs_write = best_ms(rounds, [&] { sink += theirs_value.dump().size(); });
  const double theirs_both = best_ms(rounds, [&] { sink += nlohmann::json::parse(doc).dump().size(); });

  auto row = [&](const char* what, double ms) { std::printf("  %-28s %9.2f ms  %8.1f MB/s\n", what, ms, mb / (ms / 1000.0)); };
  row("velmorine parse", ours_parse);
  row("velmorine write", ours_write);
  row("velmorine parse + write", ours_both);
  row("nlohmann parse", theirs_parse);
  row("nlohmann dump", theirs_write);
  row("nlohmann parse + dump", theirs_both);
  // Their time is divided by ours, so a larger number is better for us: 150 ms against 100 ms
  // gives 1.50x.
  std::printf("ratio parse + write, nlohmann / velmorine: %.2fx (goal >= 1.5x)\n", theirs_both / ours_both);
  velmorine::bench::report("nlohmann_over_ours", theirs_both / ours_both, velmorine::bench::Goal::AtLeast, 1.5);
  std::printf("ratio parse, nlohmann / velmorine: %.2fx\n", theirs_parse / ours_parse);

#ifdef VELMORINE_BENCH_SIMDJSON
  // The parser is shared by all rounds, so later rounds reuse the buffers it has already grown.
  // The padded copy that simdjson needs, since it may read past the end of the text, is made once
  // outside the timing.
  simdjson::dom::parser parser;
  simdjson::padded_string padded(doc);
  const double simd_parse = best_ms(rounds, [&] {
    simdjson::dom::element e;
    if (parser.parse(padded).get(e)) std::exit(1);
    sink += e.is_array();
  });
  row("simdjson parse", simd_parse);
  std::printf("ratio parse, velmorine / simdjson: %.2fx (simdjson is the limit)\n", ours_parse / simd_parse);
#else
  std::printf("simdjson not installed: no limit ratio\n");
#endif
  return sink == 0 ? 1 : 0;
}

// PackedValue reply writing against a plain memcpy of the same number of
// bytes: 1 million rows of 10 mixed cells, encoded as a `sql_query` reply.
// Both sides allocate their output buffer the same way; the best of several
// runs is taken. Goal: within 3x of memcpy.
#include <ipc/packed_value.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include <bench_report/report.hpp>

using namespace velmorine;
using namespace velmorine::cell;

namespace {

// Every value is computed from the row number, so each run encodes the same data. The cells must
// be added in the order of the names and types above, ten to a row.
QueryOutput make_result(std::size_t rows) {
  QueryOutput out;
  const char* names[] = {"id", "flag", "small", "count", "price", "name", "note", "blob", "big", "missing"};
  const char* types[] = {"int4", "bool", "int2", "int8", "float8", "text", "text", "bytea", "numeric", "text"};
  for (int i = 0; i < 10; ++i) out.columns.push_back({names[i], types[i]});
  out.rows.reserve(rows);
  for (std::size_t r = 0; r < rows; ++r) {
    Row row;
    row.reserve(10);
    row.emplace_back(static_cast<std::int32_t>(r));
    row.emplace_back(r % 2 == 0);
    // The remainder keeps the value within 16 bits. The next cell does need 64: the last row gives
    // 999999 * 7919 = 7918992081.
    row.emplace_back(static_cast<std::int16_t>(r % 1000));
    row.emplace_back(static_cast<std::int64_t>(r * 7919));
    row.emplace_back(static_cast<double>(r) * 0.25);
    row.emplace_back("name-" + std::to_string(r));
    // Lengths run from 20 to 59 and then start again, so the text cells differ in size from row to
    // row.
    row.emplace_back(std::string(r % 40 + 20, 'n'));
    row.emplace_back(cell::Bytes(16, static_cast<std::uint8_t>(r)));
    row.emplace_back(static_cast<std::uint64_t>(r) << 20);
    row.emplace_back(Null{});
    out.rows.push_back(std::move(row));
  }
  out.rows_affected = rows;
  out.duration = 12;
  return out;
}

// Returns the fastest of the given runs in seconds. The loop in main passes 1, which makes this a
// plain timer, and takes the minimum over its nine rounds itself.
template <class F>
double best_seconds(int runs, F&& f) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
  }
  return best;
}

}  // namespace

int main() {
  constexpr std::size_t kRows = 1'000'000;
  const int runs = 9;
  const QueryOutput result = make_result(kRows);

  // An untimed encoding gives the exact reply size, so that memcpy moves the same number of bytes.
  std::size_t encoded_size = ipc::write_query_reply(result)->size();
  // Filling the source writes to all its pages before the timing starts, so their first use is not
  // charged to memcpy.
  std::vector<std::uint8_t> source(encoded_size, 0x5A);
  // A volatile write of one output byte per run keeps the compiler from removing the encoding or
  // the copy as unused.
  volatile std::uint8_t sink = 0;

  // The two sides alternate, so a busy machine slows both alike.
  double encode_s = 1e30, memcpy_s = 1e30;
  for (int i = 0; i < runs; ++i) {
    encode_s = std::min(encode_s, best_seconds(1, [&] {
      auto bytes = ipc::write_query_reply(result);
      if (!bytes) { std::fprintf(stderr, "%s\n", bytes.error().message().c_str()); std::exit(1); }
      sink = sink + (*bytes)[bytes->size() / 2];
    }));
    memcpy_s = std::min(memcpy_s, best_seconds(1, [&] {
      // The vector is created inside the timed step and zeroes its memory, so allocation, zero
      // fill and release all count towards the memcpy time.
      std::vector<std::uint8_t> out(source.size());
      std::memcpy(out.data(), source.data(), source.size());
      sink = sink + out[out.size() / 2];
    }));
  }

  std::printf("rows: %zu x 10 cells, reply: %zu bytes\n", kRows, encoded_size);
  // MB here means a million bytes: 200000000 bytes in 0.1 s are shown as 100.00 ms and 2000 MB/s.
  std::printf("PackedValue encode: %.2f ms (%.0f MB/s)\n", encode_s * 1e3, encoded_size / encode_s / 1e6);
  std::printf("memcpy, same bytes: %.2f ms (%.0f MB/s)\n", memcpy_s * 1e3, encoded_size / memcpy_s / 1e6);
  std::printf("ratio encode/memcpy: %.2fx (goal: within 3x)\n", encode_s / memcpy_s);
  velmorine::bench::report("encode_vs_memcpy", encode_s / memcpy_s, velmorine::bench::Goal::AtMost, 3.0);
  return 0;
}

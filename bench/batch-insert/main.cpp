// velmorine_bench_batch_insert [rows=1000000] [big_rows=10000000] [dir=/tmp]
//
// 1. Exports `rows` rows of mixed kinds and reports rows per second, against
//    the same number of bytes written through the same 32 KiB-buffered
//    path (the reference: what the disk alone costs); the ratio says how much
//    generation adds on top of the writes.
// 2. Runs the export of `rows` and of `big_rows` each in a child process and
//    compares their peak resident sizes: a streamed export stays flat.
#include <batch_insert/export.hpp>

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <bench_report/report.hpp>

namespace bi = velmorine::batch_insert;

namespace {

bi::BatchInsertOptions mixed(std::uint64_t rows) {
  return {"\"public\".\"bench\"",
          {
              {"\"id\"", {bi::RandomInteger{1, 1000000000}}},
              {"\"price\"", {bi::RandomFloat{0, 10000}}},
              {"\"name\"", {bi::RandomText{5, 20}}},
              {"\"active\"", {bi::RandomBoolean{}}},
              {"\"uid\"", {bi::RandomUuid{}}},
              {"\"mail\"", {bi::RandomEmail{}}},
              {"\"ip\"", {bi::RandomIpAddress{bi::IpAddressKind::IPv4OrIPv6}}},
              {"\"born\"", {bi::RandomDate{}}},
              {"\"seen\"", {bi::RandomDatetime{}}},
              {"\"note\"", {bi::NullValue{}, bi::CustomValue{"O'Brien", false}}},
          },
          rows};
}

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Writes `bytes` bytes of a fixed row text in 32 KiB pieces.
void plain_write(const std::string& path, std::uintmax_t bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string chunk(bi::kExportBufferBytes, 'x');
  for (std::uintmax_t done = 0; done < bytes; done += chunk.size())
    if (::write(fd, chunk.data(), std::min<std::uintmax_t>(chunk.size(), bytes - done)) < 0) break;
  ::close(fd);
}

// Peak resident size in KiB of a child that exports `rows` rows.
long child_peak_kib(const std::string& path, std::uint64_t rows) {
  pid_t pid = ::fork();
  if (pid == 0) {
    auto r = bi::export_batch_insert(path, mixed(rows));
    ::_exit(r ? 0 : 1);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
  std::uint64_t big = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 10000000;
  std::filesystem::path dir = argc > 3 ? argv[3] : "/tmp";
  auto path = (dir / "velmorine-bench-batch-insert.sql").string();
  auto ref_path = (dir / "velmorine-bench-batch-insert.ref").string();

  auto t0 = std::chrono::steady_clock::now();
  auto r = bi::export_batch_insert(path, mixed(rows));
  double export_s = seconds_since(t0);
  if (!r) {
    std::fprintf(stderr, "export failed: %s\n", r.error().message().c_str());
    return 1;
  }
  auto bytes = std::filesystem::file_size(path);
  t0 = std::chrono::steady_clock::now();
  plain_write(ref_path, bytes);
  double ref_s = seconds_since(t0);
  std::printf("export: %llu rows, %.1f MB in %.3f s = %.0f rows/s (%.1f MB/s)\n",
              static_cast<unsigned long long>(rows), bytes / 1e6, export_s, rows / export_s, bytes / 1e6 / export_s);
  std::printf("reference (plain write of the same bytes): %.3f s = %.0f rows/s\n", ref_s, rows / ref_s);
  std::printf("ratio export/reference time: %.2f\n", export_s / ref_s);

  long small_kib = child_peak_kib(path, rows);
  long big_kib = child_peak_kib(path, big);
  std::printf("peak RSS: %llu rows %ld KiB, %llu rows %ld KiB, ratio %.3f (%s)\n",
              static_cast<unsigned long long>(rows), small_kib, static_cast<unsigned long long>(big), big_kib,
              small_kib > 0 ? static_cast<double>(big_kib) / small_kib : 0.0,
              big_kib > 0 && small_kib > 0 && big_kib <= small_kib * 11 / 10 + 1024 ? "flat" : "GROWS");
  if (small_kib > 0 && big_kib > 0)
    velmorine::bench::report("peak_memory_10x_rows", static_cast<double>(big_kib) / small_kib,
                             velmorine::bench::Goal::AtMost, 1.1);
  std::filesystem::remove(path);
  std::filesystem::remove(ref_path);
  return 0;
}

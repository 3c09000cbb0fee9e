// Long scripts: statement positions and minify keep memory within a small
// multiple of the text. Every allocation of this test program is counted, so
// the bound is checked on what was really allocated at the peak.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include <malloc.h>

#include <sql_text/commands.hpp>

namespace {
std::atomic<std::size_t> live{0};
std::atomic<std::size_t> peak{0};

void* counted(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  std::size_t now = live.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  std::size_t seen = peak.load();
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
  return p;
}
void uncounted(void* p) {
  if (!p) return;
  live.fetch_sub(malloc_usable_size(p));
  std::free(p);
}
}  // namespace

void* operator new(std::size_t n) { return counted(n); }
void* operator new[](std::size_t n) { return counted(n); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }

namespace velmorine::sql_text {
namespace {

// The most the call allocated on top of what was live before it.
template <class F>
std::size_t peak_of(F f) {
  std::size_t before = live.load();
  peak.store(before);
  f();
  return peak.load() - before;
}

TEST(MemoryBound, LongScriptsStayWithinThreeTimesTheText) {
  std::string statement = "SELECT a, 'text; with a semicolon', 3.5 FROM t WHERE x = 1 AND y IN (1, 2, 3);\n";
  std::string sql;
  while (sql.size() < 16 * 1024 * 1024) sql += statement;

  std::size_t positions_peak = peak_of([&] {
    auto r = statements_position(Dialect::PostgreSQL, sql);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->size(), sql.size() / statement.size());
  });
  EXPECT_LT(positions_peak, 3 * sql.size()) << "statements_position";

  const std::string one = minify(Dialect::PostgreSQL, statement);
  std::size_t minify_peak = peak_of([&] {
    auto out = minify(Dialect::PostgreSQL, sql);
    EXPECT_EQ(out.size(), (one.size() + 1) * (sql.size() / statement.size()) - 1);
    EXPECT_EQ(out.rfind(one + "\n" + one + "\n", 0), 0u) << out.substr(0, 200);
  });
  EXPECT_LT(minify_peak, 3 * sql.size()) << "minify";
}

}  // namespace
}  // namespace velmorine::sql_text

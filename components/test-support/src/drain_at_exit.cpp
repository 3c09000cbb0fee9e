/*
 * Shuts a runtime down after the last test, through a global GoogleTest environment.
 */
#include <test_support/run_task.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace velmorine::test_support {

namespace {

struct DrainRuntime : ::testing::Environment {
  explicit DrainRuntime(runtime::Runtime& r) : rt(r) {}
  void TearDown() override {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    rt.shutdown();
  }
  runtime::Runtime& rt;
};

}  // namespace

// GoogleTest owns and deletes the environment, which keeps only a reference, so rt must outlive
// the test run.
bool drain_at_exit(runtime::Runtime& rt) {
  ::testing::AddGlobalTestEnvironment(new DrainRuntime(rt));
  return true;
}

}  // namespace velmorine::test_support

// The registry of this build serves every kind of the table: a kind whose
// engine was forgotten fails here, not only at run time, where it answers
// "<kind> connections are not available yet in this version.".
#include <connection_config/samples.hpp>
#include <engines/engines.hpp>
#include <runtime/runtime.hpp>
#include <runtime/task.hpp>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

using namespace velmorine;
using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;

namespace {

// The kinds served by no adapter of their own, each with what its connect
// and its test answer instead, without contacting anything.
struct Unserved {
  ConnectionKind kind;
  std::string_view answer;
};
constexpr Unserved unserved[] = {
    // No build of chDB's library is linked on any platform; the registry's
    // refusal is the kind's answer.
    {ConnectionKind::ChDB, database::chdb_unsupported_text},
};

const Unserved* unserved_entry(ConnectionKind kind) {
  for (const auto& u : unserved)
    if (u.kind == kind) return &u;
  return nullptr;
}

awaitable<std::string> connect_answer(ConnectionConfig config) {
  auto c = co_await engines::registry().connect(std::move(config), database::EngineContext{});
  co_return c ? std::string("connected") : c.error().message();
}

awaitable<std::string> test_answer(ConnectionConfig config) {
  auto v = co_await engines::registry().test(std::move(config), database::EngineContext{});
  co_return v ? std::string("tested") : v.error().message();
}

}  // namespace

// The registry hands both connect and test to a kind's adapter, and an
// adapter that lacks either does not build (EngineRegistry::add).
TEST(Engines, EveryKindOfTheTableHasAnAdapterOrSaysWhyNot) {
  for (const auto& info : connection_config::kinds) {
    const auto* u = unserved_entry(info.kind);
    const bool served = engines::registry().find(info.kind) != nullptr;
    EXPECT_EQ(served, u == nullptr) << info.name << (u ? " is served after all: drop it from `unserved`"
                                                       : " has no adapter: its engine registers none");
  }
}

TEST(Engines, AKindWithoutAnAdapterGivesItsAnswerToConnectAndTest) {
  runtime::Runtime rt{1, 1};
  const auto configs = connection_config::empty_configs();
  for (const auto& u : unserved) {
    const auto& config = configs[static_cast<std::size_t>(u.kind)];
    ASSERT_EQ(config.kind(), u.kind);
    EXPECT_EQ(runtime::block_on(rt.executor(), connect_answer(config)).value(), u.answer);
    EXPECT_EQ(runtime::block_on(rt.executor(), test_answer(config)).value(), u.answer);
  }
}

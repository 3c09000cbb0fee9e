// Which causes of a failed exchange cost the connection it ran on.
#include <runtime/failure_cause.hpp>

#include <gtest/gtest.h>

namespace velmorine::runtime {
namespace {

TEST(FailureCause, OnlyTheTransportsFailuresBreakTheConnection) {
  struct Case {
    FailureCause cause;
    bool breaks;
  };
  const Case cases[] = {
      {FailureCause::Network, true},        {FailureCause::Timeout, true},
      {FailureCause::LostConnection, true}, {FailureCause::Protocol, true},
      {FailureCause::Login, false},         {FailureCause::ServerRefusal, false},
      {FailureCause::Unclassified, false},
  };
  for (const auto& c : cases) EXPECT_EQ(breaks_connection(c.cause), c.breaks) << failure_cause_name(c.cause);
}

}  // namespace
}  // namespace velmorine::runtime

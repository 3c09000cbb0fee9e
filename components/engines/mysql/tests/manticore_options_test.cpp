/*
 * Checks how manticore_options turns a Manticore Search record into MySQL options: port 9306 and
 * an empty user by default, and the read-only statement placed before any initial text, joined by
 * one space.
 */
#include "manticore_options.hpp"

#include <gtest/gtest.h>

using namespace velmorine::engines::mysql;
namespace cc = velmorine::connection_config;

TEST(ManticoreOptions, ReadOnlyPrefix) {
  cc::ManticoreSearchConfig r;
  r.readonly = true;
  auto m = manticore_options(r);
  EXPECT_EQ(m.initial, "SET ro = 1;");
  EXPECT_EQ(m.port, 9306);
  EXPECT_EQ(m.user, "");
  EXPECT_FALSE(m.password);
  EXPECT_FALSE(m.database);
  r.initial = "SET x = 1;";
  EXPECT_EQ(manticore_options(r).initial, "SET ro = 1; SET x = 1;");
  r.readonly = false;
  EXPECT_EQ(manticore_options(r).initial, "SET x = 1;");
  r.initial.reset();
  EXPECT_FALSE(manticore_options(r).initial);
}

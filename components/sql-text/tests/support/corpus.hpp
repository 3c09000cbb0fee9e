// Test helper: realistic scripts per dialect, used by several tests.
#pragma once

#include <string_view>
#include <vector>

#include <sql_text/dialect.hpp>

namespace velmorine::sql_text::testing {

struct Script {
  Dialect dialect;
  std::string_view sql;
};

const std::vector<Script>& corpus();

}  // namespace velmorine::sql_text::testing

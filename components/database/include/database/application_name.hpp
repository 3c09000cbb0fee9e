// The name the PostgreSQL-family and SQL Server connections give the server,
// so a server's session list shows which sessions are ours.
#pragma once

#include <string_view>

namespace velmorine::database {

inline constexpr std::string_view application_name = "Velmorine";

}  // namespace velmorine::database

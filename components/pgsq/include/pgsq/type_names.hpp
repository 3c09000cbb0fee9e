// Column types: the closed table of built-in OIDs the client names itself,
// and the naming of a result's columns for a query reply. Types outside the
// table (enums, domains, extension types, other catalog types) are named by
// the server, once per connection (see simple_query).
#pragma once

#include <cell/query_output.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmorine::pgsq {

struct PgColumnType {
  struct Known {
    std::uint32_t oid;  // one of the built-in table's OIDs
  };
  struct Named {
    std::string name;  // the server's typname; empty when the lookup found none
  };
  std::variant<Known, Named> value;
};

struct PgColumn {
  std::string name;
  PgColumnType type;
  std::uint32_t type_oid = 0;  // as the server sent it, for either kind
  bool text_format = true;     // format code 0
};

// The typname of a built-in OID, or nothing for an OID outside the table.
std::optional<std::string_view> builtin_type_name(std::uint32_t oid);
std::size_t builtin_type_count();

// `QueryColumn`s in column order: the table's name for Known types, the
// looked-up text for Named ones.
std::vector<cell::QueryColumn> pg_type_name(std::vector<PgColumn> columns);

}  // namespace velmorine::pgsq

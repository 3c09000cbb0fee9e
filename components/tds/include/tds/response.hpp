// A server's answer to one request, as the client collects it.
#pragma once

#include <tds/error.hpp>
#include <tds/type_info.hpp>
#include <cell/cell_value.hpp>

#include <optional>
#include <string>
#include <vector>

namespace velmorine::tds {

struct Column {
  std::string name;
  TypeInfo type;
};

struct ResultSet {
  std::vector<Column> columns;
  cell::Rows rows;
};

struct Response {
  // Every result set of the answer, in order.
  std::vector<ResultSet> results;
  // The first error the server reported anywhere in the answer.
  std::optional<ServerMessage> error;
};

}  // namespace velmorine::tds

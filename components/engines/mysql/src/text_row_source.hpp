// A MySQL-family result converted one row at a time as the cursor reaches it.
#pragma once

#include <database/row_cursor.hpp>
#include <mysql/text_rows.hpp>

namespace velmorine::engines::mysql {

database::RowCursor text_row_cursor(velmorine::mysql::TextRows rows);

}  // namespace velmorine::engines::mysql

// The INSERT script written to a file the user chose: one statement holding
// every generated row, streamed one row at a time through a 32 KiB buffer.
//
// The script goes to a temporary file beside the target first and replaces
// it by rename only when complete, so a failed or interrupted export leaves
// an earlier file at `path` untouched and no partial script behind.
#pragma once

#include <batch_insert/error.hpp>
#include <batch_insert/insert_template.hpp>
#include <batch_insert/literal.hpp>
#include <batch_insert/options.hpp>
#include <runtime/result.hpp>

#include <string>

namespace velmorine::batch_insert {

inline constexpr std::size_t kExportBufferBytes = 32 * 1024;

// Blocking: run it on the blocking pool.
Result<void, BatchInsertError> export_batch_insert(const std::string& path, BatchInsertOptions options,
                                                   LiteralStyle style = LiteralStyle::Standard,
                                                   DefaultRowForm defaults = DefaultRowForm::EmptyRow);

}  // namespace velmorine::batch_insert

// The example INSERT shown beside the test-data settings: at most 10 rows.
#pragma once

#include <batch_insert/error.hpp>
#include <batch_insert/insert_template.hpp>
#include <batch_insert/options.hpp>
#include <runtime/result.hpp>

#include <string>

namespace velmorine::batch_insert {

inline constexpr std::size_t kPreviewRows = 10;

// "-- Example\n" and one statement of min(count, 10) rows; for count 0 the
// comment line alone. Options without any column in use preview rows of
// defaults in the `defaults` form; a generator that cannot be sampled is
// refused.
Result<std::string, BatchInsertError> batch_insert_preview(BatchInsertOptions options,
                                                           LiteralStyle style = LiteralStyle::Standard,
                                                           DefaultRowForm defaults = DefaultRowForm::EmptyRow);

}  // namespace velmorine::batch_insert

/*
 * Renders the example from the same template, check and row code as the export, with freshly drawn
 * values.
 */
#include <batch_insert/insert_template.hpp>
#include <batch_insert/preview.hpp>

#include <algorithm>

namespace velmorine::batch_insert {

Result<std::string, BatchInsertError> batch_insert_preview(BatchInsertOptions options, LiteralStyle style,
                                                           DefaultRowForm defaults) {
  auto rows = static_cast<std::size_t>(std::min<std::uint64_t>(options.count, kPreviewRows));
  auto t = split_insert_columns(std::move(options.entry), std::move(options.columns), style, defaults);
  if (auto ok = check_template(t); !ok) return fail(std::move(ok.error()));
  std::string out = "-- Example\n";
  // With no rows, generate_values_rows would still write a head and a semicolon, so it is not
  // called.
  if (rows > 0) out += generate_values_rows(t, rows);
  return out;
}

}  // namespace velmorine::batch_insert

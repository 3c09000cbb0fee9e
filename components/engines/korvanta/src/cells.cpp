// A Korvanta result's values as rows of cells, each row reserved at the
// column count; text and blob bytes are moved, not copied.
#include <engines/korvanta/korvanta.hpp>

#include <runtime/ids.hpp>

namespace velmorine::engines::korvanta {

namespace k = velmorine::korvanta;

// Cuts a flat list of values into rows, opening a new row at each index that is a multiple of the
// column count. Six values in 3 columns give 2 rows, the second starting at index 3. An invalid
// text gives up the rows already built.
Result<cell::Rows, DatabaseError> korvanta_rows_to_values(std::vector<k::KorvantaValue> values,
                                                          std::size_t column_count) {
  cell::Rows rows;
  // Needed before the division and the remainder below; a statement without columns, such as an
  // UPDATE, ends here.
  if (column_count == 0) return rows;
  rows.reserve(values.size() / column_count);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i % column_count == 0) {
      rows.emplace_back();
      rows.back().reserve(column_count);
    }
    auto& v = values[i];
    auto& row = rows.back();
    // The case numbers are the positions of the variant's alternatives, so a change of their order
    // has to be followed here, or `std::get` throws.
    switch (v.index()) {
      case 0: row.emplace_back(cell::Null{}); break;
      case 1: row.emplace_back(std::get<std::int64_t>(v)); break;
      case 2: row.emplace_back(std::get<double>(v)); break;
      case 3: row.emplace_back(std::move(std::get<k::KorvantaBlob>(v).bytes)); break;
      case 4: {
        auto& bytes = std::get<k::KorvantaText>(v).bytes;
        std::string text(bytes.begin(), bytes.end());
        if (!runtime::valid_utf8(text))
          return fail(korvanta_error(k::KorvantaError::simple(k::KorvantaErrorKind::OnlyUtf8Text)));
        row.emplace_back(std::move(text));
        break;
      }
    }
  }
  return rows;
}

}  // namespace velmorine::engines::korvanta

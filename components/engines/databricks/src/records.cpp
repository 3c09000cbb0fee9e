/*
 * Reports a column's length from the one vector its kind selects: Text and Bytes share texts, and
 * an unlisted kind gives 0.
 */
#include <engines/databricks/records.hpp>

namespace velmorine::engines::databricks {

std::size_t Column::size() const {
  switch (kind) {
    case Kind::Bool: return bools.size();
    case Kind::I32: return i32s.size();
    case Kind::I64: return i64s.size();
    case Kind::Double: return doubles.size();
    case Kind::Text: case Kind::Bytes: return texts.size();
  }
  return 0;
}

}  // namespace velmorine::engines::databricks

/*
 * Builds the text shown for a failure: only rejected bounds gain a prefix, and a background
 * failure drops its detail.
 */
#include <batch_insert/error.hpp>

namespace velmorine::batch_insert {

std::string BatchInsertError::message() const {
  switch (kind) {
    case Kind::UnusableBounds: return "Invalid value range: " + detail;
    case Kind::Io: return detail;
    case Kind::BackgroundTask: return "background task failed";
  }
  return detail;
}

}  // namespace velmorine::batch_insert

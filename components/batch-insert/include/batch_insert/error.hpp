// Failures of test-data generation, preview and export.
#pragma once

#include <cstdint>
#include <string>

namespace velmorine::batch_insert {

struct BatchInsertError {
  enum class Kind : std::uint8_t {
    UnusableBounds,  // a generator whose range cannot be sampled
    Io,              // a file could not be written; detail is the system's text
    BackgroundTask,  // the blocking task did not complete
  };
  Kind kind;
  std::string detail;

  std::string message() const;
};

}  // namespace velmorine::batch_insert

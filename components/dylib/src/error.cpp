/*
 * Builds the text of a driver error: the kind picks a prefix, and the stored detail follows it
 * where the kind carries one.
 */
#include <dylib/error.hpp>

#include <http/error.hpp>

namespace velmorine::dylib {

std::string DriverError::message() const {
  switch (kind) {
    case DriverErrorKind::Loader: return "Driver error: " + text;
    case DriverErrorKind::Io: return "Load driver error(IO): " + text;
    case DriverErrorKind::Http: return "Download driver failed(HTTP): " + text;
    case DriverErrorKind::Status: return "Download driver failed(" + http::status_with_reason(status) + "): " + text;
    case DriverErrorKind::Checksum: return "Database driver: SHA256 checksum does not match the expected value";
    case DriverErrorKind::Message: return text;
    case DriverErrorKind::Mutex: return "Mutex error";
  }
  // A kind outside the cases above still gives its bare text.
  return text;
}

}  // namespace velmorine::dylib

// The one error value of native-driver code. The manager raises Loader (a
// library that does not load), Io, Http, Status and Checksum; the adapters
// raise Loader (an entry point that is missing), Message (the driver's own
// text) and Mutex (a connection a failure left unusable).
#pragma once

#include <cstdint>
#include <string>

namespace velmorine::dylib {

enum class DriverErrorKind : std::uint8_t { Loader, Io, Http, Status, Checksum, Message, Mutex };

struct DriverError {
  DriverErrorKind kind = DriverErrorKind::Message;
  // Loader: the failed call's text; Io: the I/O error's text; Http: the HTTP
  // client's error as http::describe_http_error renders it; Status: the
  // download address; Message: the text itself.
  std::string text;
  std::uint16_t status = 0;  // Status only

  static DriverError loader(std::string t) { return {DriverErrorKind::Loader, std::move(t)}; }
  static DriverError io(std::string t) { return {DriverErrorKind::Io, std::move(t)}; }
  static DriverError http(std::string t) { return {DriverErrorKind::Http, std::move(t)}; }
  static DriverError bad_status(std::uint16_t code, std::string url) {
    return {DriverErrorKind::Status, std::move(url), code};
  }
  static DriverError checksum() { return {DriverErrorKind::Checksum, {}}; }
  static DriverError message_text(std::string t) { return {DriverErrorKind::Message, std::move(t)}; }
  static DriverError mutex() { return {DriverErrorKind::Mutex, {}}; }

  // "Driver error: {}", "Load driver error(IO): {}", "Download driver
  // failed(HTTP): {}", "Download driver failed(404 Not Found): {url}",
  // "Database driver: SHA256 checksum does not match the expected value",
  // the message itself, "Mutex error".
  std::string message() const;
  friend bool operator==(const DriverError&, const DriverError&) = default;
};

}  // namespace velmorine::dylib

// The errors of the Korvanta client, each with the text the page shows.
#pragma once

#include <boost/system/error_code.hpp>

#include <cstdint>
#include <string>

namespace velmorine::korvanta {

// What an I/O failure was, as far as deciding whether the connection is lost
// goes (see `is_lost_connection`).
enum class IoKind : std::uint8_t {
  UnexpectedEof,
  ConnectionRefused,
  ConnectionReset,
  HostUnreachable,
  NetworkUnreachable,
  ConnectionAborted,
  BrokenPipe,
  TimedOut,
  WriteZero,
  OutOfMemory,
  Other,
};

enum class KorvantaErrorKind : std::uint8_t {
  AsyncRuntime,
  Io,
  Utf8,
  Varint,
  InvalidArgon2Params,
  Argon2,
  UnknownStatus,
  UnknownCommand,
  UnknownValue,
  InvalidQueryValuesLength,
  UnsupportedVersion,
  Response,
  OnlyUtf8Text,
};

struct KorvantaError {
  KorvantaErrorKind kind = KorvantaErrorKind::Io;
  IoKind io = IoKind::Other;  // for Io
  std::string text;           // the inner text (Io, Utf8, Argon2, AsyncRuntime, Response)
  std::uint64_t first = 0;    // a byte, a tag, a count or a version's major
  std::uint64_t second = 0;   // the column count or a version's minor

  static KorvantaError io_error(IoKind k, std::string t) { return {KorvantaErrorKind::Io, k, std::move(t), 0, 0}; }
  // A stream's own failure; the end of the stream reads `eof_text`.
  static KorvantaError from_stream(const boost::system::error_code& ec, const char* eof_text);
  static KorvantaError simple(KorvantaErrorKind k) { return {k, IoKind::Other, {}, 0, 0}; }
  static KorvantaError with_text(KorvantaErrorKind k, std::string t) { return {k, IoKind::Other, std::move(t), 0, 0}; }
  static KorvantaError with_values(KorvantaErrorKind k, std::uint64_t a, std::uint64_t b = 0) {
    return {k, IoKind::Other, {}, a, b};
  }

  std::string message() const;
  friend bool operator==(const KorvantaError&, const KorvantaError&) = default;
};

inline constexpr const char* unexpected_eof_text = "unexpected end of file";
inline constexpr const char* early_eof_text = "early eof";

// An I/O failure of one of the eight kinds that mean the connection is gone
// (refused, reset, unreachable host or network, aborted, broken pipe, timed
// out, unexpected end of file). Only these start a reconnection.
bool is_lost_connection(const KorvantaError& e);

// Whether the failed exchange still left the stream at a message boundary:
// only a refusal and a result whose counts did not fit were read whole.
bool leaves_stream_in_step(const KorvantaError& e);

}  // namespace velmorine::korvanta

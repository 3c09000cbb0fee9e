/*
 * Turns transport error codes into the client's own errors, renders errors as text, and answers
 * two separate questions about the connection after a failure: whether it is lost, and whether the
 * next reply can still be found on it. An error can be neither, such as a malformed varint.
 */
#include <korvanta/error.hpp>

#include <boost/asio/error.hpp>

namespace velmorine::korvanta {

namespace {

// Codes not listed become `Other`, a cancelled operation among them, and so do not count as a lost
// connection.
IoKind kind_of(const boost::system::error_code& ec) {
  namespace e = boost::asio::error;
  if (ec == e::eof) return IoKind::UnexpectedEof;
  if (ec == e::connection_refused) return IoKind::ConnectionRefused;
  if (ec == e::connection_reset) return IoKind::ConnectionReset;
  if (ec == e::host_unreachable) return IoKind::HostUnreachable;
  if (ec == e::network_unreachable) return IoKind::NetworkUnreachable;
  if (ec == e::connection_aborted) return IoKind::ConnectionAborted;
  if (ec == e::broken_pipe) return IoKind::BrokenPipe;
  if (ec == e::timed_out) return IoKind::TimedOut;
  return IoKind::Other;
}

}  // namespace

KorvantaError KorvantaError::from_stream(const boost::system::error_code& ec, const char* eof_text) {
  // End of stream is taken first because its text comes from the caller, who knows what was being
  // read, while other codes bring their own message.
  if (ec == boost::asio::error::eof) return io_error(IoKind::UnexpectedEof, eof_text);
  return io_error(kind_of(ec), ec.message());
}

// The numbers are held as 64-bit values, so a status byte prints as digits, not as a character.
// Seven values for three columns read "Invalid query values length: values 7, columns 3".
std::string KorvantaError::message() const {
  using K = KorvantaErrorKind;
  switch (kind) {
    case K::AsyncRuntime: return "Async Runtime Error: " + text;
    case K::Io: return "IO Error: " + text;
    case K::Utf8: return "UTF-8 Error: " + text;
    case K::Varint: return "Varint Error";
    case K::InvalidArgon2Params: return "Invalid Argon2 Params";
    case K::Argon2: return "Argon2 Error: " + text;
    case K::UnknownStatus: return "Unknown Status: " + std::to_string(first);
    case K::UnknownCommand: return "Unknown Command: " + std::to_string(first);
    case K::UnknownValue: return "Unknown Value: " + std::to_string(first);
    case K::InvalidQueryValuesLength:
      return "Invalid query values length: values " + std::to_string(first) + ", columns " + std::to_string(second);
    case K::UnsupportedVersion:
      return "Unsupported Version: Version { major: " + std::to_string(first) + ", minor: " + std::to_string(second) +
             " }";
    case K::Response: return "Response: " + text;
    case K::OnlyUtf8Text: return "Only UTF-8 'TEXT' value is supported";
  }
  return text;
}

bool is_lost_connection(const KorvantaError& e) {
  if (e.kind != KorvantaErrorKind::Io) return false;
  // Every kind is listed without a default, so a compiler can warn when a new one is added and not
  // sorted here.
  switch (e.io) {
    case IoKind::UnexpectedEof:
    case IoKind::ConnectionRefused:
    case IoKind::ConnectionReset:
    case IoKind::HostUnreachable:
    case IoKind::NetworkUnreachable:
    case IoKind::ConnectionAborted:
    case IoKind::BrokenPipe:
    case IoKind::TimedOut:
      return true;
    case IoKind::WriteZero:
    case IoKind::OutOfMemory:
    case IoKind::Other:
      return false;
  }
  return false;
}

// Other failures may stop in the middle of a message; with no outer frame to skip to, the bytes
// that remain could be taken for the next reply.
bool leaves_stream_in_step(const KorvantaError& e) {
  return e.kind == KorvantaErrorKind::Response || e.kind == KorvantaErrorKind::InvalidQueryValuesLength;
}

}  // namespace velmorine::korvanta

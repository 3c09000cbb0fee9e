/*
 * Maps a ThriftError to a fixed English text; the views point at string literals, so they stay
 * valid for the whole program.
 */
#include <thrift/error.hpp>

namespace velmorine::thrift {

std::string_view error_text(ThriftError e) {
  switch (e) {
    case ThriftError::EndOfFile: return "end of file";
    case ThriftError::InvalidVersion: return "invalid thrift version";
    case ThriftError::BadData: return "bad data";
    case ThriftError::DepthLimit: return "maximum skip depth reached";
    case ThriftError::TransportError: return "transport error";
    case ThriftError::NegativeSize: return "negative size";
    case ThriftError::SizeLimit: return "size limit";
    case ThriftError::InvalidUtf8: return "invalid utf-8";
  }
  // Reached only by a value that matches none of the cases above.
  return "bad data";
}

}  // namespace velmorine::thrift

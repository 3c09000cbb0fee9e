// The failures of the binary protocol layer. Their texts are short names of
// the failure's kind; the engines show them behind their own prefixes.
#pragma once

#include <cstdint>
#include <string_view>

namespace velmorine::thrift {

enum class ThriftError : std::uint8_t {
  EndOfFile,        // "end of file": the bytes end inside a value
  InvalidVersion,   // "invalid thrift version": no strict 0x80 0x01 header
  BadData,          // "bad data": an unknown type code or message type
  DepthLimit,       // "maximum skip depth reached"
  TransportError,   // "transport error": the writer's buffer is full
  NegativeSize,     // "negative size": a byte length below zero
  SizeLimit,        // "size limit": a count or length the remaining bytes cannot hold
  InvalidUtf8,      // "invalid utf-8": a string that is not UTF-8
};

std::string_view error_text(ThriftError e);

}  // namespace velmorine::thrift

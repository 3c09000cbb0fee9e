// The type codes of the binary protocol and the headers it writes before
// fields, containers and messages.
#pragma once

#include <cstdint>
#include <string>

namespace velmorine::thrift {

enum class Type : std::uint8_t {
  Stop = 0,
  Void = 1,
  Bool = 2,
  Byte = 3,
  Double = 4,
  I16 = 6,
  I32 = 8,
  I64 = 10,
  String = 11,
  Struct = 12,
  Map = 13,
  Set = 14,
  List = 15,
};

// Whether the byte names a type of the binary protocol (Stop and Void included).
bool known_type(std::uint8_t code);

enum class MessageType : std::uint8_t { Call = 1, Reply = 2, Exception = 3, Oneway = 4 };

struct MessageHeader {
  std::string name;
  MessageType type = MessageType::Call;
  std::int32_t sequence_id = 0;
};

struct FieldHeader {
  Type type = Type::Stop;
  std::int16_t id = 0;
  bool stop() const { return type == Type::Stop; }
};

struct ListHeader {
  Type element = Type::Stop;
  std::uint32_t count = 0;  // an announced count of zero or less reads as 0
};

struct MapHeader {
  Type key = Type::Stop;
  Type value = Type::Stop;
  std::uint32_t count = 0;
};

}  // namespace velmorine::thrift

// Input: a message as a server would send it. The header is read, then the
// body as one struct, once by skipping and once field by field with the typed
// reads; both must stop at the same place when both succeed.
#include <thrift/reader.hpp>

#include <cstddef>
#include <cstdint>

using namespace velmorine::thrift;

namespace {

// Reads every field with the read its header names, containers one level
// deep; anything deeper is skipped.
bool read_typed(Reader& in, Type type, int depth) {
  switch (type) {
    case Type::Bool: return bool(in.read_bool());
    case Type::Byte: return bool(in.read_byte());
    case Type::I16: return bool(in.read_i16());
    case Type::I32: return bool(in.read_i32());
    case Type::I64: return bool(in.read_i64());
    case Type::Double: return bool(in.read_double());
    case Type::String: return bool(in.read_binary());
    case Type::Struct:
      for (;;) {
        auto f = in.read_field_begin();
        if (!f) return false;
        if (f->stop()) return true;
        if (!(depth < 8 ? read_typed(in, f->type, depth + 1) : bool(in.skip(f->type)))) return false;
      }
    case Type::List: case Type::Set: {
      auto h = in.read_list_begin();
      if (!h) return false;
      (void)in.reserve_hint(h->element, h->count);
      for (std::uint32_t i = 0; i < h->count; ++i)
        if (!(depth < 8 ? read_typed(in, h->element, depth + 1) : bool(in.skip(h->element)))) return false;
      return true;
    }
    case Type::Map: {
      auto h = in.read_map_begin();
      if (!h) return false;
      for (std::uint32_t i = 0; i < h->count; ++i)
        if (!in.skip(h->key) || !in.skip(h->value)) return false;
      return true;
    }
    default: return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Reader header(bytes);
  (void)header.read_message_begin();

  Reader skipping(bytes);
  const bool skipped = bool(skipping.skip(Type::Struct));
  Reader typed(bytes);
  const bool read = read_typed(typed, Type::Struct, 1);
  if (skipped && read && skipping.position() != typed.position()) __builtin_trap();
  return 0;
}

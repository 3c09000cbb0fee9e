// Byte-level encoders of the protocol, on plain byte vectors: the client's
// requests, and the server's replies (for the loopback test server and the
// tests). The decoders are the stream readers (reader.hpp).
#pragma once

#include <korvanta/messages.hpp>

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace velmorine::korvanta {

using Bytes = std::vector<std::uint8_t>;

// Unsigned LEB128, shortest form (1 to 10 bytes).
void append_varint(Bytes& out, std::uint64_t value);
// The signed value a zigzag varint stands for, and back.
std::int64_t zigzag_decode(std::uint64_t v);
std::uint64_t zigzag_encode(std::int64_t v);
void append_bytes(Bytes& out, std::span<const std::uint8_t> bytes);
void append_text(Bytes& out, std::string_view text);
void append_f64(Bytes& out, double value);

// The tag byte and the payload of one request.
void append_request(Bytes& out, const KorvantaRequest& request);

// Server side.
void append_ok(Bytes& out);
void append_refusal(Bytes& out, std::string_view message);
// Integers go out zigzag-encoded (tag 2); empty blobs and texts as tags 4, 6.
void append_value(Bytes& out, const KorvantaValue& value);
void append_query_result(Bytes& out, const KorvantaQueryResult& result);

}  // namespace velmorine::korvanta

// The protocol's readers and writers on a `KorvantaClient`. Readers take
// bytes from the client's read buffer and wait for more when it runs empty;
// writers fill its write buffer, and `write_message` ends every request with
// a flush. The codec keeps no state between calls.
//
// Announced lengths and counts are trusted only as far as memory goes: a
// field or list grows as its bytes arrive instead of being reserved whole in
// advance, and memory that cannot be had fails the read ("IO Error: " and an
// out-of-memory text) instead of ending the program.
#pragma once

#include <korvanta/client.hpp>
#include <korvanta/messages.hpp>

#include <string>
#include <vector>

namespace velmorine::korvanta {

awaitable<Result<std::uint64_t, KorvantaError>> read_varint(KorvantaClient& client);
awaitable<Result<std::vector<std::uint8_t>, KorvantaError>> read_bytes(KorvantaClient& client);
// Bytes that must be UTF-8 (`Utf8` otherwise).
awaitable<Result<std::string, KorvantaError>> read_text(KorvantaClient& client);

awaitable<Result<void, KorvantaError>> write_varint(KorvantaClient& client, std::uint64_t value);
awaitable<Result<void, KorvantaError>> write_bytes(KorvantaClient& client, std::span<const std::uint8_t> bytes);
awaitable<Result<void, KorvantaError>> write_text(KorvantaClient& client, std::string_view text);

// The request's tag and payload, then a flush.
awaitable<Result<void, KorvantaError>> write_message(KorvantaClient& client, KorvantaRequest request);
// One status reply: ok, or `Response` with the server's message, or
// `UnknownStatus`.
awaitable<Result<void, KorvantaError>> read_reply(KorvantaClient& client);
// The second part of a Query reply, after an ok status.
awaitable<Result<KorvantaQueryResult, KorvantaError>> read_query_result(KorvantaClient& client);
// The values one result may bring, counted as they take memory (each value's
// record and its bytes): more fails with "Result too large: more than N
// bytes of rows" instead of exhausting memory; the stream is then in the
// middle of the reply, and the connection is dropped as after any such failure.
inline constexpr std::size_t max_result_bytes = std::size_t{512} << 20;
awaitable<Result<KorvantaQueryResult, KorvantaError>> read_query_result(KorvantaClient& client, std::size_t limit);

// The UTF-8 decoder's text for bytes that are not UTF-8 (empty when they are).
std::string utf8_error_text(std::span<const std::uint8_t> bytes);

}  // namespace velmorine::korvanta

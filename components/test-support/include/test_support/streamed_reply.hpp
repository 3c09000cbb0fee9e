// Replies too large to hold, for the memory tests of the HTTP engines: the
// `serve` of a LoopbackServer reads the request, announces the whole body's
// length and then writes the body piece by piece, so the server never holds
// it and the client's memory is the only memory that grows.
//
//   test_support::LoopbackServer server(test_support::streamed_json(
//       R"({"data":[)", R"(["x"])", ",", "]}", 240 << 20));
#pragma once

#include <test_support/loopback_server.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmorine::test_support {

// The body of the HTTP request on `fd` ("" when its head names no
// Content-Length), read whole so that closing never cuts the reply short;
// nothing when the stream ends first.
std::optional<std::string> read_request(int fd);

// The status line and headers of a 200 reply whose `length` bytes of body the
// caller writes next; false once the peer is gone.
bool send_reply_head(int fd, std::string_view content_type, std::size_t length);

// Answers any request with `start`, about `body_bytes` of `row` repeated with
// `separator` between (written a MiB at a time), and `end`.
LoopbackServer::Serve streamed_json(std::string start, std::string row, std::string separator, std::string end,
                                    std::size_t body_bytes, std::string content_type = "application/json");

}  // namespace velmorine::test_support

/*
 * Answers one request per connection with a JSON body of known length, sent from a single reusable
 * piece. The request is read to its end first, then the head goes out with the computed length,
 * and the start, the pieces and the end follow.
 */
#include <test_support/streamed_reply.hpp>

namespace velmorine::test_support {

namespace {

constexpr std::size_t kPieceBytes = 1 << 20;

}  // namespace

std::optional<std::string> read_request(int fd) {
  std::string head;
  while (head.find("\r\n\r\n") == std::string::npos) {
    // One byte at a time, so nothing of the body is consumed before its length is known.
    auto byte = recv_exact(fd, 1);
    if (!byte) return std::nullopt;
    head += *byte;
  }
  auto length_at = head.find("Content-Length: ");
  if (length_at == std::string::npos) length_at = head.find("content-length: ");
  if (length_at == std::string::npos) return std::string();
  // 16 is the length of "Content-Length: ", and both accepted spellings share it.
  return recv_exact(fd, std::stoul(head.substr(length_at + 16)));
}

bool send_reply_head(int fd, std::string_view content_type, std::size_t length) {
  return send_all(fd, "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(content_type) +
                          "\r\nConnection: close\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n");
}

LoopbackServer::Serve streamed_json(std::string start, std::string row, std::string separator, std::string end,
                                    std::size_t body_bytes, std::string content_type) {
  return [start = std::move(start), row = std::move(row), separator = std::move(separator), end = std::move(end),
          body_bytes, content_type = std::move(content_type)](int fd) {
    if (!read_request(fd)) return;
    // Every piece starts with a separator; the first piece's is left out.
    const std::size_t rows_per_piece = kPieceBytes / (row.size() + separator.size());
    const std::size_t pieces = body_bytes / kPieceBytes;
    std::string piece;
    // With a 5-byte row and a 1-byte separator a piece has 174762 rows, or 1048572 bytes, just
    // under a MiB.
    for (std::size_t i = 0; i < rows_per_piece; ++i) piece += separator + row;
    // Must match the bytes sent exactly, or the client waits for more or stops early. With that
    // piece, 240 of them, a 9-byte start and a 2-byte end, it is 9 + 251657280 - 1 + 2 =
    // 251657290.
    const std::size_t length = start.size() + pieces * piece.size() - separator.size() + end.size();
    if (!send_reply_head(fd, content_type, length) || !send_all(fd, start)) return;
    for (std::size_t p = 0; p < pieces; ++p)
      if (!send_all(fd, std::string_view(piece).substr(p == 0 ? separator.size() : 0))) return;
    send_all(fd, end);
  };
}

}  // namespace velmorine::test_support

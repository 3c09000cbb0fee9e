// Backend messages of the PostgreSQL frontend/backend protocol 3.0, as the
// client receives them, and the encoders of the few frontend messages it sends.
#pragma once

#include <pgsq/error.hpp>
#include <runtime/result.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmorine::pgsq {

// ---- backend ('R' and the rest) ----

struct Authentication {
  enum class Request : std::int32_t {
    Ok = 0,
    KerberosV5 = 2,
    CleartextPassword = 3,
    MD5Password = 5,
    SASL = 10,
    SASLContinue = 11,
    SASLFinal = 12,
  };
  Request request = Request::Ok;
  std::array<std::uint8_t, 4> salt{};   // MD5Password
  std::vector<std::string> mechanisms;  // SASL
  std::string data;                     // SASLContinue, SASLFinal (bytes)
};

struct ErrorField {
  char code;
  std::string value;
};
struct ErrorResponse {
  std::vector<ErrorField> fields;
};

struct ReadyForQuery {
  char status;  // 'I', 'T' or 'E'
};
struct CommandComplete {
  std::string tag;
};
struct EmptyQueryResponse {};

struct FieldDescription {
  std::string name;
  std::uint32_t table_oid = 0;
  std::int16_t column_id = 0;
  std::uint32_t type_oid = 0;
  std::int16_t type_size = 0;
  std::int32_t type_modifier = 0;
  std::int16_t format = 0;
};
struct RowDescription {
  std::vector<FieldDescription> fields;
};

// One row as the server sent it. The cells are slices of the received frame,
// which the row keeps rather than copies.
struct DataRow {
  struct Cell {
    std::uint32_t offset;  // into `frame`
    std::int32_t length;   // -1: SQL NULL
  };
  std::vector<std::uint8_t> frame;
  std::vector<Cell> cells;

  std::size_t size() const { return cells.size(); }
  bool is_null(std::size_t i) const { return cells[i].length < 0; }
  std::string_view text(std::size_t i) const {
    const auto& c = cells[i];
    if (c.length < 0) return {};
    return {reinterpret_cast<const char*>(frame.data()) + c.offset, static_cast<std::size_t>(c.length)};
  }
};

struct ParseComplete {};
struct BindComplete {};
struct CloseComplete {};
struct PortalSuspended {};
struct NoData {};
struct ParameterDescription {
  std::vector<std::uint32_t> types;
};
struct NotificationResponse {
  std::int32_t process_id = 0;
  std::string channel;
  std::string payload;
};
struct CopyData {
  std::string data;
};
struct CopyFail {
  std::string message;
};
struct CopyDone {};
struct CopyResponse {
  enum class Direction { In, Out, Both } direction;
  std::int8_t format = 0;
  std::vector<std::int16_t> column_formats;
};
// Decoded and then dropped by the transport.
struct ParameterStatus {
  std::string name, value;
};
struct BackendKeyData {
  std::int32_t process_id = 0, secret_key = 0;
};
struct NoticeResponse {
  std::vector<ErrorField> fields;
};

using BackendMessage =
    std::variant<Authentication, ErrorResponse, ReadyForQuery, CommandComplete, EmptyQueryResponse, RowDescription,
                 DataRow, ParseComplete, BindComplete, CloseComplete, PortalSuspended, NoData, ParameterDescription,
                 NotificationResponse, CopyData, CopyFail, CopyDone, CopyResponse, ParameterStatus, BackendKeyData,
                 NoticeResponse>;

// The largest frame we accept. The server builds every message in one
// allocation of at most 1 GiB, so anything longer is not a real message.
inline constexpr std::int32_t kMaxMessageLength = 0x40000000;
// The largest frame of any other kind than a DataRow: descriptions, tags,
// notices and errors are a few kilobytes from a real server (an error's
// context quotes at most a statement), and a notice or error of the
// protocol's full size would cost a gigabyte for one report.
inline constexpr std::int32_t kMaxReportLength = 16 << 20;

// Decodes one whole frame (type byte, length, body). Every length inside the
// body is checked against the frame; nothing is read past it.
Result<BackendMessage, PgsqError> decode_backend_message(std::vector<std::uint8_t> frame);
// The same from a frame that stays where it is (the read buffer): only a
// DataRow, which keeps its frame, copies it.
Result<BackendMessage, PgsqError> decode_backend_message_at(std::span<const std::uint8_t> frame);

// "Authentication(SASL { mechanisms: [...] })", "CopyInResponse { ... }", ...
std::string debug_text(const BackendMessage& message);
std::string debug_text(const Authentication& auth);  // "KerberosV5", "SASLFinal { ... }"

// Cells of a DataRow body, validated against the body (`data_row_cells`).
Result<std::vector<DataRow::Cell>, PgsqError> data_row_cells(std::span<const std::uint8_t> frame, std::size_t body_at);

// ---- frontend ----
// Each encoder appends one complete message to `out`. A text that holds a zero
// byte cannot be sent as a C string and is refused before anything is written.

inline constexpr std::int32_t kProtocolVersion = 196608;  // 3.0
inline constexpr std::int32_t kSslRequestCode = 80877103;

void encode_ssl_request(std::vector<std::uint8_t>& out);
Result<void, PgsqError> encode_startup(std::vector<std::uint8_t>& out, const std::map<std::string, std::string>& params);
Result<void, PgsqError> encode_password(std::vector<std::uint8_t>& out, std::string_view password);
Result<void, PgsqError> encode_sasl_initial_response(std::vector<std::uint8_t>& out, std::string_view mechanism,
                                                     std::string_view data);
void encode_sasl_response(std::vector<std::uint8_t>& out, std::string_view data);
Result<void, PgsqError> encode_query(std::vector<std::uint8_t>& out, std::string_view sql);

}  // namespace velmorine::pgsq

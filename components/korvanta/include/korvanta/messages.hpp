// The messages of the Korvanta protocol. There is no outer frame: every
// message is a tag byte followed by fields whose lengths are fixed or
// announced in front of them, so a reader must parse it whole to find the
// next one.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace velmorine::korvanta {

// What the client sends after the handshake; the tag byte is the variant's
// index (tag 0, with no payload, is never sent by this client).
struct NoRequest {};
struct CloseRequest {};
struct ExecuteRequest {
  std::string sql;
};
struct QueryRequest {
  std::string sql;
};
struct TransactionRequest {
  std::vector<std::string> statements;
};
using KorvantaRequest = std::variant<NoRequest, CloseRequest, ExecuteRequest, QueryRequest, TransactionRequest>;

struct KorvantaColumn {
  std::string name;
  std::string datatype;
  friend bool operator==(const KorvantaColumn&, const KorvantaColumn&) = default;
};

// One cell as received. Text keeps its bytes unchecked: the adapter checks
// them when it turns them into cells.
struct KorvantaBlob {
  std::vector<std::uint8_t> bytes;
  friend bool operator==(const KorvantaBlob&, const KorvantaBlob&) = default;
};
struct KorvantaText {
  std::vector<std::uint8_t> bytes;
  friend bool operator==(const KorvantaText&, const KorvantaText&) = default;
};
using KorvantaValue = std::variant<std::monostate, std::int64_t, double, KorvantaBlob, KorvantaText>;

// The second part of a Query reply: every cell row after row.
struct KorvantaQueryResult {
  std::vector<KorvantaColumn> columns;
  std::vector<KorvantaValue> values;
  std::uint64_t rows_affected = 0;
  std::uint64_t duration = 0;
};

// The greeting's content; only major 1 is spoken.
struct Version {
  std::uint8_t major = 0;
  std::uint8_t minor = 0;
};

// SQLite's open-flag combinations the open request carries.
inline constexpr std::uint32_t open_flags_readonly = 0x8041;   // READONLY | URI | NOMUTEX
inline constexpr std::uint32_t open_flags_readwrite = 0x8046;  // READWRITE | CREATE | URI | NOMUTEX

inline constexpr std::size_t nonce_size = 16;
inline constexpr std::size_t key_size = 32;

}  // namespace velmorine::korvanta

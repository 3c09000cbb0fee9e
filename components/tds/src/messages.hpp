// The client's requests as message payloads (without packet headers), and
// the pre-login answer's one field this client needs.
#pragma once

#include <tds/config.hpp>
#include <tds/error.hpp>
#include <runtime/result.hpp>

#include <cstdint>
#include <span>
#include <string>

namespace velmorine::tds {

namespace packet_type {
constexpr std::uint8_t SqlBatch = 0x01, Rpc = 0x03, Reply = 0x04, Login7 = 0x10, Sspi = 0x11, PreLogin = 0x12;
}

// The pre-login ENCRYPTION values.
namespace encryption {
constexpr std::uint8_t Off = 0x00, On = 0x01, NotSupported = 0x02, Required = 0x03;
}

std::string prelogin_request();
// The ENCRYPTION value of a pre-login answer.
Result<std::uint8_t, TdsError> prelogin_encryption(std::span<const std::uint8_t> answer);

inline constexpr std::uint32_t requested_packet_size = 4096;
// `sspi`: the first security token of an integrated login (else empty).
std::string login7_request(const ClientConfig& config, std::string_view sspi = {});

std::string sql_batch_request(std::string_view sql, std::uint64_t transaction);
std::string executesql_request(std::string_view sql, std::uint64_t transaction);

}  // namespace velmorine::tds

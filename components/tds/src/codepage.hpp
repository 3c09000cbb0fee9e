// Single-byte and multi-byte texts of char, varchar and text columns, decoded
// by the code page their collation names.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace velmorine::tds {

std::string decode_collated(std::span<const std::uint8_t> bytes, const std::array<std::uint8_t, 5>& collation);

}  // namespace velmorine::tds

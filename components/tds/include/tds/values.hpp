// The text forms of the values that have no number kind of their own. Each
// takes the wire value's parts, so tests can state the cases directly.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace velmorine::tds {

// "0001-01-01" for day 0; the day count starts at 0001-01-01.
std::string date_text(std::int64_t days_since_year_one);
// "9:05:00.0": hour without a leading zero, the fraction's trailing zeros
// dropped but at least one digit kept.
std::string time_text(std::uint64_t nanoseconds_since_midnight);
// "+05:30:00", "-00:30:00".
std::string offset_text(std::int32_t minutes);
// A scaled integer given as its little-endian magnitude; "123.0" for a scale
// of 0, exactly `scale` fraction digits otherwise.
std::string decimal_text(bool negative, std::span<const std::uint8_t> magnitude_le, std::uint8_t scale);
// money and smallmoney: the stored integer in ten-thousandths, as exact text
// with four fraction digits.
std::string money_text(std::int64_t ten_thousandths);
// The 8-4-4-4-12 lower-case text in the order SQL Server displays it.
std::string guid_text(std::span<const std::uint8_t, 16> bytes);

// The day count from 0001-01-01 of a day counted from 1900-01-01.
constexpr std::int64_t days_from_1900(std::int64_t days) { return days + 693595; }

}  // namespace velmorine::tds

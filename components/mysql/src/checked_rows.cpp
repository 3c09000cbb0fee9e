#include "checked_rows.hpp"

#include <mysql.h>
#include <errmsg.h>

#include <cstring>
#include <mutex>
#include <utility>

namespace velmorine::mysql {
namespace {

thread_local std::optional<std::string> ragged_row;

// A length of more than one byte, NULL or one that runs past `end`: see
// length_at.
std::optional<unsigned long long> long_length_at(unsigned char*& pos, const unsigned char* end) {
  if (pos >= end) return std::nullopt;
  const unsigned char lead = *pos;
  if (lead < 0xFB) {
    ++pos;
    return lead;
  }
  if (lead == 0xFB) {
    ++pos;
    return NULL_LENGTH;
  }
  if (lead == 0xFF) return std::nullopt;
  const std::size_t size = lead == 0xFC ? 2 : lead == 0xFD ? 3 : 8;
  if (static_cast<std::size_t>(end - pos) < 1 + size) return std::nullopt;
  ++pos;
  unsigned long long v = 0;
  for (std::size_t i = 0; i < size; ++i) v |= static_cast<unsigned long long>(pos[i]) << (8 * i);
  pos += size;
  return v;
}

// The length-encoded integer at `pos`, or nothing when its bytes run past
// `end`. NULL (0xFB) reads as NULL_LENGTH. The one-byte length of most
// values is read here, inlined into the row reader's loop.
inline std::optional<unsigned long long> length_at(unsigned char*& pos, const unsigned char* end) {
  if (pos < end && *pos < 0xFB) [[likely]]
    return *pos++;
  return long_length_at(pos, end);
}

// The values a row packet holds, counted to its end (or to where one runs
// past it).
unsigned long long values_in(unsigned char* pos, const unsigned char* end) {
  unsigned long long n = 0;
  while (pos < end) {
    auto length = length_at(pos, end);
    if (!length) break;
    ++n;
    if (*length == NULL_LENGTH) continue;
    if (*length > static_cast<unsigned long long>(end - pos)) break;
    pos += *length;
  }
  return n;
}

int refuse(MYSQL* mysql, unsigned long long values, unsigned int columns) {
  ragged_row = "a row holds " + std::to_string(values) + " values but the result has " + std::to_string(columns) +
               " columns";
  mysql->net.last_errno = CR_UNKNOWN_ERROR;
  std::strncpy(mysql->net.last_error, "Unknown error", MYSQL_ERRMSG_SIZE - 1);
  return -1;
}

// The library's own row reader, with the count of the packet's values
// checked: each value into `row` and `lengths` (NULL as a null pointer and
// length 0), every value's bytes followed by a NUL as the library leaves
// them, and the end-of-rows packet taking the server's status as it does.
int read_checked_row(MYSQL* mysql, unsigned int fields, MYSQL_ROW row, unsigned long* lengths) {
  const unsigned long packet = mysql_net_read_packet(mysql);
  if (packet == packet_error) return -1;
  unsigned char* pos = mysql->net.read_pos;
  if (packet <= 8 && pos[0] == 254) {
    mysql->warning_count = static_cast<unsigned int>(pos[1] | pos[2] << 8);
    mysql->server_status = static_cast<unsigned int>(pos[3] | pos[4] << 8);
    return 1;
  }
  unsigned char* const start = pos;
  const unsigned char* const end = pos + packet;
  unsigned char* prev = nullptr;
  for (unsigned int field = 0; field < fields; ++field) {
    auto length = length_at(pos, end);
    if (!length) return refuse(mysql, values_in(start, end), fields);
    if (*length == NULL_LENGTH) {
      row[field] = nullptr;
      lengths[field] = 0;
    } else {
      if (*length > static_cast<unsigned long long>(end - pos)) {
        // A value longer than what is left: the packet is cut, not ragged.
        mysql->net.last_errno = CR_UNKNOWN_ERROR;
        std::strncpy(mysql->net.last_error, "Unknown error", MYSQL_ERRMSG_SIZE - 1);
        return -1;
      }
      row[field] = reinterpret_cast<char*>(pos);
      pos += *length;
      lengths[field] = static_cast<unsigned long>(*length);
    }
    if (prev) *prev = 0;
    prev = pos;
  }
  if (pos != end) return refuse(mysql, fields + values_in(pos, end), fields);
  row[fields] = reinterpret_cast<char*>(prev) + 1;
  *prev = 0;  // the read buffer holds a byte past every packet
  return 0;
}

}  // namespace

void check_row_value_counts(MYSQL* handle) {
  static st_mariadb_methods checked;
  static std::once_flag once;
  std::call_once(once, [handle] {
    checked = *handle->methods;
    checked.db_read_one_row = read_checked_row;
  });
  handle->methods = &checked;
}

std::optional<std::string> take_ragged_row() { return std::exchange(ragged_row, std::nullopt); }

}  // namespace velmorine::mysql

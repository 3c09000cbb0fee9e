// Reading one key out of a dotenv file, in the common dotenv format:
// KEY=VALUE lines, "export" prefixes, '#' comments, single quotes taken
// literally, double quotes with backslash escapes, quoted values over several
// lines and $NAME / ${NAME} substitution (process environment first, then the
// entries above in the same file). Entries that cannot be parsed, and lines
// that are not UTF-8, are skipped rather than reported.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmorine::secret_resolve {

// The value of the first entry whose key is `key` (byte for byte), or none.
std::optional<std::string> find_dotenv_value(std::string_view file_bytes, std::string_view key);

}  // namespace velmorine::secret_resolve

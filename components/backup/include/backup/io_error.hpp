// The diagnostic rendering of an I/O error that the backup page shows for a
// tool that cannot be started and for a backup file that cannot be written:
//   Os { code: 2, kind: NotFound, message: "No such file or directory" }
//   Custom { kind: InvalidData, error: "..." }
#pragma once

#include <string>
#include <string_view>

namespace velmorine::backup {

// The kind name of a system error number ("NotFound", "PermissionDenied", ...,
// "Uncategorized").
std::string_view io_error_kind(int code);

// The system-error form for an errno value.
std::string os_error_text(int code);

// The form of an error raised with a text of its own.
std::string custom_error_text(std::string_view kind, std::string_view text);

// A text between double quotes with backslash escapes, as these forms quote.
std::string debug_quoted(std::string_view text);

}  // namespace velmorine::backup

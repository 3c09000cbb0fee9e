// The media type of a file-name extension: the system's table
// (/etc/mime.types, Debian's media-types), with a few entries of our own
// that take precedence where the two differ or the system has none.
#pragma once

#include <istream>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace velmorine::kvdb {

// Extensions in lower case to their media type.
using MediaTypeTable = std::map<std::string, std::string, std::less<>>;

// Reads a table in the mime.types form: a media type followed by its
// extensions on one line, blanks between, '#' starting a comment. An
// extension listed again keeps its first type.
MediaTypeTable read_mime_types(std::istream& in);

// The type of an extension (any letter case), or none: our entries first,
// then the system table, read once on first use (a missing file is an empty
// table).
std::optional<std::string> media_type_of(std::string_view extension);

}  // namespace velmorine::kvdb

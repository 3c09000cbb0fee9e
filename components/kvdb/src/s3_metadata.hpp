// User metadata values as S3 carries them: header values are US-ASCII, so a
// value with any other character travels as RFC 2047 encoded-words of its
// UTF-8 bytes ("=?UTF-8?B?w7w=?="), the form S3 documents and AWS's SDKs
// send; such a value read back is decoded again.
#pragma once

#include <string>
#include <string_view>

namespace velmorine::kvdb::s3 {

// ASCII values unchanged; others as base64 encoded-words of at most 75
// characters each, split between whole characters, joined by one space.
std::string encode_metadata_value(std::string_view value);

// A value made only of encoded-words (charset UTF-8, B or Q encoding,
// blanks between them) whose bytes are UTF-8 becomes that text; any other
// value is returned unchanged.
std::string decode_metadata_value(std::string value);

}  // namespace velmorine::kvdb::s3

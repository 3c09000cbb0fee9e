// The options record of every connection kind. Records are plain values
// that own their texts and sub-records. Texts stay exactly as they arrive:
// nothing is trimmed, an empty text is a value, and a secret reference
// ("env:", "file:", "exec:") stays unresolved here.
//
// The member order of every record is its JSON order: the order the writer
// emits, the element order of the array form, and the order in which missing
// fields are looked for. The defaults are those of a new connection created
// by the connection page.
//
// Each kind's record lives in a file of its own in kinds/, together with the
// record's JSON fields (json_schema.hpp reads that part) and a filled-in
// sample for the tests (samples.hpp reads that part). A file is read one
// part at a time: the reader defines VELMORINE_KIND_RECORD, _FIELDS or
// _SAMPLE and includes the list of the folder's files, which the build
// writes from the folder itself; so a new kind is its line in kinds.inc and
// its file here, and nothing else in this component. Include this header,
// json_schema.hpp or samples.hpp, never a kind's file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include <connection_config/proxy.hpp>
#include <connection_config/tls.hpp>

namespace velmorine::connection_config {

using Port = std::optional<std::uint16_t>;

// The scheme of the kinds spoken to over HTTP, written "http" or "https".
enum class HttpProtocol { Http, Https };

}  // namespace velmorine::connection_config

#define VELMORINE_KIND_RECORD
#include <connection_config/kind_files.inc>
#undef VELMORINE_KIND_RECORD

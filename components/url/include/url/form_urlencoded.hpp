// application/x-www-form-urlencoded, the way URL queries carry name/value
// pairs: a blank is "+", ASCII letters, digits and "*-._" stay, every other
// byte of the UTF-8 text is "%XX".
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmorine::url {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// Appends one serialized byte string (a name or a value).
void form_urlencoded_append(std::string& out, std::string_view text);

// "name=value&name=value", in the given order; "" for no pairs.
std::string form_urlencoded_serialize(const QueryPairs& pairs);

// Splits on "&" (empty pieces are skipped), a piece at its first "=" (none:
// the value is ""), turns "+" into a blank, decodes percent-escapes and reads
// the bytes as UTF-8 with ill-formed parts as U+FFFD. Pairs in their order,
// repeated names included.
QueryPairs form_urlencoded_parse(std::string_view input);

}  // namespace velmorine::url

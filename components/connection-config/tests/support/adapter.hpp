// The few calls the test tables make into the component, in one place.
#pragma once

#include <string>
#include <string_view>

namespace conncfg_test {

struct Outcome {
  bool ok = false;
  std::string text;  // the configuration as written again, or the error text
};

// A stored configuration: the decrypted JSON text.
Outcome read_stored(std::string_view whole);
// A command argument: the text is parsed as the command layer parses it.
Outcome read_argument(std::string_view whole);

std::string_view canonical_kind_name(std::string_view accepted_name);

}  // namespace conncfg_test

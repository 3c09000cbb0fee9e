// The line a benchmark prints for each of its goals, in the one form that
// `make bench` (scripts/run-benchmarks.sh) collects from every benchmark:
//
//   bench-result: <name> <measured> <op> <goal> <unit>
//
// <op> is one of <=, <, >=, >; <unit> is "x" for a ratio, else the unit of
// an absolute figure ("ms"). Everything else a benchmark prints is for the
// reader and is kept in its log.
#pragma once

#include <cstdio>
#include <string_view>

namespace velmorine::bench {

enum class Goal { AtMost, Below, AtLeast, Above };

inline const char* goal_op(Goal g) {
  switch (g) {
    case Goal::AtMost: return "<=";
    case Goal::Below: return "<";
    case Goal::AtLeast: return ">=";
    case Goal::Above: return ">";
  }
  return "?";
}

inline void report(std::string_view name, double measured, Goal goal, double target,
                   std::string_view unit = "x") {
  std::printf("bench-result: %.*s %.3f %s %g %.*s\n", static_cast<int>(name.size()), name.data(), measured,
              goal_op(goal), target, static_cast<int>(unit.size()), unit.data());
  std::fflush(stdout);
}

}  // namespace velmorine::bench

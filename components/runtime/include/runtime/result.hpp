// Errors are values: every fallible operation returns Result<T, E> where E is
// the calling component's error type. tl::expected is the vocabulary type until
// std::expected is available on every compiler we build with.
#pragma once

#include <tl/expected.hpp>

namespace velmorine {

template <class T, class E>
using Result = tl::expected<T, E>;

template <class E>
using Unexpected = tl::unexpected<E>;

template <class E>
Unexpected<std::decay_t<E>> fail(E&& e) {
  return Unexpected<std::decay_t<E>>(std::forward<E>(e));
}

}  // namespace velmorine

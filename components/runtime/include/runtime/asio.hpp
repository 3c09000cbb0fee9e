// The one place that spells out which Asio we use, so the rest of the tree
// writes `asio::` and `awaitable<T>`.
#pragma once

#include <boost/asio.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>

namespace velmorine {
namespace asio = boost::asio;
template <class T = void>
using awaitable = asio::awaitable<T>;
}  // namespace velmorine

// Precompiled once and used by every component library: Boost.Asio, as
// runtime/asio.hpp includes it, whose parsing was a third of the time of
// most units. Only that: a unit sees nothing here that the event loop's
// header would not give it anyway (a wider set of standard headers made
// argument-dependent lookup find std::quoted beside a unit's own quoted()).
// Installed headers only, so editing a component never rebuilds it.
#pragma once

#include <boost/asio.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>

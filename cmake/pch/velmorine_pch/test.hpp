// Precompiled once for every test executable: the libraries' set and GoogleTest.
#pragma once

#include <velmorine_pch/library.hpp>

#include <gtest/gtest.h>

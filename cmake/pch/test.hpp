// Precompiled once for every test executable: the library set and GoogleTest.
#pragma once

#include "library.hpp"

#include <gtest/gtest.h>

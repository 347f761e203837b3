#pragma once
// What nearly every test file includes, precompiled once per test executable
// (tests/CMakeLists.txt). Only stable system headers belong here: a change to this file
// rebuilds every test.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

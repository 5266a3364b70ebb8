// Precompiled for the test programs without Qt; see cmake/KvezoPch.cmake.
#pragma once
#include "Std.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

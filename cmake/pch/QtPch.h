// Precompiled for the libraries, programs and benchmarks with Qt; see cmake/KvezoPch.cmake.
#pragma once
#include "Std.h"

#include "Qt.h"

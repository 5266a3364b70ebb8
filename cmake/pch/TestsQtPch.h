// Precompiled for the test programs with Qt; see cmake/KvezoPch.cmake.
#pragma once
#include "Std.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Qt.h"

#include <QTest>

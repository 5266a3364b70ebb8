#pragma once
// Mouse cursors by number, as the panels ask for them: the four stock shapes below 2 and
// the program's own at 2 to 10. The host widgets turn a number into a platform cursor.

#include <cstdint>

using TCursor = int;

inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crHandPoint = -21;
inline constexpr TCursor crSizeNS = -7;
inline constexpr TCursor crSizeWE = -9;

inline constexpr TCursor crVScale = 2;
inline constexpr TCursor crLeftBound = 3;
inline constexpr TCursor crRightBound = 4;
inline constexpr TCursor crHCenter = 5;
inline constexpr TCursor crHSpan = 6;
inline constexpr TCursor crScrollDown = 7;
inline constexpr TCursor crScrollUp = 8;
inline constexpr TCursor crVReference = 9;
inline constexpr TCursor crVPosition = 10;

// The cursor a graph panel shows in a hit state; crDefault for states past the table.
TCursor HitStateCursor(std::uint8_t state);

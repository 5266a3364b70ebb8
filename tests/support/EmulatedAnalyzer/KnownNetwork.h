#pragma once
// The device under test the emulated analyzer measures unless told otherwise: a passive
// two-port with delays, smooth enough that a point's frequency error within the
// synthesizers' tolerance changes nothing visible, varied enough that a swapped port or a
// lost conjugation shows.

#include <array>
#include <complex>
#include <numbers>

inline std::array<std::complex<double>, 4> KnownNetwork(double hz) {
  auto delayed = [hz](double magnitude, double seconds) {
    return std::polar(magnitude, -2 * std::numbers::pi * hz * seconds);
  };
  const std::complex<double> s21 = delayed(0.7, 0.8e-9);
  return {delayed(0.2, 0.13e-9) + 0.05, s21, s21, delayed(0.15, 0.21e-9) - 0.03};
}

#pragma once
// Channel 1's traces read over the automation socket after a triggered sweep, and their
// comparison with what the box's network must show.

#include <gtest/gtest.h>

#include <complex>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/EmulatedAnalyzer/ProgramOnBed.h"

// Channel 1's traces as the program shows them after one whole sweep started now: the
// frequencies, then S11 and S21 as complex values.
struct TSweptTraces {
  std::vector<double> Frequencies;
  std::vector<std::complex<double>> S11, S21;
};

inline std::vector<std::complex<double>> Complexes(const Variant& value) {
  std::vector<std::complex<double>> out;
  if (value.kind() != Variant::Kind::DoubleArray) return out;
  const std::vector<double>& pairs = value.asDoubles();
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) out.emplace_back(pairs[i], pairs[i + 1]);
  return out;
}

inline TSweptTraces SweepChannelOne(TProgramOnBed& program, int points) {
  TSweptTraces traces;
  for (const std::string& call : {std::string("SCPI.SENSe(1).SWEep.POINts = ") + std::to_string(points),
                                  std::string("SCPI.CALCulate(1).PARameter(1).COUNt = 2"),
                                  std::string("SCPI.CALCulate(1).PARameter(1).DEFine = \"S11\""),
                                  std::string("SCPI.CALCulate(1).PARameter(2).DEFine = \"S21\""),
                                  std::string("SCPI.TRIGger.SEQuence.SOURce = \"BUS\""),
                                  std::string("SCPI.TRIGger.SEQuence.SINGle()")}) {
    const TReplyFrame reply = program.Call(call);
    EXPECT_EQ(reply.Status, 0u) << call << ": " << reply.Message;
  }
  const TReplyFrame frequencies = program.Call("SCPI.SENSe(1).FREQuency.DATA ?");
  if (frequencies.Value.kind() == Variant::Kind::DoubleArray) traces.Frequencies = frequencies.Value.asDoubles();
  for (int trace : {1, 2}) {
    EXPECT_EQ(program.Call("SCPI.CALCulate(1).PARameter(" + std::to_string(trace) + ").SELect()").Status, 0u);
    (trace == 1 ? traces.S11 : traces.S21) = Complexes(program.Call("SCPI.CALCulate(1).SELected.DATA.SDATa ?").Value);
  }
  return traces;
}

// The readings travel as single-precision floats: a ratio of two keeps about seven digits.
inline void ExpectNear(const std::vector<std::complex<double>>& shown, const std::vector<double>& frequencies,
                const std::function<std::complex<double>(double)>& expected, const char* name) {
  ASSERT_EQ(shown.size(), frequencies.size()) << name;
  double worst = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const std::complex<double> want = expected(frequencies[i]);
    const double error = std::abs(shown[i] - want) / std::max(1.0, std::abs(want));
    worst = std::max(worst, error);
    EXPECT_LT(error, 2e-6) << name << " point " << i << " at " << frequencies[i] << " Hz: " << shown[i]
                           << " instead of " << want;
    if (error >= 2e-6) break;
  }
  ::testing::Test::RecordProperty(std::string("worst relative error ") + name, std::to_string(worst));
}

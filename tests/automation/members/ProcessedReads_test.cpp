// What a client reads of a channel that sweeps on its own, at every reply block of a
// continuous sweep: each point processed as the channel's settings say (the calibration,
// then the impedance conversion, de-embedding or embedding on either port or both) from
// one measurement of that point, never a point half processed. Each value is checked
// against the test's own formulas applied to the point's raw readings, through the data
// queries, the formatted data made anew and the Touchstone export.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "core/FObject.h"
#include "engine/ranges/CorrRange.h"
#include "engine/ranges/FixtParam.h"
#include "engine/ranges/ScanRange.h"
#include "tests/automation/PathCalls.h"
#include "tests/support/HeadlessModel.h"
#include "traces/Trace.h"

namespace {

using Z = std::complex<double>;
// A two-port's S-matrix by rows: S11, S12, S21, S22.
using TS = std::array<Z, 4>;
// A 2 x 2 matrix by rows.
using TM = std::array<Z, 4>;

constexpr double Z0 = 50;

TM Mul(const TM& a, const TM& b) {
  return {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2], a[2] * b[1] + a[3] * b[3]};
}
TM Inv(const TM& a) {
  const Z d = a[0] * a[3] - a[1] * a[2];
  return {a[3] / d, -a[1] / d, -a[2] / d, a[0] / d};
}

// Chain (ABCD) parameters at the system impedance: they cascade by multiplication, and are
// not the transfer matrices the program uses.
TM ToAbcd(const TS& s) {
  const Z s11 = s[0], s12 = s[1], s21 = s[2], s22 = s[3];
  const Z d = 2.0 * s21;
  return {((1.0 + s11) * (1.0 - s22) + s12 * s21) / d, Z0 * ((1.0 + s11) * (1.0 + s22) - s12 * s21) / d,
          ((1.0 - s11) * (1.0 - s22) - s12 * s21) / (Z0 * d), ((1.0 - s11) * (1.0 + s22) + s12 * s21) / d};
}
TS FromAbcd(const TM& m) {
  const Z a = m[0], b = m[1] / Z0, c = m[2] * Z0, d = m[3];
  const Z den = a + b + c + d;
  return {(a + b - c - d) / den, 2.0 * (a * d - b * c) / den, 2.0 / den, (-a + b - c + d) / den};
}
TS Reversed(const TS& s) { return {s[3], s[2], s[1], s[0]}; }

// Port k at impedance z[k] instead of the system's: through the impedance matrix.
TS Renormalized(const TS& s, const std::array<double, 2>& z) {
  const TM ps{1.0 + s[0], s[1], s[2], 1.0 + s[3]};
  const TM ms{1.0 - s[0], -s[1], -s[2], 1.0 - s[3]};
  TM zm = Mul(ps, Inv(ms));
  for (Z& v : zm) v *= Z0;
  const TM minus{zm[0] - z[0], zm[1], zm[2], zm[3] - z[1]};
  const TM plus{zm[0] + z[0], zm[1], zm[2], zm[3] + z[1]};
  const TM g = Mul(minus, Inv(plus));
  // Power waves: b = D (Z - R) i and a = D (Z + R) i with D = diag(1 / (2 sqrt(R))).
  const double r0 = std::sqrt(z[0]), r1 = std::sqrt(z[1]);
  return {g[0], g[1] * r1 / r0, g[2] * r0 / r1, g[3]};
}

// --- The set-ups ---------------------------------------------------------------------------

enum class TStep { ZConversion, Deembedding, Embedding };
enum class TCal { None, OnePort, TwoPort };

// Networks at every frequency the demo sweeps: port 1's and port 2's, each as its file
// has it (port 1 towards the instrument).
const TS Network1{Z(0.05, 0.02), Z(0.88, -0.2), Z(0.88, -0.2), Z(0.04, -0.03)};
const TS Network2{Z(-0.03, 0.05), Z(0.3, 0.75), Z(0.3, 0.75), Z(0.06, 0.01)};
const std::array<double, 2> Impedance{75, 25};

// Error terms, the same at every point: ER, ED, ES of the reflection paths and ET, EX, EL
// of the transmission paths, by path (S11, S21, S12, S22).
const std::array<std::array<Z, 3>, 4> Terms{{
    {Z(0.92, 0.1), Z(0.04, -0.02), Z(0.08, 0.05)},
    {Z(0.85, -0.3), Z(1e-4, 2e-4), Z(0.06, -0.04)},
    {Z(0.8, 0.25), Z(-2e-4, 1e-4), Z(0.05, 0.07)},
    {Z(0.95, -0.05), Z(-0.03, 0.01), Z(0.07, -0.06)},
}};

struct TRow {
  std::string Name;
  TStep Step;
  int Ports;  // 1 port 1, 2 port 2, 3 both
  TCal Cal;
  int Points;
  // The traces' parameters: all four, or one that lets the step act on its reply alone.
  TMeasureMask Mask = Measure::SParameters;
};

Z AsZ(const TComplex& c) { return {c.Re, c.Im}; }

// The calibration's correction of the raw readings.
TS Corrected(const TS& raw, TCal cal) {
  const auto& t = Terms;
  switch (cal) {
    case TCal::None:
      return raw;
    case TCal::OnePort: {
      // Port 1's reflection alone; the rest as measured.
      const Z m = raw[0] - t[0][1];
      return {m / (t[0][0] + t[0][2] * m), raw[1], raw[2], raw[3]};
    }
    case TCal::TwoPort: {
      const Z a = (raw[0] - t[0][1]) / t[0][0], b = (raw[2] - t[1][1]) / t[1][0];
      const Z c = (raw[1] - t[2][1]) / t[2][0], d = (raw[3] - t[3][1]) / t[3][0];
      const Z es1 = t[0][2], es2 = t[3][2], elf = t[1][2], elr = t[2][2];
      const Z den = (1.0 + a * es1) * (1.0 + d * es2) - b * c * elf * elr;
      return {(a * (1.0 + d * es2) - elf * b * c) / den, c * (1.0 + a * (es1 - elr)) / den,
              b * (1.0 + d * (es2 - elf)) / den, (d * (1.0 + a * es1) - elr * b * c) / den};
    }
  }
  return raw;
}

TS Processed(const TS& raw, const TRow& row) {
  TS s = Corrected(raw, row.Cal);
  const bool one = row.Ports & 1, two = row.Ports & 2;
  switch (row.Step) {
    case TStep::ZConversion:
      return Renormalized(s, {one ? Impedance[0] : Z0, two ? Impedance[1] : Z0});
    case TStep::Deembedding: {
      TM m = ToAbcd(s);
      if (one) m = Mul(Inv(ToAbcd(Network1)), m);
      if (two) m = Mul(m, Inv(ToAbcd(Network2)));
      return FromAbcd(m);
    }
    case TStep::Embedding: {
      // Port 2's network faces the device with its own port 2.
      TM m = ToAbcd(s);
      if (one) m = Mul(ToAbcd(Network1), m);
      if (two) m = Mul(m, ToAbcd(Reversed(Network2)));
      return FromAbcd(m);
    }
  }
  return s;
}

std::string NetworkText(const TS& s) {
  std::ostringstream text;
  text.precision(17);
  text << "# Hz S RI R 50\r\n";
  for (double f : {1.0, 1e11}) {
    text << f;
    for (const Z& v : {s[0], s[2], s[1], s[3]}) text << ' ' << v.real() << ' ' << v.imag();
    text << "\r\n";
  }
  return text.str();
}

// The S-parameter codes in the order of TS.
constexpr std::array<TMeasParam, 4> Parameters{MeasParam::S11, MeasParam::S12, MeasParam::S21, MeasParam::S22};
constexpr std::array<const char*, 4> ParameterTexts{"S11", "S12", "S21", "S22"};

class ProcessedReadsTest : public ::testing::Test {
 protected:
  TChannel& Channel() const { return Program.Channel(0); }
  TScanRange& Range() const { return *Channel().Range; }

  void SetUp() override {
    ASSERT_TRUE(Program.PumpUntilReady());
    // The lowest bandwidth the model has: the demo's noise is then far below what the
    // checks tell apart, so a point's readings of two sweeps in a row agree to it.
    Range().SetIFBW(Device ? Device->MinIFBW : 10.0);
    Range().OnPointsUpdated = [this, inner = std::move(Range().OnPointsUpdated)](bool& redraw) {
      if (inner) inner(redraw);
      ++Blocks;
    };
  }

  void SetUpRow(const TRow& row) {
    TScanRange& range = Range();
    range.BeginUpdate();
    range.SetPoints(row.Points);
    // The traces: as many as the mask has parameters, in the order of TS.
    std::vector<int> wanted;
    for (int k = 0; k < 4; ++k)
      if (row.Mask & MaskBit(k)) wanted.push_back(k);
    Channel().SetTraceCount(static_cast<int>(wanted.size()));
    for (std::size_t t = 0; t < wanted.size(); ++t)
      Channel().Trace(static_cast<int>(t))->SetParameter(Parameters[static_cast<std::size_t>(wanted[t])]);
    Shown = wanted;
    for (int path = 0; path < 4; ++path) range.SetCorrRange(path, TOwned<TCorrRange>());
    if (row.Cal != TCal::None) {
      const TCalType type = row.Cal == TCal::OnePort ? TCalType::FullOnePort : TCalType::FullTwoPort;
      for (int path : row.Cal == TCal::OnePort ? std::vector<int>{0} : std::vector<int>{0, 1, 2, 3}) {
        TOwned<TCorrRange> terms = MakeOwned<TCorrRange>(type, range.SweepView());
        for (int i = 0; i < terms->Count(); ++i) {
          const auto& t = Terms[static_cast<std::size_t>(path)];
          terms->Point(i).Term1 = {t[0].real(), t[0].imag()};
          terms->Point(i).Term2 = {t[1].real(), t[1].imag()};
          terms->Point(i).Term3 = {t[2].real(), t[2].imag()};
        }
        range.SetCorrRange(path, std::move(terms));
      }
    }
    range.SetCorrectionEnabled(row.Cal != TCal::None);
    range.SetZConvEnabled(false);
    for (int port = 0; port < 2; ++port) {
      range.SetDeembEnabled(port, false);
      range.SetEmbEnabled(port, false);
    }
    for (int port = 0; port < 2; ++port) {
      if (!(row.Ports & (1 << port))) continue;
      const TS& s = port == 0 ? Network1 : Network2;
      switch (row.Step) {
        case TStep::ZConversion:
          range.SetZConvValue(port, Impedance[static_cast<std::size_t>(port)]);
          range.SetZConvEnabled(true);
          break;
        case TStep::Deembedding:
        case TStep::Embedding: {
          TFixtParam network;
          ASSERT_EQ(network.LoadFromBytes(NetworkText(s), "net.s2p"), TFixtFileFault::None);
          if (row.Step == TStep::Deembedding) {
            range.TakeDeembNetwork(port, std::move(network), "net.s2p");
            range.SetDeembEnabled(port, true);
          } else {
            range.TakeEmbNetwork(port, std::move(network), "net.s2p");
            range.SetEmbEnabled(port, true);
          }
          break;
        }
      }
    }
    if (row.Ports != 3) {
      // The other port at the system impedance: it takes no part.
      const int other = row.Ports == 1 ? 1 : 0;
      range.SetZConvValue(other, Z0);
    }
    range.EndUpdate();
  }

  static TMeasureMask MaskBit(int k) {
    constexpr std::array<TMeasureMask, 4> bits{Measure::S11, Measure::S12, Measure::S21, Measure::S22};
    return bits[static_cast<std::size_t>(k)];
  }

  TS RawOf(int i) const {
    const TScanPoint& p = *Range().ScanPoint(i);
    return {AsZ(p.RawS11), AsZ(p.RawS12), AsZ(p.RawS21), AsZ(p.RawS22)};
  }

  // A value read against the reference of its point; the first few faults are shown.
  void Expect(const char* what, int point, int k, const Z& read, const Z& expected) {
    if (std::abs(read - expected) <= Tolerance) return;
    if (AllowNotMeasured && read == Z()) return;
    ++Faults;
    if (Faults <= 5)
      ADD_FAILURE() << what << ": point " << point << " " << ParameterTexts[static_cast<std::size_t>(k)] << " reads "
                    << read << ", processed from its readings " << expected << " (block " << Blocks << ")";
  }

  // Every read a client makes, taken now.
  void CheckReads(const TRow& row) {
    const int n = Range().Count();
    std::vector<TS> expected(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) expected[static_cast<std::size_t>(i)] = Processed(RawOf(i), row);
    // The measured data of each trace.
    for (std::size_t t = 0; t < Shown.size(); ++t) {
      const int k = Shown[t];
      ASSERT_EQ(Ask("CALCulate(1).PARameter(" + std::to_string(t + 1) + ").SELect()"), "ok");
      const std::vector<double> data = Doubles("CALCulate(1).SELected.DATA.SDATa ?");
      ASSERT_EQ(data.size(), 2 * static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i)
        Expect("SDATa", i, k, {data[2 * i], data[2 * i + 1]}, expected[static_cast<std::size_t>(i)][k]);
    }
    // The active trace's formatted data, made anew from every point.
    const int k = Shown.back();
    ASSERT_EQ(Ask("CALCulate(1).SELected.FORMat = \"PHAS\""), "ok");
    ASSERT_EQ(Ask("CALCulate(1).SELected.FORMat = \"REAL\""), "ok");
    const std::vector<double> formatted = Doubles("CALCulate(1).SELected.DATA.FDATa ?");
    ASSERT_EQ(formatted.size(), 2 * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
      Expect("FDATa", i, k, {formatted[2 * i], 0.0}, {expected[static_cast<std::size_t>(i)][k].real(), 0.0});
    // The Touchstone export, in real and imaginary parts: the columns of the traces shown.
    if (row.Mask == Measure::SParameters) {
      std::istringstream text(Range().TouchstoneText(1, 0, 0));
      std::string line;
      int i = 0;
      while (std::getline(text, line)) {
        if (line.empty() || line[0] == '!' || line[0] == '#' || line[0] == '\r') continue;
        std::istringstream numbers(line);
        double f = 0;
        std::array<double, 8> v{};
        numbers >> f;
        for (double& x : v) numbers >> x;
        // The file's order: S11, S21, S12, S22.
        const std::array<int, 4> order{0, 2, 1, 3};
        for (int c = 0; c < 4; ++c)
          Expect("Touchstone", i, order[static_cast<std::size_t>(c)], {v[2 * c], v[2 * c + 1]},
                 expected[static_cast<std::size_t>(i)][order[static_cast<std::size_t>(c)]]);
        ++i;
      }
      EXPECT_EQ(i, n);
    }
  }

  // Sets the row up, lets one sweep measure it whole, then checks every read at every
  // reply block of two more sweeps.
  void RunRow(const TRow& row) {
    SCOPED_TRACE(row.Name);
    SetUpRow(row);
    if (HasFatalFailure()) return;
    TScanner& scanner = *Program.Scanner;
    const int first = scanner.CycleCount;
    ASSERT_TRUE(Program.PumpUntil([&] { return scanner.CycleCount > first; }));
    Faults = 0;
    int checked = 0;
    const int last = scanner.CycleCount + 2;
    while (scanner.CycleCount < last) {
      const int seen = Blocks;
      ASSERT_TRUE(Program.PumpUntil([&] { return Blocks != seen || scanner.CycleCount >= last; }));
      CheckReads(row);
      ++checked;
      if (HasFatalFailure()) return;
    }
    EXPECT_EQ(Faults, 0) << "of the reads at " << checked << " reply blocks";
  }

  static constexpr double Tolerance = 1e-5;
  THeadlessModel Program;
  int Blocks = 0;
  int Faults = 0;
  // Right after a change of the processing, a point may read as not measured.
  bool AllowNotMeasured = false;
  std::vector<int> Shown;
};

const char* StepName(TStep step) {
  switch (step) {
    case TStep::ZConversion: return "impedance conversion";
    case TStep::Deembedding: return "de-embedding";
    case TStep::Embedding: return "embedding";
  }
  return "";
}

TEST_F(ProcessedReadsTest, EveryReadIsOneProcessingOfOneMeasurement) {
  std::vector<TRow> rows;
  for (TStep step : {TStep::ZConversion, TStep::Deembedding, TStep::Embedding})
    for (int ports : {1, 2, 3})
      for (TCal cal : {TCal::None, TCal::OnePort, TCal::TwoPort})
        for (int points : {33, 201}) {
          const std::string name = std::string(StepName(step)) + ", ports " + std::to_string(ports) + ", " +
                                   (cal == TCal::None      ? "no calibration"
                                    : cal == TCal::OnePort ? "one-port"
                                                           : "two-port") +
                                   ", " + std::to_string(points) + " points";
          rows.push_back({name, step, ports, cal, points});
        }
  // A step of one port on that port's reflection alone acts on its reply.
  for (TStep step : {TStep::ZConversion, TStep::Deembedding, TStep::Embedding}) {
    rows.push_back({std::string(StepName(step)) + ", port 1, S11 alone", step, 1, TCal::OnePort, 201, Measure::S11});
    rows.push_back({std::string(StepName(step)) + ", port 2, S22 alone", step, 2, TCal::None, 201, Measure::S22});
  }
  for (const TRow& row : rows) {
    RunRow(row);
    if (HasFatalFailure()) return;
  }
}

// The processing changed while the channel sweeps, at a reply block in the middle of a
// sweep: every read right after the change, and at each reply block after it, gives each
// point processed as the settings now say, or as not measured where the point's last
// measurement lacks what the new processing needs (its port-2 reply still to come); once a
// sweep has measured every point again, none reads as not measured.
TEST_F(ProcessedReadsTest, AChangeOfTheProcessingReachesEveryPointAtOnce) {
  const TRow rows[] = {
      {"impedance conversion of port 2, one-port", TStep::ZConversion, 2, TCal::OnePort, 201},
      {"de-embedding of both ports", TStep::Deembedding, 3, TCal::None, 201},
      {"de-embedding of both ports, two-port", TStep::Deembedding, 3, TCal::TwoPort, 201},
      {"embedding of port 1", TStep::Embedding, 1, TCal::None, 201},
      {"impedance conversion of both ports, two-port", TStep::ZConversion, 3, TCal::TwoPort, 201},
  };
  TScanner& scanner = *Program.Scanner;
  SetUpRow(rows[0]);
  const int settled = scanner.CycleCount;
  ASSERT_TRUE(Program.PumpUntil([&] { return scanner.CycleCount > settled; }));
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    // A block well inside a sweep.
    const int cycle = scanner.CycleCount;
    ASSERT_TRUE(Program.PumpUntil([&] { return scanner.CycleCount > cycle; }));
    const int start = Blocks;
    ASSERT_TRUE(Program.PumpUntil([&] { return Blocks > start + 1 || scanner.CycleCount > cycle + 1; }));
    SetUpRow(row);
    Faults = 0;
    AllowNotMeasured = true;
    CheckReads(row);
    const int changed = scanner.CycleCount;
    while (scanner.CycleCount < changed + 2) {
      const int seen = Blocks;
      ASSERT_TRUE(Program.PumpUntil([&] { return Blocks != seen || scanner.CycleCount >= changed + 2; }));
      // A whole sweep after the change measured every point.
      AllowNotMeasured = scanner.CycleCount <= changed;
      CheckReads(row);
      if (HasFatalFailure()) return;
    }
    AllowNotMeasured = false;
    EXPECT_EQ(Faults, 0);
  }
}

}  // namespace

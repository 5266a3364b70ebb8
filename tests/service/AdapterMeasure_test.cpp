// Adapter characterisation: the one-port error box recovered from standards measured
// through it (the forward model is the oracle), the file as Debian's scikit-rf reads it,
// the adapter mode and the title key, and the errors that write no file.

#include "service/model/AdapterMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>

#include "calibration/CalData.h"
#include "calibration/CalKit.h"
#include "calibration/CalKitsDM.h"
#include "engine/sweep/ServiceSettings.h"
#include "service/model/Service.h"
#include "tests/support/FakeSoftKeys.h"
#include "tests/support/ServiceBench/ServiceBench.h"

namespace {

using AdapterC = std::complex<double>;
AdapterC AdapterStd(const TComplex& z) { return {z.Re, z.Im}; }
TComplex AdapterOurs(const AdapterC& z) { return {z.real(), z.imag()}; }

// What an error box does to a reflection G behind it.
AdapterC AdapterMeasured(const AdapterC& e00, const AdapterC& e11, const AdapterC& e10e01, const AdapterC& g) {
  // With g = 0 only e00 is seen. The denominator accounts for the repeated bounces between g and
  // e11, and e10e01 is the product of the passages in and out. For e00 = e11 = 0 and e10e01 = 1
  // the result is g itself.
  return e00 + e10e01 * g / (1.0 - e11 * g);
}

// The tolerance is absolute for expected values up to magnitude 1 and relative above that.
void ExpectAdapterNear(const TComplex& actual, const AdapterC& expected, double tolerance, const std::string& what) {
  EXPECT_LE(std::abs(AdapterStd(actual) - expected), tolerance * std::max(1.0, std::abs(expected))) << what;
}

TEST(AdapterSolve, RandomBoxesAndKitsAreRecoveredAndSingularStandardsRefused) {
  // The fixed seed repeats the same draws on each run of a build, so the trial number in a failure
  // message leads back to the same box and kit.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> unit(-1, 1);
  const auto small = [&](double r) { return AdapterC(unit(random), unit(random)) * r; };
  for (int trial = 0; trial < 300; ++trial) {
    const AdapterC e00 = small(0.3), e11 = small(0.3);
    // The magnitude stays between 0.3 and 1. Near zero the three measured values would hardly
    // differ and the box could not be recovered from them.
    const AdapterC e10e01 = std::polar(0.3 + 0.7 * std::abs(unit(random)), std::numbers::pi * unit(random));
    // Every third kit ideal, the others with offset standards and a mismatched load.
    const bool ideal = trial % 3 == 0;
    const AdapterC gs = ideal ? AdapterC(-1, 0) : std::polar(0.98, std::numbers::pi + 0.6 * unit(random));
    const AdapterC go = ideal ? AdapterC(1, 0) : std::polar(0.99, 0.6 * unit(random));
    const AdapterC gl = ideal ? AdapterC(0, 0) : small(0.05);
    const auto t = SolveAdapterPoint(
        AdapterOurs(gs), AdapterOurs(go), AdapterOurs(gl), AdapterOurs(AdapterMeasured(e00, e11, e10e01, gs)),
        AdapterOurs(AdapterMeasured(e00, e11, e10e01, go)), AdapterOurs(AdapterMeasured(e00, e11, e10e01, gl)));
    ASSERT_TRUE(t) << trial;
    ExpectAdapterNear(t->E00, e00, 1e-9, "e00 " + std::to_string(trial));
    ExpectAdapterNear(t->E11, e11, 1e-9, "e11 " + std::to_string(trial));
    ExpectAdapterNear(t->E10E01, e10e01, 1e-9, "e10e01 " + std::to_string(trial));
  }
  // An ideal adapter between ideal standards is a thru.
  const auto thru = SolveAdapterPoint({-1, 0}, {1, 0}, {0, 0}, {-1, 0}, {1, 0}, {0, 0});
  ASSERT_TRUE(thru);
  // Measured values equal to the standards themselves must give exactly 0, 0 and 1, so no
  // tolerance is used.
  EXPECT_EQ(std::tuple(thru->E00.Re, thru->E11.Re, thru->E10E01.Re), std::tuple(0.0, 0.0, 1.0));

  // Every row must give an empty result. In "mo = e00" the load is ideal, so its reading 0.01 is
  // e00, and an open that also reads 0.01 would need e10e01 = 0. In the "Go = 0" and "Gs = 0" rows
  // the three standards still differ from each other, yet the solver is required to refuse them.
  const struct {
    const char* Name;
    TComplex Gs, Go, Gl, Ms, Mo, Ml;
  } singular[] = {
      {"mo = ms", {-1, 0}, {1, 0}, {0, 0}, {0.2, 0.1}, {0.2, 0.1}, {0.01, 0}},
      {"Go = 0", {-1, 0}, {0, 0}, {0.1, 0}, {-0.9, 0}, {0.5, 0}, {0.01, 0}},
      {"Gs = 0", {0, 0}, {1, 0}, {0.1, 0}, {-0.9, 0}, {0.5, 0}, {0.01, 0}},
      {"all standards alike", {0.5, 0}, {0.5, 0}, {0.5, 0}, {0.1, 0}, {0.2, 0}, {0.3, 0}},
      {"mo = e00", {-1, 0}, {1, 0}, {0, 0}, {-0.5, 0}, {0.01, 0}, {0.01, 0}},
      {"not finite", {-1, 0}, {1, 0}, {0, 0}, {-0.5, 0}, {NAN, 0}, {0.01, 0}},
  };
  for (const auto& s : singular) EXPECT_FALSE(SolveAdapterPoint(s.Gs, s.Go, s.Gl, s.Ms, s.Mo, s.Ml)) << s.Name;
}

class AdapterBench : public ::testing::Test {
 protected:
  static constexpr int N = 41;

  void SetUp() override {
    Kits = std::make_unique<TCalKitsDM>();
    TAppContext::Instance().Attach<TCalKitsDMBase>(Kits.get());
    Kits->DataModuleCreate();
    Bench.Sweep(N, 1e9, 3e9, 1000, 2);
    Channel = Bench.View->Channel;
  }
  void TearDown() override {
    Kits->DataModuleDestroy();
    // The context was given a plain pointer while Kits keeps the ownership. It has to be cleared
    // here, or it would dangle once the fixture frees the module.
    TAppContext::Instance().Attach<TCalKitsDMBase>(nullptr);
  }

  // The adapter as its file should hold it, by point: the reflections and a transmission
  // whose square (e10e01) turns through 180 degrees several times over the sweep.
  struct TTruth {
    std::vector<double> F;
    std::vector<AdapterC> S11, S21, S22;
  };
  TTruth MakeTruth() const {
    TTruth t;
    const ISweepView& sweep = Channel->Range->SweepView();
    for (int i = 0; i < N; ++i) {
      const double f = sweep.GetPointFrequency(i);
      const double x = (f - 1e9) * 1e-9;
      t.F.push_back(f);
      t.S11.push_back(std::polar(0.05 + 0.01 * x, 0.3 + 1.3 * x));
      t.S22.push_back(std::polar(0.07 - 0.01 * x, -1.1 - 2.1 * x));
      // Over the sweep x runs from 0 to 2, so the phase turns 1.8 times, 16.2 degrees per point,
      // and its square 32.4 degrees per point. Reflections reveal only the square, which leaves
      // the sign of the root open; the small step is what lets a solver follow the phase from
      // point to point. The start, -0.7 rad, lies within a quarter turn of zero and so is the
      // principal root of its own square.
      t.S21.push_back(std::polar(0.92 - 0.02 * x, -0.7 - 2 * std::numbers::pi * 0.9 * x));
    }
    return t;
  }

  // The standards of `port` as measured through the adapter, with the active kit's models.
  void MeasureThrough(const TTruth& t, int port) {
    TCalData& data = CalDataOf(*Channel->CalData);
    data.SetPortRefl(port);
    const TCalKit& kit = *Kits->GetKit(Kits->ActiveKitIndex);
    // These are references into the channel's calibration data, so filling them stands for
    // measuring the standards. Clearing them first keeps exactly one value per sweep point if the
    // port already held data.
    TComplexes& ms = data.GetShortData(port);
    TComplexes& mo = data.GetOpenData(port);
    TComplexes& ml = data.GetLoadData(port);
    ms.clear(), mo.clear(), ml.clear();
    for (int i = 0; i < N; ++i) {
      const auto k = static_cast<std::size_t>(i);
      // Port 1 looks into the adapter from its other end, so S11 and S22 change places. The
      // adapter is taken as reciprocal, which makes e10e01 the square of S21 from either side.
      const AdapterC e00 = port == 0 ? t.S11[k] : t.S22[k];
      const AdapterC e11 = port == 0 ? t.S22[k] : t.S11[k];
      const AdapterC e10e01 = t.S21[k] * t.S21[k];
      ms.push_back(AdapterOurs(AdapterMeasured(e00, e11, e10e01, AdapterStd(kit.GetShortGamma(port, t.F[k])))));
      mo.push_back(AdapterOurs(AdapterMeasured(e00, e11, e10e01, AdapterStd(kit.GetOpenGamma(port, t.F[k])))));
      ml.push_back(AdapterOurs(AdapterMeasured(e00, e11, e10e01, AdapterStd(kit.GetLoadGamma(port, t.F[k])))));
    }
  }

  TCalData& Data() { return CalDataOf(*Channel->CalData); }

  TServiceBench Bench;
  std::unique_ptr<TCalKitsDM> Kits;
  TChannel* Channel = nullptr;
  TFakeSoftKeys Keys;
};

TEST_F(AdapterBench, BothPortsGiveTheAdapterAndScikitRfReadsTheSameFile) {
  const TTruth truth = MakeTruth();
  const TCalKit& kit = *Kits->GetKit(Kits->ActiveKitIndex);
  // With an ideal open the test could not tell whether the solver uses the kit's models or plain
  // +1 and -1, so the offset is made a precondition.
  ASSERT_GT(std::abs(AdapterStd(kit.GetOpenGamma(0, 3e9)) - 1.0), 1e-3) << "the factory kit's open has an offset";
  for (int port = 0; port < 2; ++port) {
    SCOPED_TRACE(port);
    MeasureThrough(truth, port);
    StartAdapterMode(*Service, &Keys);
    TAdapterTracks tracks;
    ASSERT_EQ(SolveAdapter(*Channel, tracks), TAdapterSolve::Solved);
    for (int i = 0; i < N; ++i) {
      const auto k = static_cast<std::size_t>(i);
      ExpectAdapterNear(tracks.S11[k], truth.S11[k], 1e-9, "S11");
      ExpectAdapterNear(tracks.S22[k], truth.S22[k], 1e-9, "S22");
      ExpectAdapterNear(tracks.S21[k], truth.S21[k], 1e-9, "S21 with its phase carried on");
      EXPECT_EQ(tracks.S12[k].Re, tracks.S21[k].Re);
      EXPECT_EQ(tracks.Freq[k], truth.F[k]);
    }

    const std::string file = Bench.Dir.Path("adapter" + std::to_string(port) + ".s2p");
    EXPECT_TRUE(SaveAdapterFile(file, *Service, &Keys, Channel));
    EXPECT_FALSE(Service->AdapterMeasureMode);
    EXPECT_EQ(Keys.TitleLink(PageId::bbF1), PageId::bbCalibrate);
    // A successful save uses up the standards of the port, which is why each turn of the loop
    // measures them again.
    EXPECT_TRUE(Data().GetShortData(port).empty() && Data().GetOpenData(port).empty() &&
                Data().GetLoadData(port).empty());

    const std::string truthFile = Bench.Dir.Path("truth" + std::to_string(port) + ".txt");
    std::ofstream out(truthFile);
    // Seventeen significant digits are enough for a double to be read back exactly.
    out.precision(17);
    for (int i = 0; i < N; ++i) {
      const auto k = static_cast<std::size_t>(i);
      out << truth.F[k];
      // Follows the column order of a two-port Touchstone file: S11, S21, S12, S22. S21 is written
      // twice because the adapter is reciprocal.
      for (const AdapterC& z : {truth.S11[k], truth.S21[k], truth.S21[k], truth.S22[k]})
        out << ' ' << z.real() << ' ' << z.imag();
      out << '\n';
    }
    // Closed before the script starts, since rows still in the stream's buffer would be missing
    // from the file it reads.
    out.close();
    const std::string command = std::string("/usr/bin/python3 ") + KVEZO_ORACLE_RUNNER + " " + KVEZO_ADAPTER_ORACLE +
                                " " + file + " " + truthFile + " " + std::to_string(GetSystemZ0());
    // The script gets the saved file, the truth and the system impedance, and must exit with
    // status 0. This needs Python at the fixed path above.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }
}

TEST_F(AdapterBench, TheModeMovesTheTitleKeyAndBack) {
  EXPECT_EQ(Keys.TitleLink(PageId::bbF1), PageId::bbCalibrate);
  StartAdapterMode(*Service, &Keys);
  EXPECT_TRUE(Service->AdapterMeasureMode);
  EXPECT_EQ(Keys.TitleLink(PageId::bbF1), PageId::bbAdapterMeasure);
  // Leaves the page by its title key, which shows that the link is followed and not just stored.
  Keys.Return(PageId::bbF1);
  EXPECT_EQ(Keys.TopmostPage(), PageId::bbAdapterMeasure);
  StopAdapterMode(*Service, &Keys);
  EXPECT_FALSE(Service->AdapterMeasureMode);
  EXPECT_EQ(Keys.TitleLink(PageId::bbF1), PageId::bbCalibrate);
}

TEST_F(AdapterBench, UnusableStandardsEndTheModeWithoutAFile) {
  const TTruth truth = MakeTruth();
  const std::string file = Bench.Dir.Path("a.s2p");
  // The expected box has to be queued before the save that raises it. This one serves the first
  // refusal, and a second is queued for the next half.
  Bench.Notifier.Expect({"Adapter measure error", TBoxButtons::OK, BoxOK});

  // One value short.
  MeasureThrough(truth, 1);
  Data().GetLoadData(1).pop_back();
  StartAdapterMode(*Service, &Keys);
  EXPECT_FALSE(SaveAdapterFile(file, *Service, &Keys, Channel));
  EXPECT_FALSE(Service->AdapterMeasureMode);
  EXPECT_FALSE(std::filesystem::exists(file));
  // A refused save keeps the measured standards, unlike a successful one, which empties them.
  EXPECT_EQ(Data().GetShortData(1).size(), static_cast<std::size_t>(N));
  EXPECT_EQ(Bench.Notifier.Boxes.back().Caption, "");

  // The open measured as the short at one point.
  Bench.Notifier.Expect({"Adapter measure error", TBoxButtons::OK, BoxOK});
  MeasureThrough(truth, 0);
  // One bad point out of 41 is enough to refuse the whole adapter. Equal open and short readings
  // are the "mo = ms" case of the singular table.
  Data().GetOpenData(0)[17] = Data().GetShortData(0)[17];
  StartAdapterMode(*Service, &Keys);
  EXPECT_FALSE(SaveAdapterFile(file, *Service, &Keys, Channel));
  EXPECT_FALSE(Service->AdapterMeasureMode);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(Keys.TitleLink(PageId::bbF1), PageId::bbCalibrate);
}

TEST_F(AdapterBench, AFileThatCannotBeWrittenIsToldAndTheModeStays) {
  MeasureThrough(MakeTruth(), 0);
  StartAdapterMode(*Service, &Keys);
  const std::string file = Bench.Dir.Path("no-such-folder/a.s2p");
  EXPECT_FALSE(SaveAdapterFile(file, *Service, &Keys, Channel));
  ASSERT_EQ(Bench.Notifier.Boxes.size(), 1u);
  EXPECT_NE(Bench.Notifier.Boxes[0].Text.find(file), std::string::npos) << Bench.Notifier.Boxes[0].Text;
  // Unlike unusable standards, a failed write leaves the mode, the title link and the data as they
  // were, so the save can be repeated with another path.
  EXPECT_TRUE(Service->AdapterMeasureMode);
  EXPECT_EQ(Keys.TitleLink(PageId::bbF1), PageId::bbAdapterMeasure);
  EXPECT_EQ(Data().GetShortData(0).size(), static_cast<std::size_t>(N));
}

TEST_F(AdapterBench, TheServiceFormsEntriesWorkOnTheHostsActiveChannel) {
  TService tools(&Bench.Host, nullptr);
  // Works through the interface, which takes no channel: the entries have to find it through the
  // host, and the checks on Data() show that it is the bench's own channel.
  IServiceProcedures& procedures = tools;
  procedures.StartAdapterMeasure();
  EXPECT_TRUE(Service->AdapterMeasureMode);
  MeasureThrough(MakeTruth(), 1);
  const std::string file = Bench.Dir.Path("adapter.s2p");
  procedures.ApplySaveAdapter(file);
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_FALSE(Service->AdapterMeasureMode);
  EXPECT_TRUE(Data().GetOpenData(1).empty());
  // The mode can be entered again after a save, and stopping ends it without one.
  procedures.StartAdapterMeasure();
  procedures.StopAdapterMeasure();
  EXPECT_FALSE(Service->AdapterMeasureMode);
}

}  // namespace

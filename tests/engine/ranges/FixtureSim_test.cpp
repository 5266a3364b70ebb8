#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/ComplexMath.h"
#include "core/DataFolders.h"
#include "core/Errors.h"
#include "core/FloatText.h"
#include "engine/CalKitsBase.h"
#include "tests/support/SMatrices.h"
#include "tests/support/ScanRangeFixture.h"
#include "tests/support/TempDir.h"

namespace {

using s_matrices::Cascade;
using s_matrices::Matrix;

void ExpectNear(const TComplex& actual, const TComplex& expected, const char* what) {
  EXPECT_NEAR(actual.Re, expected.Re, 1e-12) << what;
  EXPECT_NEAR(actual.Im, expected.Im, 1e-12) << what;
}

const TMatrix2x2 Device = Matrix({0.2, -0.1}, {0.7, 0.2}, {0.6, -0.3}, {-0.15, 0.05});
const TMatrix2x2 Fixture = Matrix({0.05, 0.1}, {0.9, -0.2}, {0.85, -0.25}, {-0.1, 0.02});

class FixtureSimTest : public ScanRangeTest {
 protected:
  void SetUp() override {
    ScanRangeTest::SetUp();
    SetDataRoot(Dir.Root.string());
    Kits = TAppContext::Instance().Install(std::make_unique<TCalKitsDMBase>());
  }

  // A two-port RI file with the network `at(f)` at each frequency, given at the reference
  // impedance `reference`, named in the test folder.
  template <class TAt>
  std::string NetworkFile(const std::string& name, const std::vector<double>& frequencies, TAt at,
                          const std::string& reference = "50") {
    std::string text = "! test network\r\n# Hz S RI R " + reference + "\r\n";
    for (double f : frequencies) {
      const TMatrix2x2 s = at(f);
      text += FormatShortest(f);
      for (const TComplex& z : {s(0, 0), s(1, 0), s(0, 1), s(1, 1)})
        text += " " + FormatShortest(z.Re) + " " + FormatShortest(z.Im);
      text += "\r\n";
    }
    const std::string path = Dir.Path(name + ".s2p");
    WriteBytes(path, text);
    return path;
  }
  std::string NetworkFile(const std::string& name, const TMatrix2x2& s) {
    return NetworkFile(name, {0.5e9, 3.5e9}, [&](double) { return s; });
  }

  void SetPoint(int i, const TMatrix2x2& m) {
    Point(i).S11 = m(0, 0);
    Point(i).S12 = m(0, 1);
    Point(i).S21 = m(1, 0);
    Point(i).S22 = m(1, 1);
  }
  TMatrix2x2 PointMatrix(int i) { return Matrix(Point(i).S11, Point(i).S12, Point(i).S21, Point(i).S22); }

  void ExpectPoint(int i, const TMatrix2x2& expected) {
    ExpectNear(Point(i).S11, expected(0, 0), "S11");
    ExpectNear(Point(i).S21, expected(1, 0), "S21");
    ExpectNear(Point(i).S12, expected(0, 1), "S12");
    ExpectNear(Point(i).S22, expected(1, 1), "S22");
  }

  TTempDir Dir;
  TCalKitsDMBase* Kits = nullptr;
};

// --- Port impedance conversion -------------------------------------------------------------

struct TZConvCase {
  const char* Name;
  TMeasureMask Mask;
  double Z[2];
  std::uint8_t Mode;
  int Reply;  // the source port stored, after the point held `Before`
  TMatrix2x2 Expected;
};

TEST_F(FixtureSimTest, ZConversionWritesOnlyTheColumnsOfItsMode) {
  // The point holds Before; the reply stores zeros into the swept column.
  const TMatrix2x2 before = Matrix({0.3, 0.1}, {0.4, -0.2}, {-0.1, 0.5}, {0.25, 0.05});
  const TComplex z{};
  const TZConvCase cases[] = {
      // G1 = (75 - 50) / (75 + 50) = 0.2: a matched port reads -G1 at the new impedance.
      {"port 1 at 75 ohm, S11 mask", Measure::S11, {75, 50}, 1, 0, Matrix({-0.2, 0}, before(0, 1), z, before(1, 1))},
      {"port 2 at 75 ohm, S22 mask", Measure::S22, {50, 75}, 2, 1, Matrix(before(0, 0), z, before(1, 0), {-0.2, 0})},
      {"both at the system impedance", Measure::SParameters, {50, 50}, 0, 1, Matrix(before(0, 0), z, before(1, 0), z)},
  };
  for (const TZConvCase& c : cases) {
    SCOPED_TRACE(c.Name);
    NewRange();
    Range->SetMeasureMask(c.Mask);
    Range->SetZConvEnabled(true);
    Range->SetZConvValue(0, c.Z[0]);
    Range->SetZConvValue(1, c.Z[1]);
    EXPECT_EQ(Range->ZConvMode, c.Mode);
    SetPoint(1, before);
    Range->StoreMeasuredPoint(c.Reply, 1, z, z, TComplex(1.0));
    ExpectPoint(1, c.Expected);
  }
}

TEST_F(FixtureSimTest, ZConversionOfBothPortsWaitsForThePortTwoReply) {
  Range->SetMeasureMask(Measure::SParameters);
  Range->SetZConvEnabled(true);
  Range->SetZConvValue(0, 75);
  Range->SetZConvValue(1, 25);
  ASSERT_EQ(Range->ZConvMode, 3);
  // Matched at the system impedance, each port reads -G at its new impedance.
  const TComplex zero{};
  StorePort1(0, zero, zero);
  ExpectPoint(0, Matrix(zero, zero, zero, zero));
  StorePort2(0, zero, zero);
  ExpectPoint(0, Matrix(TComplex(-0.2), zero, zero, TComplex(1.0 / 3)));
}

TEST_F(FixtureSimTest, SystemImpedanceIsReadAtEveryPointAndModesFollowItsChangeCall) {
  Range->SetMeasureMask(Measure::S11);
  Range->SetZConvEnabled(true);
  Range->SetZConvValue(0, 75);
  ASSERT_EQ(Range->ZConvMode, 1);
  const TComplex zero{};

  Kits->SystemZ0 = 75;
  // The mode was decided at 50 ohm, but the formula takes today's impedance: no change.
  StorePort1(0, zero, zero);
  ExpectNear(Point(0).S11, zero, "S11 at the new system impedance");
  EXPECT_EQ(Range->ZConvMode, 1);

  Flags.clear();
  const int restarts = Scanner->Restarts;
  Range->SystemZ0Changed();
  // Port 1 now matches the system impedance and port 2 (50 ohm) no longer does.
  EXPECT_EQ(Range->ZConvMode, 3);
  EXPECT_EQ(Range->GetPortPasses(1), 1u);
  EXPECT_EQ(Flags, std::vector<TRangeChangeFlags>{RangeChange::Setting});
  EXPECT_EQ(Scanner->Restarts, restarts + 1);
}

// --- De-embedding and embedding ---------------------------------------------------------

// A fixture file's network follows the system impedance: at the file's own impedance the
// fixture is the file's numbers, so de-embedding returns the device and embedding gives the
// cascade; back at the first impedance both give their first bits. A network with no form
// at the new impedance takes no part until it has one again.
TEST_F(FixtureSimTest, FixtureNetworksFollowTheSystemImpedance) {
  // An eigenvalue of -5: given at 75 ohm, no form at 50.
  const TMatrix2x2 active = Matrix(TComplex(-5.0), TComplex(), TComplex(0.5), TComplex(0.1));
  const TMatrix2x2 through = Cascade(Fixture, Device);
  for (const bool embedding : {false, true}) {
    SCOPED_TRACE(embedding ? "embedding" : "de-embedding");
    Kits->SystemZ0 = 50;
    NewRange();
    Range->SetMeasureMask(Measure::SParameters);
    auto load = [&](const std::string& file) {
      embedding ? Range->LoadEmbFile(0, file) : Range->LoadDeembFile(0, file);
      embedding ? Range->SetEmbEnabled(0, true) : Range->SetDeembEnabled(0, true);
    };
    auto mode = [&] { return embedding ? Range->EmbMode : Range->DeembMode; };
    auto change = [&](double z0) {
      Kits->SystemZ0 = z0;
      Range->SystemZ0Changed();
    };
    const TMatrix2x2 measured = embedding ? Device : through;
    auto store = [&] {
      SetPoint(2, measured);
      StorePort1(2, measured(0, 0), measured(1, 0));
      StorePort2(2, measured(0, 1), measured(1, 1));
      return PointMatrix(2);
    };
    // The fixture's numbers given at 75 ohm, loaded at 50.
    load(NetworkFile("fixture75", {0.5e9, 3.5e9}, [&](double) { return Fixture; }, "75"));
    const TMatrix2x2 first = store();
    EXPECT_GT((first(0, 0) - (embedding ? through : Device)(0, 0)).Abs(), 1e-3) << "converted at 50 ohm";
    change(75);
    store();
    ExpectPoint(2, embedding ? through : Device);
    change(50);
    EXPECT_EQ(store(), first);

    Kits->SystemZ0 = 75;
    load(NetworkFile("active75", {0.5e9, 3.5e9}, [&](double) { return active; }, "75"));
    const TFixtParam& network = embedding ? Range->EmbNetwork[0] : Range->DeembNetwork[0];
    ASSERT_EQ(mode(), 3);
    change(50);
    EXPECT_EQ(mode(), 0);
    EXPECT_EQ(store(), measured) << "the emptied network takes no part";
    change(75);
    EXPECT_EQ(mode(), 3);
    EXPECT_EQ(network.Frequencies.size(), 2u);
  }
}

TEST_F(FixtureSimTest, DeembeddingAOneSidedFixtureReturnsTheDeviceInItsSweptColumn) {
  struct TCase {
    const char* Name;
    int Port;
    TMeasureMask Mask;
    std::uint8_t Mode;
  };
  const TCase cases[] = {{"port 1, S11 mask", 0, Measure::S11, 1}, {"port 2, S22 mask", 1, Measure::S22, 2}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    NewRange();
    Range->SetMeasureMask(c.Mask);
    Range->LoadDeembFile(c.Port, NetworkFile("fixture", Fixture));
    Range->SetDeembEnabled(c.Port, true);
    ASSERT_EQ(Range->DeembMode, c.Mode);
    // Port 1's fixture faces the instrument with its port 1, port 2's with its port 2.
    const TMatrix2x2 measured = c.Port == 0 ? Cascade(Fixture, Device) : Cascade(Device, Fixture);
    SetPoint(2, measured);
    if (c.Port == 0)
      StorePort1(2, measured(0, 0), measured(1, 0));
    else
      StorePort2(2, measured(0, 1), measured(1, 1));
    TMatrix2x2 expected = measured;
    for (int row = 0; row < 2; ++row) expected(row, c.Port) = Device(row, c.Port);
    ExpectPoint(2, expected);
  }
}

TEST_F(FixtureSimTest, EmbeddingAndDeembeddingOrientAPortTwoFileOppositely) {
  struct TCase {
    const char* Name;
    TMatrix2x2 Network;
    bool Restored;
  };
  const TComplex r{0.1, 0.05};
  const TComplex t{0.8, -0.3};
  const TCase cases[] = {
      {"symmetric network", Matrix(r, t, t, r), true},
      {"asymmetric network", Fixture, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    NewRange();
    Range->SetMeasureMask(Measure::S22);
    const std::string file = NetworkFile("port2", c.Network);
    Range->LoadEmbFile(1, file);
    Range->SetEmbEnabled(1, true);
    ASSERT_EQ(Range->EmbMode, 2);
    SetPoint(0, Device);
    StorePort2(0, Device(0, 1), Device(1, 1));
    const TMatrix2x2 embedded = PointMatrix(0);
    ExpectNear(Point(0).S22, Cascade(Device, Matrix(c.Network(1, 1), c.Network(1, 0), c.Network(0, 1), c.Network(0, 0)))(1, 1),
               "embedded S22");

    Range->SetEmbEnabled(1, false);
    Range->LoadDeembFile(1, file);
    Range->SetDeembEnabled(1, true);
    StorePort2(0, embedded(0, 1), embedded(1, 1));
    const TComplex back = Point(0).S22;
    EXPECT_EQ(std::abs(back.Re - Device(1, 1).Re) < 1e-12 && std::abs(back.Im - Device(1, 1).Im) < 1e-12, c.Restored);
  }
}

// Until a point's port-2 reply it keeps what its last measurement gave, all four; the
// port-1 reply's readings are never read half processed.
TEST_F(FixtureSimTest, PortOneDeembeddingWithATransmissionMeasuresBothPortsAndActsOnThePortTwoReply) {
  Range->SetMeasureMask(Measure::S11 | Measure::S21);
  Range->LoadDeembFile(0, NetworkFile("fixture", Fixture));
  Range->SetDeembEnabled(0, true);
  EXPECT_EQ(Range->DeembMode, 3);
  EXPECT_EQ(Range->FullTwoPort, 1);
  EXPECT_EQ(Range->GetPortPasses(0), 1u);
  EXPECT_EQ(Range->GetPortPasses(1), 1u);

  const TMatrix2x2 measured = Cascade(Fixture, Device);
  StorePort1(1, measured(0, 0), measured(1, 0));
  ExpectPoint(1, Matrix({}, {}, {}, {}));
  StorePort2(1, measured(0, 1), measured(1, 1));
  ExpectPoint(1, Device);

  const TMatrix2x2 other = Matrix({-0.3, 0.2}, {0.5, 0.1}, {0.45, 0.15}, {0.1, -0.2});
  const TMatrix2x2 next = Cascade(Fixture, other);
  StorePort1(1, next(0, 0), next(1, 0));
  ExpectPoint(1, Device);
  StorePort2(1, next(0, 1), next(1, 1));
  ExpectPoint(1, other);
}

TEST_F(FixtureSimTest, ANewSweepResamplesTheNetworkBeforeTheNextPoint) {
  // A reflection of 0.1 at 1 GHz rising to 0.3 at 3 GHz; embedded before a device that
  // reflects nothing, the point reads the network's S11.
  const std::string file = NetworkFile("ramp", {1e9, 3e9}, [](double f) {
    const TComplex s11((f - 1e9) / 1e10 + 0.1);
    return Matrix(s11, TComplex(0.9), TComplex(0.9), TComplex());
  });
  Range->SetMeasureMask(Measure::S11);
  Range->LoadEmbFile(0, file);
  Range->SetEmbEnabled(0, true);
  const TComplex zero{};
  StorePort1(1, zero, zero);
  ExpectNear(Point(1).S11, TComplex(0.2), "at 2 GHz");

  Sweep(2e9, 3e9, 3);
  StorePort1(1, zero, zero);
  ExpectNear(Point(1).S11, TComplex(0.25), "at 2.5 GHz");
  Sweep(1e9, 2e9, 5);
  StorePort1(4, zero, zero);
  ExpectNear(Point(4).S11, TComplex(0.2), "at 2 GHz, five points");
}

// --- Network files ------------------------------------------------------------------------

TEST_F(FixtureSimTest, LoadingANetworkFileStoresItsNameOrSwitchesThePortOff) {
  struct TCase {
    const char* Name;
    std::string Text;  // empty: no such file
    bool Loaded;
  };
  const TCase cases[] = {
      {"valid file", "# GHz S RI R 50\n1 0 0 1 0 1 0 0 0\n2 0 0 1 0 1 0 0 0\n", true},
      {"missing file", "", false},
      {"no option line", "1 0 0 1 0 1 0 0 0\n", false},
      {"no data line", "# GHz S RI R 50\n1 0 0 1 0\n", false},
  };
  const std::string good = NetworkFile("good", Fixture);
  int fileNumber = 0;
  for (bool embedding : {false, true}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + (embedding ? ", embedding" : ", de-embedding"));
      NewRange();
      Range->SetMeasureMask(Measure::S22);
      auto load = [&](const std::string& f) { embedding ? Range->LoadEmbFile(1, f) : Range->LoadDeembFile(1, f); };
      load(good);
      embedding ? Range->SetEmbEnabled(1, true) : Range->SetDeembEnabled(1, true);
      StorePort2(0, TComplex(), TComplex());  // builds the port's copy
      const std::string name = "case" + std::to_string(++fileNumber);
      if (!c.Text.empty()) WriteBytes(Dir.Path(name + ".s2p"), c.Text);
      const std::string file = Dir.Path(name);  // the extension comes from the loader
      Flags.clear();
      load(file);

      const TFixtParam& network = embedding ? Range->EmbNetwork[1] : Range->DeembNetwork[1];
      const std::string& stored = embedding ? Range->EmbFile[1] : Range->DeembFile[1];
      const std::uint8_t enabled = embedding ? Range->EmbEnabled[1] : Range->DeembEnabled[1];
      const TOwned<TFixtRange>& copy = embedding ? Range->EmbRange[1] : Range->DeembRange[1];
      EXPECT_EQ(Flags, std::vector<TRangeChangeFlags>{RangeChange::Setting});
      // The old network's copy is gone: the point is processed again with the new one.
      if (copy) {
        EXPECT_TRUE(c.Loaded);
        EXPECT_NEAR(copy->Point(0).S21.Re, 1.0, 1e-12) << "the copy samples the new network";
      }
      EXPECT_EQ(network.Frequencies.size(), c.Loaded ? 2u : 0u);
      EXPECT_EQ(stored, c.Loaded ? file : "");
      // A loaded file keeps the port's flag; an empty network switches it off.
      EXPECT_EQ(enabled, c.Loaded ? 1 : 0);
      EXPECT_EQ(embedding ? Range->EmbMode : Range->DeembMode, c.Loaded ? 2 : 0);
    }
  }
}

TEST_F(FixtureSimTest, NetworkFilesForAPortOutsideTheTwoAreRefused) {
  const std::string file = NetworkFile("fixture", Fixture);
  for (int port : {-1, 2}) {
    for (bool embedding : {false, true}) {
      Flags.clear();
      try {
        embedding ? Range->LoadEmbFile(port, file) : Range->LoadDeembFile(port, file);
        ADD_FAILURE() << "port " << port << " accepted";
      } catch (const ECommandError& e) {
        EXPECT_EQ(e.Code, 200);
        EXPECT_STREQ(e.what(), "Execution error");
      }
      EXPECT_TRUE(Flags.empty());
    }
  }
  for (int port = 0; port < 2; ++port) {
    EXPECT_TRUE(Range->DeembNetwork[port].Frequencies.empty());
    EXPECT_TRUE(Range->EmbNetwork[port].Frequencies.empty());
  }
}

}  // namespace

/*
 * Compares the calibration kits a first start provides with a table written out here. The fixture
 * points the data root at a temporary directory and installs the program's resources and then the
 * kit store in the application context, but leaves DataModuleCreate to the test that needs loaded
 * kits. One test loads the kits, checks them against the table and saves them to see that no file
 * appears. The other reads the raw resources without the store and checks their byte format. A
 * changed kit therefore needs a changed row here.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "KvezoResources.h"
#include "calibration/CalKitsDM.h"
#include "core/AppContext.h"
#include "core/DataFolders.h"
#include "core/ResourceFile.h"
#include "tests/support/TempDir.h"

namespace {

// The rows below fill this as an aggregate without field names, so moving a member shifts numbers
// into the wrong field wherever the types still fit.
struct TStdRow {
  int type;
  const char* label;
  // The standard's own number, not its position: the sixth standard of the first kit has number 8,
  // while the slots refer to it as 6.
  int no;
  std::array<double, 4> c, l;
  double delay, z0, loss, arb;
};

struct TKitRow {
  const char* label;
  std::array<int, 7> slots;  // 1-based as in the file: Open[0..1], Short[0..1], Load[0..1], Thru
  std::vector<TStdRow> stds;
};

constexpr std::array<double, 4> None{0, 0, 0, 0};

// The factory kits as the program ships them.
const TKitRow FactoryKits[] = {
    {"85032B/E",
     {6, 6, 5, 5, 3, 3, 4},
     {{1, "Short -F-", 1, None, None, 93E-15, 49992E-3, 700000000, 50},
      {0, "Open -F-", 2, {11909E-17, -36955E-30, 26258E-39, 55136E-49}, None, 0, 50, 700000000, 50},
      {2, "Broadband", 3, None, None, 0, 50, 700000000, 50},
      {3, "Thru", 4, None, None, 0, 50, 700000000, 50},
      {1, "Short -M-", 7, None, None, 17817E-15, 50209E-3, 2100200000, 50},
      {0, "Open -M-", 8, {6214E-17, -14307E-29, 8292E-38, 76E-47}, None, 17411E-15, 50, 700000000, 50}}},
    {"05RK20B-150",
     {5, 5, 4, 4, 3, 3, 6},
     {{0, "Open -M-", 1, {1.9951E-13, 1.3274E-25, -2.1794E-34, 2.627E-44}, None, 4.1095E-11, 50, 0, 50},
      {1, "Short -M-", 2, None, None, 5.0368E-11, 50, 0, 50},
      {2, "Load", 3, None, None, 0, 50, 0, 50},
      {1, "Short -F-", 4, None, None, 5.0368E-11, 50, 0, 50},
      {0, "Open -F-", 5, None, None, 4.1095E-11, 50, 0, 50},
      {3, "Thru", 6, None, None, 0, 50, 0, 50}}},
    {"85033D/E",
     {2, 2, 1, 1, 3, 3, 4},
     {{1, "Short", 1, None, {20765E-16, -10854E-26, 21705E-37, 1E-44}, 31808E-15, 50, 2360000000, 50},
      {0, "Open", 2, {4943E-17, -31013E-29, 2317E-38, -16E-47}, None, 29243E-15, 50, 2200000000, 50},
      {2, "Broadband", 3, None, None, 0, 50, 2200000000, 50},
      {3, "Thru", 4, None, None, 0, 50, 2200000000, 50}}},
    {"03RK20B-150",
     {5, 5, 4, 4, 3, 3, 6},
     {{0, "Open -M-", 1, {4.584E-14, -1.04E-27, -1.689E-35, 8.9E-46}, None, 2.335E-11, 50, 0, 50},
      {1, "Short -M-", 2, None, None, 2.6018E-11, 50, 0, 50},
      {2, "Load", 3, None, None, 0, 50, 0, 50},
      {1, "Short -F-", 4, None, None, 2.6018E-11, 50, 0, 50},
      {0, "Open -F-", 5, {6.296E-14, -3.05E-27, -5.861E-35, 2.48E-45}, None, 2.335E-11, 50, 0, 50},
      {3, "Thru", 6, None, None, 0, 50, 0, 50}}},
    {"85036B/E",
     {6, 6, 5, 5, 3, 3, 4},
     {{1, "Short -F-", 1, None, None, 0, 75, 1130000000, 75},
      {0, "Open -F-", 2, {635E-16, 84E-27, 56E-36, 0}, None, 0, 75, 1130000000, 75},
      {2, "Broadband", 3, None, None, 0, 75, 1130000000, 75},
      {3, "Thru", 4, None, None, 0, 75, 1130000000, 75},
      {1, "Short -M-", 7, None, None, 17544E-15, 75, 1130000000, 75},
      {0, "Open -M-", 8, {41E-15, 4E-26, 5E-36, 0}, None, 17544E-15, 75, 1130000000, 75}}},
    {"7320T",
     {1, 1, 2, 2, 3, 3, 6},
     {{0, "Open -F-", 1, {1.03E-13, 0, 1.1E-34, 1.02E-44}, None, 1.942E-11, 50, 700000000, 50},
      {1, "Short -F-", 2, None, None, 2.4512E-11, 50, 700000000, 50},
      {2, "Termination", 3, None, None, 0, 50, 0, 50},
      {0, "Open -M-", 4, {9.914E-14, 3.536E-25, 6.223E-35, 0}, None, 3.7026E-11, 50, 700000000, 50},
      {1, "Short -M-", 5, None, None, 4.2063E-11, 50, 700000000, 50},
      {3, "Thru", 6, None, None, 0, 50, 700000000, 50}}},
};

class FactoryKitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDataRoot(Dir.Root.string());
    TAppContext::Instance().Install(std::make_unique<TResourceTable>(KvezoResources()));
    // The context takes ownership and holds the store under its base type; Store keeps the derived
    // pointer for the calls in the tests.
    Store = TAppContext::Instance().Install<TCalKitsDMBase>(std::make_unique<TCalKitsDM>());
  }

  TTempDir Dir;
  TCalKitsDM* Store = nullptr;
};

TEST_F(FactoryKitsTest, FirstStartOnAnEmptyDataRootGivesTheFactoryKitsAndWritesNothing) {
  Store->DataModuleCreate();
  EXPECT_EQ(Store->ActiveKitIndex, 0);
  EXPECT_EQ(Store->SystemZ0, 50.0);
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE("kit " + std::to_string(k + 1));
    const TKitRow& row = FactoryKits[k];
    const TCalKit& kit = *Store->GetKit(k);
    EXPECT_EQ(kit.Label, row.label);
    EXPECT_FALSE(kit.Modified);
    // The kit holds 0-based positions, the table 1-based ones. In the first kit Open[0] must be 5,
    // which becomes 6 and names the sixth row, "Open -M-".
    const std::array<int, 7> slots = {kit.Open[0] + 1,  kit.Open[1] + 1, kit.Short[0] + 1, kit.Short[1] + 1,
                                      kit.Load[0] + 1,  kit.Load[1] + 1, kit.Thru + 1};
    EXPECT_EQ(slots, row.slots);
    // An ASSERT, because the loop below runs to the kit's own count and would read past the end of
    // row.stds if the kit were longer.
    ASSERT_EQ(kit.GetStdCount(), static_cast<int>(row.stds.size()));
    for (int i = 0; i < kit.GetStdCount(); ++i) {
      SCOPED_TRACE("standard " + std::to_string(i + 1));
      const TCalStd& s = *kit.GetStd(i);
      const TStdRow& want = row.stds[static_cast<std::size_t>(i)];
      EXPECT_EQ(s.StdType, want.type);
      EXPECT_EQ(s.Label, want.label);
      EXPECT_EQ(s.No, want.no);
      EXPECT_EQ((std::array<double, 4>{s.C0, s.C1, s.C2, s.C3}), want.c);
      EXPECT_EQ((std::array<double, 4>{s.L0, s.L1, s.L2, s.L3}), want.l);
      EXPECT_EQ(s.OffsetDelay, want.delay);
      EXPECT_EQ(s.OffsetZ0, want.z0);
      EXPECT_EQ(s.OffsetLoss, want.loss);
      EXPECT_EQ(s.ArbImpedance, want.arb);
      // The kit resources carry no PolynomialModel key, as the next test checks, so true is what a
      // standard gets when the key is absent.
      EXPECT_TRUE(s.PolynomialModel);
    }
  }
  for (int k = 6; k < TCalKitsDM::KitCount; ++k) {
    const TCalKit& kit = *Store->GetKit(k);
    EXPECT_EQ(kit.Label, "Empty");
    EXPECT_EQ(kit.GetStdCount(), 0);
    // An unassigned slot holds -1, so seven unassigned slots sum to -7.
    EXPECT_EQ(kit.Open[0] + kit.Open[1] + kit.Short[0] + kit.Short[1] + kit.Load[0] + kit.Load[1] + kit.Thru, -7);
    EXPECT_FALSE(kit.Modified);
  }

  // No kit has been modified, so saving may create the CalKit folder but must not put anything
  // into it.
  Store->SaveKits();
  EXPECT_TRUE(Dir.Entries().empty() || Dir.Entries() == std::vector<std::string>({"CalKit"}));
  EXPECT_FALSE(std::filesystem::exists(Dir.Path("CalKit/CalKits.dat")));
  EXPECT_TRUE(!std::filesystem::exists(Dir.Path("CalKit")) || std::filesystem::is_empty(Dir.Path("CalKit")));
}

// The resources are kit files as the instrument writes them: code page 1251, CR LF, no
// PolynomialModel keys, and every slot names a standard of its own kind.
TEST_F(FactoryKitsTest, ResourcesAreInstrumentKitFilesWhoseSlotsNameTheirKind) {
  for (int k = 0; k < TCalKitsDM::KitCount; ++k) {
    const TResourceFile resource(TCalKitsDM::CalKitName(k));
    if (k >= TCalKitsDM::FactoryKitCount) {
      EXPECT_EQ(resource.Size(), 0u) << k;
      continue;
    }
    const std::string_view bytes = resource.Bytes();
    ASSERT_GT(bytes.size(), 0u) << k;
    EXPECT_EQ(bytes.find("PolynomialModel"), std::string_view::npos);
    EXPECT_EQ(bytes.substr(0, 10), "[CalKit]\r\n");
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      // A line feed is lone unless a carriage return stands before it, a carriage return unless a
      // line feed follows. The index tests come first so that no byte is compared with a neighbour
      // outside the text.
      const bool lone = (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) ||
                        (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'));
      EXPECT_FALSE(lone) << k << " at " << i;
    }
    const TKitRow& row = FactoryKits[k];
    // One kind per slot in the order of TKitRow::slots. The check runs on the table, which the
    // test above ties to the loaded kits: slot 0 of the first kit is 6, so stds[5] must have type
    // 0.
    const int kinds[7] = {0, 0, 1, 1, 2, 2, 3};
    for (int slot = 0; slot < 7; ++slot)
      EXPECT_EQ(row.stds[static_cast<std::size_t>(row.slots[slot] - 1)].type, kinds[slot]) << k << " " << slot;
  }
  // Resource names are matched ignoring case.
  EXPECT_GT(TResourceFile("calkit03").Size(), 0u);
}

}  // namespace

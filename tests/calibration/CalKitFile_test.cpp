#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>

#include "KvezoResources.h"
#include "calibration/CalKit.h"
#include "calibration/CalKitsDM.h"
#include "core/AppContext.h"
#include "core/Errors.h"
#include "core/FileIO.h"
#include "core/Lang.h"
#include "core/ResourceFile.h"
#include "tests/calibration/CalKitText.h"
#include "tests/support/TempDir.h"

namespace {

class CalKitFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Kit->OnChange = [this](TObject*) { ++Events; };
  }
  // Loads the text as a kit file; the events of the load are counted afresh.
  void Load(const std::string& text) {
    WriteBytes(Path, text);
    Events = 0;
    Kit->LoadFromFile(Path);
  }

  TTempDir Dir;
  std::string Path = Dir.Path("CalKit01.ckd");
  TOwned<TCalKit> Kit{CreateFObject<TCalKit>(nullptr)};
  int Events = 0;
};

std::string Std(const std::string& section, int type, const std::string& label, const std::string& extra = "") {
  return "[" + section + "]\r\nStdType=" + std::to_string(type) + "\r\nLabel=" + label + "\r\n" + extra;
}

TEST_F(CalKitFileTest, StandardsAreReadInSectionOrderAndSlotsCountWhatWasRead) {
  // No STD03 or STD04: the standard of STD05 becomes the third. Short[0]=3 names it.
  Load("[CalKit]\r\nLabel=Kit A\r\nOpen[0]=2\r\nOpen[1]=0\r\nShort[0]=3\r\nShort[1]=2\r\nLoad[0]=1\r\nThru=9\r\n" +
       Std("STD01", 2, "Load") + Std("STD02", 0, "Open") + Std("STD05", 1, "Short"));
  ASSERT_EQ(Kit->GetStdCount(), 3);
  EXPECT_EQ(Kit->GetStd(0)->Label, "Load");
  EXPECT_EQ(Kit->GetStd(1)->Label, "Open");
  EXPECT_EQ(Kit->GetStd(2)->Label, "Short");
  EXPECT_EQ(Kit->Label, "Kit A");
  // Open[1]=0 (none) while the kit holds an open, Short[1]=2 naming the open and Load[1]
  // missing are repaired to the first of their kind; Thru=9 names nothing.
  EXPECT_EQ(Kit->Open[0], 1);
  EXPECT_EQ(Kit->Open[1], 1);
  EXPECT_EQ(Kit->Short[0], 2);
  EXPECT_EQ(Kit->Short[1], 2);
  EXPECT_EQ(Kit->Load[0], 0);
  EXPECT_EQ(Kit->Load[1], 0);
  EXPECT_EQ(Kit->Thru, -1);
  EXPECT_TRUE(Kit->Modified);
  EXPECT_EQ(Events, 1);
}

TEST_F(CalKitFileTest, TenthSectionIsStd010AndReadingStopsAfterTheEleventh) {
  std::string text = "[CalKit]\r\nLabel=Many\r\n";
  for (int i = 0; i < 13; ++i) text += Std(StdSectionName(i), 0, "S" + std::to_string(i + 1));
  text += Std("STD10", 1, "Wrong");
  Load(text);
  ASSERT_EQ(Kit->GetStdCount(), 11);
  EXPECT_EQ(Kit->GetStd(9)->Label, "S10");
  EXPECT_EQ(Kit->GetStd(10)->Label, "S11");
  EXPECT_EQ(StdSectionName(0), "STD01");
  EXPECT_EQ(StdSectionName(8), "STD09");
  EXPECT_EQ(StdSectionName(9), "STD010");
  EXPECT_EQ(StdSectionName(10), "STD11");
  EXPECT_EQ(StdSectionName(11), "STD12");

  // Standards past the eleventh are written but not read back.
  for (int i = 0; i < 2; ++i) Kit->AddStd();
  Kit->SaveToFile(Path);
  const std::string saved = ReadBytes(Path);
  EXPECT_NE(saved.find("[STD13]\r\nStdType=4\r\n"), std::string::npos);
  Kit->LoadFromFile(Path);
  EXPECT_EQ(Kit->GetStdCount(), 11);
}

TEST_F(CalKitFileTest, NumbersReadInEitherDecimalFormAndBadValuesGiveDefaults) {
  Load("[CalKit]\r\nOpen[0]=x\r\n" +
       Std("STD01", 0, "A",
           "No=7\r\nC0=93E-15\r\nC1=-1,5E-27\r\nC2=1.9951E-13\r\nC3=2,5\r\nL0=nan\r\nL1=inf\r\nL2=abc\r\n"
           "OffsetDelay=49992E-3\r\nOffsetZ0=\r\nOffsetLoss=7e8\r\nArbImpedance=1e999\r\nPolynomialModel=0\r\n") +
       "[STD02]\r\n" + Std("STD03", 300, "Odd") + Std("STD04", 7, "Seven"));
  EXPECT_EQ(Kit->Label, "Empty");  // no Label key
  ASSERT_EQ(Kit->GetStdCount(), 4);
  const TCalStd& a = *Kit->GetStd(0);
  EXPECT_EQ(a.No, 7);
  EXPECT_EQ(a.C0, 93e-15);
  EXPECT_EQ(a.C1, -1.5e-27);
  EXPECT_EQ(a.C2, 1.9951e-13);
  EXPECT_EQ(a.C3, 2.5);
  EXPECT_EQ(a.L0, 0.0);
  EXPECT_EQ(a.L1, 0.0);
  EXPECT_EQ(a.L2, 0.0);
  EXPECT_EQ(a.L3, 0.0);
  EXPECT_EQ(a.OffsetDelay, 49.992);
  EXPECT_EQ(a.OffsetZ0, 50.0);
  EXPECT_EQ(a.OffsetLoss, 7e8);
  EXPECT_EQ(a.ArbImpedance, 50.0);
  EXPECT_TRUE(a.PolynomialModel);
  EXPECT_EQ(Kit->Open[0], 0);

  // An empty section is a standard with the new-standard values.
  const TCalStd& empty = *Kit->GetStd(1);
  EXPECT_EQ(empty.Label, "No Name");
  EXPECT_EQ(empty.No, 0);
  EXPECT_EQ(empty.StdType, stUndefined);
  EXPECT_EQ(empty.OffsetZ0, 50.0);

  // Kinds keep their low byte; beyond 3 they are undefined and serve no slot.
  EXPECT_EQ(Kit->GetStd(2)->StdType, 44);
  EXPECT_EQ(Kit->GetStd(3)->StdType, 7);
  EXPECT_EQ(Kit->GetStd(3)->GetTypeText(), "NONE");
  EXPECT_EQ(Kit->Short[0], -1);
  EXPECT_EQ(Kit->Thru, -1);
}

TEST_F(CalKitFileTest, SavedFileHasEveryKeyInOrderAndSurvivesARoundTripByteForByte) {
  for (TStdType kind : {stShort, stOpen}) Kit->AddStd()->SetStdType(kind);
  TCalStd* open = Kit->GetStd(1);
  open->SetLabel("Open -F-");
  open->SetC0(11909e-17);
  open->SetC1(-36955e-30);
  open->SetOffsetDelay(1.0 / 3 * 1e-10);
  open->SetOffsetLoss(7e8);
  open->SetArbImpedance(0.1);
  Kit->SetLabel("Kit Б");
  Kit->SaveToFile(Path);

  const std::string expected =
      "[CalKit]\r\nLabel=Kit \xC1\r\nOpen[0]=2\r\nOpen[1]=2\r\nShort[0]=1\r\nShort[1]=1\r\nLoad[0]=0\r\nLoad[1]=0\r\n"
      "Thru=0\r\n\r\n"
      "[STD01]\r\nStdType=1\r\nLabel=No Name\r\nNo=1\r\nC0=0\r\nC1=0\r\nC2=0\r\nC3=0\r\nL0=0\r\nL1=0\r\nL2=0\r\n"
      "L3=0\r\nOffsetDelay=0\r\nOffsetZ0=50\r\nOffsetLoss=0\r\nArbImpedance=50\r\nPolynomialModel=1\r\n\r\n"
      "[STD02]\r\nStdType=0\r\nLabel=Open -F-\r\nNo=2\r\nC0=1.1909E-13\r\nC1=-3.6955E-26\r\nC2=0\r\nC3=0\r\n"
      "L0=0\r\nL1=0\r\nL2=0\r\nL3=0\r\nOffsetDelay=3.33333333333333E-11\r\nOffsetZ0=50\r\nOffsetLoss=700000000\r\n"
      "ArbImpedance=0.1\r\nPolynomialModel=1\r\n\r\n";
  const std::string first = ReadBytes(Path);
  EXPECT_EQ(first, expected);

  TOwned<TCalKit> copy(CreateFObject<TCalKit>(nullptr));
  copy->LoadFromFile(Path);
  copy->SaveToFile(Path);
  EXPECT_EQ(ReadBytes(Path), first);
  EXPECT_EQ(KitText(*copy), KitText(*Kit));
}

TEST_F(CalKitFileTest, LoadingReplacesTheStandardsAndKeepsTheSelection) {
  for (int i = 0; i < 4; ++i) Kit->AddStd();
  Kit->SetSelectedStd(3);
  Load("[CalKit]\r\nLabel=Small\r\n" + Std("STD01", 3, "T"));
  EXPECT_EQ(Kit->GetStdCount(), 1);
  EXPECT_EQ(Kit->SelectedStd, 3);
  EXPECT_EQ(Kit->Thru, 0);
  EXPECT_EQ(Events, 1);
  // The standards read from a file report their changes to the kit.
  Kit->GetStd(0)->SetLabel("Through");
  EXPECT_EQ(Events, 2);

  // A missing file reads as an empty one.
  Events = 0;
  Kit->LoadFromFile(Dir.Path("missing.ckd"));
  EXPECT_EQ(Kit->GetStdCount(), 0);
  EXPECT_EQ(Kit->Label, "Empty");
  EXPECT_EQ(Kit->Thru, -1);
  EXPECT_TRUE(Kit->Modified);
  EXPECT_EQ(Events, 1);
}

// A kit cut right after a line end inside its last standard is whole by the line rule,
// and read it would take the missing values at their defaults. Its last standard must hold
// every key the kit's other standards all hold; alone, every key from StdType to
// ArbImpedance, which the factory kits hold. Refused, the kit names the first key missing
// and stays as it was. Every factory kit, and every kit the program saves, loads.
TEST_F(CalKitFileTest, AKitCutInsideItsLastStandardIsRefusedNamingItsFirstMissingKey) {
  TAppContext::Instance().Install(std::make_unique<TResourceTable>(KvezoResources()));
  TAppContext::Instance().Install(std::make_unique<TLang>())->UsesEnglish = 1;
  // The saver's two standards, the second cut after a line of its own.
  for (TStdType kind : {stShort, stOpen}) Kit->AddStd()->SetStdType(kind);
  Kit->SaveToFile(Path);
  const std::string saved = ReadBytes(Path);
  const std::size_t second = saved.find("[STD02]");
  const auto upTo = [](const std::string& text, std::size_t from, const std::string& key) {
    const std::size_t at = text.find("\r\n" + key + "=", from);
    return text.substr(0, text.find("\r\n", at + 2) + 2);
  };
  // A factory kit's one standard, as the instrument writes it.
  const std::string head = "[CalKit]\r\nLabel=One\r\nOpen[0]=1\r\nOpen[1]=1\r\nShort[0]=0\r\nShort[1]=0\r\n"
                           "Load[0]=0\r\nLoad[1]=0\r\nThru=0\r\n";
  const std::string alone = head + "[STD01]\r\nStdType=0\r\nLabel=Open\r\nNo=1\r\nC0=0\r\nC1=0\r\nC2=0\r\nC3=0\r\n"
                                   "L0=0\r\nL1=0\r\nL2=0\r\nL3=0\r\nOffsetDelay=0\r\nOffsetZ0=50\r\nOffsetLoss=0\r\n"
                                   "ArbImpedance=50\r\n";
  std::string reversed;  // the standard's lines, last first
  for (std::size_t at = alone.find("StdType"); at < alone.size();) {
    const std::size_t end = alone.find("\r\n", at) + 2;
    reversed.insert(0, alone.substr(at, end - at));
    at = end;
  }
  const struct {
    const char* Name;
    std::string Text;
    std::string Missing;  // "" for a kit that loads
  } cases[] = {
      {"saved whole", saved, ""},
      {"saved, cut after L0 of its last standard", upTo(saved, second, "L0"), "[STD02] has no key L1"},
      {"saved, cut before PolynomialModel", upTo(saved, second, "ArbImpedance"), "[STD02] has no key PolynomialModel"},
      {"saved, cut after the label of its last standard", upTo(saved, second, "Label"), "[STD02] has no key No"},
      {"one standard whole", alone, ""},
      {"one standard with PolynomialModel", alone + "PolynomialModel=1\r\n", ""},
      {"one standard cut after L0", upTo(alone, 0, "L0"), "[STD01] has no key L1"},
      {"one standard cut after StdType", upTo(alone, 0, "StdType"), "[STD01] has no key Label"},
      {"one standard cut before ArbImpedance", upTo(alone, 0, "OffsetLoss"), "[STD01] has no key ArbImpedance"},
      // Written by hand: keys in another order, and the kit's section last, are no cut.
      {"keys in another order", head + "[STD01]\r\n" + reversed, ""},
      {"the kit's section last", alone.substr(alone.find("[STD01]")) + head, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Kit->Clear();
    Kit->SetLabel("Before");
    WriteBytes(Path, c.Text);
    Events = 0;
    if (c.Missing.empty()) {
      EXPECT_NO_THROW(Kit->LoadFromNamedFile(Path));
      EXPECT_NE(Kit->GetStdCount(), 0);
      continue;
    }
    try {
      Kit->LoadFromNamedFile(Path);
      ADD_FAILURE() << "loaded";
    } catch (const EFileRefused& e) {
      EXPECT_EQ(std::string(e.what()),
                "Cannot read file \"" + Path + "\": its last standard " + c.Missing + ": the file was cut short");
    }
    EXPECT_EQ(Kit->Label, "Before");
    EXPECT_EQ(Kit->GetStdCount(), 0);
    EXPECT_EQ(Events, 0);
    EXPECT_EQ(ReadBytes(Path), c.Text);
  }

  for (int k = 0; k < TCalKitsDM::FactoryKitCount; ++k) {
    SCOPED_TRACE(TCalKitsDM::CalKitName(k));
    WriteBytes(Path, std::string(TResourceFile(TCalKitsDM::CalKitName(k)).Bytes()));
    EXPECT_NO_THROW(Kit->LoadFromNamedFile(Path));
    EXPECT_GT(Kit->GetStdCount(), 0);
    Kit->SaveToFile(Path);
    EXPECT_NO_THROW(Kit->LoadFromNamedFile(Path));
  }
  TAppContext::Instance().Reset();
}

TEST_F(CalKitFileTest, FileFailuresLeaveKitAndFileAsTheyWere) {
  Load("[CalKit]\r\nLabel=Before\r\n" + Std("STD01", 0, "O"));
  const std::string before = ReadBytes(Path);
  auto faults = std::make_unique<TFileFaults>();
  faults->Inject = [](TFileStep step, const std::string&) {
    return step == TFileStep::Read || step == TFileStep::Write ? EIO : 0;
  };
  TAppContext::Instance().Install(std::move(faults));

  Events = 0;
  EXPECT_THROW(Kit->LoadFromFile(Path), EFileError);
  EXPECT_EQ(Kit->Label, "Before");
  EXPECT_EQ(Kit->GetStdCount(), 1);
  EXPECT_EQ(Events, 0);

  Kit->SetLabel("After");
  EXPECT_THROW(Kit->SaveToFile(Path), EFileError);
  EXPECT_EQ(ReadBytes(Path), before);
  EXPECT_EQ(Dir.Entries(), std::vector<std::string>({"CalKit01.ckd"}));
}

}  // namespace

// The fixture simulator and port extension keys of the active range: steps within their
// key limits while typed values pass to the setters unchanged, the loss keys following
// the selected port, the toggles the range refuses without a network, and the network
// files through the fixture file import on a recording dialog.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/DataFolders.h"
#include "engine/link/Device.h"
#include "engine/ranges/FixtParam.h"
#include "engine/ranges/ScanRange.h"
#include "platform/OperatorNotifier.h"
#include "tests/ui/keys/AnalysisKeysFixture.h"
#include "ui/model/Main.h"
#include "ui/model/keys/FixtureKeys.h"
#include "ui/model/keys/StepRules.h"

namespace {

using FixtureKeysTest = AnalysisKeysTest;

TEST_F(FixtureKeysTest, StepsStayWithinTheKeysLimits) {
  const double fmin = Device->MinFrequency, fmax = Device->GetMaxFrequency();
  const TStepCase cases[] = {
      {"Loss at DC down to the limit", KeyId::btLossAtDC, -88, -5, -90},
      {"Loss1 up to the limit", KeyId::btExtLoss1, 89, 5, 90},
      {"Loss2 by the rate", KeyId::btExtLoss2, 3, -10, -7},
      {"Extension at its limit", KeyId::btExtensionPort1, 10, 10, 10},
      {"Extension 2 at its low limit", KeyId::btExtensionPort2, -10, -1, -10},
      {"Freq2 at the instrument's maximum", KeyId::btExtFreq2, fmax, 1, fmax},
      {"Freq1 below the minimum", KeyId::btExtFreq1, fmin, -10, fmin},
      {"Z0 by the rate", KeyId::btPort1ConvZ0, 50, 10, 60},
      {"Port2 Z0 has no key limit", KeyId::btPort2ConvZ0, 0.5, -1, -0.5},
  };
  for (const TStepCase& c : cases) EXPECT_DOUBLE_EQ(Step(c.Key, c.From, c.Rate), c.Proposed) << c.Name;
  EXPECT_DOUBLE_EQ(Step(KeyId::btExtensionPort1, 1e-9, 1), KindStep(1e-9, 1, 4, false));
  EXPECT_DOUBLE_EQ(Step(KeyId::btExtFreq1, 1e9, 1), KindStep(1e9, 1, 0, false));
}

TEST_F(FixtureKeysTest, TypedValuesReachTheSettersUnchanged) {
  Set(KeyId::btExtLoss1, 120);
  EXPECT_DOUBLE_EQ(Range().GetExtLoss1(), 120);
  EXPECT_DOUBLE_EQ(Get(KeyId::btExtLoss1), 120);
  Set(KeyId::btExtFreq2, 2.5e9);
  EXPECT_DOUBLE_EQ(Get(KeyId::btExtFreq2), Range().GetExtFreq2());
  Set(KeyId::btPort2ConvZ0, 75);
  EXPECT_DOUBLE_EQ(Range().ZConvValue[1], 75);
  EXPECT_DOUBLE_EQ(Get(KeyId::btPort2ConvZ0), 75);
  Set(KeyId::btExtensionPort2, 1e-9);
  EXPECT_DOUBLE_EQ(Range().GetPortExtension(1), 1e-9);
  EXPECT_DOUBLE_EQ(Get(KeyId::btExtensionPort2), 1e-9);
  EXPECT_DOUBLE_EQ(Get(KeyId::btExtensionPort1), Range().GetPortExtension(0));
}

TEST_F(FixtureKeysTest, SelectPortAlternatesAndTheLossKeysFollowIt) {
  ASSERT_EQ(Range().ExtSelectPort, 0);
  Set(KeyId::btExtLoss1, 1);
  Set(KeyId::btExtLoss2, 2);
  Set(KeyId::btLossAtDC, 3);
  Set(KeyId::btExtFreq1, 1.1e9);
  // The selected port and the values its loss keys show.
  const auto expectShown = [&](int port, double loss1, double loss2, double atDc, double frequency1) {
    SCOPED_TRACE(port);
    EXPECT_EQ(Range().ExtSelectPort, port);
    EXPECT_DOUBLE_EQ(Get(KeyId::btExtLoss1), loss1);
    EXPECT_DOUBLE_EQ(Get(KeyId::btExtLoss2), loss2);
    EXPECT_DOUBLE_EQ(Get(KeyId::btLossAtDC), atDc);
    EXPECT_DOUBLE_EQ(Get(KeyId::btExtFreq1), frequency1);
  };
  Click(KeyId::btExtLoss1Enable);
  Click(KeyId::btExtLossPort);
  expectShown(1, 0, 0, 0, 1e9);
  EXPECT_FALSE(Range().GetExtLoss1Enabled());
  Click(KeyId::btExtLoss2Enable);
  EXPECT_TRUE(Range().ExtLoss2Enabled[1]);
  Click(KeyId::btExtLossPort);
  expectShown(0, 1, 2, 3, 1.1e9);
  EXPECT_TRUE(Range().GetExtLoss1Enabled());
  EXPECT_FALSE(Range().GetExtLoss2Enabled());
}

TEST_F(FixtureKeysTest, TogglesSwitchAndAnEmptyNetworkStaysOff) {
  Click(KeyId::btPortZConvOn);
  EXPECT_TRUE(Range().ZConvEnabled);
  Click(KeyId::btExtensionsEnable);
  EXPECT_TRUE(Range().PortExtensionsEnabled);
  Click(KeyId::btPortZConvOn);
  Click(KeyId::btExtensionsEnable);
  EXPECT_FALSE(Range().ZConvEnabled || Range().PortExtensionsEnabled);
  for (KeyId key : {KeyId::btDeembPort1On, KeyId::btDeembPort2On, KeyId::btEmbPort1On, KeyId::btEmbPort2On}) {
    Click(key);
  }
  EXPECT_FALSE(Range().DeembEnabled[0] || Range().DeembEnabled[1] || Range().EmbEnabled[0] || Range().EmbEnabled[1]);
}

// A lossless thru over the instrument's band.
std::string WriteThru(const std::string& path) {
  std::ofstream out(path);
  out << "# HZ S RI R 50\n";
  for (double f : {1e5, 1e9, 2e10}) out << f << " 0 0 1 0 1 0 0 0\n";
  return path;
}

TEST_F(FixtureKeysTest, NetworkFilesAreImportedAndLoadedByTheirBareNameForTheKeysPort) {
  const std::string chosen = WriteThru(Dir.Path("thru.s2p"));
  Services.FileDialogs.Answer = chosen;
  Click(KeyId::btDeembPort2File);
  ASSERT_EQ(Services.FileDialogs.Requests.size(), 1u);
  const TFileDialogRequest& r = Services.FileDialogs.Requests[0];
  EXPECT_EQ(r.Kind, TFileDialogKind::Open);
  EXPECT_EQ(r.Filter, "2-Port Touchstone files (*.s2p *.ts)|*.s2p;*.ts|All files (*.*)|*.*");
  EXPECT_EQ(r.InitialDir, GetDataRoot());  // the folder is made only by the import
  EXPECT_EQ(Keys.TopmostPage(), PageId::bbDeEmbedding);
  EXPECT_TRUE(std::filesystem::exists(GetFixtureSimFolder(false) + "thru.s2p"));
  EXPECT_EQ(Range().DeembFile[1], "thru.s2p");
  EXPECT_TRUE(Range().DeembFile[0].empty());
  Click(KeyId::btDeembPort2On);
  EXPECT_TRUE(Range().DeembEnabled[1]);
  Click(KeyId::btDeembPort1On);
  EXPECT_FALSE(Range().DeembEnabled[0]);

  Click(KeyId::btEmbPort1File);
  EXPECT_EQ(Range().EmbFile[0], "thru.s2p");
  EXPECT_EQ(Keys.TopmostPage(), PageId::bbEmbedding);
  Click(KeyId::btEmbPort1On);
  EXPECT_TRUE(Range().EmbEnabled[0]);
  Click(KeyId::btEmbPort2On);
  EXPECT_FALSE(Range().EmbEnabled[1]);

  // A cancel loads nothing.
  Services.FileDialogs.Answer.reset();
  Click(KeyId::btEmbPort2File);
  EXPECT_TRUE(Range().EmbFile[1].empty());
}

// A file that gives no network is refused, as a remote load is: the port keeps its network,
// switch and name, nothing is written, and the operator is told why, a line the reader
// cannot take by its number and text, in the box of refused loads, in the interface's
// language.
TEST_F(FixtureKeysTest, ARefusedNetworkFileSaysWhyInBothLanguagesAndChangesNothing) {
  const std::string twoPoints = "1 0 0 1 0 1 0 0 0\n2 0 0 1 0 1 0 0 0\n";
  const struct {
    const char* File;
    std::string Bytes;
    const char* English;
    const char* Russian;
  } cases[] = {
      {"four.s4p", "# Hz S RI R 50\n" + twoPoints,
       "The fixture file was not loaded: it is not a two-port network file (.s2p)",
       "Файл цепи не загружен: это не файл двухпортовой цепи (.s2p)"},
      {"nooption.s2p", twoPoints,
       "The fixture file was not loaded: line 1 is no comment and no option line: \"1 0 0 1 0 1 0 0 0\"",
       "Файл цепи не загружен: строка 1 - не комментарий и не строка параметров: \"1 0 0 1 0 1 0 0 0\""},
      {"badoption.s2p", "# GHz S RI R 50 extra\n" + twoPoints,
       "The fixture file was not loaded: line 1: its option line holds \"extra\", which is no unit, parameter, format or "
       "\"R\": \"# GHz S RI R 50 extra\"",
       "Файл цепи не загружен: строка 1: строка параметров содержит \"extra\", а это не единица, не параметр, не формат "
       "и не \"R\": \"# GHz S RI R 50 extra\""},
      {"nodata.s2p", "# Hz S RI R 50\n! nothing\n",
       "The fixture file was not loaded: it has fewer than two data lines of 9 numbers",
       "Файл цепи не загружен: в нём меньше двух строк данных из 9 чисел"},
      {"cut.s2p", "# Hz S RI R 50\n" + twoPoints + "3 0 0 1",
       "The fixture file was not loaded: it ends inside a line: the file was cut short, or its last line has no line "
       "end",
       "Файл цепи не загружен: он обрывается посреди строки: файл обрезан, или его последняя строка не завершена "
       "концом строки"},
      {"damaged.s2p", "# Hz S RI R 50\n1 0 0 1 0 1 0 0 0\n2 0 0 1 0 1 0 0 9.25E-\n",
       "The fixture file was not loaded: line 3 holds \"9.25E-\", which is no finite number: \"2 0 0 1 0 1 0 0 "
       "9.25E-\"",
       "Файл цепи не загружен: строка 3 содержит \"9.25E-\", а это не конечное число: \"2 0 0 1 0 1 0 0 9.25E-\""},
      {"order.s2p", "# Hz S RI R 50\n2 0 0 1 0 1 0 0 0\n1 0 0 1 0 1 0 0 0\n",
       "The fixture file was not loaded: the frequency of line 3 is not above the one before: \"1 0 0 1 0 1 0 0 0\"",
       "Файл цепи не загружен: частота строки 3 не выше предыдущей: \"1 0 0 1 0 1 0 0 0\""},
  };
  const std::string thru = WriteThru(Dir.Path("thru.s2p"));
  for (const auto& c : cases) {
    for (bool english : {true, false}) {
      SCOPED_TRACE(std::string(c.File) + (english ? " English" : " Russian"));
      Lang->UsesEnglish = english;
      Services.FileDialogs.Answer = thru;
      Click(KeyId::btDeembPort2File);
      if (!Range().DeembEnabled[1]) Click(KeyId::btDeembPort2On);
      ASSERT_TRUE(Range().DeembEnabled[1]);
      Notifier.Messages.clear();
      Notifier.Boxes.clear();
      const std::string chosen = Dir.Path(c.File);
      std::ofstream(chosen, std::ios::binary) << c.Bytes;
      Services.FileDialogs.Answer = chosen;
      Click(KeyId::btDeembPort2File);
      // Refused: the port keeps the network it had, switched on, under its name.
      EXPECT_TRUE(Range().DeembEnabled[1]);
      EXPECT_EQ(Range().DeembFile[1], "thru.s2p");
      EXPECT_EQ(Range().DeembNetwork[1].Frequencies.size(), 3u);
      EXPECT_TRUE(Notifier.Messages.empty());
      ASSERT_EQ(Notifier.Boxes.size(), 1u);
      EXPECT_EQ(Notifier.Boxes[0].Text, english ? c.English : c.Russian);
      EXPECT_EQ(Notifier.Boxes[0].Caption, english ? "Load Refused" : "Загрузка отклонена");
      EXPECT_EQ(Notifier.Boxes[0].Icon, TMessageIcon::Warning);
      EXPECT_FALSE(std::filesystem::exists(MakeS2PPath(c.File, false)));
    }
  }
  Lang->UsesEnglish = true;
  // A file that is read says nothing.
  Notifier.Boxes.clear();
  Services.FileDialogs.Answer = thru;
  Click(KeyId::btEmbPort1File);
  EXPECT_EQ(Range().EmbFile[0], "thru.s2p");
  EXPECT_TRUE(Notifier.Messages.empty());
  EXPECT_TRUE(Notifier.Boxes.empty());
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The operator picks "thru.s2p" from another folder while the port's network is the fixture
// folder's "thru.s2p": a file that gives no network is refused before it is copied, so the
// file in use stays byte for byte and a state recalled afterwards reads the same network.
TEST_F(FixtureKeysTest, ARefusedFileOfTheNameInUseLeavesThatFileAsItWas) {
  Services.FileDialogs.Answer = WriteThru(Dir.Path("thru.s2p"));
  Click(KeyId::btDeembPort1File);
  Click(KeyId::btDeembPort1On);
  const std::string inUse = MakeS2PPath("thru.s2p", false);
  const std::string good = FileBytes(inUse);
  ASSERT_EQ(Range().DeembNetwork[0].Frequencies.size(), 3u);

  std::filesystem::create_directories(Dir.Path("stick"));
  for (const std::string bad : {"# HZ S RI R 50\n1e9 0 0 1", "no network at all\n", ""}) {
    SCOPED_TRACE(bad);
    std::ofstream(Dir.Path("stick/thru.s2p"), std::ios::binary) << bad;
    Services.FileDialogs.Answer = Dir.Path("stick/thru.s2p");
    Notifier.Boxes.clear();
    Click(KeyId::btDeembPort1File);
    EXPECT_EQ(Notifier.Boxes.size(), 1u);
    EXPECT_EQ(FileBytes(inUse), good);
    EXPECT_EQ(Range().DeembNetwork[0].Frequencies.size(), 3u);
    EXPECT_TRUE(Range().DeembEnabled[0]);
  }
  ASSERT_TRUE(Model->SaveStateFile("withthru", false, TMain::TFileErrorTo::Caller));
  Range().TakeDeembNetwork(0, TFixtParam(), "");
  ASSERT_TRUE(Model->RecallStateFile("withthru"));
  EXPECT_EQ(Range().DeembFile[0], "thru.s2p");
  EXPECT_EQ(Range().DeembNetwork[0].Frequencies.size(), 3u);
  EXPECT_TRUE(Range().DeembEnabled[0]);
}

// A good file whose name another port reads from the fixture folder with other contents is
// refused, naming that port: replaced, the folder's file would change that port's network
// at its next recall. Loaded into that port first, it replaces the file, and then the
// other port takes the same bytes.
TEST_F(FixtureKeysTest, AGoodFileOverANameAnotherPortReadsIsRefusedUntilThatPortTakesIt) {
  Services.FileDialogs.Answer = WriteThru(Dir.Path("thru.s2p"));
  Click(KeyId::btDeembPort1File);
  const std::string inUse = MakeS2PPath("thru.s2p", false);
  const std::string old = FileBytes(inUse);
  std::filesystem::create_directories(Dir.Path("stick"));
  const std::string other = "# GHz S RI R 50\n1 0 0 0.5 0 0.5 0 0 0\n2 0 0 0.5 0 0.5 0 0 0\n";
  std::ofstream(Dir.Path("stick/thru.s2p"), std::ios::binary) << other;
  Services.FileDialogs.Answer = Dir.Path("stick/thru.s2p");

  for (const KeyId key : {KeyId::btDeembPort2File, KeyId::btEmbPort1File}) {
    Notifier.Boxes.clear();
    Click(key);
    ASSERT_EQ(Notifier.Boxes.size(), 1u);
    EXPECT_EQ(Notifier.Boxes[0].Text,
              "The fixture file was not loaded: \"thru.s2p\" in the fixture folder holds another network, which "
              "channel 1, port 1, de-embedding uses. Load the file under another name, or into that port first.");
    EXPECT_EQ(FileBytes(inUse), old);
    EXPECT_TRUE(Range().DeembFile[1].empty());
    EXPECT_TRUE(Range().EmbFile[0].empty());
  }

  Notifier.Boxes.clear();
  Click(KeyId::btDeembPort1File);
  EXPECT_TRUE(Notifier.Boxes.empty());
  EXPECT_EQ(FileBytes(inUse), other);
  EXPECT_EQ(Range().DeembNetwork[0].Frequencies.size(), 2u);
  Click(KeyId::btDeembPort2File);
  EXPECT_TRUE(Notifier.Boxes.empty());
  EXPECT_EQ(Range().DeembFile[1], "thru.s2p");
}

}  // namespace

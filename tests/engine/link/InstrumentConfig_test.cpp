/*
 * Checks what the instrument configuration yields from the built-in resource, from a user's file
 * and from bare lines, and that its readers agree with it: the device's id table, the EEPROM
 * guards, the libusb options and the shipped udev rule. The tests that load a file first install
 * the resource table in the application context, because the built-in values come from there. A
 * loaded configuration reaches the other readers once it is installed in the same context, so each
 * device here is built after that step. A file that is refused yields the built-in values and
 * leaves its mark in the recorded notices and in the list of refused startup files.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <regex>
#include <set>
#include <tuple>

#include "KvezoResources.h"
#include "core/AppContext.h"
#include "core/DataFolders.h"
#include "core/FastIni.h"
#include "core/FileIO.h"
#include "core/Lang.h"
#include "core/ResourceFile.h"
#include "engine/link/Device.h"
#include "engine/link/Eeprom.h"
#include "engine/link/InstrumentConfig.h"
#include "engine/link/UsbLink.h"
#include "platform/LibusbTransport.h"
#include "platform/OperatorNotifier.h"
#include "platform/StartupFiles.h"
#include "platform/base/SettingsStore.h"
#include "tests/support/RecordingNotifier.h"
#include "tests/support/TempDir.h"

namespace {

// The tests read the ini file and the udev rule from the source tree, so that tree has to be
// present when they run.
const std::string SourceDir = KVEZO_SOURCE_DIR;

TEST(InstrumentConfig, ShippedIdsAreDistinctAndTheUdevRuleCoversEveryPairAndNoOther) {
  TAppContext::Instance().Install(std::make_unique<TResourceTable>(KvezoResources()));
  const std::string shipped = SourceDir + "/resources/InstrumentConfig.ini";
  // The compiled-in resource must be byte for byte the file in the tree; otherwise the checks
  // below would judge another table than the one being edited.
  EXPECT_EQ(std::string(TResourceFile(InstrumentConfigResource).Bytes()), ReadBytes(shipped));
  TAppContext::Instance().Install(std::make_unique<TInstrumentConfig>(TInstrumentConfig::Load("")));
  const TDevice device;

  // Triples carry the device release, so the cold and warm forms of a model may share vendor and
  // product as long as their releases differ. Pairs leave the release out, because the udev rule
  // and the libusb options match on vendor and product alone.
  std::set<std::tuple<int, int, int>> triples;
  std::set<std::pair<int, int>> pairs;
  for (int row = 0; row < TDevice::GetModelRowCount(); ++row) {
    triples.emplace(device.GetColdVendorId(row), device.GetColdProductId(row), device.GetColdDeviceRelease(row));
    triples.emplace(device.GetWarmVendorId(row), device.GetWarmProductId(row), device.GetWarmDeviceRelease(row));
    pairs.emplace(device.GetColdVendorId(row), device.GetColdProductId(row));
    pairs.emplace(device.GetWarmVendorId(row), device.GetWarmProductId(row));
  }
  // Each row puts in one cold and one warm triple. A duplicate would collapse in the set and leave
  // it smaller than twice the row count.
  EXPECT_EQ(triples.size(), 2u * TDevice::GetModelRowCount());

  std::ifstream rules(SourceDir + "/scripts/" + UsbUdevRuleFile);
  ASSERT_TRUE(rules) << UsbUdevRuleFile;
  // Takes four lowercase hex digits each, vendor before product, with a comma and one blank
  // between. A rule written in another form is skipped here and then shows up as a missing pair.
  const std::regex rule(R"re(ATTR\{idVendor\}=="([0-9a-f]{4})", ATTR\{idProduct\}=="([0-9a-f]{4})")re");
  std::set<std::pair<int, int>> covered;
  for (std::string line; std::getline(rules, line);) {
    std::smatch match;
    if (line.rfind('#', 0) == 0 || !std::regex_search(line, match, rule)) continue;
    covered.emplace(std::stoi(match[1], nullptr, 16), std::stoi(match[2], nullptr, 16));
    // The uaccess tag is what lets the user logged in at the seat open the device without being
    // root.
    EXPECT_NE(line.find("TAG+=\"uaccess\""), std::string::npos) << line;
  }
  // Equality of the sets fails both ways: for an instrument without a rule and for a rule without
  // an instrument.
  EXPECT_EQ(covered, pairs);

  const TLibusbOptions options = MakeLibusbOptions(device, *InstrumentConfig);
  const std::set<std::pair<int, int>> optionPairs(options.Pairs.begin(), options.Pairs.end());
  EXPECT_EQ(optionPairs, pairs);
  // The set above hides repeated entries, so the raw list is counted as well.
  EXPECT_EQ(options.Pairs.size(), pairs.size());
}

// The file gives cold ids for row 3 and no warm ones, which tells replacing from merging. The
// second half loads a path that does not exist to show the values that serve without a user's
// file.
TEST(InstrumentConfig, UsersFileReplacesTheBuiltInOneForEveryReader) {
  TAppContext::Instance().Install(std::make_unique<TResourceTable>(KvezoResources()));
  TTempDir dir;
  const std::string file = dir.Path("InstrumentConfig.ini");
  // Mixes hex and decimal numbers, upper and lower case digits and blanks around a value; the
  // readers have to cope with all of these.
  WriteBytes(file,
             "[UsbIds]\r\nColdVendorId[3]=0x1111\r\nColdProductId[3]=0x2222\r\n"
             "[Eeprom]\r\nWriteEnableValue=0x0102\r\nWriteEnableIndex=772\r\n"
             "[Firmware]\r\nFolder=" + dir.Path("fw") + "\r\nDspStartWord= 0a0B0c \r\n"
             "[Usb]\r\nOutEndpoint=0x02\r\nInEndpoint=0x86\r\nControlTimeoutMs=250\r\n");
  const TInstrumentConfig user = TInstrumentConfig::Load(file);
  EXPECT_EQ(user.Origin(), file);
  // The folder is written without a closing slash and comes back with one, so a file name can be
  // appended as it is.
  EXPECT_EQ(user.FirmwareFolder(), dir.Path("fw") + "/");
  // Six hex digits become three bytes in the order written: "0a0B0c" gives 0x0A, 0x0B, 0x0C.
  EXPECT_EQ(user.DspStartWord(), (std::array<std::uint8_t, 3>{0x0A, 0x0B, 0x0C}));
  EXPECT_EQ(std::tuple(user.OutEndpoint(), user.InEndpoint(), user.ControlTimeoutMs()), std::tuple(0x02, 0x86, 250));
  TAppContext::Instance().Install(std::make_unique<TInstrumentConfig>(user));
  const TDevice device;
  EXPECT_EQ(std::tuple(device.GetColdVendorId(3), device.GetColdProductId(3), device.GetWarmVendorId(3)),
            std::tuple(0x1111, 0x2222, 0));  // the whole built-in file is replaced
  // Takes no argument, so it reads the configuration installed above; the local variable alone
  // would not reach it.
  const TEepromGuards guards = LoadEepromGuards();
  EXPECT_EQ(std::tuple(guards.Value, guards.Index), std::tuple(0x0102, 772));

  // A missing file is no error: the built-in resource is loaded and named as the origin.
  const TInstrumentConfig builtIn = TInstrumentConfig::Load(dir.Path("missing.ini"));
  EXPECT_EQ(builtIn.Origin(), InstrumentConfigResource);
  EXPECT_EQ(builtIn.FirmwareFolder(), UserDataHome() + "/MERVAK/firmware/");
  EXPECT_EQ(builtIn.DspStartWord(), (std::array<std::uint8_t, 3>{}));
  // An endpoint of -1 means that none is configured, and 1000 is the time-out when the file gives
  // none that can be used.
  EXPECT_EQ(std::tuple(builtIn.OutEndpoint(), builtIn.InEndpoint(), builtIn.ControlTimeoutMs()), std::tuple(-1, -1, 1000));
  EXPECT_EQ(InstrumentConfigOverrideFile(), UserConfigFolder() + "InstrumentConfig.ini");
}

// The user's file sets the instrument's link: a copy cut inside a line would give other
// values without a word ("ControlTimeoutMs=10" of 1000, another firmware folder). It is
// taken whole or refused with one notice naming it, the built-in values serving meanwhile,
// and left as it is; a second reader in the same run gets the built-in values without a
// second notice.
TEST(InstrumentConfig, AUsersFileNotWholeIsRefusedWithANoticeAndTheBuiltInValuesServe) {
  TAppContext::Instance().Install(std::make_unique<TResourceTable>(KvezoResources()));
  TRecordingNotifier notifier;
  TAppContext::Instance().Attach<IOperatorNotifier>(&notifier);
  // The expected reasons are English text, so the language is fixed here.
  TLang english;
  english.UsesEnglish = 1;
  TAppContext::Instance().Attach<TLang>(&english);
  TTempDir dir;
  const std::string file = dir.Path("InstrumentConfig.ini");
  // Ids that match no instrument are still the user's choice.
  const std::string ids = "[UsbIds]\r\nColdVendorId[2]=0x1234\r\nColdProductId[2]=0x5678\r\n";
  // The time-out equals the default of 1000, so one check below serves taken and refused files
  // alike. Dropping the last four characters takes "00" and the line end away and leaves
  // "ControlTimeoutMs=10", a number that would parse without complaint.
  const std::string whole = ids + "[Firmware]\r\nFolder=" + dir.Path("fw") + "\r\n[Usb]\r\nControlTimeoutMs=1000\r\n";
  // A pair counts as an id when neither half is zero and its row exists: vendor 0x1234 with
  // product 0 in row 0 does not count, nor does a pair in row 7.
  const std::string namesNone = "it names no instrument: no id in [UsbIds]";
  const struct {
    const char* Name;
    std::string Text;
    int Fault;  // errno at the file's read, or 0
    bool Taken;
    std::string Reason;  // in the notice of a refused file
  } cases[] = {
      {"whole", whole, 0, true, ""},
      {"whole, LF line ends", "[UsbIds]\nWarmVendorId[6]=4660\nWarmProductId[6]=$5678\n[Usb]\nControlTimeoutMs=1000\n", 0,
       true, ""},
      {"cut inside the time-out", whole.substr(0, whole.size() - 4), 0, false, "it ends inside a line"},
      {"cut inside the firmware folder", whole.substr(0, whole.find("fw") + 1), 0, false, "it ends inside a line"},
      {"cut between CR and LF", whole.substr(0, whole.size() - 1), 0, false, "it ends inside a line"},
      {"unreadable", whole, EACCES, false, "Permission denied"},
      // A file that names no instrument leaves the link looking for none: refused whole, its
      // other sections with it.
      {"empty", "", 0, false, namesNone},
      {"blanks only", " \r\n\t\r\n\r\n", 0, false, namesNone},
      {"comments only", "; my instrument\r\n# none yet\r\n", 0, false, namesNone},
      {"no [UsbIds]", whole.substr(ids.size()), 0, false, namesNone},
      {"[UsbIds] without an id", "[UsbIds]\r\n; to come\r\nColdVendorId[0]=0x1234\r\nColdProductId[0]=0\r\n"
       "WarmVendorId[7]=1\r\nWarmProductId[7]=1\r\n[Firmware]\r\nFolder=" + dir.Path("fw") + "\r\n",
       0, false, namesNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Refusals are remembered by path for the whole run and the cases share one path. Without
    // this, the second refused case would give no notice.
    ForgetRefusedStartupFiles();
    notifier.Notices.clear();
    WriteBytes(file, c.Text);
    auto faults = std::make_unique<TFileFaults>();
    // A non-zero return makes the step fail with that errno and 0 lets it go on, so the fault
    // strikes the reading of this one file.
    faults->Inject = [&c, &file](TFileStep step, const std::string& path) {
      return step == TFileStep::Read && path == file ? c.Fault : 0;
    };
    TAppContext::Instance().Install(std::move(faults));
    const TInstrumentConfig config = TInstrumentConfig::Load(file);
    EXPECT_EQ(config.Origin(), c.Taken ? file : std::string(InstrumentConfigResource));
    EXPECT_EQ(config.ControlTimeoutMs(), 1000);
    // The case with LF line ends is taken but has no [Firmware] section, so it too gets the
    // default folder.
    EXPECT_EQ(config.FirmwareFolder(), c.Taken && c.Text == whole ? dir.Path("fw") + "/" : DefaultFirmwareFolder());
    EXPECT_EQ(StartupFileRefused(file), !c.Taken);
    if (c.Taken) {
      EXPECT_TRUE(notifier.Notices.empty());
      continue;
    }
    ASSERT_EQ(notifier.Notices.size(), 1u);
    EXPECT_NE(notifier.Notices[0].find(file), std::string::npos) << notifier.Notices[0];
    EXPECT_NE(notifier.Notices[0].find(c.Reason), std::string::npos) << notifier.Notices[0];
    // The built-in lines for every reader, the device's ids among them.
    EXPECT_EQ(config.Lines(), TInstrumentConfig::Load("").Lines());
    EXPECT_EQ(TInstrumentConfig::Load(file).Origin(), InstrumentConfigResource);
    EXPECT_EQ(notifier.Notices.size(), 1u);
    // The fault is withdrawn before the test reads the file back, so the unreadable case can
    // compare its bytes too.
    TAppContext::Instance().Attach<TFileFaults>(nullptr);
    EXPECT_EQ(ReadBytes(file), c.Text);
  }
  ForgetRefusedStartupFiles();
  // The context holds the addresses of the local notifier and language, so it is emptied before
  // they go out of scope.
  TAppContext::Instance().Reset();
}

TEST(InstrumentConfig, ValuesOutOfShapeFallBackToTheirDefaults) {
  // Start words of five and seven digits lie on either side of the six required. Endpoint 0x100 is
  // 256, one more than a byte holds, and a time-out of 0 is turned down just as -5 is.
  struct Case {
    const char *startWord, *endpoint, *timeout;
  } cases[] = {{"12345", "0x100", "0"}, {"GG0000", "-1", "-5"}, {"1234567", "x", "soon"}, {"", "", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.startWord);
    // The lines go straight to the constructor, past the checks that Load makes on a file, so
    // missing ids do not matter here.
    const TInstrumentConfig config({"[Firmware]", std::string("DspStartWord=") + c.startWord, "[Usb]",
                                    std::string("OutEndpoint=") + c.endpoint, std::string("InEndpoint=") + c.endpoint,
                                    std::string("ControlTimeoutMs=") + c.timeout});
    EXPECT_EQ(config.DspStartWord(), (std::array<std::uint8_t, 3>{}));
    EXPECT_EQ(std::tuple(config.OutEndpoint(), config.InEndpoint(), config.ControlTimeoutMs()), std::tuple(-1, -1, 1000));
  }
}

}  // namespace

/*
 * Checks the device module that turns a model row into limits, names, firmware choices and USB
 * ids. ModelIndex selects the row, CopyModelRow fills the public fields from it, and getters
 * combine these with switches such as the language or full service mode. Start-up reads the row
 * from Setup.dat and the demo switch from the settings store; a model change writes the row back
 * and asks for a restart. The services come from the shared TAppContext, so they must be attached
 * before the device needs them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <tuple>

#include "KvezoResources.h"
#include "KvezoVersion.h"
#include "core/AppContext.h"
#include "core/DataFolders.h"
#include "core/Errors.h"
#include "core/FileIO.h"
#include "core/Lang.h"
#include "core/ResourceFile.h"
#include "engine/link/Device.h"
#include "platform/base/SettingsStore.h"
#include "tests/support/TempDir.h"
#include "tests/support/RecordingNotifier.h"

namespace {

namespace fs = std::filesystem;

// Returns whatever text the test puts in Serial, so the identification can be checked without an
// EEPROM.
class TFakeSerial : public ISerialNumberSource {
 public:
  std::string GetSerialNumber() override { return Serial; }
  std::string Serial;
};

// A data root, a settings file, a language module and a recording notifier of the test's
// own; the program name makes the settings key "\Software\MERVAK\KvezoTest".
class DeviceTest : public ::testing::Test {
 protected:
  // Attaches the fixture's own members by address. It can be run again after the context was
  // reset, which one test below does to get its services back.
  void SetUp() override {
    SetDataRoot(Dir.Root.string());
    TAppContext::Instance().ProgramName = "KvezoTest";
    TAppContext::Instance().Attach<TLang>(&Language);
    TAppContext::Instance().Attach<TSettingsStore>(&Store);
    TAppContext::Instance().Attach<IOperatorNotifier>(&Notifier);
  }
  std::string SetupPath() const { return Dir.Path("System/Setup.dat"); }
  // Writes the bytes exactly as given, line ends included. The folder is made here and not in
  // SetUp, so other tests can check whether the device itself creates it.
  void WriteSetup(const std::string& text) {
    fs::create_directories(Dir.Path("System"));
    WriteBytes(SetupPath(), text);
  }
  // The identification texts carry only the first part of the program version, so the build part
  // is dropped.
  static std::string ProgramVersion() {
    std::string version, build;
    SplitProgramVersion(KVEZO_VERSION_TEXT, version, build);
    return version;
  }

  TTempDir Dir;
  TLang Language;
  // Uses Dir, so it has to stay declared after it: members are built in the order of their
  // declaration.
  TSettingsStore Store{Dir.Path("settings.ini")};
  TRecordingNotifier Notifier;
};

// Walks through the model table row by row and compares each copied field and text with a table
// written out by hand.
TEST_F(DeviceTest, EveryRowCopiesItsLimitsFlagsAndTexts) {
  // The rows below are filled by position, so a field added or moved here shifts every value after
  // it.
  struct Row {
    const char *ez, *dsp;
    int dspKind;
    double pointTime, minPower, maxPower, defaultPower, minIfbw, defaultIfbw, maxFreq, extMaxFreq;
    int twoPort, powerCtl, fx2;
    const char *bannerEn, *bannerRu, *titleEn, *titleRu, *nameEn, *nameRu, *latin, *vendor, *revision;
  };
  // Rows 0 and 1 have no model of their own to show, so this text stands in all four of their
  // banner and title columns.
  const char* none = " *** Cypress EZUSB FX2 - EEPROM Missing *** ";
  const char* b716en = " Mervak    Kvezo-716    Network Analyzer    0.3-3200 MHz";
  const char* b716ru = " Mervak    Анализатор цепей    Квезо-716    0.3-3200 МГц";
  const char* t716en = "Mervak Kvezo-716 Network Analyzer";
  const char* t716ru = "Mervak Анализатор цепей Квезо-716";
  // Rows 2 to 5 are one model in revisions 01 to 04. They differ in the DSP image, the point time
  // (0.0001, then 7e-5) and the lowest power (-50, then -55 from row 4 on).
  const Row rows[] = {
      {"EZFirmware512", "DSPFirmware512", 0, 0.00075, 3, 3, 3, 30, 3000, 1.3e9, 1.4e9, 0, 0, 0,
       none, none, none, none, "NoName", "NoName", "NoName", "", ""},
      {"EZFirmware716", "DSPFirmware716", 1, 0.0001, -50, 10, 0, 1, 10000, 3.2e9, 3.6e9, 1, 1, 1,
       none, none, none, none, "NoName", "NoName", "NoName", "", "??"},
      {"EZFirmware716", "DSPFirmware716", 1, 0.0001, -50, 10, 0, 1, 10000, 3.2e9, 3.6e9, 1, 1, 1,
       b716en, b716ru, t716en, t716ru, "Kvezo-716", "Квезо-716", "Kvezo-716", "Mervak", "01"},
      {"EZFirmware716", "DSPFirmware7161", 1, 7e-5, -50, 10, 0, 1, 10000, 3.2e9, 3.6e9, 1, 1, 1,
       b716en, b716ru, t716en, t716ru, "Kvezo-716", "Квезо-716", "Kvezo-716", "Mervak", "02"},
      {"EZFirmware716", "DSPFirmware7161", 1, 7e-5, -55, 10, 0, 1, 10000, 3.2e9, 3.6e9, 1, 1, 1,
       b716en, b716ru, t716en, t716ru, "Kvezo-716", "Квезо-716", "Kvezo-716", "Mervak", "03"},
      {"EZFirmware716", "DSPFirmware7164", 1, 7e-5, -55, 10, 0, 1, 10000, 3.2e9, 3.6e9, 1, 1, 1,
       b716en, b716ru, t716en, t716ru, "Kvezo-716", "Квезо-716", "Kvezo-716", "Mervak", "04"},
      {"EZFirmware716", "DSPFirmware9281", 2, 7e-5, -55, 10, 0, 1, 10000, 8e9, 8e9, 1, 1, 1,
       " Mervak    Kvezo-928    Network Analyzer    0.3-8000 MHz",
       " Mervak    Анализатор цепей    Квезо-928    0.3-8000 МГц",
       "Mervak Kvezo-928 Network Analyzer", "Mervak Анализатор цепей Квезо-928", "Kvezo-928",
       "Квезо-928", "Kvezo-928", "Mervak", "01"},
  };
  ASSERT_EQ(TDevice::GetModelRowCount(), 7);
  TDevice device;
  EXPECT_EQ(device.ModelIndex, 3);
  EXPECT_EQ(device.DspFirmwareName, "DSPFirmware7161");  // the first row is copied at once
  // One device passes through all rows, so a field that CopyModelRow failed to overwrite would
  // keep the previous row's value and show up here.
  for (int i = 0; i < 7; ++i) {
    const Row& r = rows[i];
    device.ModelIndex = static_cast<uint8_t>(i);
    device.CopyModelRow();
    SCOPED_TRACE(i);
    EXPECT_EQ(device.EzFirmwareName, r.ez);
    EXPECT_EQ(device.DspFirmwareName, r.dsp);
    EXPECT_EQ(device.DspKind, r.dspKind);
    EXPECT_DOUBLE_EQ(device.PointTime, r.pointTime);
    EXPECT_DOUBLE_EQ(device.IFFrequency, 10.7e6);
    EXPECT_DOUBLE_EQ(device.MinFrequency, 3e5);
    EXPECT_DOUBLE_EQ(device.MaxFrequency, r.maxFreq);
    EXPECT_DOUBLE_EQ(device.ExtendedMaxFrequency, r.extMaxFreq);
    EXPECT_DOUBLE_EQ(device.MinPower, r.minPower);
    EXPECT_DOUBLE_EQ(device.MaxPower, r.maxPower);
    EXPECT_DOUBLE_EQ(device.DefaultPower, r.defaultPower);
    EXPECT_DOUBLE_EQ(device.MinIFBW, r.minIfbw);
    // Only row 0 has the lower limit, so the value is chosen here instead of in a column.
    EXPECT_DOUBLE_EQ(device.MaxIFBW, i == 0 ? 10000 : 30000);
    EXPECT_DOUBLE_EQ(device.DefaultIFBW, r.defaultIfbw);
    EXPECT_EQ(device.MaxPoints, 10001);
    EXPECT_EQ(std::tuple(device.TwoPortCapable, device.HasPowerControl, device.IsFX2),
              std::tuple(r.twoPort, r.powerCtl, r.fx2));
    EXPECT_EQ(device.GetVendorName(), r.vendor);
    // The Latin name must not follow the language: from the second pass on Russian is still
    // selected here, yet rows 2 to 6 must give "Kvezo-...".
    EXPECT_EQ(device.GetModelNameLatin(), r.latin);
    EXPECT_EQ(device.GetHardwareRevision(), r.revision);
    // The language changes without a new CopyModelRow, so the texts have to be chosen when they
    // are asked for.
    Language.UsesEnglish = 1;
    EXPECT_EQ(device.GetModelBanner(), r.bannerEn);
    EXPECT_EQ(device.GetProductTitle(), r.titleEn);
    EXPECT_EQ(device.GetModelName(), r.nameEn);
    Language.UsesEnglish = 0;
    EXPECT_EQ(device.GetModelBanner(), r.bannerRu);
    EXPECT_EQ(device.GetProductTitle(), r.titleRu);
    EXPECT_EQ(device.GetModelName(), r.nameRu);
  }
}

// The two switches act separately. The extended range raises the top frequency, as from 3.2e9 to
// 3.6e9 on row 3. Full service mode lowers the least power from -55 to -60 on rows 4 and 5, while
// rows 0, 3 and 6 keep theirs.
TEST_F(DeviceTest, ExtendedRangeAndFullServiceModeWidenTheLimits) {
  struct Row {
    int model;
    bool extended, fullService;
    double maxFrequency, minPower;
  } rows[] = {
      {3, false, false, 3.2e9, -50}, {3, true, true, 3.6e9, -50},   {4, false, true, 3.2e9, -60},
      {5, false, true, 3.2e9, -60},  {5, false, false, 3.2e9, -55}, {6, true, true, 8e9, -55},
      {0, true, true, 1.4e9, 3},
  };
  TDevice device;
  for (const Row& r : rows) {
    device.ModelIndex = static_cast<uint8_t>(r.model);
    device.CopyModelRow();
    // Both switches are set after the row was copied, so the getters must look at them on each
    // call.
    device.ExtendedRange = r.extended;
    TAppContext::Instance().FullServiceMode = r.fullService;
    EXPECT_DOUBLE_EQ(device.GetMaxFrequency(), r.maxFrequency) << r.model;
    EXPECT_DOUBLE_EQ(device.GetMinPower(), r.minPower) << r.model;
  }
}

// A row number may be decimal or hexadecimal. One that is missing, not a number or outside 0 to 6
// gives row 3. When the section occurs twice the later value counts, so 99 followed by 2 gives row
// 2. The demo switch takes only the exact spelling "Yes"; "YES" and "yes" leave it off.
TEST_F(DeviceTest, StartUpReadsModelAndDemoSwitchWithDefaultsForBadValues) {
  struct Row {
    const char* setup;  // null: no file
    const char* demo;   // null: no value
    int model;
    int demoMode;
  } rows[] = {
      {nullptr, nullptr, 3, 0},
      {"[Hardware]\r\nModelIndex=5\r\n", "Yes", 5, 1},
      {"[Hardware]\r\nModelIndex=0\r\n", "YES", 0, 0},
      {"[Hardware]\r\nModelIndex=0x6\r\n", "yes", 6, 0},
      {"[Hardware]\r\nModelIndex=9\r\n", "No", 3, 0},
      {"[Hardware]\r\nModelIndex=x\r\n", "", 3, 0},
      {"[Hardware]\r\nModelIndex=-1\r\n", nullptr, 3, 0},
      {"[Hardware]\r\nModelIndex=99\r\n[Hardware]\r\nModelIndex=2\r\n", nullptr, 2, 0},
      {"[Other]\r\nModelIndex=5\r\n", nullptr, 3, 0},
      {"\x01\x02\xff garbage without sections", "Yes", 3, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.setup ? r.setup : "no Setup.dat");
    // Removes what the previous row left behind, so that a null column means a missing file or
    // value.
    fs::remove_all(Dir.Path("System"));
    fs::remove(Dir.Path("settings.ini"));
    if (r.setup) WriteSetup(r.setup);
    if (r.demo) Store.WriteString(TLang::GetRegistryKey(), "DemoMode", r.demo);
    TDevice device;
    device.DataModuleCreate();
    EXPECT_EQ(device.ModelIndex, r.model);
    EXPECT_EQ(device.DemoMode, r.demoMode);
    // A second device set to the same row by hand shows that start-up copies the row's fields as
    // well as reading its number.
    TDevice expected;
    expected.ModelIndex = static_cast<uint8_t>(r.model);
    expected.CopyModelRow();
    EXPECT_EQ(device.DspFirmwareName, expected.DspFirmwareName);
    // Start-up only reads: with no Setup.dat it must not leave an empty System folder either.
    if (!r.setup) {
      EXPECT_FALSE(fs::exists(Dir.Path("System")));
    }
  }
}

// Three ways to lose the settings: no store attached, a value under a different program's key, and
// files that exist but can't be read.
TEST_F(DeviceTest, StartUpWithoutSettingsOrWithUnreadableFilesKeepsDefaults) {
  Store.WriteString(TLang::GetRegistryKey(), "DemoMode", "Yes");
  TAppContext::Instance().Attach<TSettingsStore>(nullptr);
  TDevice noStore;
  noStore.DataModuleCreate();
  EXPECT_EQ(noStore.DemoMode, 0);

  TAppContext::Instance().Attach<TSettingsStore>(&Store);
  Store.WriteString(TLang::GetRegistryKey(), "DemoMode", "No");
  Store.WriteString("\\Software\\MERVAK\\Kvezo", "DemoMode", "Yes");  // another program's key
  TDevice otherKey;
  otherKey.DataModuleCreate();
  EXPECT_EQ(otherKey.DemoMode, 0);

  WriteSetup("[Hardware]\r\nModelIndex=5\r\n");
  Store.WriteString(TLang::GetRegistryKey(), "DemoMode", "Yes");
  auto faults = std::make_unique<TFileFaults>();
  // The returned number is the error for that file step, and 0 lets the step go ahead. Here every
  // read fails, so the stored row 5 and "Yes" must both give way to the defaults.
  faults->Inject = [](TFileStep step, const std::string&) { return step == TFileStep::Read ? EACCES : 0; };
  TAppContext::Instance().Install(std::move(faults));
  TDevice unreadable;
  unreadable.DataModuleCreate();
  EXPECT_EQ(unreadable.ModelIndex, 3);
  EXPECT_EQ(unreadable.DemoMode, 0);
}

// The other sections must survive byte for byte. The old hardware section goes with all its keys,
// including Old=1, and the new one is added at the end of the file.
TEST_F(DeviceTest, ModelChangeRewritesOnlyTheHardwareSectionAndAsksForARestart) {
  const std::string power = "[Power Meter Setup]\r\nAddress=13\r\nSensor=1\r\n\r\n";
  const std::string misc = "[MiscSetup]\r\nBeepWarningEnable=0\r\n\r\n";
  WriteSetup(power + "[Hardware]\r\nModelIndex=3\r\nOld=1\r\n\r\n" + misc);
  for (int english : {0, 1}) {
    Language.UsesEnglish = static_cast<uint8_t>(english);
    // Clears the record in place; the context holds this object's address, so it stays attached.
    Notifier = TRecordingNotifier();
    TDevice device;
    device.DataModuleCreate();
    // Both targets differ from the stored row 3, because a change to the current row would write
    // and announce nothing.
    const int target = english ? 4 : 6;
    device.SetModelIndex(target);
    EXPECT_EQ(device.ModelIndex, target);
    EXPECT_EQ(device.DspFirmwareName, english ? "DSPFirmware7161" : "DSPFirmware9281");
    const std::string text = ReadBytes(SetupPath());
    EXPECT_EQ(text, power + misc + "[Hardware]\r\nModelIndex=" + std::to_string(target) + "\r\n\r\n");
    EXPECT_EQ(Notifier.Messages,
              std::vector<std::string>{
                  english ? "New network analyzer hardware detected. Programm reconfigurated.\n Restart the programm."
                          : "Обнаружено новое оборудование. Автоконфигурация программы завершена.\n Запустите программу заново."});
    EXPECT_EQ(Notifier.QuitRequests, 1);
    // A new device stands for the next program start and must find the row that was just saved.
    TDevice next;
    next.DataModuleCreate();
    EXPECT_EQ(next.ModelIndex, target);
    // Puts the first file back, so the second language starts from row 3 again.
    WriteSetup(power + "[Hardware]\r\nModelIndex=3\r\nOld=1\r\n\r\n" + misc);
  }
}

TEST_F(DeviceTest, ModelChangeToTheSameOrAnInvalidRowChangesNothing) {
  TDevice device;
  // Row 3 is the current one and is accepted silently; 7 is the first past the end. 256 + 3 would
  // become 3 when stored in eight bits, so the range has to be checked on the full int.
  for (int index : {3, 7, 99, -1, 256 + 3}) {
    if (index == 3) {
      device.SetModelIndex(index);
    } else {
      try {
        device.SetModelIndex(index);
        ADD_FAILURE() << index;
      } catch (const ECommandError& error) {
        EXPECT_EQ(error.Code, 300);
        EXPECT_STREQ(error.what(), "Invalid Model Index");
      }
    }
    EXPECT_EQ(device.ModelIndex, 3);
    EXPECT_EQ(device.DspFirmwareName, "DSPFirmware7161");
  }
  EXPECT_FALSE(fs::exists(Dir.Path("System")));
  EXPECT_TRUE(Notifier.Messages.empty());
  EXPECT_EQ(Notifier.QuitRequests, 0);
}

// Saving comes first and the message after it: when the write fails, the operator isn't told of a
// new configuration and the program isn't asked to quit.
TEST_F(DeviceTest, ModelChangeMakesTheSystemFolderAndAFailedWriteThrowsBeforeTheMessage) {
  auto faults = std::make_unique<TFileFaults>();
  faults->Inject = [](TFileStep step, const std::string&) { return step == TFileStep::Write ? ENOSPC : 0; };
  TAppContext::Instance().Install(std::move(faults));
  TDevice failing;
  EXPECT_THROW(failing.SetModelIndex(2), EFileError);
  EXPECT_TRUE(Notifier.Messages.empty());
  EXPECT_EQ(Notifier.QuitRequests, 0);
  EXPECT_FALSE(fs::exists(SetupPath()));

  // Reset removes the injected faults but also the attached services, so SetUp has to run again
  // before the second device.
  TAppContext::Instance().Reset();
  SetUp();
  TDevice device;
  device.SetModelIndex(2);
  EXPECT_EQ(ReadBytes(SetupPath()), "[Hardware]\r\nModelIndex=2\r\n\r\n");
  EXPECT_EQ(Notifier.QuitRequests, 1);
}

TEST(ProgramVersion, SplitsAtTheSecondToLastPoint) {
  struct Row {
    const char *text, *version, *build;
  } rows[] = {
      {"2.10.4.117", "2.10", "4.117"}, {"1.2.3", "1", "2.3"}, {"1.2", "1.2", ""},
      {"7", "7", ""},                  {"", "", ""},
  };
  for (const Row& r : rows) {
    // Starting from "?" shows that both results are written, even when they are empty.
    std::string version = "?", build = "?";
    SplitProgramVersion(r.text, version, build);
    EXPECT_EQ(version, r.version) << r.text;
    EXPECT_EQ(build, r.build) << r.text;
  }
}

TEST_F(DeviceTest, VersionAndIdentificationTexts) {
  std::string version, build, expectedBuild;
  TDevice device;
  ASSERT_TRUE(device.GetProgramVersion(version, build));
  std::string expectedVersion;
  SplitProgramVersion(KVEZO_VERSION_TEXT, expectedVersion, expectedBuild);
  EXPECT_EQ(version, expectedVersion);
  EXPECT_EQ(build, expectedBuild);

  // Only the index is set, without CopyModelRow, so vendor, name and revision must be looked up by
  // index when the text is built.
  device.ModelIndex = 4;
  EXPECT_EQ(device.GetVersionText(), ProgramVersion() + "/03");
  device.ModelIndex = 6;
  // With no serial number source attached the field stays empty, but its commas remain, so the
  // number of fields doesn't change.
  EXPECT_EQ(device.GetIdentification(), "Mervak, Kvezo-928, , " + ProgramVersion() + "/01");
  TFakeSerial serial;
  serial.Serial = "00000007";
  TAppContext::Instance().Attach<ISerialNumberSource>(&serial);
  EXPECT_EQ(device.GetIdentification(), "Mervak, Kvezo-928, 00000007, " + ProgramVersion() + "/01");
  device.ModelIndex = 1;
  // Row 1 has no vendor, so the text starts with the comma.
  EXPECT_EQ(device.GetIdentification(), ", NoName, 00000007, " + ProgramVersion() + "/??");
}

// Each row has a cold and a warm id triple of vendor, product and release. Apart from row 1,
// loading the firmware keeps vendor and product and raises the release by one. Row 1 instead turns
// into the vendor and product of row 2.
TEST(DeviceUsbIds, ShippedIdsKeepTheRowsApartInTheModelsPattern) {
  TAppContext::Instance().Install(std::make_unique<TResourceTable>(KvezoResources()));
  const TDevice d;
  std::set<std::tuple<int, int, int>> triples;
  for (int r = 0; r < 7; ++r) {
    SCOPED_TRACE(r);
    EXPECT_NE(d.GetColdVendorId(r), 0);
    EXPECT_NE(d.GetWarmVendorId(r), 0);
    triples.insert({d.GetColdVendorId(r), d.GetColdProductId(r), d.GetColdDeviceRelease(r)});
    triples.insert({d.GetWarmVendorId(r), d.GetWarmProductId(r), d.GetWarmDeviceRelease(r)});
    if (r == 1) {
      EXPECT_EQ(d.GetWarmVendorId(1), d.GetColdVendorId(2));
      EXPECT_EQ(d.GetWarmProductId(1), d.GetColdProductId(2));
      continue;
    }
    EXPECT_EQ(d.GetWarmVendorId(r), d.GetColdVendorId(r));
    EXPECT_EQ(d.GetWarmProductId(r), d.GetColdProductId(r));
    EXPECT_EQ(d.GetWarmDeviceRelease(r), d.GetColdDeviceRelease(r) + 1);
    // Rows 2 to 5 share vendor and product, so the release alone tells these revisions and their
    // cold and warm states apart.
    if (r >= 3 && r <= 5) {
      EXPECT_EQ(d.GetColdVendorId(r), d.GetColdVendorId(2));
      EXPECT_EQ(d.GetColdProductId(r), d.GetColdProductId(2));
    }
  }
  // Seven rows with two states each: a set drops duplicates, so 14 entries mean that no two
  // triples are equal.
  EXPECT_EQ(triples.size(), 14u);
  // Row numbers outside the table give 0 instead of reading past its ends.
  EXPECT_EQ(d.GetColdVendorId(7), 0);
  EXPECT_EQ(d.GetWarmDeviceRelease(-1), 0);
}

// Accepts 0x, $ and plain decimal. Values that don't fit 16 bits, negative ones and words that
// aren't numbers give 0, and so does an id that stands only in another section.
TEST(DeviceUsbIds, WordsAreReadAsHexOrDecimalAndMissingOrBadOnesAreZero) {
  // The resource entry points into this string's bytes, so it is static to stay alive as long as
  // the installed table may be read.
  static const std::string config =
      "[UsbIds]\nColdVendorId[0]=0x1A2B\nColdProductId[0]=4660\nColdDeviceRelease[0]=$00FF\n"
      "WarmVendorId[0]=0x10000\nWarmProductId[0]=-1\nWarmDeviceRelease[0]=junk\n"
      "[Other]\nColdVendorId[1]=0x1111\n";
  static const TResourceEntry entries[] = {
      {"InstrumentConfig.ini", reinterpret_cast<const unsigned char*>(config.data()), config.size()}};
  TAppContext::Instance().Install(std::make_unique<TResourceTable>(entries, 1));
  const TDevice d;
  EXPECT_EQ(d.GetColdVendorId(0), 0x1A2B);
  EXPECT_EQ(d.GetColdProductId(0), 4660);
  EXPECT_EQ(d.GetColdDeviceRelease(0), 0xFF);
  EXPECT_EQ(d.GetWarmVendorId(0), 0);
  EXPECT_EQ(d.GetWarmProductId(0), 0);
  EXPECT_EQ(d.GetWarmDeviceRelease(0), 0);
  EXPECT_EQ(d.GetColdVendorId(1), 0);

  TAppContext::Instance().Reset();
  EXPECT_EQ(TDevice().GetColdVendorId(0), 0);  // no resources at all
}

}  // namespace

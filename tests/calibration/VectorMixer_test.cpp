// The vector mixer's network file: where it goes, what becomes of the de-embedding, and
// that a refused or failed save changes nothing. Its numbers are checked against
// scikit-rf by vector_mixer_oracle.py.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KvezoResources.h"
#include "calibration/CalData.h"
#include "calibration/CalKitsDM.h"
#include "calibration/Calibrator.h"
#include "calibration/CalibrationRefusal.h"
#include "calibration/CalibratorMixer.h"
#include "core/AppContext.h"
#include "core/DataFolders.h"
#include "core/Errors.h"
#include "core/FileIO.h"
#include "core/Lang.h"
#include "core/ResourceFile.h"
#include "engine/ranges/ScanRange.h"
#include "tests/support/FakeCalibratorHost.h"
#include "tests/support/TempDir.h"
#include "tests/support/RecordingNotifier.h"
#include "tests/support/ScanRangeModules.h"
#include "traces/Channel.h"

namespace {

namespace fs = std::filesystem;

// Number of sweep points, and so the length each collected standard list must have for a save to
// be accepted.
constexpr int Points = 5;

// Each test starts with a channel sweeping 100 to 500 MHz and with both ports' three standards
// already collected, so a save can succeed unless the test spoils something first. The members are
// shared with lambdas that take the fixture by reference, hence the public section.
class VectorMixerTest : public ::testing::Test {
 public:
  // The order matters: the channel is created after the calibration data factory is installed,
  // since Data() reads the channel's CalData, and Measure comes last because it needs the kit
  // store, the sweep points and the LO frequency.
  void SetUp() override {
    SetDataRoot(Dir.Path("data"));
    TAppContext& context = TAppContext::Instance();
    context.Attach<IOperatorNotifier>(&Notifier);
    context.Install(std::make_unique<TResourceTable>(KvezoResources()));
    InstallScanRangeModules();
    Store = context.Install<TCalKitsDMBase>(std::make_unique<TCalKitsDM>());
    Store->DataModuleCreate();
    InstallCalDataFactory();
    Channel = TOwned<TChannel>(CreateFObject<TChannel>(nullptr, nullptr));
    TScanRange& range = *Channel->Range;
    range.BeginUpdate();
    range.SetStartFrequency(100e6);
    range.SetStopFrequency(500e6);
    range.SetPoints(Points);
    range.EndUpdate();
    // Set before Measure, which evaluates the standards at the point's frequency plus the LO: the
    // first point, 100 MHz, is taken at 150 MHz.
    Data().SetVMCLOFrequency(50e6);
    for (int port = 0; port < 2; ++port) Measure(port);
  }
  // Releases the channel and leaves the application context as SetUp filled it. A test that calls
  // SetUp again has to reset the context itself.
  void TearDown() override { Channel.Reset(); }

  TCalData& Data() const { return CalDataOf(*Channel->CalData); }
  TScanRange& Range() const { return *Channel->Range; }

  // The kit's standards seen through a mismatched, lossy mixer, at f + LO.
  void Measure(int port) {
    // Emptied first, so a repeated call replaces the port's standards; appending would leave 10
    // values for 5 points.
    const TCalKit* kit = Store->GetActiveKit();
    TCalData& data = Data();
    data.VMCShort[port].clear(), data.VMCOpen[port].clear(), data.VMCLoad[port].clear();
    for (int i = 0; i < Points; ++i) {
      // Here `fs` is a frequency and hides the filesystem alias of the same name until the loop
      // body ends.
      const double fs = Range().ScanPoint(i)->Frequency + data.VMCLOFrequency;
      // An invented mixer, different at each point. One s21 stands for both directions, which is
      // why it appears squared below.
      const TComplex s11(0.1, 0.02 * i), s22(-0.05, 0.1), s21 = TComplex::Polar(0.7, -0.5 * i);
      // Reflection seen through a two-port that is terminated by g. With g = 0 it is s11 itself;
      // with g = 1 at the first point it is 0.1 + 0.49 / (1.05 - 0.1j), about 0.562 + 0.044j.
      auto through = [&](const TComplex& g) { return s11 + s21 * s21 * g / (TComplex(1.0) - s22 * g); };
      data.VMCShort[port].push_back(through(kit->GetShortGamma(port, fs)));
      data.VMCOpen[port].push_back(through(kit->GetOpenGamma(port, fs)));
      data.VMCLoad[port].push_back(through(kit->GetLoadGamma(port, fs)));
    }
  }

  // Name and folder are joined as they are, so the folder text has to end in its own separator.
  std::string FixturePath(const std::string& name) const { return GetFixtureSimFolder(false) + name; }

  // Every file write through the save helper, by path; a write to `failPath` fails.
  void WatchWrites(const std::string& failPath = {}) {
    // The hook is asked at the steps of a file write, and 0 lets the step go on. Looking at the
    // rename step alone gives one entry per file. The path is recorded before the result is
    // chosen, so a write made to fail is listed as well.
    auto faults = std::make_unique<TFileFaults>();
    faults->Inject = [this, failPath](TFileStep step, const std::string& path) {
      if (step != TFileStep::Rename) return 0;
      Writes.push_back(path);
      return path == failPath ? ENOSPC : 0;
    };
    TAppContext::Instance().Install(std::move(faults));
  }

  TTempDir Dir;
  // The context is given the address of this object, so it has to live as long as the context may
  // notify through it.
  TRecordingNotifier Notifier;
  // Borrowed: the context owns the store. Resetting the context leaves this pointer stale until
  // SetUp assigns it again.
  TCalKitsDM* Store = nullptr;
  TOwned<TChannel> Channel;
  // Not rebuilt by SetUp, so a flag set on it stays set for later cases of the same test.
  TCalibrator Calibrator;
  std::vector<std::string> Writes;
};

// With the option on, the network must end up in the fixture folder and be switched on for the
// port. A path that already leads there, directly, through a link or through "..", must be
// recognised as the same file and written once, not copied onto itself.
TEST_F(VectorMixerTest, SetupOptionPlacesTheFileInTheFixtureFolderOnce) {
  struct TCase {
    const char* Name;
    bool Option;
    int Port;
    // The chosen path, from the test folder and the fixture folder.
    std::function<std::string(const TTempDir&, const std::string& fixtureFolder)> Path;
    // Has two uses: it puts an older file in the fixture folder beforehand, and it raises the
    // expected number of writes from one to two.
    bool Copied;
  };
  const TCase cases[] = {
      {"outside, older copy replaced", true, 0,
       [](const TTempDir& d, const std::string&) { return d.Path("out/CalMixer.s2p"); }, true},
      {"already there", true, 1, [](const TTempDir&, const std::string& f) { return f + "CalMixer.s2p"; }, false},
      {"through a linked folder", true, 0, [](const TTempDir& d, const std::string&) { return d.Path("link/CalMixer.s2p"); },
       false},
      {"through ..", true, 1, [](const TTempDir&, const std::string& f) { return f + "../FixtureSim/CalMixer.s2p"; }, false},
      {"option off", false, 0, [](const TTempDir& d, const std::string&) { return d.Path("out/CalMixer.s2p"); }, false},
  };
  const std::string fixtureFolder = GetFixtureSimFolder(true);
  fs::create_directories(Dir.Path("out"));
  fs::create_directory_symlink(fixtureFolder, Dir.Path("link"));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The cases share one folder, so the file of the case before has to go, or the check that
    // nothing is there with the option off would fail.
    fs::remove(FixturePath("CalMixer.s2p"));
    if (c.Copied) WriteBytes(FixturePath("CalMixer.s2p"), "an older copy\r\n");
    // A successful save empties the port's standards, so they are collected anew for each case.
    Measure(c.Port);
    Data().SetVMCPort(c.Port);
    Data().SetVMCSetupOption(c.Option);
    Range().SetDeembEnabled(c.Port, false);
    Range().DeembFile[c.Port].clear();
    // Cleared after the older copy is laid down, so the count covers just the writes of the save
    // under test.
    Writes.clear();
    WatchWrites();
    const std::string path = c.Path(Dir, fixtureFolder);

    Calibrator.SaveMixerS2P(Channel.get(), path);

    const std::string written = ReadBytes(path);
    // The 15 characters take in the carriage return, so this checks the line ending along with the
    // header.
    EXPECT_EQ(written.substr(0, 15), "# Hz S DB R 50\r");
    EXPECT_EQ(Writes.size(), c.Copied ? 2u : 1u);
    if (c.Option) {
      // symlink_status does not follow a link, so a link left in place of the file would fail
      // here.
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(FixturePath("CalMixer.s2p"))));
      EXPECT_EQ(ReadBytes(FixturePath("CalMixer.s2p")), written);
      // The bare file name is kept, not the path the file was saved to.
      EXPECT_EQ(Range().DeembFile[c.Port], "CalMixer.s2p");
      EXPECT_EQ(Range().DeembNetwork[c.Port].Frequencies.size(), static_cast<std::size_t>(Points));
      EXPECT_TRUE(Range().DeembEnabled[c.Port]);
    } else {
      EXPECT_FALSE(fs::exists(FixturePath("CalMixer.s2p")));
      EXPECT_FALSE(Range().DeembEnabled[c.Port]);
      EXPECT_EQ(Range().DeembFile[c.Port], "");
    }
    EXPECT_TRUE(Data().VMCShort[c.Port].empty());
    EXPECT_TRUE(Data().VMCOpen[c.Port].empty());
    EXPECT_TRUE(Data().VMCLoad[c.Port].empty());
  }
}

// SetUp measured both ports; saving port 1 must leave the five values of each standard of port 0.
TEST_F(VectorMixerTest, OnlyTheSavedPortsStandardsAreDiscarded) {
  Data().SetVMCSetupOption(false);
  Data().SetVMCPort(1);
  Calibrator.SaveMixerS2P(Channel.get(), Dir.Path("m.s2p"));
  EXPECT_TRUE(Data().VMCShort[1].empty());
  EXPECT_EQ(Data().VMCShort[0].size(), static_cast<std::size_t>(Points));
  EXPECT_EQ(Data().VMCOpen[0].size(), static_cast<std::size_t>(Points));
  EXPECT_EQ(Data().VMCLoad[0].size(), static_cast<std::size_t>(Points));
}

// Refused or failed saves: the error, no network file in the fixture folder, the
// de-embedding of both ports as it was and every collected standard kept.
TEST_F(VectorMixerTest, AFailedSaveChangesNothing) {
  struct TCase {
    const char* Name;
    std::function<void(VectorMixerTest&)> Arrange;
    int Code;  // command error code, 0 for a file error
    // Whether the chosen file exists after the failure. It does when the copy fails, because the
    // chosen file is written before the copy is attempted.
    bool FileWritten;
  };
  // Each entry spoils one thing in a state that would otherwise save. The count cases give 4, 6 or
  // 0 values for 5 points. An open equal to the short at a single point is enough to refuse, since
  // three distinct reflections are needed to solve for the mixer's three terms there.
  const TCase cases[] = {
      {"port outside 0..1", [](VectorMixerTest& t) { t.Data().VMCPort = 2; }, 200, false},
      {"short count", [](VectorMixerTest& t) { t.Data().VMCShort[0].pop_back(); }, 200, false},
      {"open count", [](VectorMixerTest& t) { t.Data().VMCOpen[0].push_back(TComplex(1.0)); }, 200, false},
      {"load missing", [](VectorMixerTest& t) { t.Data().VMCLoad[0].clear(); }, 200, false},
      {"open measured as the short",
       [](VectorMixerTest& t) { t.Data().VMCOpen[0][2] = t.Data().VMCShort[0][2]; }, 200, false},
      {"LO not a number", [](VectorMixerTest& t) { t.Data().VMCLOFrequency = std::nan(""); }, 200, false},
      {"LO infinite", [](VectorMixerTest& t) { t.Data().VMCLOFrequency = -HUGE_VAL; }, 200, false},
      {"unknown IF relation", [](VectorMixerTest& t) { t.Data().VMCIFFrequency = 3; }, 200, false},
      {"a power-meter run waits", [](VectorMixerTest& t) { t.Calibrator.PowerRunActive = true; }, 200, false},
      {"the file cannot be written",
       [](VectorMixerTest& t) { t.WatchWrites(t.Dir.Path("out/CalMixer.s2p")); }, 0, false},
      {"the copy cannot be written",
       [](VectorMixerTest& t) { t.WatchWrites(t.FixturePath("CalMixer.s2p")); }, 0, true},
  };
  fs::create_directories(Dir.Path("out"));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Rebuilds the fixture by hand for each case, so damaged data or a write fault does not reach
    // the next one. The channel is released before the context it was created under is reset.
    TearDown();
    TAppContext::Instance().Reset();
    SetUp();
    Data().SetVMCSetupOption(true);
    fs::remove(Dir.Path("out/CalMixer.s2p"));
    // The calibrator outlives the rebuild above, so the flag set by the power-meter case has to be
    // taken back here.
    Calibrator.PowerRunActive = false;
    c.Arrange(*this);
    // Copied after Arrange: the comparison is with the spoiled lists, which a refused save must
    // leave just as they are.
    const TComplexes shorts = Data().VMCShort[0], opens = Data().VMCOpen[0], loads = Data().VMCLoad[0];
    const TComplexes otherShorts = Data().VMCShort[1];
    try {
      Calibrator.SaveMixerS2P(Channel.get(), Dir.Path("out/CalMixer.s2p"));
      ADD_FAILURE() << "saved";
    } catch (const ECommandError& e) {
      EXPECT_EQ(e.Code, c.Code);
    } catch (const EFileError& e) {
      // A file error is right only for the cases with code 0; a refusal by command code is checked
      // in the branch above.
      EXPECT_EQ(0, c.Code) << e.what();
    }
    EXPECT_EQ(fs::exists(Dir.Path("out/CalMixer.s2p")), c.FileWritten);
    EXPECT_FALSE(fs::exists(FixturePath("CalMixer.s2p")));
    for (int port = 0; port < 2; ++port) {
      EXPECT_FALSE(Range().DeembEnabled[port]);
      EXPECT_EQ(Range().DeembFile[port], "");
    }
    EXPECT_EQ(Data().VMCShort[0], shorts);
    EXPECT_EQ(Data().VMCOpen[0], opens);
    EXPECT_EQ(Data().VMCLoad[0], loads);
    EXPECT_EQ(Data().VMCShort[1], otherShorts);
  }
}

// The network file is written, but its network is taken as any chosen fixture file's: one
// that reads back as no network (every point at one frequency), or whose name another
// fixture reads from the fixture folder with other contents, ends the step with 200 and
// the reason; the de-embedding, the folder's file and the collected standards stay.
TEST_F(VectorMixerTest, ANetworkThatDoesNotReadBackOrWouldReplaceOneInUseIsRefused) {
  TFakeCalibratorHost host;
  TAppContext::Instance().Attach<ICalibratorHost>(&host);
  // The expected reasons are compared word for word, so the language is fixed to English.
  auto lang = std::make_unique<TLang>();
  lang->UsesEnglish = 1;
  TAppContext::Instance().Install(std::move(lang));
  fs::create_directories(Dir.Path("out"));
  const std::string fixture = FixturePath("CalMixer.s2p");
  // A valid network of two points, an ideal through, whose bytes differ from what the save
  // produces.
  const std::string other = "# Hz S RI R 50\r\n1 0 0 1 0 1 0 0 0\r\n2 0 0 1 0 1 0 0 0\r\n";
  const struct {
    const char* Name;
    std::function<void(VectorMixerTest&)> Arrange;
    const char* Reason;
  } cases[] = {
      {"every point at one frequency", [](VectorMixerTest& t) { t.Range().SetStopFrequency(100e6); },
       "The fixture file was not loaded: it has fewer than two data lines of 9 numbers"},
      {"the name in use with other contents",
       [&](VectorMixerTest& t) {
         // The cases share one channel, so the sweep that the first case collapsed to 100 MHz is
         // opened again.
         t.Range().SetStopFrequency(500e6);
         GetFixtureSimFolder(true);
         WriteBytes(fixture, other);
         host.FixtureUser = "channel 2, port 1, de-embedding";
       },
       "The fixture file was not loaded: \"CalMixer.s2p\" in the fixture folder holds another network, which channel "
       "2, port 1, de-embedding uses. Load the file under another name, or into that port first."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Data().SetVMCSetupOption(true);
    Data().SetVMCPort(0);
    c.Arrange(*this);
    // Measured after Arrange, because Arrange changes the sweep and the standards must belong to
    // its present points.
    Measure(0);
    const bool there = fs::exists(fixture);
    const TComplexes shorts = Data().VMCShort[0];
    try {
      Calibrator.SaveMixerS2P(Channel.get(), Dir.Path("out/CalMixer.s2p"));
      ADD_FAILURE() << "taken";
    } catch (const ECalibrationRefused& e) {
      EXPECT_EQ(e.Code, 200);
      EXPECT_EQ(e.Reason, TCalRefusal::NoNetwork);
      EXPECT_EQ(e.Detail, c.Reason);
    }
    EXPECT_TRUE(fs::exists(Dir.Path("out/CalMixer.s2p")));
    // Without a file beforehand both sides become "none" and nothing is read; with one, its bytes
    // must be unchanged.
    EXPECT_EQ(there ? ReadBytes(fixture) : "none", there ? other : "none");
    EXPECT_EQ(fs::exists(fixture), there);
    EXPECT_FALSE(Range().DeembEnabled[0]);
    EXPECT_EQ(Range().DeembFile[0], "");
    EXPECT_EQ(Data().VMCShort[0], shorts);
  }
  // The host is a local object, so its address is withdrawn before it goes out of scope.
  TAppContext::Instance().Attach<ICalibratorHost>(nullptr);
}

// Saved into the fixture folder, the dialog's own, over a file another channel, port or
// branch reads with other contents, the network is refused before anything is written,
// naming that user: the file, the de-embedding and the collected standards stay. The
// step's own port is no other user when it takes the file (the setup option); without the
// option every user counts. A file of the same bytes, or one nobody else reads, is saved.
TEST_F(VectorMixerTest, ASaveOverAFixtureFileAnotherNetworkReadsIsRefused) {
  TFakeCalibratorHost host;
  TAppContext::Instance().Attach<ICalibratorHost>(&host);
  auto lang = std::make_unique<TLang>();
  lang->UsesEnglish = 1;
  TAppContext::Instance().Install(std::move(lang));
  GetFixtureSimFolder(true);
  const std::string fixture = FixturePath("CalMixer.s2p");
  const std::string other = "# Hz S RI R 50\r\n1 0 0 1 0 1 0 0 0\r\n2 0 0 1 0 1 0 0 0\r\n";
  // The bytes this step writes, from a save nobody else reads.
  Data().SetVMCSetupOption(false);
  Data().SetVMCPort(0);
  // Measure gives the same values each time, so these bytes are also what the later saves of port
  // 0 produce.
  Calibrator.SaveMixerS2P(Channel.get(), Dir.Path("first.s2p"));
  const std::string own = ReadBytes(Dir.Path("first.s2p"));
  const struct {
    const char* Name;
    bool Option;
    std::string There;  // the folder's file before, "" for none
    const char* User;
    bool Saved;
  } cases[] = {
      {"other bytes, in use", true, other, "channel 2, port 1, de-embedding", false},
      {"other bytes, in use, the option off", false, other, "channel 2, port 2, embedding", false},
      {"other bytes, nobody else's", true, other, "", true},
      {"the same bytes, in use", true, own, "channel 2, port 1, de-embedding", true},
      {"no file there", true, "", "channel 2, port 1, de-embedding", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Takes back the network and the enabled state that an earlier successful case may have left
    // on the port.
    Range().TakeDeembNetwork(0, TFixtParam(), "");
    Range().SetDeembEnabled(0, false);
    fs::remove(fixture);
    if (!c.There.empty()) WriteBytes(fixture, c.There);
    Data().SetVMCSetupOption(c.Option);
    Data().SetVMCPort(0);
    Measure(0);
    const TComplexes shorts = Data().VMCShort[0];
    host.FixtureUser = c.User;
    host.UserQuestions.clear();
    try {
      Calibrator.SaveMixerS2P(Channel.get(), fixture);
      EXPECT_TRUE(c.Saved) << "saved";
      EXPECT_EQ(ReadBytes(fixture), own);
      // The de-embedding is switched on just where the option asked for it.
      EXPECT_EQ(Range().DeembEnabled[0], c.Option);
    } catch (const ESaveRefused& e) {
      EXPECT_FALSE(c.Saved) << e.what();
      EXPECT_EQ(e.Path, fixture);
      EXPECT_EQ(std::string(e.what()), "Cannot write file \"" + fixture + "\": it holds the fixture network that " +
                                           c.User + " uses; save under another name");
      EXPECT_EQ(ReadBytes(fixture), c.There);
      // Nothing else, such as a partly written file, may be left in the test folder.
      EXPECT_EQ(Dir.Entries(), std::vector<std::string>({"data", "first.s2p"}));
      EXPECT_FALSE(Range().DeembEnabled[0]);
      EXPECT_EQ(Range().DeembFile[0], "");
      EXPECT_EQ(Data().VMCShort[0], shorts);
      ASSERT_FALSE(host.UserQuestions.empty());
      EXPECT_EQ(host.UserQuestions[0].Path, fixture);
      // The range passed with the question tells the host whose port to leave out; a null range
      // leaves out nobody.
      EXPECT_EQ(host.UserQuestions[0].Range, c.Option ? &Range() : nullptr);
      EXPECT_FALSE(host.UserQuestions[0].Embedding);
      EXPECT_EQ(host.UserQuestions[0].Port, 0);
    }
  }
  TAppContext::Instance().Attach<ICalibratorHost>(nullptr);
}

TEST(MixerS2PDialog, TextsOfTheSaveDialog) {
  // The filter alternates label and pattern, separated by bars. Default name and extension
  // together give the CalMixer.s2p used by the tests above.
  EXPECT_STREQ(MixerS2PDialog::Filter, "2-Port Touchstone files (*.s2p)|*.s2p|All files (*.*)|*.*");
  EXPECT_STREQ(MixerS2PDialog::DefaultExt, "s2p");
  EXPECT_STREQ(MixerS2PDialog::DefaultName, "CalMixer");
  EXPECT_STREQ(MixerS2PDialog::InitialFolderName, "FixtureSim");
}

}  // namespace

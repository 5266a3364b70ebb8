// Every writer of the fixture folder over the main window's model: the Touchstone export
// by its key and remotely, a client's file copy, the service adapter save and the mixer
// network save. Channel 2
// de-embeds port 1 with the folder's "net.s2p": a save over that file would change
// channel 2's network at its next recall, so each writer refuses it before anything is
// written, naming channel 2 (its dialog asks no replace question first), and the file
// keeps its bytes. The same writer saves a file nobody reads.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "automation/Dispatcher.h"
#include "calibration/CalData.h"
#include "core/DataFolders.h"
#include "core/FileIO.h"
#include "engine/ranges/FixtParam.h"
#include "engine/ranges/ScanRange.h"
#include "remote/PathText.h"
#include "service/model/MainServiceHost.h"
#include "service/model/Service.h"
#include "tests/support/FakeSoftKeys.h"
#include "tests/support/MainFixture.h"
#include "tests/support/RecordingKeyServices.h"
#include "traces/Channel.h"
#include "ui/model/keys/KeyBindings.h"
#include "ui/model/keys/KeyContext.h"
#include "ui/model/keys/KeyRegistry.h"

namespace kvezo_fixture_file_saves_test {

namespace fs = std::filesystem;

class FixtureFileSavesTest : public MainModelTest {
 protected:
  void SetUp() override {
    Frame.SoftKeys = &Keys;
    MainModelTest::SetUp();
    Context = std::make_unique<KeyContext>(*Model, Keys, TServiceMode::Full);
    Context->Bindings = &Bindings;
    Services.PlugInto(*Context);
    Host = std::make_unique<TMainServiceHost>(*Model, &Frame);
    Service = std::make_unique<TService>(Host.get(), nullptr);
    Context->ServiceForms.Procedures = Service.get();
  }
  void TearDown() override {
    Context.reset();
    Service.reset();
    Host.reset();
    MainModelTest::TearDown();
  }

  // The failed call's message, or "ok".
  static std::string Remote(const std::string& text) {
    TPathCall call;
    std::string error;
    EXPECT_TRUE(ParsePathCall(text, call, error)) << error;
    const TAutomationReply reply = TDispatcher().Call(call);
    return reply.Ok() ? "ok" : reply.Message;
  }

  // Standards of the active channel's port 1 that the adapter and the mixer solve: the
  // ideal short, open and load seen through a small error at every point.
  void MeasureStandards() {
    TCalData& data = CalDataOf(*Model->ActiveChannel()->CalData);
    const auto n = static_cast<std::size_t>(Model->ActiveChannel()->Range->Count());
    data.SetPortRefl(0);
    data.GetShortData(0).assign(n, TComplex(-0.9, 0.05));
    data.GetOpenData(0).assign(n, TComplex(0.95, -0.02));
    data.GetLoadData(0).assign(n, TComplex(0.01, 0.01));
    data.SetVMCPort(0);
    data.SetVMCSetupOption(false);
    data.SetVMCLOFrequency(1e6);
    data.VMCShort[0] = data.GetShortData(0);
    data.VMCOpen[0] = data.GetOpenData(0);
    data.VMCLoad[0] = data.GetLoadData(0);
  }

  // Channel 2 de-embeds port 1 with the fixture folder's "net.s2p"; Refusal is what a
  // save over that file is told.
  void UseNetOnChannelTwo() {
    Folder = GetFixtureSimFolder(true);
    InUse = Folder + "net.s2p";
    SaveFileBytes(InUse, Network);
    ASSERT_EQ(Model->GetChannel(1)->Range->LoadDeembFile(0, "net.s2p"), TFixtFileFault::None);
    Refusal = "Cannot write file \"" + InUse +
              "\": it holds the fixture network that channel 2, port 1, de-embedding uses; save under another name";
  }
  const std::string Network = "# Hz S RI R 50\r\n1e8 0 0 1 0 1 0 0 0\r\n1e10 0 0 1 0 1 0 0 0\r\n";
  std::string Folder;
  std::string InUse;
  std::string Refusal;

  // As the key panel runs a key: what its handler throws is shown to the operator.
  void Click(KeyId key) { RunKeyAction([&] { Bindings.Click(*Context, key); }); }

  TFakeSoftKeys Keys;
  TRecordingKeyServices Services;
  TKeyBindings Bindings = MakeKeyBindings();
  std::unique_ptr<KeyContext> Context;
  std::unique_ptr<TMainServiceHost> Host;
  std::unique_ptr<TService> Service;
};

TEST_F(FixtureFileSavesTest, EveryWriterRefusesAFileAnotherChannelReadsAndSavesOneNobodyReads) {
  ASSERT_NO_FATAL_FAILURE(UseNetOnChannelTwo());
  const std::string& folder = Folder;
  const std::string& inUse = InUse;
  const std::string& network = Network;
  TScanRange& channel2 = *Model->GetChannel(1)->Range;
  channel2.SetDeembEnabled(0, true);
  ASSERT_EQ(Model->ActiveViewIndex, 0);
  const std::string& refusal = Refusal;
  // What each writer's operator or client is told: the box's caption and text, or the
  // failed call's message; "" for nothing.
  const auto told = [this]() -> std::string {
    if (Notifier.Boxes.empty()) return "";
    return Notifier.Boxes.size() == 1 ? Notifier.Boxes[0].Caption + ": " + Notifier.Boxes[0].Text : "boxes";
  };
  const struct {
    const char* Name;
    std::function<std::string(const std::string& path)> Save;  // the chosen or named path
    std::string Refused;
  } writers[] = {
      {"Touchstone export by key",
       [&](const std::string& path) {
         Services.FileDialogs.Answer = path;
         Click(KeyId::btSaveS2PFile);
         return told();
       },
       "Save Refused: " + refusal},
      {"Touchstone export remotely",
       [](const std::string& path) {
         const std::string outcome =
             Remote("MMEMory.STORe.SNP.DATA = \"FixtureSim/" + fs::path(path).filename().string() + "\"");
         return outcome == "ok" ? std::string() : outcome;
       },
       refusal},
      {"file copy remotely",
       [&](const std::string& path) {
         SaveFileBytes(GetDataRoot() + "/another.s2p",
                       "# Hz S RI R 50\r\n1e8 0 0 0.5 0 0.5 0 0 0\r\n2e8 0 0 0.5 0 0.5 0 0 0\r\n");
         const std::string outcome =
             Remote("MMEMory.COPY(\"another.s2p\", \"FixtureSim/" + fs::path(path).filename().string() + "\")");
         return outcome == "ok" ? std::string() : outcome;
       },
       refusal},
      {"adapter save by key",
       [&](const std::string& path) {
         MeasureStandards();
         Services.FileDialogs.Answer = path;
         Click(KeyId::btAdapterApplySave);
         return told();
       },
       "Save Refused: " + refusal},
      {"mixer network save by key",
       [&](const std::string& path) {
         MeasureStandards();
         Services.FileDialogs.Answer = path;
         Click(KeyId::btVMCSave);
         return told();
       },
       "Save Refused: " + refusal},
  };
  for (const auto& writer : writers) {
    SCOPED_TRACE(writer.Name);
    Notifier.Boxes.clear();
    Services.FileDialogs.Requests.clear();
    EXPECT_EQ(writer.Save(inUse), writer.Refused);
    if (!Services.FileDialogs.Requests.empty()) {
      ASSERT_EQ(Notifier.Boxes.size(), 1u);
      EXPECT_EQ(Notifier.Boxes[0].Icon, TMessageIcon::Warning);
      // The dialog was told: it asks no replace question for that file, and asks one for
      // any other there.
      const TFileDialogRequest& request = Services.FileDialogs.Requests[0];
      EXPECT_TRUE(request.OverwritePrompt);
      ASSERT_TRUE(request.RefusesReplacing);
      EXPECT_TRUE(request.RefusesReplacing(inUse));
      EXPECT_FALSE(request.RefusesReplacing(folder + "other.s2p"));
    }
    EXPECT_EQ(ReadFileBytes(inUse), network);
    EXPECT_EQ(channel2.DeembFile[0], "net.s2p");
    EXPECT_EQ(channel2.DeembNetwork[0].Frequencies, (TDoubles{1e8, 1e10}));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"net.s2p"}) << "nothing else written";

    // A file nobody reads is written.
    const std::string free = folder + "other.s2p";
    Notifier.Boxes.clear();
    EXPECT_EQ(writer.Save(free), "");
    const std::optional<std::string> saved = ReadFileBytes(free);
    ASSERT_TRUE(saved.has_value());
    TFixtParam written;
    EXPECT_EQ(written.LoadFromBytes(*saved, "other.s2p"), TFixtFileFault::None);
    fs::remove(free);
  }
}

// The save keys of the other kinds reach the fixture folder through their dialogs too:
// none writes over the file a network reads (no replace question first), each writes a
// file there that nobody reads.
TEST_F(FixtureFileSavesTest, EverySaveKeySparesAFileANetworkReads) {
  ASSERT_NO_FATAL_FAILURE(UseNetOnChannelTwo());
  const std::string& folder = Folder;
  const std::string& inUse = InUse;
  TScanRange& channel2 = *Model->GetChannel(1)->Range;
  const std::string refusal = "Save Refused: " + Refusal;
  const KeyId keys[] = {KeyId::btSaveStateFile, KeyId::btLimitSave, KeyId::btRippleLimitSave,
                        KeyId::btSegmSave,      KeyId::btSaveTrace, KeyId::btLossCompenSave};
  for (const KeyId key : keys) {
    SCOPED_TRACE(static_cast<int>(key));
    Notifier.Boxes.clear();
    Services.FileDialogs.Requests.clear();
    Services.FileDialogs.Answer = inUse;
    Click(key);
    ASSERT_EQ(Services.FileDialogs.Requests.size(), 1u);
    const TFileDialogRequest& request = Services.FileDialogs.Requests[0];
    ASSERT_TRUE(request.RefusesReplacing);
    EXPECT_TRUE(request.RefusesReplacing(inUse));
    EXPECT_FALSE(request.RefusesReplacing(folder + "other.s2p"));
    ASSERT_EQ(Notifier.Boxes.size(), 1u);
    EXPECT_EQ(Notifier.Boxes[0].Caption + ": " + Notifier.Boxes[0].Text, refusal);
    EXPECT_EQ(ReadFileBytes(inUse), Network);

    const std::string free = folder + "other.s2p";
    Notifier.Boxes.clear();
    Services.FileDialogs.Answer = free;
    Click(key);
    EXPECT_TRUE(Notifier.Boxes.empty());
    EXPECT_TRUE(fs::exists(free));
    fs::remove(free);
  }
  EXPECT_EQ(channel2.DeembFile[0], "net.s2p");
}

}  // namespace kvezo_fixture_file_saves_test

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/FastIni.h"
#include "tests/support/ChannelFixture.h"
#include "traces/ChannelStore.h"

namespace {

// A window that writes one key of its own and records what it was asked to read.
class TProbeView : public TRecordingView {
 public:
  std::string Key = "Probe";
  bool Fail = false;
  struct Load {
    std::string Section;
    int SaveType;
    std::string Value;
  };
  std::vector<Load> Loads;

  void SaveToIni(TCustomIniFile* ini, const std::string& section, int) override {
    if (Fail) throw std::runtime_error("view failed");
    ini->WriteString(section, Key, "1");
  }
  void LoadFromIni(TCustomIniFile* ini, const std::string& section, int saveType) override {
    Loads.push_back({section, saveType, ini->ReadString(section, Key, "")});
  }
};

class ChannelStoreTest : public ChannelTest {
 protected:
  std::string Text(int index) const {
    std::string text;
    for (const std::string& line : Store.Registers[static_cast<std::size_t>(index)]->GetStrings()) text += line + "\n";
    return text;
  }
  std::vector<bool> Occupancy() const {
    std::vector<bool> out;
    for (int i = 0; i < TChannelStore::RegisterCount; ++i) out.push_back(Store.IsOccupied(i));
    return out;
  }

  TChannelStore Store;
};

TEST_F(ChannelStoreTest, AChannelRecalledIntoAnotherStoresTheSameText) {
  Channel->SetTraceCount(3);
  Trace(1)->SetFormatType(TFormatType::Phase);
  Trace(2)->SetPhaseOffset(45);
  Trace(2)->Markers->Marker(0)->SetEnabled(true);
  View.Divisions = 12;
  Store.Store(0, &View, 1);

  TRecordingView other;
  TOwned<TChannel> second = MakeOwned<TChannel>(&other, Scanner.get());
  other.Channel = second.get();
  Store.Recall(0, &other);
  EXPECT_EQ(second->Count(), 3);
  EXPECT_EQ(second->Trace(1)->FormatType, TFormatType::Phase);
  EXPECT_EQ(other.Divisions, 12);
  Store.Store(1, &other, 1);
  EXPECT_EQ(Text(1), Text(0));
  EXPECT_EQ(Text(0).rfind("[Channel]\nSaveType=1\n", 0), 0u) << Text(0);
  second.Reset();
}

TEST_F(ChannelStoreTest, RecallUsesTheSaveTypeStoredWithTheRegisterAndKeepsIt) {
  TProbeView view;
  Store.Store(0, &view, 0);
  Store.Store(1, &view, 3);
  Store.Recall(0, &view);
  Store.Recall(0, &view);
  Store.Recall(1, &view);
  Store.Recall(2, &view);  // empty
  ASSERT_EQ(view.Loads.size(), 3u);
  EXPECT_EQ(view.Loads[0].SaveType, 0);
  EXPECT_EQ(view.Loads[1].SaveType, 0);
  EXPECT_EQ(view.Loads[2].SaveType, 3);
  EXPECT_EQ(view.Loads[0].Section, "Channel");
  EXPECT_EQ(view.Loads[0].Value, "1");
}

TEST_F(ChannelStoreTest, StoringAgainReplacesTheWholeSnapshot) {
  TProbeView view;
  view.Key = "First";
  Store.Store(1, &view, 2);
  view.Key = "Second";
  Store.Store(1, &view, 0);
  EXPECT_EQ(Text(1), "[Channel]\nSaveType=0\nSecond=1\n\n");
}

TEST_F(ChannelStoreTest, NamesAndIndexesSelectRegisters) {
  struct Case {
    const char* Name;
    std::vector<bool> Occupied;
  };
  const std::vector<Case> cases = {
      {"c", {false, false, true, false}},  {"A", {true, false, false, false}},
      {"d", {false, false, false, true}},  {"AB", {false, false, false, false}},
      {"E", {false, false, false, false}}, {"", {false, false, false, false}},
      {" A", {false, false, false, false}},
  };
  TProbeView view;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TChannelStore store;
    store.StoreByName(c.Name, &view, 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(store.IsOccupied(i), c.Occupied[static_cast<std::size_t>(i)]) << i;
    view.Loads.clear();
    store.RecallByName(c.Name, &view);
    EXPECT_EQ(view.Loads.size(), store.IsOccupied(0) || store.IsOccupied(2) || store.IsOccupied(3) ? 1u : 0u);
  }
  Store.Store(7, &view, 0);
  EXPECT_EQ(Occupancy(), (std::vector<bool>{false, false, false, true}));
  Store.Store(-1, &view, 0);
  EXPECT_EQ(Occupancy(), (std::vector<bool>{true, false, false, true}));
  view.Loads.clear();
  Store.Recall(9, &view);
  Store.Recall(-4, &view);
  EXPECT_EQ(view.Loads.size(), 2u);
}

TEST_F(ChannelStoreTest, ChangesAreReportedAfterStoresAndClearsOnly) {
  TProbeView view;
  std::vector<TObject*> changes;
  Store.OnChange = [&](TObject* sender) { changes.push_back(sender); };
  Store.Store(0, &view, 0);
  Store.StoreByName("b", &view, 0);
  Store.StoreByName("x", &view, 0);
  Store.Recall(0, &view);
  Store.RecallByName("B", &view);
  EXPECT_EQ(changes.size(), 2u);
  Store.ClearAll();
  EXPECT_EQ(changes, (std::vector<TObject*>{&Store, &Store, &Store}));
  EXPECT_EQ(Occupancy(), (std::vector<bool>{false, false, false, false}));
  view.Loads.clear();
  for (int i = 0; i < 4; ++i) Store.Recall(i, &view);
  EXPECT_TRUE(view.Loads.empty());
}

TEST_F(ChannelStoreTest, TheViewsErrorsReachTheCaller) {
  TProbeView view;
  view.Fail = true;
  EXPECT_THROW(Store.Store(0, &view, 0), std::runtime_error);
}

}  // namespace

// The operator's table load keys (limit, ripple limit, loss table, segment table) with a
// chosen name that has no file behind it, a folder, a file of another kind, a CSV file, a
// file of its kind cut short or one whose count names fewer rows than it holds: each is
// refused with the reason in a box and leaves its table as it was; a file of its kind
// loads.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "calibration/CalData.h"
#include "calibration/LossCompen.h"
#include "core/FileIO.h"
#include "tests/support/TempDir.h"
#include "tests/ui/keys/RowKeysFixture.h"
#include "traces/LimitLine.h"
#include "traces/RippleLimit.h"

namespace kvezo_table_load_keys_test {

class TableLoadKeysTest : public RowKeysTest {
 protected:
  void SetUp() override {
    RowKeysTest::SetUp();
    Model->SegmEdit1 = &Segments;
    Model->LimitEdit1 = &Limits;
    Model->RippleLimitEdit1 = &Ripples;
    Model->LossCompenEdit1 = &Losses;
  }
  void TearDown() override {
    Model->SegmEdit1 = nullptr;
    Model->LimitEdit1 = nullptr;
    Model->RippleLimitEdit1 = nullptr;
    Model->LossCompenEdit1 = nullptr;
    RowKeysTest::TearDown();
  }
  TTrace& Trace() { return *Model->ActiveTrace(); }
  TLossCompen& Losses0() {
    TCalData& data = CalDataOf(*Model->ActiveChannel()->CalData);
    return *data.LossCompen[static_cast<std::size_t>(data.PowerCalPort)];
  }

  TFakeSegmEdit Segments;
  TFakeLimitEdit Limits;
  TFakeRippleLimitEdit Ripples;
  TFakeLossCompenEdit Losses;
  TTempDir Dir;
};

TEST_F(TableLoadKeysTest, AMissingFolderOrForeignFileIsRefusedAndTheTableKept) {
  const struct {
    const char* Name;
    KeyId Key;
    std::function<void()> Fill;
    std::function<int()> Rows;
    std::function<void(const std::string&)> Save;
  } tables[] = {
      {"limit", KeyId::btLimitLoad, [&] { Trace().LimitLine->InsertSegment(0); },
       [&] { return Trace().LimitLine->Count(); }, [&](const std::string& p) { Trace().LimitLine->SaveToFile(p); }},
      {"ripple limit", KeyId::btRippleLimitLoad, [&] { Trace().RippleLimit->InsertBand(0); },
       [&] { return Trace().RippleLimit->Count(); }, [&](const std::string& p) { Trace().RippleLimit->SaveToFile(p); }},
      {"loss table", KeyId::btLossCompenLoad, [&] { Losses0().InsertPoint(0); }, [&] { return Losses0().Count(); },
       [&](const std::string& p) { Losses0().SaveToFile(p); }},
      {"segments", KeyId::btSegmLoad, [&] { Range().InsertSegment(0); }, [&] { return Range().GetSegmentCount(); },
       [&](const std::string& p) { Range().SaveSegmentTableToFile(p); }},
  };
  std::filesystem::create_directories(Dir.Path("folder"));
  WriteBytes(Dir.Path("other.txt"), "[Something Else]\r\nCount=0\r\n");
  WriteBytes(Dir.Path("data.csv"), "Frequency,S11\r\n1e9,0.5\r\n2e9,0.4\r\n");
  for (const auto& table : tables) {
    table.Fill();
    table.Fill();
    table.Fill();
    table.Save(Dir.Path("cut"));
    const std::string whole = ReadBytes(Dir.Path("cut"));
    const std::size_t half = whole.size() / 2;
    WriteBytes(Dir.Path("cut"), whole.substr(0, whole[half - 1] == '\n' ? half - 1 : half));
    WriteBytes(Dir.Path("cutline"), whole.substr(0, whole.rfind("\r\n", half) + 2));
    // The count edited by hand to one row fewer than the file holds.
    const std::size_t count = whole.find("Count=") + 6;
    const std::size_t countEnd = whole.find("\r\n", count);
    const int written = std::stoi(whole.substr(count, countEnd - count));
    WriteBytes(Dir.Path("shortcount"), whole.substr(0, count) + std::to_string(written - 1) + whole.substr(countEnd));
    const int rows = table.Rows();
    const struct {
      const char* Name;
      const char* Reason;
    } refusals[] = {
        {"none.x", ""},
        {"folder", ""},
        {"other.txt", "it holds no section"},
        {"data.csv", "it holds no section"},
        {"cut", "it ends inside a line: the file was cut short"},
        {"cutline", "it holds fewer rows than its count"},
        {"shortcount", "names fewer rows than it holds: "},
    };
    for (const auto& refusal : refusals) {
      SCOPED_TRACE(std::string(table.Name) + " " + refusal.Name);
      Notifier.Boxes.clear();
      Services.FileDialogs.Answer = Dir.Path(refusal.Name);
      Click(table.Key);
      ASSERT_EQ(Notifier.Boxes.size(), 1u);
      EXPECT_NE(Notifier.Boxes[0].Text.find(Dir.Path(refusal.Name)), std::string::npos) << Notifier.Boxes[0].Text;
      EXPECT_NE(Notifier.Boxes[0].Text.find(refusal.Reason), std::string::npos) << Notifier.Boxes[0].Text;
      // A file there that the load refused has the refusals' box; none there the error box.
      const bool refused = refusal.Reason[0] != '\0';
      EXPECT_EQ(Notifier.Boxes[0].Caption, refused ? "Load Refused" : "Error");
      EXPECT_EQ(Notifier.Boxes[0].Icon, refused ? TMessageIcon::Warning : TMessageIcon::Error);
      EXPECT_EQ(table.Rows(), rows);
    }
    // A file of its kind loads.
    table.Save(Dir.Path("kept"));
    table.Fill();
    Notifier.Boxes.clear();
    Services.FileDialogs.Answer = Dir.Path("kept");
    Click(table.Key);
    EXPECT_TRUE(Notifier.Boxes.empty());
    EXPECT_EQ(table.Rows(), rows);
  }
}

}  // namespace kvezo_table_load_keys_test

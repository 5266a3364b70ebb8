#pragma once
// What the entry points of the factory and the verification protocols have in common on the
// bench: a file step made to fail, and the checks of a report the operator is not shown.
// `report` is either protocol's model; `shown` lists what its form hooks were asked to show.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "core/DataFolders.h"
#include "core/FileIO.h"
#include "tests/support/RecordingNotifier.h"

// From now on every file `step` fails with `error`.
inline void FailFileStep(TFileStep step, int error) {
  auto faults = std::make_unique<TFileFaults>();
  faults->Inject = [step, error](TFileStep at, const std::string&) { return at == step ? error : 0; };
  TAppContext::Instance().Install(std::move(faults));
}

// A new report without a serial number: its box alone, no form, nothing in the reports'
// folder.
template <class TReport>
void ExpectOnlyTheSerialBox(TRecordingNotifier& notifier, TReport& report, const std::vector<std::string>& shown) {
  notifier.Expect({"Serial Number not assigned", TBoxButtons::OK, BoxOK, "Error"});
  report.NewReport();
  EXPECT_TRUE(shown.empty());
  EXPECT_FALSE(std::filesystem::exists(GetPerformanceTestFolder(false)) &&
               !std::filesystem::is_empty(GetPerformanceTestFolder(false)));
}

// `text` at `path` is another instrument's report: asked, answered Cancel, it is not shown
// and the file stays as it was.
template <class TReport>
void ExpectAnotherInstrumentsReportCancelled(TRecordingNotifier& notifier, TReport& report,
                                             const std::vector<std::string>& shown, const std::string& path,
                                             const std::string& text) {
  WriteBytes(path, text);
  notifier.Expect({"Serial Number not correspond to Report. Continue ?", TBoxButtons::OKCancel, BoxCancel, "Warning"});
  report.OpenReport(path);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(ReadBytes(path), text);
}

// `text` at `path`, which from now on cannot be read: the first box tells the path, the
// report is neither shown nor saved.
template <class TReport>
void ExpectUnreadableReportTold(TRecordingNotifier& notifier, TReport& report, const std::vector<std::string>& shown,
                                const std::string& path, const std::string& text) {
  WriteBytes(path, text);
  FailFileStep(TFileStep::Read, EIO);
  report.OpenReport(path);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(ReadBytes(path), text);
  ASSERT_EQ(notifier.Boxes.size(), 1u);
  EXPECT_NE(notifier.Boxes[0].Text.find(path), std::string::npos);
}

// Files that are no report, or one cut short, at `path`: each is told with its path, the
// report is neither shown nor saved, and the file stays as it was (the save at the close
// would replace it, or remove one it read as empty). `reportText` is a report of the
// instrument's own; no instrument is connected, so nothing asks first.
template <class TReport>
void ExpectFilesOfAnotherKindRefused(TRecordingNotifier& notifier, TReport& report,
                                     const std::vector<std::string>& shown, const std::string& path,
                                     const std::string& reportText) {
  const struct {
    const char* Name;
    std::string Bytes;
  } files[] = {
      {"a state", "[Channel0]\r\nPoints=333\r\n\r\n[Channel0\\Trace0]\r\nLimitCount=0\r\n"},
      {"a limit table", "[Limit Line Data]\r\nCount=0\r\n"},
      {"random bytes with a line end", std::string("\x01\x9f=\xfe[\x80\r\n\x02 x\r\n", 13)},
      {"the report cut inside a line", reportText.substr(0, reportText.size() - 7)},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.Name);
    WriteBytes(path, f.Bytes);
    notifier.Boxes.clear();
    report.OpenReport(path);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(ReadBytes(path), f.Bytes);
    ASSERT_EQ(notifier.Boxes.size(), 1u);
    EXPECT_NE(notifier.Boxes[0].Text.find(path), std::string::npos) << notifier.Boxes[0].Text;
  }
}

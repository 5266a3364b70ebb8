// The scripted notifier and dialog fake the service procedures are tested with.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "tests/support/RecordingKeyServices.h"
#include "tests/support/RecordingNotifier.h"

namespace {

class ScriptedBoxes : public ::testing::Test {
 protected:
  // The free functions such as AskOperatorBox find the notifier through this slot, so the tests go
  // the way the service procedures do.
  void SetUp() override { TAppContext::Instance().Attach<IOperatorNotifier>(&Notifier); }
  TRecordingNotifier Notifier;
};

TEST_F(ScriptedBoxes, AnswersEachButtonSetThroughTheNotifierInOrder) {
  Notifier.Expect({"Connect the thru", TBoxButtons::OKCancel, BoxOK, "Service"});
  // The final true lets the expected text be just a part of the box's text: the box below adds "at
  // 1 GHz". The empty caption is not compared, so "Test" is accepted.
  Notifier.Expect({"Power too low", TBoxButtons::AbortRetryIgnore, BoxRetry, "", true});
  Notifier.Expect({"Save the report?", TBoxButtons::YesNo, BoxNo});
  Notifier.Expect({"Done", TBoxButtons::OK, BoxOK});

  EXPECT_EQ(AskOperatorBox("Service", "Connect the thru", TMessageIcon::Information, TBoxButtons::OKCancel, BoxOK),
            BoxOK);
  // The default handed in is Abort while the script says Retry, so the result shows that the
  // script decides.
  EXPECT_EQ(AskOperatorBox("Test", "Power too low at 1 GHz", TMessageIcon::Error, TBoxButtons::AbortRetryIgnore,
                           BoxAbort),
            BoxRetry);
  // A question goes through the same script as a Yes/No box, and its BoxNo comes back as
  // TAnswer::No.
  EXPECT_EQ(AskOperatorQuestion("Report", "Save the report?", TMessageIcon::Warning, TAnswer::Yes), TAnswer::No);
  ShowOperatorMessageBox("Service", "Done", TMessageIcon::Information);

  EXPECT_TRUE(Notifier.Script.empty());
  // Each line holds the caption, the full text as shown, the button set and the number of the
  // answer: 1 for OK, 4 for Retry, 7 for No.
  EXPECT_EQ(Notifier.Transcript, (std::vector<std::string>{
                                     "Service | Connect the thru | OK/Cancel -> 1",
                                     "Test | Power too low at 1 GHz | Abort/Retry/Ignore -> 4",
                                     "Report | Save the report? | Yes/No -> 7",
                                     "Service | Done | OK -> 1",
                                 }));
}

TEST_F(ScriptedBoxes, UnexpectedBoxFailsNamingItsTextAndIsRefused) {
  Notifier.Expect({"Connect the thru", TBoxButtons::OKCancel, BoxOK});
  struct TCase {
    std::string Text;
    TBoxButtons Buttons;
    int Refusal;
  };
  // Wrong text, wrong buttons, a caption that differs from the expected one.
  for (const TCase& c : {TCase{"Connect the load", TBoxButtons::OKCancel, BoxCancel},
                         TCase{"Connect the thru", TBoxButtons::AbortRetryIgnore, BoxAbort},
                         TCase{"Connect the thru", TBoxButtons::YesNo, BoxNo}}) {
    int answer = 0;
    // The macro passes only if the statement raises exactly one non-fatal failure containing the
    // given text. The default here is BoxOK, so the refusals checked below cannot come from it.
    EXPECT_NONFATAL_FAILURE(answer = AskOperatorBox("", c.Text, TMessageIcon::None, c.Buttons, BoxOK),
                            "unexpected box \"" + c.Text + "\"");
    EXPECT_EQ(answer, c.Refusal) << c.Text;
  }
  // A box that does not match leaves the expected entry in the script.
  EXPECT_EQ(Notifier.Script.size(), 1U);
  // Emptied by hand, because an entry left over would fail the test when the notifier is
  // destroyed.
  Notifier.Script.clear();

  // With the script used up, a further box is unexpected as well.
  EXPECT_NONFATAL_FAILURE(ShowOperatorMessageBox("", "Stray", TMessageIcon::None), "unexpected box \"Stray\"");
}

TEST_F(ScriptedBoxes, CaptionIsCheckedWhenGiven) {
  Notifier.Expect({"Go", TBoxButtons::OK, BoxOK, "Service"});
  // Text and buttons match here, so the caption alone causes the failure.
  EXPECT_NONFATAL_FAILURE(ShowOperatorMessageBox("Other", "Go", TMessageIcon::None), "unexpected box \"Go\"");
  Notifier.Script.clear();
}

// The notifier lives in a block inside the macro, so its destructor runs there and the failure it
// raises is the one caught.
TEST(ScriptedBoxesEnd, LeftoverEntryFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(
      {
        TRecordingNotifier notifier;
        notifier.Expect({"Never shown", TBoxButtons::OK, BoxOK});
      },
      "expected box never came: \"Never shown\"");
}

// With no script, questions take the queued answers first and then the default: Q1 gets the queued
// No, Q2 finds the queue empty and gets its default Yes.
TEST(UnscriptedNotifier, BehavesAsBefore) {
  TRecordingNotifier notifier;
  notifier.Answers.push_back(TAnswer::No);
  EXPECT_EQ(notifier.AskQuestion("", "Q1", TMessageIcon::None, TAnswer::Yes), TAnswer::No);
  EXPECT_EQ(notifier.AskQuestion("", "Q2", TMessageIcon::None, TAnswer::Yes), TAnswer::Yes);
  // The other sets answer their default where nobody asks; OK tells and answers OK.
  EXPECT_EQ(notifier.AskBox("", "A", TMessageIcon::None, TBoxButtons::AbortRetryIgnore, BoxIgnore), BoxIgnore);
  // The default is Cancel, yet the answer is OK, the one button this set has.
  EXPECT_EQ(notifier.AskBox("", "B", TMessageIcon::None, TBoxButtons::OK, BoxCancel), BoxOK);
  EXPECT_EQ(notifier.AskBox("", "C", TMessageIcon::None, TBoxButtons::YesNo, BoxNo), BoxNo);
  EXPECT_EQ(notifier.Boxes.size(), 2U);
  EXPECT_TRUE(notifier.Transcript.empty());
}

// A refusal is the button that declines; a box with OK alone has none, so OK stands for it.
TEST(BoxRefusal, IsCancelAbortOrNo) {
  EXPECT_EQ(BoxRefusal(TBoxButtons::OK), BoxOK);
  EXPECT_EQ(BoxRefusal(TBoxButtons::OKCancel), BoxCancel);
  EXPECT_EQ(BoxRefusal(TBoxButtons::YesNo), BoxNo);
  EXPECT_EQ(BoxRefusal(TBoxButtons::AbortRetryIgnore), BoxAbort);
}

TFileDialogRequest Request(TFileDialogKind kind, std::string filter, std::string name, std::string folder) {
  TFileDialogRequest request;
  request.Kind = kind;
  request.Filter = std::move(filter);
  request.FileName = std::move(name);
  request.InitialDir = std::move(folder);
  return request;
}

TEST(ScriptedDialogs, AnswerInOrderAndKeepATranscript) {
  TRecordingFileDialogs dialogs;
  // Empty fields of an expectation are not compared: here the file name, in the next entry the
  // filter and the folder. The last field is the path to answer, and nullopt stands for Cancel.
  dialogs.Expect({TFileDialogKind::Save, "Reports (*.txt)|*.txt", "", "/data/reports", "/data/reports/r1.txt"});
  dialogs.Expect({TFileDialogKind::Open, "", "eeprom.bin", "", std::nullopt});

  EXPECT_EQ(dialogs.Execute(Request(TFileDialogKind::Save, "Reports (*.txt)|*.txt", "r.txt", "/data/reports")),
            std::optional<std::string>("/data/reports/r1.txt"));
  EXPECT_EQ(dialogs.Execute(Request(TFileDialogKind::Open, "*.bin", "eeprom.bin", "/tmp")), std::nullopt);
  EXPECT_TRUE(dialogs.Script.empty());
  EXPECT_EQ(dialogs.Transcript, (std::vector<std::string>{
                                    "Save | Reports (*.txt)|*.txt | r.txt | /data/reports -> /data/reports/r1.txt",
                                    "Open | *.bin | eeprom.bin | /tmp -> Cancel",
                                }));
}

TEST(ScriptedDialogs, UnexpectedDialogFailsAndChoosesNoFile) {
  TRecordingFileDialogs dialogs;
  dialogs.Expect({TFileDialogKind::Open, "*.bin", "", "", "/x.bin"});
  // Starts with a value, so the nullopt checked later must come from the dialog call.
  std::optional<std::string> answer = "unset";
  // The filter agrees but the kind does not; the second call has the right kind and the wrong
  // filter. Either difference is enough for a refusal.
  EXPECT_NONFATAL_FAILURE(answer = dialogs.Execute(Request(TFileDialogKind::Save, "*.bin", "a.bin", "")),
                          "unexpected Save dialog");
  EXPECT_EQ(answer, std::nullopt);
  EXPECT_NONFATAL_FAILURE(answer = dialogs.Execute(Request(TFileDialogKind::Open, "*.txt", "a.txt", "")),
                          "filter \"*.txt\"");
  EXPECT_EQ(answer, std::nullopt);
  // Neither refused dialog used up the entry, so it is still reported as missing at the end.
  EXPECT_NONFATAL_FAILURE(dialogs.ExpectScriptDone(), "expected dialog never came (filter \"*.bin\"");
}

// Without a script, Answer is returned and the request is recorded, but no transcript is written.
TEST(UnscriptedDialogs, BehaveAsBefore) {
  TRecordingFileDialogs dialogs;
  dialogs.Answer = "/a";
  EXPECT_EQ(dialogs.Execute(Request(TFileDialogKind::Open, "", "", "")), std::optional<std::string>("/a"));
  EXPECT_EQ(dialogs.Requests.size(), 1U);
  EXPECT_TRUE(dialogs.Transcript.empty());
}

}  // namespace

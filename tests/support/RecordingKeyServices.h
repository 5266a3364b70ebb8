#pragma once
// The key handlers' services for tests: they record what was asked and answer from fields.

#include <gtest/gtest.h>

#include "tests/support/ScriptFailure.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/model/keys/KeyContext.h"

class TRecordingKeyboard : public IKeyOnScreenKeyboard {
 public:
  void Show() override { Calls.push_back("Show"); }
  void Close() override { Calls.push_back("Close"); }
  void Toggle() override { Calls.push_back("Toggle"); }
  std::vector<std::string> Calls;
};

class TRecordingCommandRunner : public IKeyCommandRunner {
 public:
  struct TRun {
    std::string Program;
    std::vector<std::string> Arguments;
  };
  bool StartDetached(const std::string& program, const std::vector<std::string>& arguments) override {
    Runs.push_back({program, arguments});
    return Started;
  }
  std::vector<TRun> Runs;
  bool Started = true;
};

// Records every request and answers with Answer (nothing: the operator cancels); During
// runs while the "dialog" is open. With a script (Expect) every dialog must be the next
// expected one: an unexpected dialog fails the test and chooses no file, and entries still
// waiting when the fake goes fail the test too.
class TRecordingFileDialogs : public IKeyFileDialogs {
 public:
  // One expected dialog: its kind, and its filter, file name and folder where not empty;
  // Answer is the chosen path (nothing: Cancel).
  struct TExpectedDialog {
    TFileDialogKind Kind = TFileDialogKind::Open;
    std::string Filter;
    std::string FileName;
    std::string InitialDir;
    std::optional<std::string> Answer;
  };

  ~TRecordingFileDialogs() override { ExpectScriptDone(); }

  std::optional<std::string> Execute(const TFileDialogRequest& request) override {
    Requests.push_back(request);
    if (During) During();
    if (!Scripted) return Answer;
    std::optional<std::string> answer;
    const char* kind = request.Kind == TFileDialogKind::Open ? "Open" : "Save";
    if (Script.empty() || !Matches(Script.front(), request)) {
      Fail() << "unexpected " << kind << " dialog \"" << request.Title << "\" (filter \"" << request.Filter
                    << "\", name \"" << request.FileName << "\", folder \"" << request.InitialDir << "\")";
    } else {
      answer = Script.front().Answer;
      Script.pop_front();
    }
    Transcript.push_back(std::string(kind) + " | " + request.Filter + " | " + request.FileName + " | " +
                         request.InitialDir + " -> " + answer.value_or("Cancel"));
    return answer;
  }

  // Switches the script on (it stays on once used) and queues one dialog.
  void Expect(TExpectedDialog dialog) {
    Scripted = true;
    Reporter = [](const std::string& message) { ADD_FAILURE() << message; };
    Script.push_back(std::move(dialog));
  }
  // Fails the test for every expected dialog that never came, and forgets them.
  void ExpectScriptDone() {
    for (const TExpectedDialog& dialog : Script)
      Fail() << "expected dialog never came (filter \"" << dialog.Filter << "\", name \"" << dialog.FileName
                    << "\")";
    Script.clear();
  }

  std::vector<TFileDialogRequest> Requests;
  std::optional<std::string> Answer;
  std::function<void()> During;
  // Every scripted dialog in order: "kind | filter | name | folder -> path or Cancel".
  std::vector<std::string> Transcript;
  bool Scripted = false;
  TScriptReporter Reporter = nullptr;
  TScriptFailure Fail() const { return TScriptFailure(Reporter); }
  std::deque<TExpectedDialog> Script;

 private:
  static bool Matches(const TExpectedDialog& dialog, const TFileDialogRequest& request) {
    return dialog.Kind == request.Kind && (dialog.Filter.empty() || dialog.Filter == request.Filter) &&
           (dialog.FileName.empty() || dialog.FileName == request.FileName) &&
           (dialog.InitialDir.empty() || dialog.InitialDir == request.InitialDir);
  }
};

// Counts its showings; During runs while the "form" is open.
class TRecordingEEPROMForm : public IKeyEEPROMForm {
 public:
  void ShowModal() override {
    ++Shown;
    if (During) During();
  }
  int Shown = 0;
  std::function<void()> During;
};

class TRecordingAboutBox : public IKeyAboutBox {
 public:
  void ShowModal() override { ++Shows; }
  int Shows = 0;
};

// A context with the recording services plugged in.
struct TRecordingKeyServices {
  TRecordingKeyboard Keyboard;
  TRecordingCommandRunner Commands;
  TRecordingFileDialogs FileDialogs;
  TRecordingEEPROMForm EEPROMForm;
  TRecordingAboutBox AboutBox;
  void PlugInto(KeyContext& context) {
    context.Keyboard = &Keyboard;
    context.Commands = &Commands;
    context.FileDialogs = &FileDialogs;
    context.EEPROMForm = &EEPROMForm;
    context.AboutBox = &AboutBox;
  }
};

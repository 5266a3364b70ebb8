#pragma once
// The key handlers' services for tests: they record what was asked and answer from fields.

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
// runs while the "dialog" is open.
class TRecordingFileDialogs : public IKeyFileDialogs {
 public:
  std::optional<std::string> Execute(const TFileDialogRequest& request) override {
    Requests.push_back(request);
    if (During) During();
    return Answer;
  }
  std::vector<TFileDialogRequest> Requests;
  std::optional<std::string> Answer;
  std::function<void()> During;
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

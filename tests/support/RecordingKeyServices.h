#pragma once
// The key handlers' services for tests: they record what was asked and answer from fields.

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

class TRecordingFileDialogs : public IKeyFileDialogs {};

// A context with the recording services plugged in.
struct TRecordingKeyServices {
  TRecordingKeyboard Keyboard;
  TRecordingCommandRunner Commands;
  TRecordingFileDialogs FileDialogs;
  void PlugInto(KeyContext& context) {
    context.Keyboard = &Keyboard;
    context.Commands = &Commands;
    context.FileDialogs = &FileDialogs;
  }
};

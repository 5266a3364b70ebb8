#pragma once
// The main window as the calibrator sees it: the Yes/No question answered from a script,
// the progress panel recorded, and the power-meter run of the main window over the
// installed power-meter module (the fake meter library in the tests). The run follows the
// main window's: connect, turn the active trace into the port's power sensor, read every
// point with the sweep held on it, store the readings, and put the trace back when the run
// stopped early.

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "calibration/CalibratorHost.h"
#include "core/DataFolders.h"
#include "engine/power/PowerMeter.h"
#include "engine/ranges/MeasParam.h"
#include "engine/ranges/ScanRange.h"
#include "traces/Channel.h"
#include "traces/Trace.h"
#include "traces/WarningBeeper.h"

class TFakeCalibratorHost : public ICalibratorHost {
 public:
  // --- The question.
  bool Answer = true;
  std::vector<std::pair<std::string, std::string>> Questions;  // caption, text
  bool AskYesNo(const std::string& caption, const std::string& text) override {
    Questions.emplace_back(caption, text);
    return Answer;
  }

  // --- The progress panel.
  bool ProgressVisible = false;
  int ProgressShown = 0;
  void ShowCalProgress(bool visible) override {
    ProgressVisible = visible;
    if (visible) ++ProgressShown;
  }

  // --- The power-meter run.
  // Set by the test's "Abort" key; cleared when a run starts.
  bool AbortFlag = false;
  // The program closed: set from inside a reading by the test's shutdown.
  bool Shutdown = false;
  int Runs = 0;
  // Called before the meter is read at each point (a test scripts the reading here).
  std::function<void(int point)> BeforeReading;

  bool ShutdownDone() const override { return Shutdown; }

  // --- Who else reads a fixture file: this text for every file of the fixture folder, as
  // the program's fixture networks read only from there. Each question is kept: the path,
  // and the network it leaves out (range, embedding, port).
  std::string FixtureUser;
  struct TUserQuestion {
    std::string Path;
    const TScanRange* Range;
    bool Embedding;
    int Port;
  };
  mutable std::vector<TUserQuestion> UserQuestions;
  std::string FixtureFileUser(const std::string& path, const TScanRange* range, bool embedding,
                              int port) const override {
    UserQuestions.push_back({path, range, embedding, port});
    std::error_code error;
    const bool inFolder =
        std::filesystem::equivalent(std::filesystem::path(path).parent_path(), GetFixtureSimFolder(false), error);
    return inFolder ? FixtureUser : std::string();
  }

  bool MeasurePowerSensor(TChannel* channel, int port) override {
    ++Runs;
    if (!PowerMeter || !PowerMeter->Connect()) return false;
    TTrace* trace = channel->Trace(channel->ActiveTraceIndex);
    const int sourcePort = trace->GetSourcePort();
    const TMeasParam parameter = trace->Parameter;
    const TFormatType format = trace->FormatType;
    trace->SetSPort(port);
    trace->SetParameter(MeasParam::PowerSensor);
    trace->SetFormatType(TFormatType::LogMag);
    AbortFlag = false;
    for (int i = 0; i < channel->Range->Count() && !AbortFlag; ++i) {
      channel->Range->SetSinglePointMode(port, i);
      if (BeforeReading) BeforeReading(i);
      double watts = 0;
      const bool read = PowerMeter->MeasureWatts(channel->Range->GetPortPointFrequency(port, i), watts);
      if (Shutdown) return false;
      if (read) {
        channel->Range->SetPowerSensorReading(port, i, watts);
        bool redraw = false;
        channel->Range->NotifyPointsUpdated(redraw);
      } else {
        AbortFlag = true;
      }
    }
    channel->Range->ClearSinglePointMode();
    PowerMeter->Disconnect();
    if (!AbortFlag) return true;
    trace = channel->Trace(channel->ActiveTraceIndex);
    trace->SetSPort(sourcePort);
    trace->SetParameter(parameter);
    trace->SetFormatType(format);
    return false;
  }
};

// Counts the tones a calibration step sounds.
class TCountingBeeper : public IWarningBeeper {
 public:
  int Warnings = 0;
  int Completions = 0;
  void BeepWarning() override { ++Warnings; }
  void BeepComplete() override { ++Completions; }
};

#pragma once
// A console run of the measurement engine on the demo instrument, for machines without a
// display: the program's own start-up without its windows (English, demo mode), one
// channel's range under the sweep scheduler, the demo instrument on the USB link, a few
// sweeps gathered and handed out, then everything taken down again. Qt-free: the caller
// brings the event loop and the clock.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Types.h"
#include "platform/OperatorNotifier.h"

class IClock;
class IEventLoop;
class TScanRange;

struct TDemoOptions {
  static constexpr int MinSweeps = 1;
  static constexpr int MaxSweeps = 1000;
  static constexpr int MinPoints = 2;
  static constexpr int MaxPoints = 10001;

  int Sweeps = 3;
  int Points = 201;
  // The folder of the device claims; empty: the user's runtime folder.
  std::string LockFolder;
  // The settings store's files; no user file: no store.
  std::string SettingsFile;
  std::string MachineSettingsFile;
  // ms on the loop's clock the run waits for the instrument to come up or for the next
  // sweep before it gives up.
  std::int64_t PatienceMs = 60'000;
};

// Reads "--sweeps N" and "--points N" (the arguments after "--console-demo"); "--demo" is
// taken and ignored.
// False, with a text for the operator in `error`, for anything else or a number outside
// its bounds.
bool ParseDemoArguments(const std::vector<std::string>& arguments, TDemoOptions& options, std::string& error);

struct TDemoPoint {
  double Frequency = 0;  // Hz
  TComplex S11;
  TComplex S21;
};

using TDemoSweep = std::vector<TDemoPoint>;

// dB of a magnitude: 20 log10 |z|.
double MagnitudeDb(const TComplex& z);

// The sweep as a short table: about ten rows (every n-th point and always the last) of
// frequency in MHz, |S11| and |S21| in dB, with "." as decimal separator whatever the
// locale. Lines end with "\n".
std::string FormatSweepTable(const TDemoSweep& sweep);

class TDemoRun {
 public:
  // `loop` and `clock` are the ones the program runs on; both must outlive the run. The
  // run fills the application context and empties it again when it ends.
  TDemoRun(IEventLoop& loop, IClock& clock, TDemoOptions options);
  ~TDemoRun();
  TDemoRun(const TDemoRun&) = delete;
  TDemoRun& operator=(const TDemoRun&) = delete;

  // Called once the instrument is up and sweeping.
  std::function<void()> OnReady;
  // Called with each complete sweep, numbered from 1.
  std::function<void(int number, const TDemoSweep& sweep)> OnSweep;

  // Makes the modules and the range and opens the session; the instrument arrives later,
  // through the event loop.
  void Start();
  // Pumps the loop until the sweeps are done. False, with the reason in `error`, when the
  // instrument did not come up or stopped sweeping within the patience, or the program
  // is shutting down. A message to the operator before the instrument is up (no device
  // number to claim, a firmware that did not load) ends the wait at once: the instrument
  // will not come up by itself. A start-up file's refusal is passed on and does not: the
  // run sweeps with the values the program uses instead.
  bool Run(std::string& error);
  // Closes the session and takes the modules down; Run and the destructor call it.
  void Finish();

  bool Ready() const;
  int SweepsDone() const { return Done; }
  // The range being swept, between Start and Finish.
  TScanRange* Range() const { return Channel; }
  const TDemoOptions& Options() const { return Settings; }

 private:
  bool WaitFor(const std::function<bool()>& condition, const char* what, std::string& error);
  void SweepComplete();

  // Passes the operator's messages on to the notifier installed before the run (standard
  // error when none), counting those that keep the instrument from coming up.
  class TRelay : public IOperatorNotifier {
   public:
    IOperatorNotifier* Next = nullptr;
    int Messages = 0;
    void ShowMessage(const std::string& text) override;
    void ShowMessageBox(const std::string& caption, const std::string& text, TMessageIcon icon) override;
    TAnswer AskQuestion(const std::string& caption, const std::string& text, TMessageIcon icon,
                        TAnswer defaultAnswer) override;
    void RequestQuit() override;
    // Passed on as notices, so the next notifier keeps one per topic.
    void ShowNotice(const std::string& topic, const std::string& text) override;
    void CloseNotices(const std::string& topic) override;
    bool NoticesReachStandardError() const override { return !Next || Next->NoticesReachStandardError(); }
  };
  TRelay Relay;

  IEventLoop& Loop;
  IClock& Clock;
  const TDemoOptions Settings;
  TScanRange* Channel = nullptr;
  bool Started = false;
  bool ReadyFired = false;
  int Done = 0;
};

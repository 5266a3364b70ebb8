#pragma once
// The sweep scheduler among fakes: ranges that log what the scheduler does to them, a
// session that records the batches and calls and hands out scripted reply blocks, power
// words that tell which function made them. Ranges, session and scheduler write into one
// log, so tests see the order of everything.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "core/FObject.h"
#include "engine/link/UsbProtocol.h"
#include "engine/sweep/ScanBatch.h"
#include "engine/sweep/Scanner.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ManualEventLoop.h"
#include "tests/support/PlainScanTarget.h"

using TLog = std::vector<std::string>;

// A request as a short word: "setup", "P1:0" (port 1, point 0), "P2:3*" (second offset
// pass), "end", "init", "ref", "rf", "arm", "status", "marker".
std::string Describe(const TCmdRequest& request);
std::vector<std::string> Describe(const TRequestBatch& batch);
std::string DescribeBatch(const TRequestBatch& batch);  // the words joined by blanks

// Distinct per function and argument, so a test sees which word went where.
class TTaggedPowerWords : public IPowerWords {
 public:
  std::uint16_t GetAttenuatorWord(int step) const override { return static_cast<std::uint16_t>(0x1000 + step); }
  std::uint16_t GetModelAttenuatorWord(int step) const override {
    return static_cast<std::uint16_t>(0x2000 + step);
  }
  std::uint16_t GetDacWord(int code) const override { return static_cast<std::uint16_t>(0x3000 + code); }
};

using TFakePoint = TPlainScanPoint;

// n points whose blocks and power codes all differ: the source DDS word is 1000 p + 100 k
// + point for block k (0 the ordinary, 1 + 2 s + r the offset block [s][r]), the power
// step 10 port + point, the DAC code 100 port + point.
std::vector<TFakePoint> DistinctPoints(int n);

// A plain target whose every store, notice and end of sweep goes into the log, and whose
// point look-ups are checked.
class TFakeRange : public TFObject, public TPlainScanTarget<true> {
 public:
  TFakeRange(TObject* owner, std::string name, TLog* log) : TFObject(owner), Name(std::move(name)), Log(log) {
    Points = DistinctPoints(3);
    Sender = this;
  }

  std::string Name;
  TLog* Log;

  void Restart() {
    if (OnRestart) OnRestart(this);
  }

  void StoreMeasuredPoint(int port, int i, const TComplex& a, const TComplex&, const TComplex&) override {
    Write("store " + Name + " " + std::to_string(port + 1) + ":" + std::to_string(i) + " a=" + Num(a.Re));
  }
  // Set: a run is logged as one line, "run A 1:0+3 a=5,6,7", instead of its stores.
  bool LogRuns = false;
  void StoreMeasuredRun(int port, int first, const TReceiverReadings* readings, int count) override {
    if (!LogRuns) return TPlainScanTarget::StoreMeasuredRun(port, first, readings, count);
    std::string line = "run " + Name + " " + std::to_string(port + 1) + ":" + std::to_string(first) + "+" +
                       std::to_string(count) + " a=";
    for (int k = 0; k < count; ++k) line += (k ? "," : "") + Num(readings[k].A.Re);
    Write(line);
  }
  void StoreFOMReflection(int port, int i, const TComplex&, const TComplex&, const TComplex&) override {
    Write("reflection " + Name + " " + std::to_string(port + 1) + ":" + std::to_string(i));
  }
  void StoreFOMTransmission(int port, int i, const TComplex&, const TComplex&) override {
    Write("transmission " + Name + " " + std::to_string(port + 1) + ":" + std::to_string(i));
  }
  void NotifyPointsUpdated(bool&) override { Write("points " + Name); }
  void NotifySweepDone(bool&) override { Write("done " + Name); }
  void CountAveragedSweep() override {
    TPlainScanTarget::CountAveragedSweep();
    Write("count " + Name);
  }
  void SweepFinished() override { Write("finished " + Name); }
  void UpdateAllPowerCodes() override { Write("power codes " + Name); }
  void UpdateSystemCalTerms() override { Write("system terms " + Name); }

 protected:
  ~TFakeRange() override = default;
  void Init() override {}

 private:
  void Write(const std::string& line) const {
    if (Log) Log->push_back(line);
  }
  static std::string Num(double v) { return std::to_string(static_cast<int>(v)); }
};

// A session without threads: it comes up when probed (unless told not to), records every
// call and batch, and hands out the reply blocks the test gives it.
class TRecordingSession : public IScannerSession {
 public:
  explicit TRecordingSession(TLog* log) : Log(log) {}
  ~TRecordingSession() override {
    if (Destroyed) *Destroyed = true;
  }

  TLog* Log;
  bool IsActive = false;
  bool ComesUp = true;
  bool ReloadSucceeds = true;
  std::vector<TSharedBatch> Batches;
  std::vector<TCmdReply> Replies;
  bool Locked = false;
  std::shared_ptr<bool> Destroyed;
  // EEPROM behind the vendor requests: address -> byte.
  std::vector<std::uint8_t> Eeprom = std::vector<std::uint8_t>(0x28000, 0xFF);
  std::vector<TVendorRequest> VendorCalls;

  void Probe() override {
    Write("probe");
    if (!ComesUp) return;
    IsActive = true;
    if (OnDeviceReady) OnDeviceReady();
  }
  void Stop() override {
    if (!IsActive) return;
    Write("stop");
    if (OnSessionStopped) OnSessionStopped();
    IsActive = false;
  }
  bool Active() const override { return IsActive; }
  void QueueBatch(TSharedBatch batch) override {
    if (!IsActive) return;
    Write("batch " + DescribeBatch(*batch));
    Batches.push_back(std::move(batch));
  }
  bool LockReplies() override {
    if (!IsActive || Replies.empty()) return false;
    Locked = true;
    return true;
  }
  const std::vector<TCmdReply>& GetReplies() override { return Replies; }
  void ReleaseReplies() override {
    Replies.clear();
    Locked = false;
  }
  void Resync() override { Write("resync"); }
  bool ReloadDspProgram() override {
    Write("reload");
    return ReloadSucceeds;
  }
  TVendorResult VendorRequest(const TVendorRequest& request, std::span<std::uint8_t> data) override;

  // The replies arrive: the reply handler runs.
  void Deliver(std::vector<TCmdReply> replies) {
    Replies = std::move(replies);
    if (OnReplies) OnReplies();
  }

 private:
  void Write(const std::string& line) {
    if (Log) Log->push_back(line);
  }
};

// Point and end replies for a range's batch.
TCmdReply PointReply(int port, int index, double a = 1.0, bool secondPass = false);
TCmdReply EndReply();

class ScannerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The scanner with a session that comes up at once (no start-up wait without an event
  // loop), the log cleared.
  void Connect();
  TFakeRange* AddRange(const std::string& name);
  // An event loop on a fake clock from now on.
  void UseEventLoop();
  // The log since the last call.
  TLog TakeLog();
  // Only the batches of the log, as words.
  TLog TakeBatches();

  FakeClock Clock;
  std::unique_ptr<ManualEventLoop> Loop;
  TLog Log;
  TTaggedPowerWords Words;
  std::unique_ptr<TScannerModule> Module;
  TScanner* Scanner = nullptr;
  TRecordingSession* Session = nullptr;
};

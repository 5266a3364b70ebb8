#pragma once
// The headless program with a fake instrument on its link instead of the demo, so that
// calibration acquisitions over remote control sweep the real scanner and store what the
// instrument answers. Channel 1 sweeps N points without the factory correction, so a
// stored standard is exactly what the instrument sent; the instrument answers every point
// from a reply table (S11, S21, S12, S22 per point, as the calibration harness does), or
// the tagged readings until one is set. The session is up when the bench is made.

#include <array>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "core/AppContext.h"
#include "engine/link/Device.h"
#include "engine/link/UsbProtocol.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/Scanner.h"
#include "tests/support/CalSweepHarness.h"
#include "tests/support/FakeInstrument.h"
#include "tests/support/HeadlessModel.h"

class TRemoteCalBench {
 public:
  static constexpr int Row = TCalSweepHarness::Row;

  explicit TRemoteCalBench(int points = 21) {
    Device->SetModelIndex(Row);
    Device->CopyModelRow();
    Fake = std::make_unique<FakeInstrument>(Program.Loop, FakeInstrument::ForRow(Row, true));
    Fake->SetResponder([this](const TCmdRequest& request) { return Respond(request); });
    TAppContext::Instance().Attach<IUsbTransport>(Fake.get());
    TScanRange& range = Range();
    range.BeginUpdate();
    range.SetSweepType(TSweepType::Linear);
    range.SetStartFrequency(100e6);
    range.SetStopFrequency(3e9);
    range.SetPoints(points);
    range.SetSystemCorrection(false);
    range.EndUpdate();
    if (!Program.PumpUntilReady()) throw std::runtime_error("the instrument never became ready");
    if (!Program.PumpUntil([this] { return Program.Scanner->Active != 0; }))
      throw std::runtime_error("the session did not come up");
  }
  ~TRemoteCalBench() {
    // The session's writer keeps answering until the model below has ended it: from here
    // on it must not reach the reply table, nor whatever a test put in its place.
    Fake->SetResponder(nullptr);
  }
  TRemoteCalBench(const TRemoteCalBench&) = delete;
  TRemoteCalBench& operator=(const TRemoteCalBench&) = delete;

  TChannel& Channel() const { return Program.Channel(0); }
  TScanRange& Range() const { return *Channel().Range; }
  int N() const { return Range().Count(); }

  // What every later point request is answered with, by index.
  void SetReplies(std::vector<TSParams> values) {
    std::lock_guard lock(ReplyLock);
    Replies = std::move(values);
  }
  // The same reply at every point.
  void SetReplies(const TSParams& value) { SetReplies(std::vector<TSParams>(static_cast<std::size_t>(N()), value)); }

  // The instrument is declared first so that it outlives the model's session.
  std::unique_ptr<FakeInstrument> Fake;
  THeadlessModel Program;

 private:
  TFakeReadings Respond(const TCmdRequest& request) {
    const TPointCode point = DecodePointCode(request.Code());
    std::lock_guard lock(ReplyLock);
    return ReadingsFromReplies(Replies, point);
  }

  std::mutex ReplyLock;
  std::vector<TSParams> Replies;
};

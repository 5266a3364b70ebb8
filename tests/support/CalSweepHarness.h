#pragma once
// Channels with the real calibration data, measured by the real scanner over the device
// session's threads from a fake instrument whose replies tell which point and source port
// they answer. The kit store holds the factory kits of the resources; the calibrator's host
// and the beeper are fakes that record what they are asked. Used by the calibration probes
// (no test framework) and test suites alike: nothing here asserts, failures throw
// std::runtime_error.
//
// The instrument answers, in this order of choice: from the caller's responder; from the
// reply table of the one-channel sweep (per point and source port, R = 1); else with
// TaggedReadings. The factory correction of the channels is off, averaging too, so the
// raw S-parameters of a point are exactly what the instrument sent: each value rounded to
// single precision, as the reply records carry it (AsSent).
//
// Threads: the instrument answers on the session's writer thread; the responder and the
// reply table are swapped under their own lock, so the caller may change them at any
// time. Everything else runs on the calling thread, which pumps the event loop.

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "calibration/CalData.h"
#include "calibration/CalKitsDM.h"
#include "calibration/CalibratorHost.h"
#include "core/AppContext.h"
#include "engine/link/Device.h"
#include "engine/link/UsbProtocol.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/Scanner.h"
#include "engine/sweep/ServiceSettings.h"
#include "tests/support/FakeCalibratorHost.h"
#include "tests/support/FakeInstrument.h"
#include "tests/support/SweepContext.h"
#include "traces/Channel.h"
#include "traces/Trace.h"
#include "traces/View.h"

// S11, S21, S12, S22 of one point, in the order of the parameter codes.
using TSParams = std::array<TComplex, 4>;

// A channel window that only holds its channel.
class TPlainView : public TViewBase {
 public:
  void UpdateLayout() override {}
  void RequestUpdate() override {}
  void InvalidatePanels() override {}
  void SetMaximizeTrace(bool on) override { MaximizeTrace = on; }
  void SaveToIni(TCustomIniFile* ini, const std::string& section, int saveType) override {
    if (Channel) Channel->SaveToIni(ini, section, saveType);
  }
  void LoadFromIni(TCustomIniFile* ini, const std::string& section, int saveType) override {
    if (Channel) Channel->LoadFromIni(ini, section, saveType);
  }
  TChannel* Channel = nullptr;
};

// What the fake instrument answers at a point: the port-1 test receiver, the port-2 test
// receiver and the reference receiver, each told apart by point and source port.
inline TFakeReadings TaggedReadings(int point, int sourcePort) {
  const double i = point;
  TFakeReadings r;
  if (sourcePort == 0) {
    r.A = TComplex(0.1 + 0.001 * i, 0.2);   // S11
    r.B = TComplex(0.3, 0.01 + 0.001 * i);  // S21
  } else {
    r.A = TComplex(0.4, -0.02 - 0.001 * i);  // S12
    r.B = TComplex(-0.5 + 0.001 * i, 0.05);  // S22
  }
  r.R = TComplex(2.0, 0.0);
  return r;
}

// What the instrument sends for a point from a reply table of S-parameters by point index:
// the tagged readings while the table is empty, nothing for a point beyond it. Source port
// 1: A is port 1's reflection, B the transmission to port 2; source port 2: A the
// transmission to port 1, B port 2's reflection.
inline TFakeReadings ReadingsFromReplies(const std::vector<TSParams>& replies, const TPointCode& point) {
  if (replies.empty()) return TaggedReadings(point.Index, point.SourcePort);
  TFakeReadings readings;
  if (point.Index < 0 || point.Index >= static_cast<int>(replies.size())) return readings;
  const TSParams& s = replies[static_cast<std::size_t>(point.Index)];
  readings.A = point.SourcePort ? s[2] : s[0];
  readings.B = point.SourcePort ? s[3] : s[1];
  return readings;
}

class TCalSweepHarness : public TSweepContext {
 public:
  // The fake instrument's model row: the two-port model.
  static constexpr int Row = 6;

  using TResponder = std::function<TFakeReadings(const TPointCode&)>;

  // The modules, the kit store and the instrument on the link; no channel, no session
  // yet (Connect).
  TCalSweepHarness() {
    InstallBasics();
    TAppContext& context = TAppContext::Instance();
    InstallCalDataFactory();
    context.Install(std::make_unique<TServiceSettings>());
    context.Attach<ICalibratorHost>(&Host);
    context.Attach<IWarningBeeper>(&Beeper);
    TDataModuleSteps steps;
    steps.DeviceReady = [](TDevice& device) {
      device.SetModelIndex(Row);
      // The setup stored before may already have chosen the row.
      device.CopyModelRow();
    };
    steps.InstallKitStore = [this, &context] {
      Kits = context.Install<TCalKitsDMBase>(std::make_unique<TCalKitsDM>());
      Kits->DataModuleCreate();
    };
    InstallModules(steps);
    Fake = std::make_unique<FakeInstrument>(Loop, FakeInstrument::ForRow(Row, true));
    Fake->SetResponder([this](const TCmdRequest& request) { return Respond(request); });
    context.Attach<IUsbTransport>(Fake.get());
  }

  // One channel (Channel, Range): a linear sweep, points from start to stop (Hz), all four
  // S-parameters as traces 1 to 4, enabled, answered from the reply table (zeros so far).
  TCalSweepHarness(int points, double start, double stop) : TCalSweepHarness() {
    Channel = MakeChannel(View, points, start, stop);
    Range = Channel->Range;
    if (Range->Count() != points) {
      throw std::runtime_error("the sweep has " + std::to_string(Range->Count()) + " points");
    }
    Channel->SetTraceCount(4);
    const TMeasParam parameters[] = {MeasParam::S11, MeasParam::S21, MeasParam::S12, MeasParam::S22};
    for (int t = 0; t < 4; ++t) Channel->Trace(t)->SetParameter(parameters[t]);
    Channel->SetEnabled(true);
    Range->OnSweepComplete = [this](TObject*) { ++Sweeps; };
    std::lock_guard lock(ReplyLock);
    Replies.assign(static_cast<std::size_t>(points), TSParams{});
  }

  ~TCalSweepHarness() { Shutdown(); }

  // Drops the channel, ends the session and empties the context; once only.
  void Shutdown() {
    if (Down) return;
    Down = true;
    for (TScanner::TEvent* event : {&Scanner->OnCycleStart, &Scanner->OnRangeDone, &Scanner->OnCycleDone}) {
      *event = nullptr;
    }
    Channel.Reset();
    DestroyScanner();
    TAppContext::Instance().Attach<IUsbTransport>(nullptr);
    Fake.reset();
    TAppContext::Instance().Reset();
  }

  // A channel in its own window over a linear sweep without the factory correction, so
  // that the stored values are the instrument's ratios; not enabled yet.
  TOwned<TChannel> MakeChannel(TPlainView& view, int points, double start, double stop) {
    TOwned<TChannel> channel = MakeOwned<TChannel>(&view, Scanner);
    view.Channel = channel.get();
    TScanRange& range = *channel->Range;
    range.BeginUpdate();
    range.SetSweepType(TSweepType::Linear);
    range.SetStartFrequency(start);
    range.SetStopFrequency(stop);
    range.SetPoints(points);
    range.SetSystemCorrection(false);
    range.EndUpdate();
    return channel;
  }

  // The session up; the scanner sweeps continuously from here on.
  void Connect() {
    Scanner->OpenSession();
    if (!PumpUntil([&] { return Scanner->Active != 0; })) throw std::runtime_error("the session did not come up");
  }

  // The caller's answers, or none to go back to the reply table or the tagged readings.
  void SetResponder(TResponder responder) {
    std::lock_guard lock(ReplyLock);
    Responder = std::move(responder);
  }

  // What every later point request of the one-channel sweep is answered with, by index.
  void SetReplies(std::vector<TSParams> values) {
    if (values.size() != static_cast<std::size_t>(Range->Count())) throw std::runtime_error("one reply per point");
    std::lock_guard lock(ReplyLock);
    Replies = std::move(values);
  }
  std::vector<TSParams> GetReplies() const {
    std::lock_guard lock(ReplyLock);
    return Replies;
  }

  // A value as a reply record carries it.
  static TComplex AsSent(const TComplex& z) {
    return TComplex(static_cast<float>(z.Re), static_cast<float>(z.Im));
  }
  static TSParams AsSent(const TSParams& s) { return {AsSent(s[0]), AsSent(s[1]), AsSent(s[2]), AsSent(s[3])}; }

  // True when every point's raw S-parameters are the replies set now, as sent.
  bool RawPointsMatchReplies() const {
    const std::vector<TSParams> values = GetReplies();
    for (int i = 0; i < Range->Count(); ++i) {
      const TScanPoint& p = *Range->ScanPoint(i);
      const TSParams sent = AsSent(values[static_cast<std::size_t>(i)]);
      const TSParams raw{p.RawS11, p.RawS21, p.RawS12, p.RawS22};
      for (int k = 0; k < 4; ++k) {
        if (raw[k].Re != sent[k].Re || raw[k].Im != sent[k].Im) return false;
      }
    }
    return true;
  }

  // Restarts the sweep and waits for one that measured every point from the replies
  // set now (a sweep under way when they changed may still bring older values).
  void SweepOnce() {
    Range->RequestRestart();
    for (int attempt = 0; attempt < 4; ++attempt) {
      const int before = Sweeps;
      if (!PumpUntil([&] { return Sweeps > before; })) throw std::runtime_error("no sweep completed");
      if (RawPointsMatchReplies()) return;
    }
    throw std::runtime_error("the sweeps kept bringing values other than the replies set");
  }

  // The corrected S-parameters of every point, as the traces read them.
  std::vector<TSParams> Corrected() const {
    std::vector<TSParams> out;
    for (int i = 0; i < Range->Count(); ++i) {
      const TScanPoint& p = *Range->ScanPoint(i);
      out.push_back({p.S11, p.S21, p.S12, p.S22});
    }
    return out;
  }

  static TCalData& Data(TChannel& channel) { return CalDataOf(*channel.CalData); }

  TFakeCalibratorHost Host;
  TCountingBeeper Beeper;
  TPlainView View;
  TCalKitsDM* Kits = nullptr;
  std::unique_ptr<FakeInstrument> Fake;
  TOwned<TChannel> Channel;
  TScanRange* Range = nullptr;  // the one-channel sweep's
  int Sweeps = 0;  // sweeps of the one-channel sweep completed, from its sweep-complete event

 private:
  TFakeReadings Respond(const TCmdRequest& request) {
    const TPointCode point = DecodePointCode(request.Code());
    std::lock_guard lock(ReplyLock);
    if (Responder) return Responder(point);
    return ReadingsFromReplies(Replies, point);
  }

  mutable std::mutex ReplyLock;
  TResponder Responder;
  std::vector<TSParams> Replies;
  bool Down = false;
};

// The service bench's simulated instrument with every term on, answering a 10001-point
// two-port batch: the model alone, and through the fake instrument as the loopback session
// drives it (request hook, responder, reply records). Replies per second are the figure;
// the goal is at least a million, so the bench never dominates a test that sweeps on it.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/AppContext.h"
#include "engine/link/Device.h"
#include "engine/power/PowerModule.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeInstrument.h"
#include "tests/support/ManualEventLoop.h"
#include "tests/support/ServiceBench/InstrumentModel.h"

namespace {

// Points per port. A batch holds 2 * (1 + 10001) + 1 = 20005 records, of which 20002 are points.
constexpr int BatchPoints = 10001;

// The context is reset at both ends, so each benchmark starts with its own device and leaves none
// behind. The constructor installs the device first, then sets up the model, then encodes the
// batch once, which keeps the encoding out of the timed loops.
struct TResponderSetup {
  TResponderSetup() {
    TAppContext::Instance().Reset();
    auto device = std::make_unique<TDevice>();
    // The index must be set before CopyModelRow, which works from it.
    device->ModelIndex = 6;
    device->CopyModelRow();
    TAppContext::Instance().Install(std::move(device));

    model.FrequencyOf = [](const TCmdRequest& request) {
      // Point 0 lies at 10 MHz and point 10000 at 10e6 + 799e3 * 10000 = 8 GHz, the same for both
      // ports.
      return 10e6 + 799e3 * DecodePointCode(request.Code()).Index;
    };
    model.Source.SetMaxLevel(8, -0.4);
    model.Source.SetRipple(0.3, 700e6);
    std::vector<double> errors;
    // The errors repeat every five steps: -0.02, -0.01, 0, 0.01, 0.02.
    for (int s = 0; s < TSourceModel::StepLimit; ++s) errors.push_back(0.01 * (s % 5 - 2));
    model.Source.SetStepErrors(errors);
    model.Source.SetDacLaw(2e-7, 1e-3, 1024);
    model.Source.SetMinLevel(-60);
    model.SetCoupling(-10);
    model.SetCompression(5, 0.1);
    TRawPortErrors raw;
    raw.Directivity = {0.01, 0.005};
    raw.SourceMatch = {0.05, -0.02};
    raw.ReflectionTracking = {0.9, 0.1};
    raw.TransmissionTracking = {0.85, -0.1};
    raw.LoadMatch = {0.03, 0.01};
    raw.Isolation = {1e-5, 0};
    model.SetErrors(raw);
    model.SetTestObject({TTestObject::AirLine, 0, 1.2e-9});
    model.SetNoise(-90, -60, 50e-6, 3);
    model.SetTransient(0.02, 3, 50e6);
    model.SetSpurs({{1e9, -70}, {4.4e9, -75}});
    model.SetTemperatureCurve(clock, [](double s) { return 25 + s / 600; }, 0.01, 25);

    for (int port = 0; port < 2; ++port) {
      TPointSetupRequest setup;
      setup.IFCode = MakeIFCode(1000);
      setup.DelayTicks = 20;
      setup.SourcePort = static_cast<std::uint8_t>(port);
      batch.push_back(setup.Encode());
      for (int i = 0; i < BatchPoints; ++i) {
        TPointRequest point;
        point.Code = EncodePointCode({i, port, false});
        // The attenuator argument cycles through 0..6 and the DAC word's through 1024..1323; 7 and
        // 300 share no factor, so a pair recurs only after 2100 points.
        point.AttenuatorWord = TPowerModule::MakeAttenuatorWord(TPowerModule::GetHardwareType(), i % 7);
        point.LevelDacWord = MakeLevelDacWord(1024 + i % 300);
        batch.push_back(point.Encode());
      }
    }
    batch.push_back(MakeControlRequest(scEndOfBatch));
  }
  ~TResponderSetup() { TAppContext::Instance().Reset(); }

  FakeClock clock;
  TInstrumentModel model{42};
  std::vector<TCmdRequest> batch;
};

void BM_ResponderAnswersATwoPortBatch(benchmark::State& state) {
  TResponderSetup setup;
  for (auto _ : state) {
    for (const TCmdRequest& request : setup.batch) {
      // The model observes every record in batch order, even those with a control code, which get
      // no reply.
      setup.model.Observe(request);
      if (IsControlCode(request.Code())) continue;
      const TFakeReadings r = setup.model.Respond(request);
      benchmark::DoNotOptimize(EncodePointReply(request.Code(), r.A, r.B, r.R));
    }
  }
  // Counts the 20002 points, not the setup and end records.
  state.SetItemsProcessed(state.iterations() * 2 * BatchPoints);
}
BENCHMARK(BM_ResponderAnswersATwoPortBatch)->Unit(benchmark::kMillisecond);

void BM_FakeInstrumentAnswersATwoPortBatch(benchmark::State& state) {
  // Declared before the fake, so the model outlives the instrument it is attached to.
  TResponderSetup setup;
  FakeClock clock;
  ManualEventLoop loop(clock);
  FakeInstrument fake(loop, FakeInstrument::ForRow(6, true));
  setup.model.Attach(fake);
  TUsbHandle handle = NoUsbHandle;
  if (!fake.OpenDevice("Ezusb-0", handle)) {
    state.SkipWithError("the fake instrument did not open");
    return;
  }
  std::vector<std::uint8_t> buffer(ReplyBlockBytes);
  // Viewing the requests as raw bytes relies on each one occupying exactly CmdRecordSize bytes in
  // the vector.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(setup.batch.data());
  for (auto _ : state) {
    for (std::size_t first = 0; first < setup.batch.size(); first += MaxBulkWriteRecords) {
      // The last write carries whatever remains, so no write splits a record or runs past the
      // batch.
      const std::size_t count = std::min(MaxBulkWriteRecords, setup.batch.size() - first);
      // The whole batch is written before any reply is read; the loop below then drains them all,
      // so no pass inherits replies from the one before.
      fake.BulkWrite(handle, {bytes + first * CmdRecordSize, count * CmdRecordSize});
    }
    while (fake.PendingReplies() > 0) benchmark::DoNotOptimize(fake.BulkRead(handle, buffer));
    // The log would otherwise grow with every batch.
    fake.ClearLog();
  }
  state.SetItemsProcessed(state.iterations() * 2 * BatchPoints);
  fake.CloseDevice(handle);
}
BENCHMARK(BM_FakeInstrumentAnswersATwoPortBatch)->Unit(benchmark::kMillisecond);

}  // namespace

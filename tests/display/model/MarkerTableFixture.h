#pragma once
// Two shown channels for the marker table: channel 1 with one trace, channel 2 with two;
// the main window that will list them is stood in for by a fixed list.

#include <memory>
#include <vector>

#include "display/model/MarkerProperties.h"
#include "display/model/ShownChannels.h"
#include "tests/display/model/DisplayChannelFixture.h"
#include "engine/ranges/ScanRange.h"
#include "traces/Marker.h"

class TFakeShownChannels : public IShownChannels {
 public:
  int ShownChannelCount() const override { return static_cast<int>(Channels.size()); }
  TChannel* ShownChannel(int index) const override { return Channels[static_cast<std::size_t>(index)]; }
  std::vector<TChannel*> Channels;
};

class MarkerTableTest : public DisplayChannelTest {
 protected:
  void SetUp() override {
    DisplayChannelTest::SetUp();
    auto& context = TAppContext::Instance();
    Markers = context.Install<TMarkerPropertiesBase>(std::make_unique<TMarkerProperties>());
    Channel2 = MakeOwned<TChannel>(&View2, Scanner.get());
    View2.Channel = Channel2.get();
    Channel2->SetTraceCount(2);
    // Uncoupled, so a marker switched on appears on its own trace only.
    Channel2->SetMarkersCoupled(false);
    for (TChannel* channel : {Channel.get(), Channel2.get()}) {
      channel->Range->SetStartFrequency(1e9);
      channel->Range->SetStopFrequency(3e9);
    }
    Shown.Channels = {Channel.get(), Channel2.get()};
    context.Attach<IShownChannels>(&Shown);
  }
  void TearDown() override {
    Channel2.Reset();
    DisplayChannelTest::TearDown();
  }

  TMarker* MarkerOf(TChannel* channel, int trace, int index) const {
    return channel->Trace(trace)->Markers->Marker(index);
  }
  // Marker 1 of channel 1; markers 1 and 16 (the reference) of trace 2 of channel 2.
  void EnableThreeMarkers() {
    MarkerOf(Channel.get(), 0, 0)->SetEnabled(true);
    MarkerOf(Channel2.get(), 1, 0)->SetEnabled(true);
    MarkerOf(Channel2.get(), 1, TMarkers::ReferenceMarker)->SetEnabled(true);
  }

  TMarkerProperties* Markers = nullptr;
  TRecordingView View2;
  TOwned<TChannel> Channel2;
  TFakeShownChannels Shown;
};

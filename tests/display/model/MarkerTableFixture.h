#pragma once
// Two shown channels for the marker table: channel 1 with one trace, channel 2 with two;
// the main window that will list them is stood in for by a fixed list.

#include <memory>
#include <vector>

#include "core/Lang.h"
#include "display/model/DisplayProperties.h"
#include "display/model/MarkerProperties.h"
#include "display/model/ShownChannels.h"
#include "tests/support/ChannelFixture.h"
#include "engine/ranges/ScanRange.h"
#include "traces/Marker.h"

class TFakeShownChannels : public IShownChannels {
 public:
  int ShownChannelCount() const override { return static_cast<int>(Channels.size()); }
  TChannel* ShownChannel(int index) const override { return Channels[static_cast<std::size_t>(index)]; }
  std::vector<TChannel*> Channels;
};

class MarkerTableTest : public ChannelTest {
 protected:
  void SetUp() override {
    // The language first: a trace takes its format texts in the language of its creation,
    // and the channel creates its first trace.
    auto& context = TAppContext::Instance();
    LangModule = context.Install(std::make_unique<TLang>());
    LangModule->UsesEnglish = 1;
    ChannelTest::SetUp();
    Display = context.Install(std::make_unique<TDisplayProperties>(1024));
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
    ChannelTest::TearDown();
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

  TLang* LangModule = nullptr;
  TDisplayProperties* Display = nullptr;
  TMarkerProperties* Markers = nullptr;
  TRecordingView View2;
  TOwned<TChannel> Channel2;
  TFakeShownChannels Shown;
};

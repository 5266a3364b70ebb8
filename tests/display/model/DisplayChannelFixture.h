#pragma once
// A channel in English with the display's properties installed: the ground the graph
// panel and the marker table fixtures both stand on.

#include <memory>

#include "core/Lang.h"
#include "display/model/DisplayProperties.h"
#include "tests/support/ChannelFixture.h"

class DisplayChannelTest : public ChannelTest {
 protected:
  void SetUp() override {
    // The language first: a trace takes its format texts in the language of its creation,
    // and the channel creates its first trace.
    auto& context = TAppContext::Instance();
    LangModule = context.Install(std::make_unique<TLang>());
    LangModule->UsesEnglish = 1;
    ChannelTest::SetUp();
    Display = context.Install(std::make_unique<TDisplayProperties>(1024));
  }

  TLang* LangModule = nullptr;
  TDisplayProperties* Display = nullptr;
};

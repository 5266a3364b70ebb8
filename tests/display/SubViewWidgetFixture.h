#pragma once
// The graph panel's widget over the panel fixture's channel, 500 x 240 on a 1920-pixel
// screen, with its three traces on the panel.

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>

#include "display/SubViewWidget.h"
#include "tests/display/model/SubViewFixture.h"
#include "traces/Trace.h"

class SubViewWidgetTest : public SubViewTest {
 protected:
  // The widget, each trace t a ramp of `span` over the points from `from` + t x `offset`.
  void MakeWidget(double from, double span, double offset) {
    Widget = std::make_unique<TSubViewWidget>(&Owner, Channel.get());
    Widget->resize(500, 240);
    Widget->SetScreenGeometry(100, 1920);
    TSubView& p = Widget->Panel();
    for (int i = 0; i < 3; ++i) p.AddTrace(Trace(i));
    p.ValidateEntries();
    const int n = Channel->Range->GetScanPointCount();
    for (int t = 0; t < 3; ++t) {
      Trace(t)->DisplayData.resize(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i)
        Trace(t)->DisplayData[static_cast<std::size_t>(i)] = TComplex(from + span * i / (n - 1) + t * offset);
    }
  }
  void TearDown() override {
    Widget.reset();
    SubViewTest::TearDown();
  }
  std::unique_ptr<TSubViewWidget> Widget;
};

/*
 * Builds a laid-out graph panel that a test can paint, click or change straight away. SetUp fixes
 * the numbers that pixel positions depend on: traces at 10 per division with 0 on position 5, an
 * axis from 1e6 to 3e9 and a 500 x 240 panel. The panel asks its owner for the division count and
 * the flags, which a test changes through plain fields, and the canvas that measures the layout
 * can record the drawing as well.
 */
#pragma once
// A graph panel on a channel of three traces, its channel window stood in for by a fake
// owner, measured on a fixed-pitch recording canvas: the sample text 50 pixels wide,
// every line 12 high, every other character 7 wide.

#include <memory>
#include <string>

#include "core/NumberText.h"
#include "display/model/SubView.h"
#include "platform/RecordingCanvas.h"
#include "tests/display/model/DisplayChannelFixture.h"

class TFakeSubViewOwner : public ISubViewOwner {
 public:
  virtual ~TFakeSubViewOwner() = default;
  int Divisions() const override { return DivisionCount; }
  bool Active() const override { return IsActive; }
  bool PrintMode() const override { return Printing; }
  bool ShowSegmBaseOrder() const override { return SegmentOrder; }
  bool ShowFailSign() const override { return FailSign; }
  void RepaintPanel(TSubView&) override { ++Repaints; }
  int DivisionCount = 10;
  bool IsActive = true;
  bool Printing = false;
  bool SegmentOrder = false;
  bool FailSign = false;
  int Repaints = 0;
};

class TFixedPitchCanvas : public TRecordingCanvas {
 public:
  TFixedPitchCanvas() : TRecordingCanvas(7, 12) {}
  TSize TextExtent(std::string_view text) override {
    if (text == FormatEngSigned(4, true, false, 9'000'000)) return {50, 12};
    return TRecordingCanvas::TextExtent(text);
  }
};

class SubViewTest : public DisplayChannelTest {
 protected:
  void SetUp() override {
    DisplayChannelTest::SetUp();
    Channel->SetTraceCount(3);
    Channel->Range->SetStartFrequency(1e6);
    Channel->Range->SetStopFrequency(3e9);
    for (int i = 0; i < 3; ++i) {
      Trace(i)->SetScaleDiv(10);
      Trace(i)->SetRefValue(0);
      Trace(i)->SetRefPosition(5);
    }
    Panel = std::make_unique<TSubView>(&Owner, Channel.get());
    for (int i = 0; i < 3; ++i) Panel->AddTrace(Trace(i));
    Panel->ValidateEntries();
    Panel->Resize(500, 240);
    Panel->ScreenX0 = 100;
    Panel->ScreenWidth = 1920;
    // Comes last, as the layout depends on the entries, the size and the text widths.
    Panel->LayoutRects(Canvas);
  }
  void TearDown() override {
    // The panel was given raw pointers to the channel and its traces, so it goes before the base
    // fixture tears down.
    Panel.reset();
    DisplayChannelTest::TearDown();
  }

  TFakeSubViewOwner Owner;
  TFixedPitchCanvas Canvas;
  std::unique_ptr<TSubView> Panel;
};

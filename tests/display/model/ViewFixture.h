/*
 * Gives tests a TView without a real screen: SetUp fills the application context with the
 * language, calibration factory, clock, loop and editors, and MakeView then builds the window and
 * wires the fakes to it. What the window asks for lands in the fakes' public fields, which tests
 * read directly. Painting is answered when the loop turns, so a test moves time and repaints
 * forward with RunUntil. The window holds plain pointers to the fakes, which must outlive it.
 */
#pragma once
// A channel window on the scan-range fixture's scanner and model, with a fake frame that
// records what the window asks of it and paints a panel on the loop's next round, a fake
// main window, fake editors that keep each request, and an event loop on a fake clock.

#include <memory>
#include <string>
#include <vector>

#include "controls/model/EditRequest.h"
#include "core/AppContext.h"
#include "core/Lang.h"
#include "core/NumberText.h"
#include "display/model/View.h"
#include "engine/CalDataBase.h"
#include "engine/ranges/ScanRange.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ManualEventLoop.h"
#include "tests/support/ScanRangeFixture.h"
#include "traces/Channel.h"
#include "traces/Trace.h"

class TFakeFrame : public IViewFrame {
 public:
  virtual ~TFakeFrame() = default;
  void RepaintPanel(int index) override {
    Repaints.push_back(index);
    // Posted rather than called, so the window's own RepaintPanel call returns before PanelPainted
    // runs.
    if (Paints && Loop != nullptr) Loop->post([this, index] { View->PanelPainted(index); });
  }
  // Bits add up until a test zeroes the field: 1 and then 4 leave 5.
  void Apply(unsigned parts) override { Applied |= parts; }
  // Six pixels a character, Cyrillic ones too.
  int TextWidth(const std::string& text) const override { return 6 * static_cast<int>(Utf8Length(text)); }
  void AdvanceGauge(unsigned step) override { GaugeSteps += static_cast<int>(step); }
  void Popup(TViewPopup popup) override {
    Popups.push_back(popup);
    // Runs inside the window's call, so a test sees the menus as they stand while the popup is up.
    if (OnPopup) OnPopup(popup);
  }

  TView* View = nullptr;
  IEventLoop* Loop = nullptr;
  bool Paints = true;
  std::vector<int> Repaints;
  unsigned Applied = 0;
  int GaugeSteps = 0;
  std::vector<TViewPopup> Popups;
  std::function<void(TViewPopup)> OnPopup;
};

class TFakeMainWindow : public IViewMainWindow {
 public:
  virtual ~TFakeMainWindow() = default;
  bool GetDisplayUpdate() const override { return DisplayUpdate; }
  void CycleMaximize() override { ++Cycles; }
  bool DisplayUpdate = true;
  int Cycles = 0;
};

class TFakeEditors : public IInplacedEditors {
 public:
  void Open(const TEditRequest& request) override { Requests.push_back(request); }
  // Needs at least one request. The reference points into the vector, so the next Open may
  // invalidate it.
  const TEditRequest& Last() const { return Requests.back(); }
  std::vector<TEditRequest> Requests;
};

class TNoCalData : public TCalDataBase {
 public:
  void ClearAll() override {}
  void SaveToIni(TCustomIniFile*, const std::string&) const override {}
  void LoadFromIni(const TCustomIniFile*, const std::string&) override {}
};

class ViewTest : public ScanRangeTest {
 protected:
  void SetUp() override {
    ScanRangeTest::SetUp();
    auto& context = TAppContext::Instance();
    auto factory = std::make_unique<TCalDataFactory>();
    factory->Create = [] { return std::make_unique<TNoCalData>(); };
    context.Install(std::move(factory));
    LangModule = context.Install(std::make_unique<TLang>());
    LangModule->UsesEnglish = 1;
    context.Attach<IClock>(&Clock);
    context.Attach<IEventLoop>(&Loop);
    context.Attach<IInplacedEditors>(&Editors);
    Created = Clock.NowMs();
    MakeView();
  }
  void TearDown() override { View.reset(); }

  void MakeView() {
    View.reset();
    // Replaced while no window points at it, which empties the records. Created and Redraws stay,
    // so a second window still counts from the first one's time.
    Frame = TFakeFrame();
    View = std::make_unique<TView>(Scanner.get());
    Frame.View = View.get();
    Frame.Loop = &Loop;
    View->Frame = &Frame;
    View->MainWindow = &Main;
    View->OnSweepShown = [this](TObject*) { Redraws.push_back(Clock.NowMs() - Created); };
  }

  // Runs the loop until `ms` after the window was created.
  void RunUntil(std::int64_t ms) {
    // The target is absolute: RunUntil(50) with 30 ms elapsed pumps 20 more, and a time already
    // past does nothing. The predicate stays false, so the timeout ends the pumping.
    const std::int64_t left = Created + ms - Clock.NowMs();
    if (left > 0) Loop.pumpUntil([] { return false; }, left);
  }
  std::int64_t Elapsed() const { return Clock.NowMs() - Created; }

  TScanRange& R() const { return *View->Channel->Range; }
  TTrace* Trace(int i) const { return View->Channel->Trace(i); }
  std::vector<int> PanelTraces(int panel) const {
    std::vector<int> out;
    for (const TTraceDesc& d : View->SubViews[static_cast<std::size_t>(panel)]->Traces) out.push_back(d.Trace->Index);
    return out;
  }

  FakeClock Clock;
  ManualEventLoop Loop{Clock};
  TFakeEditors Editors;
  TFakeMainWindow Main;
  TFakeFrame Frame;
  TLang* LangModule = nullptr;
  std::int64_t Created = 0;
  std::vector<std::int64_t> Redraws;
  std::unique_ptr<TView> View;
};

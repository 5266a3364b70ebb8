#pragma once
// The main window's model on the program's own start-up, without widgets: the demo
// instrument on the session's threads and the fake clock, the modules in English, and a
// frame that records what the model asks of it, with channel windows that have no widgets.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "calibration/CalibratorHost.h"
#include "core/AppContext.h"
#include "core/FObject.h"
#include "display/model/ShownChannels.h"
#include "engine/sweep/Scanner.h"
#include "tests/support/HeadlessStartup.h"
#include "tests/support/SweepContext.h"
#include "traces/Channel.h"
#include "display/model/View.h"
#include "ui/model/Main.h"
#include "ui/model/MainFrame.h"
#include "ui/model/ServiceFormSlots.h"
#include "ui/model/StartupTrace.h"
#include "program/model/Startup.h"

// The channel window's model without its frame widget; it counts its relayouts.
class TFakeChannelWindow : public TView {
 public:
  void UpdateLayout() override {
    ++Layouts;
    TView::UpdateLayout();
  }
  int Layouts = 0;
};

class TRecordingFrame : public IMainFrame {
 public:
  TView* CreateView(int index) override {
    auto& window = Windows[static_cast<std::size_t>(index)];
    window = std::make_unique<TFakeChannelWindow>();
    window->Tag = index;
    Visible[static_cast<std::size_t>(index)] = false;
    return window.get();
  }
  void FreeViews() override {
    ++Frees;
    if (OnFreeViews) OnFreeViews();
    for (auto& window : Windows) window.reset();
  }
  TRect GraphAreaClient() const override { return Client; }
  void SetViewBounds(int index, const TRect& bounds) override {
    Bounds[static_cast<std::size_t>(index)] = bounds;
    ++Placements;
  }
  void SetViewVisible(int index, bool visible) override {
    Visible[static_cast<std::size_t>(index)] = visible;
    Windows[static_cast<std::size_t>(index)]->Visible = visible;
  }
  void SetCaption(const std::string& banner, const std::string& modelName) override {
    Caption = banner;
    ModelName = modelName;
  }
  void TranslateForm() override { ++Translations; }
  void StatusChanged(TStatusPanel panel) override {
    ++StatusChanges;
    if (Model && panel == TStatusPanel::Ready) ReadyTexts.push_back(Model->Panel(panel).Text);
  }
  void PaintStatusNow(TStatusPanel panel) override { PaintedNow.push_back(panel); }
  void SetLeftFrameEnabled(bool enabled) override { LeftFrame = enabled; }
  void ApplyDisplaySizing(int panelWidth, int softKeyFontSize, int statusFontSize) override {
    PanelWidth = panelWidth;
    SoftKeyFont = softKeyFontSize;
    StatusFont = statusFontSize;
  }
  void RefreshMarkerTable() override { ++MarkerTableRefreshes; }
  void ApplyFullScreen(bool on) override { FullScreens.push_back(on); }
  void SetMenuBarVisible(bool visible) override { MenuBarShown = visible; }
  void SetMenuBarColors(TColor color, TColor fontColor) override {
    MenuBarColor = color;
    MenuBarFontColor = fontColor;
  }
  void SetMarkerTableFontHeight(int pixels) override { MarkerTableFont = pixels; }
  ISoftKeys* Keys() override { return SoftKeys; }
  void ShowRootPage() override { ++RootPages; }
  void FocusSoftKeys() override { ++Focuses; }
  int ScreenWidth() const override { return Screen; }
  void MovePointerToCorner() override { ++PointerMoves; }
  void SetWindowEnabled(bool enabled) override { WindowEnabled = enabled; }
  void BeginPrintAreaCapture(TPrintPalette palette) override { PrintAreaPalettes.push_back(palette); }
  void EndPrintAreaCapture() override { ++PrintAreaEnds; }
  TScreenImage RenderPrintArea(bool dateStamp) override {
    Stamps.push_back(dateStamp);
    return OnRender ? OnRender() : TScreenImage(4, 3, 0xFF102030u);
  }

  std::array<std::unique_ptr<TFakeChannelWindow>, TMain::ViewCount> Windows;
  // The keys the model writes; none unless a test gives them.
  ISoftKeys* SoftKeys = nullptr;
  TRect Client{0, 0, 685, 562};
  std::array<TRect, TMain::ViewCount> Bounds{};
  std::array<bool, TMain::ViewCount> Visible{};
  std::function<void()> OnFreeViews;
  // The model shown, and every text its Ready panel showed.
  const TMain* Model = nullptr;
  std::vector<std::string> ReadyTexts;
  // The panels painted at once, in order.
  std::vector<TStatusPanel> PaintedNow;
  std::string Caption;
  std::string ModelName;
  int Frees = 0;
  int Placements = 0;
  int Translations = 0;
  int StatusChanges = 0;
  bool LeftFrame = true;
  int PanelWidth = 0;
  int SoftKeyFont = 0;
  int StatusFont = 0;
  int MarkerTableRefreshes = 0;
  int RootPages = 0;
  int Focuses = 0;
  int Screen = 1280;
  int PointerMoves = 0;
  // Print capture: the palettes the print area took, its
  // ends, the stamp flag of each render and what a render does.
  std::vector<TPrintPalette> PrintAreaPalettes;
  int PrintAreaEnds = 0;
  std::vector<bool> Stamps;
  std::function<TScreenImage()> OnRender;
  std::vector<bool> FullScreens;
  bool MenuBarShown = false;
  TColor MenuBarColor = 0;
  TColor MenuBarFontColor = 0;
  int MarkerTableFont = 0;
  bool WindowEnabled = true;
};

class MainModelTest : public ::testing::Test, protected TSweepContext {
 protected:
  void SetUp() override {
    TAppContext& context = TAppContext::Instance();
    context.Attach<TStartupTrace>(&Trace);
    Scanner = &InstallProgram(
        HeadlessModelOptions(Loop, Clock, &Notifier, LockFolder(), true, Frame, Model, &AboutOnDestroy, [this] {
          Frame.Model = Model;
          BeforeFormCreate();
        }));
  }
  void TearDown() override {
    if (AboutOnDestroy) AboutOnDestroy(nullptr);
    TAppContext::Instance().Reset();
  }

  // The frame's keys and editors a test gives the model before the form is made.
  virtual void BeforeFormCreate() {}

  // Pumps until the model shows the instrument ready.
  bool PumpUntilReady() {
    return PumpUntil([this] { return Model->Panel(TStatusPanel::Ready).Text == "Ready"; });
  }
  TFakeChannelWindow& Window(int index) { return *Frame.Windows[static_cast<std::size_t>(index)]; }

  TStartupTrace Trace;
  TRecordingFrame Frame;
  TMain* Model = nullptr;
  std::function<void(TObject*)> AboutOnDestroy;
};

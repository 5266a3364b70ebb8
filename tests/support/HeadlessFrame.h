#pragma once
// The main window's frame without widgets, for the headless model of the tests and the
// benchmarks: it keeps the channel windows the model asks for and, when a test hands it
// some, soft keys.

#include <array>
#include <memory>
#include <string>

#include "display/model/View.h"
#include "ui/model/Main.h"
#include "ui/model/MainFrame.h"
#include "ui/model/softkeys/SoftKeys.h"

// A frame that only keeps the channel windows the model asks for.
class THeadlessFrame : public IMainFrame {
 public:
  TView* CreateView(int index) override {
    auto& view = Views[static_cast<std::size_t>(index)];
    view = std::make_unique<TView>();
    view->Tag = index;
    return view.get();
  }
  void FreeViews() override {
    for (auto& view : Views) view.reset();
  }
  TRect GraphAreaClient() const override { return TRect{0, 0, 685, 562}; }
  void SetViewBounds(int, const TRect&) override {}
  void SetViewVisible(int index, bool visible) override {
    if (auto& view = Views[static_cast<std::size_t>(index)]) view->Visible = visible;
  }
  void SetCaption(const std::string&, const std::string&) override {}
  void TranslateForm() override {}
  void StatusChanged(TStatusPanel) override {}
  void SetLeftFrameEnabled(bool) override {}
  void ApplyDisplaySizing(int, int, int) override {}
  void RefreshMarkerTable() override {}
  void ShowRootPage() override {}
  void FocusSoftKeys() override {}
  int ScreenWidth() const override { return 1280; }
  void MovePointerToCorner() override {}

  std::array<std::unique_ptr<TView>, TMain::ViewCount> Views;

  // Null: the frame has no soft keys, and the settings kept in their states read as off.
  ISoftKeys* Keys() override { return SoftKeys; }
  ISoftKeys* SoftKeys = nullptr;
};

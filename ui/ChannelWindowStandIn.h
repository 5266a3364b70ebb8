#pragma once
// The main window's channel windows until the real channel window arrives: a plain widget
// that owns its channel and shows all the channel's traces in one graph panel, with a
// frame that marks the active window. The main window makes them only through
// CreateChannelWindow and reaches them only through TChannelWindowWidget, so the real
// window takes their place here alone.

#include <QWidget>
#include <memory>

#include "core/FObject.h"
#include "traces/View.h"
#include "ui/model/MainFrame.h"

class TChannel;
class TSubViewWidget;

class TChannelWindowStandIn : public QWidget, public TViewBase {
 public:
  static constexpr int FrameWidth = 1;

  TChannelWindowStandIn(QWidget* parent, int index, TViewHooks hooks);
  ~TChannelWindowStandIn() override;

  int Tag;
  TChannel* Channel() const { return FChannel.get(); }
  TSubViewWidget* Graph() const { return FGraph; }
  bool IsActive() const { return FActive; }
  void SetActive(bool active);
  // The fonts and colours of the display properties again.
  void DisplayPropertiesChanged();

  // TViewBase.
  void UpdateLayout() override;
  void RequestUpdate() override;
  void InvalidatePanels() override;
  void SetMaximizeTrace(bool on) override;
  void SaveToIni(TCustomIniFile* ini, const std::string& section, int saveType) override;
  void LoadFromIni(TCustomIniFile* ini, const std::string& section, int saveType) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  class TPanelOwner;
  TViewHooks Hooks;
  std::unique_ptr<TPanelOwner> Owner;
  TOwned<TChannel> FChannel;
  TSubViewWidget* FGraph = nullptr;
  bool FActive = false;
};

// What the main window holds of a channel window.
using TChannelWindowWidget = TChannelWindowStandIn;

// The one place channel windows are made: window `index` on the graph area, hidden.
TChannelWindowWidget* CreateChannelWindow(QWidget* graphArea, int index, const TViewHooks& hooks);

#pragma once
// The channel window's widgets around its model (display/model/View.h): the outer and
// inner bordered panels, the paint area with the sixteen graph panels, the
// frequency-offset panel, the footer with the sweep gauge, the five status badges and the
// labels, the title line and the two footer popups. The widget applies what the model
// computed and hands the operator's presses, clicks, hovers and double clicks to the
// model's handlers.

#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "display/model/View.h"

class QLabel;
class QMenu;
class TBorder;
class TimGauge;
class TSubViewWidget;

class TViewFrame : public QWidget, public IViewFrame {
 public:
  // The model is made here with its channel, whose range joins rangeOwner (by default the
  // scanner's); `index` is the channel's and names the window "View" + index.
  explicit TViewFrame(int index, QWidget* parent = nullptr, TObject* rangeOwner = nullptr);
  ~TViewFrame() override;

  TView& Model() { return *FModel; }

  TBorder* OutterBorder = nullptr;
  TBorder* InnerBorder = nullptr;
  QWidget* PaintArea = nullptr;
  QWidget* pnFOMState = nullptr;
  QWidget* Footer = nullptr;
  TBorder* pnSweep = nullptr;
  TimGauge* SweepProgress = nullptr;
  std::array<TBorder*, BadgeCount> BadgePanels{};
  std::array<QLabel*, BadgeCount> BadgeLabels{};
  std::array<QLabel*, FooterLabelCount> FooterLabels{};
  std::array<std::array<QLabel*, FOMLabelCount>, 2> FOMLabels{};
  QWidget* pnTitle = nullptr;
  QLabel* lbTitle = nullptr;
  std::array<TSubViewWidget*, TView::PanelMax> SubViews{};

  // Replaces showing the popups at the mouse (tests choose an item instead).
  std::function<void(TViewPopup)> PopupRunner;
  // The popups as shown: the sweep types as a menu, the bandwidths in three columns.
  QMenu* BuildSweepTypeMenu(QWidget* parent);
  QWidget* BuildIFBWPopup(QWidget* parent);

  // The window is about to take a new size for a reason of the program's own: a new width
  // lays out everything in it, a new height only its graphs (the title line and the
  // footer keep their size); the open editors there are cancelled.
  void CancelEditsBeforeResize(const QSize& to);
  void CancelGraphEdits();

  // --- IViewFrame.
  void RepaintPanel(int index) override;
  void Apply(unsigned parts) override;
  int TextWidth(const std::string& text) const override;
  void AdvanceGauge(unsigned step) override;
  void Popup(TViewPopup popup) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void BuildFooter();
  void BuildFOMPanel();
  void ApplyPanels();
  void ApplyFooter();
  void ApplyFOMPanel();
  void ApplyLook();
  void ApplyTitle();
  void WatchPresses(QWidget* root);
  // The footer label of a watched object, or FooterLabelCount.
  TFooterLabel FooterLabelOf(const QObject* object) const;
  bool ForwardsMouseDown(const QObject* object) const;
  void ShowAndWait(QWidget* popup);

  std::unique_ptr<TView> FModel;
  bool Building = true;
  // Set while the model lays out the graph panels for the paint area's own resize.
  bool PanelsFollowPaintArea = false;
};

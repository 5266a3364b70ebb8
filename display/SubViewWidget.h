#pragma once
// The widget that hosts one graph panel: it paints the panel through the QPainter canvas
// (Qt double-buffers widgets, so the full redraw does not flicker), feeds it the mouse,
// shows its cursor and reports resizes, the mouse leaving and the focus going. The panel's drags need the screen x of the
// client origin and the screen width; the widget reads them from Qt unless a test has
// fixed them.

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "display/model/SubView.h"

class TSubViewWidget : public QWidget {
 public:
  TSubViewWidget(ISubViewOwner* owner, TChannel* channel, QWidget* parent = nullptr);
  // Hosts a panel owned elsewhere (by its channel window), which must outlive the widget.
  explicit TSubViewWidget(TSubView& panel, QWidget* parent = nullptr);

  TSubView& Panel() { return *FPanel; }

  // After every paint of the panel.
  std::function<void()> OnPainted;
  std::function<void(QMouseEvent* event)> OnDoubleClick;
  // Fixes X0 and SW instead of asking the screen.
  void SetScreenGeometry(int x0, int screenWidth);
  // X0 and SW now, into the panel.
  void UpdateScreenGeometry();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void Init();
  // The cursor follows the panel's hit state.
  void ApplyCursor();
  // The picture the curve pick reads: the panel as last painted, taken at the press.
  std::optional<QImage> PressImage;
  std::unique_ptr<TSubView> Owned;
  TSubView* FPanel;
  std::optional<std::pair<int, int>> FixedScreen;
};

#pragma once
// A panel with its own face and a shaded frame of nested lines, a warning look (background
// and font colour) and an optional black outline; it reports the mouse entering and
// leaving. Its children are stacked by edge inside a padding of 2.

#include <QWidget>
#include <functional>

#include "controls/AlignLayout.h"
#include "controls/model/BorderPaint.h"

class TBorder : public QWidget {
 public:
  explicit TBorder(QWidget* parent = nullptr);

  AlignLayout* Layout() const { return FLayout; }

  TColor Color() const { return FLook.Color; }
  void SetColor(TColor value);
  TColor WarningColor() const { return FLook.WarningColor; }
  void SetWarningColor(TColor value);
  TColor WarningFontColor() const { return FWarningFontColor; }
  // Takes effect at the next change of Warning.
  void SetWarningFontColor(TColor value) { FWarningFontColor = value; }
  TColor FontColor() const { return FFontColor; }
  // Takes effect at the next change of Warning.
  void SetFontColor(TColor value) { FFontColor = value; }
  int BorderWidthNew() const { return FLook.BorderWidthNew; }
  void SetBorderWidthNew(int value);
  bool BorderFrameShow() const { return FLook.BorderFrameShow; }
  void SetBorderFrameShow(bool value);
  bool Warning() const { return FLook.Warning; }
  void SetWarning(bool value);
  int BorderLight() const { return FLook.BorderLight; }
  void SetBorderLight(int value);
  int BorderDark() const { return FLook.BorderDark; }
  void SetBorderDark(int value);
  TBorderDirection BorderDirection() const { return FLook.BorderDirection; }
  void SetBorderDirection(TBorderDirection value);
  // The colour of the panel's font, which its labels follow.
  TColor PanelFontColor() const { return FPanelFontColor; }

  const TBorderLook& Look() const { return FLook; }

  std::function<void(QObject* Sender)> OnMouseEnter;
  std::function<void(QObject* Sender)> OnMouseLeave;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  template <class T>
  void Store(T& field, const T& value);
  void ApplyFontColor(TColor value);

  TBorderLook FLook;
  TColor FWarningFontColor = RGBColor(255, 255, 255);
  TColor FFontColor = clWindowText;
  TColor FPanelFontColor = clWindowText;
  AlignLayout* FLayout;
};

#pragma once
// The styled buttons: TLbSpeedButton, a button that never takes the focus (the editors'
// spin button), and TLbButton, a focusable push button with the standard dialog kinds.
// Both paint through LbPaintButton.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>

#include "controls/model/LbButtons.h"

#include <QMenu>

using TLbNotifyEvent = std::function<void(QObject* Sender)>;
// A mouse button went down, moved or came up: Sender, button, x and y in the button.
using TLbMouseEvent = std::function<void(QObject* Sender, Qt::MouseButton Button, int X, int Y)>;

// Bits per pixel of the display the buttons paint on: the primary screen's, unless set
// (tests set 8); 0 goes back to the screen's.
int LbDisplayDepth();
void SetLbDisplayDepth(int bitsPerPixel);

// Much of the property list stands again in TLbButton: the two are separate widgets whose
// defaults and setters differ (focus, kind, own Enabled), so each declares its own.
class TLbSpeedButton : public QWidget {
 public:
  explicit TLbSpeedButton(QWidget* parent = nullptr);

  bool AllowAllUp = false;
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment value);
  std::string Caption() const { return FCaption; }
  void SetCaption(const std::string& value);
  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  TColor ColorWhenDown() const { return FColorWhenDown; }
  void SetColorWhenDown(TColor value);
  bool Down() const { return FDown; }
  // Pressing a grouped button releases the others of its group on the same parent.
  void SetDown(bool value);
  bool Flat() const { return FFlat; }
  void SetFlat(bool value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool value);
  const TBitmap& Glyph() const { return FGlyph; }
  // A copy of the picture; null empties it and sets NumGlyphs 0.
  void SetGlyph(const TBitmap* value);
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int value);
  TColor HotTrackColor() const { return FHotTrackColor; }
  void SetHotTrackColor(TColor value);
  TLbSpeedButtonLayout Layout() const { return FLayout; }
  void SetLayout(TLbSpeedButtonLayout value);
  TColor LightColor() const { return FLightColor; }
  void SetLightColor(TColor value);
  int NumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(int value);
  TColor ShadowColor() const { return FShadowColor; }
  void SetShadowColor(TColor value);
  TLbSpeedButtonStyle Style() const { return FStyle; }
  // On a display of 8 bits per pixel or less the style stays bsNormal.
  void SetStyle(TLbSpeedButtonStyle value);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool value);
  // Presets act once: their colours are written into the button and the style reads
  // lcsCustom afterwards.
  TLbColorStyle ColorStyle() const { return lcsCustom; }
  void SetColorStyle(TLbColorStyle value);
  int Spacing() const { return FSpacing; }
  void SetSpacing(int value);
  int Margin() const { return FMargin; }
  void SetMargin(int value);
  const TFont& Font() const { return FFont; }
  void SetFont(const TFont& value);
  QMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(QMenu* value);
  bool MouseInside() const { return FMouseInside; }

  // The popup menu at the bottom-left corner, then OnClick.
  virtual void Click();

  TLbNotifyEvent OnClick;
  TLbNotifyEvent OnMouseEnter;
  TLbNotifyEvent OnMouseExit;
  TLbMouseEvent OnMouseDown;
  TLbMouseEvent OnMouseMove;
  TLbMouseEvent OnMouseUp;

  // Repaints asked for so far; a setter given the value the button has asks none.
  int RepaintCount() const { return FRepaintCount; }

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  void Repaint(bool now = false);
  TAlignment FAlignment = taCenter;
  std::string FCaption;
  TColor FColor = clBtnFace;
  TColor FColorWhenDown = clNone;
  bool FDown = false;
  bool FFlat = false;
  bool FWordWrap = false;
  TBitmap FGlyph;
  int FGroupIndex = 0;
  TColor FHotTrackColor = clNone;
  TLbSpeedButtonLayout FLayout = blGlyphLeft;
  TColor FLightColor = RGBColor(255, 255, 255);
  int FNumGlyphs = 0;
  TColor FShadowColor = RGBColor(0, 0, 0);
  TLbSpeedButtonStyle FStyle = TLbSpeedButtonStyle::bsNormal;
  bool FTransparent = false;
  int FSpacing = 1;
  int FMargin = 2;
  TFont FFont;
  QPointer<QMenu> FPopupMenu;
  bool FMouseInside = false;
  bool FHeld = false;
  int FShortcut = 0;
  int FRepaintCount = 0;
};

// A focusable push button. Its own Enabled flag only stops clicks and greys the face; a
// Kind gives a standard caption, picture and modal result. Its properties repeat much of
// TLbSpeedButton's list, declared apart for the same reason.
class TLbButton : public QWidget {
 public:
  explicit TLbButton(QWidget* parent = nullptr);

  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment value);
  TColor ShadowColor() const { return FShadowColor; }
  void SetShadowColor(TColor value);
  std::string Caption() const { return FCaption; }
  void SetCaption(const std::string& value);
  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  TColor ColorWhenDown() const { return FColorWhenDown; }
  void SetColorWhenDown(TColor value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  bool Flat() const { return FFlat; }
  void SetFlat(bool value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool value);
  const TBitmap& Glyph() const { return FGlyph; }
  // A copy of the picture (null empties it); the kind becomes bkCustom.
  void SetGlyph(const TBitmap* value);
  TColor HotTrackColor() const { return FHotTrackColor; }
  void SetHotTrackColor(TColor value);
  TLbButtonKind Kind() const { return FKind; }
  void SetKind(TLbButtonKind value);
  TLbButtonLayout Layout() const { return FLayout; }
  void SetLayout(TLbButtonLayout value);
  TColor LightColor() const { return FLightColor; }
  void SetLightColor(TColor value);
  int ModalResult() const { return FModalResult; }
  // The kind becomes bkCustom.
  void SetModalResult(int value);
  int NumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(int value);
  TLbColorStyle ColorStyle() const { return lcsCustom; }
  void SetColorStyle(TLbColorStyle value);
  TLbButtonStyle Style() const { return FStyle; }
  void SetStyle(TLbButtonStyle value);
  bool Default() const { return FDefault; }
  void SetDefault(bool value);
  bool Cancel() const { return FCancel; }
  void SetCancel(bool value);
  const TFont& Font() const { return FFont; }
  void SetFont(const TFont& value);
  QMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(QMenu* value);
  bool Pressed() const { return FPressed; }

  // Only when visible, enabled and pressed: release, OnClick, the modal result to the
  // dialog, then the popup menu.
  virtual void Click();

  TLbNotifyEvent OnClick;
  TLbNotifyEvent OnMouseEnter;
  TLbNotifyEvent OnMouseExit;

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  void WatchWindow();
  TAlignment FAlignment = taCenter;
  TColor FShadowColor = RGBColor(128, 128, 128);
  std::string FCaption;
  TColor FColor = clBtnFace;
  TColor FColorWhenDown = clNone;
  bool FEnabled = true;
  bool FFlat = false;
  bool FWordWrap = false;
  TBitmap FGlyph;
  TColor FHotTrackColor = clNone;
  TLbButtonKind FKind = bkCustom;
  TLbButtonLayout FLayout = blGlyphLeft;
  TColor FLightColor = RGBColor(255, 255, 255);
  int FModalResult = 0;
  int FNumGlyphs = 0;
  TLbButtonStyle FStyle = TLbButtonStyle::bsNormal;
  bool FDefault = false;
  bool FCancel = false;
  TFont FFont;
  QPointer<QMenu> FPopupMenu;
  QPointer<QWidget> FWatched;
  int FShortcut = 0;
  bool FPressed = false;
  bool FMouseInside = false;
};

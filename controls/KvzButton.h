#pragma once
// The soft-key column: the title key of a page (TKvzButton), the soft keys
// (TKvzSpeedButton) and a page of them (TKvzButtonBar). A page shows as many keys as fit,
// with scroll keys when they do not; a key may open a sub-page, act as a check box or as
// one of a radio group whose value climbs the tree of pages.

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "controls/model/KvzButtons.h"
#include "controls/model/SoftKeyPage.h"

class TKvzButtonBar;

using TNotifyEvent = std::function<void(QObject* Sender)>;
// A key went down on the title key: Sender, the Qt key code, the modifiers.
using TKeyEvent = std::function<void(QObject* Sender, int Key, Qt::KeyboardModifiers Shift)>;

// The title key of a page: focusable, the page's way back to its parent and the holder of
// its keyboard. Much of its property list stands again in TKvzSpeedButton: the two keys
// differ in focus, defaults and setters, so each declares its own.
class TKvzButton : public QWidget {
 public:
  explicit TKvzButton(QWidget* parent = nullptr);

  std::string Caption() const { return FCaption; }
  void SetCaption(const std::string& value);
  std::string SubCaption() const { return FSubCaption; }
  void SetSubCaption(const std::string& value);
  bool Checked() const { return FChecked; }
  void SetChecked(bool value);
  // The key's own enabled flag: the widget itself stays enabled, so a disabled title key
  // still takes the focus and its keys; only its click and pressed look go.
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  TColor FocusColor() const { return FFocusColor; }
  void SetFocusColor(TColor value);
  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  const TBitmap& Glyph() const { return FGlyph; }
  // A copy of the picture; NumGlyphs becomes its width over its height. Null empties it.
  void SetGlyph(const TBitmap* value);
  TKvzButtonBar* Link() const { return FLink; }
  void SetLink(TKvzButtonBar* value);
  int NumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(int value);
  int Spacing() const { return FSpacing; }
  void SetSpacing(int value);
  TKvzButtonStyle Style() const { return FStyle; }
  void SetStyle(TKvzButtonStyle value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool value);
  const TFont& Font() const { return FFont; }
  void SetFont(const TFont& value);
  bool Pressed() const { return FPressed; }

  // Paints the key as it shows now on a canvas of its size, whose brush holds the
  // parent's background on entry; the key's own paint goes through it.
  void PaintFace(TCanvas& canvas);

  // The control under the mouse is this key.
  bool CursorOnButton() const;
  // Nothing when hidden or disabled; else OnClick, and the parent page comes to the front.
  virtual void Click();

  TNotifyEvent OnClick;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseExit;
  TKeyEvent OnKeyDown;

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  std::string FCaption;
  bool FChecked = false;
  bool FEnabled = true;
  TColor FFocusColor = RGBColor(96, 112, 160);
  TColor FColor = RGBColor(130, 127, 120);
  TBitmap FGlyph;
  TKvzButtonBar* FLink = nullptr;
  int FNumGlyphs = 0;
  int FSpacing = 2;
  TKvzButtonStyle FStyle = bsNormal;
  std::string FSubCaption;
  bool FWordWrap = false;
  TFont FFont;
  bool FPressed = false;
  bool FMouseInside = false;
};

// A soft key: never takes the focus; its page keeps the keyboard. Its properties repeat
// much of TKvzButton's list, declared apart for the same reason.
class TKvzSpeedButton : public QWidget {
 public:
  explicit TKvzSpeedButton(QWidget* parent = nullptr);

  // The key's name is its object name.
  std::string Name() const { return objectName().toStdString(); }
  void SetName(const std::string& value) { setObjectName(QString::fromStdString(value)); }
  int Tag = 0;

  std::string Caption() const { return FCaption; }
  void SetCaption(const std::string& value);
  // What the face draws for the caption: the caption, or its display form when the key
  // has one (the caption itself stays as the catalogue and translations give it).
  std::string DisplayCaption() const { return FCaptionDisplay ? FCaptionDisplay(FCaption) : FCaption; }
  void SetCaptionDisplay(std::function<std::string(const std::string&)> display);
  std::string SubCaption() const { return FSubCaption; }
  void SetSubCaption(const std::string& value);
  std::string ShortSubCaption() const { return FShortSubCaption; }
  void SetShortSubCaption(const std::string& value);
  bool Checked() const { return FChecked; }
  void SetChecked(bool value);
  bool Selected() const { return FSelected; }
  void SetSelected(bool value);
  bool Selectable() const { return FSelectable; }
  void SetSelectable(bool value);
  TBreakType Break() const { return FBreak; }
  void SetBreak(TBreakType value);
  TBreakType BreakHide() const { return FBreakHide; }
  void SetBreakHide(TBreakType value);
  TColor BreakColor() const { return FBreakColor; }
  void SetBreakColor(TColor value);
  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  TColor SelectColor() const { return FSelectColor; }
  void SetSelectColor(TColor value);
  bool ExportSubCaption() const { return FExportSubCaption; }
  void SetExportSubCaption(bool value);
  const TBitmap& Glyph() const { return FGlyph; }
  // A copy of the picture (NumGlyphs unchanged); null empties it and sets NumGlyphs 0.
  void SetGlyph(const TBitmap* value);
  TKvzButtonBar* Link() const { return FLink; }
  void SetLink(TKvzButtonBar* value);
  int Margin() const { return FMargin; }
  void SetMargin(int value);
  int NumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(int value);
  bool RadioItem() const { return FRadioItem; }
  void SetRadioItem(bool value);
  int Spacing() const { return FSpacing; }
  void SetSpacing(int value);
  TKvzButtonStyle Style() const { return FStyle; }
  void SetStyle(TKvzButtonStyle value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool value);
  const TFont& Font() const { return FFont; }
  void SetFont(const TFont& value);
  bool Pressed() const { return FPressed; }
  // The sub-caption box of the last paint, in the key's coordinates.
  TRect SubCaptionRect() const { return FSubCaptionRect; }

  // Paints the key as it shows now on a canvas of its size, whose brush holds the
  // parent's background on entry; the key's own paint goes through it.
  void PaintFace(TCanvas& canvas);

  // Index in the page's keys; 0 when the parent is no page or the key is not listed.
  int GetOrdinal() const;
  // OnClick, then the linked page comes to the front.
  virtual void Click();
  // As if the operator pressed the key: its page comes to the front, it becomes Selected
  // and, when enabled, clicks.
  virtual void Execute();

  TNotifyEvent OnClick;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseExit;
  TNotifyEvent OnChange;  // Caption, SubCaption, ShortSubCaption or Checked changed
  TNotifyEvent OnSelect;  // set Selected

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  TKvzButtonBar* Page() const;
  void Changed();

 private:
  TBreakType FBreak = btNone;
  TBreakType FBreakHide = btNone;
  TColor FBreakColor = RGBColor(112, 128, 192);
  std::string FCaption;
  bool FChecked = false;
  TColor FColor = RGBColor(216, 212, 200);
  bool FExportSubCaption = true;
  TBitmap FGlyph;
  TKvzButtonBar* FLink = nullptr;
  int FMargin = 2;
  int FNumGlyphs = 0;
  bool FRadioItem = false;
  bool FSelectable = true;
  bool FSelected = false;
  TColor FSelectColor;
  int FSpacing = 2;
  TKvzButtonStyle FStyle = bsNormal;
  std::string FSubCaption;
  std::string FShortSubCaption;
  std::function<std::string(const std::string&)> FCaptionDisplay;
  bool FWordWrap = false;
  TFont FFont;
  bool FPressed = false;
  TRect FSubCaptionRect;
};

// One page of the soft-key column: the title key on top, the keys under it, scroll keys
// when they do not fit. Code adds the keys as children and then calls Loaded.
class TKvzButtonBar : public QWidget {
 public:
  explicit TKvzButtonBar(QWidget* parent = nullptr);

  TKvzButton* const TopButton;
  TKvzSpeedButton* const UpButton;
  TKvzSpeedButton* const DownButton;
  std::vector<TKvzSpeedButton*> Buttons;
  int FirstIndex = 0;
  int VisibleCount = 0;

  // Builds the key list once the page's keys exist, then lays the page out.
  void Loaded();
  bool Topmost() const { return FTopmost; }
  void SetTopmost(bool value);
  // The page the operator sees: the topmost one, on a shown window. Only its keys act on
  // the keyboard.
  bool Shown() const { return FTopmost && isVisible(); }
  // The title key of the topmost page among this one and its siblings on the panel, or
  // null while none is: the one key the keyboard goes to when it moves to the soft keys.
  TKvzButton* TitleOfShownPage() const;
  // Ends the open editors of the page's keys without applying what they hold: the page is
  // taken away from the operator by the program, not by the operator's own step.
  void CancelEdits();
  void Return();
  void GoHome();
  void SelectButton(TKvzSpeedButton* button);
  void SelectNextButton(int Delta);
  int GetSelectedNumber() const;
  void ScrollInView(TKvzSpeedButton* button);
  // Hides and drops the last key; nothing on a page without keys.
  void RemoveLastButton();
  int GetButtonCount() const { return static_cast<int>(Buttons.size()); }
  // Null outside the list.
  TKvzSpeedButton* GetButton(int Index) const;
  // The last key with that Tag, or null.
  TKvzSpeedButton* GetButtonByTag(int Tag) const;
  // The control at the 1-based position down the column below the title key, or null.
  TKvzSpeedButton* GetButtonAtPos(int Pos) const;

  void BuildButtonsArray();
  // Lays the page out for its current size and FirstIndex.
  void Relayout();
  int PlaceButtons();
  int PlaceNavButton(int Y, TKvzSpeedButton* button);
  void AdjustSelection();
  void HideBreakLines();
  void UpNavigationClick(QObject* Sender);
  void DownNavigationClick(QObject* Sender);
  void TopButtonKeyDown(QObject* Sender, int Key, Qt::KeyboardModifiers Shift);
  void ButtonChange(QObject* Sender);
  void ButtonSelect(QObject* Sender);

  TNotifyEvent OnShow;
  TNotifyEvent OnHide;

 protected:
  bool event(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  TPageWindow Window() const;
  TPageMetrics Metrics() const;
  // The title key takes the keyboard, on the topmost page only: a page underneath that
  // selects or scrolls (a relayout after a resize, a change of its keys) leaves the
  // keyboard where it is.
  void FocusTitle();
  // The topmost page among the pages on this one's panel, or null.
  TKvzButtonBar* TopmostSibling() const;
  bool FTopmost = false;
};

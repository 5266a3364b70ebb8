#pragma once
// The marker table on the main window's bottom panel: two shaded frames around a grey
// scroll area holding the painted list of the shown channels' enabled markers.

#include <QScrollArea>
#include <QWidget>
#include <optional>

#include "display/model/MarkerTablePaint.h"

class TBorder;

class TMarkerTable : public QWidget {
 public:
  static constexpr int DesignHeight = 24;

  explicit TMarkerTable(QWidget* parent = nullptr);

  // Re-measures the list and repaints it; called after every shown sweep while the table
  // is visible.
  void Invalidate();
  // The paint box's font height: the display settings' graph font size.
  int GetFontHeight() const { return FontHeight; }
  void SetFontHeight(int pixels);

  // Around the painting of the print picture: with Plain the shading goes and a one-pixel
  // black outline frames the table; EndPrintCapture brings the screen look back.
  void BeginPrintCapture(bool Plain);
  void EndPrintCapture();

  TBorder* OutterBorder() const { return FOutterBorder; }
  TBorder* InnerBorder() const { return FInnerBorder; }
  QScrollArea* ScrollBox1() const { return FScrollBox1; }
  QWidget* PaintBox1() const { return FPaintBox1; }

  // Paints the list onto `canvas` as the paint box does, in the view's current size.
  void PaintBox1Paint(TCanvas& canvas);

 private:
  TBorder* FOutterBorder;
  TBorder* FInnerBorder;
  QScrollArea* FScrollBox1;
  QWidget* FPaintBox1;
  // Made at the first paint; the language of that moment stays.
  std::optional<TMarkerTablePrefixes> Prefixes;
  int FontHeight = MarkerTableFontHeight;
};

#pragma once
// The main window's bottom panel for the model: `Cellar` and its splitter shown and hidden
// together, the marker table's own visibility read from its widget.

#include <functional>

#include "ui/model/BottomPanel.h"

class QWidget;
class TMarkerTable;

class TCellarPanel : public IBottomPanel {
 public:
  // `relayout` places the print area again once the panel's visibility changed.
  TCellarPanel(QWidget* cellar, QWidget* splitter, TMarkerTable* markerTable, std::function<void()> relayout);

  bool IsShown() const override;
  void SetShown(bool shown) override;
  bool MarkerTableShown() const override;
  void SetMarkerTableShown(bool shown) override;

 private:
  QWidget* Cellar;
  QWidget* Splitter;
  TMarkerTable* MarkerTable;
  std::function<void()> Relayout;
};

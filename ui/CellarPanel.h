#pragma once
// The main window's bottom panel for the model: `Cellar` and its splitter shown and hidden
// together, the marker table's own visibility read from its widget.

#include <functional>

#include "ui/model/BottomPanel.h"

class QWidget;
class TMarkerTable;

class TCellarPanel : public IBottomPanel {
 public:
  // `relayout` runs the change of the panel's visibility it is given, then places the
  // print area again.
  TCellarPanel(QWidget* cellar, QWidget* splitter, TMarkerTable* markerTable,
               std::function<void(const std::function<void()>& change)> relayout);

  bool IsShown() const override;
  void SetShown(bool shown) override;
  bool MarkerTableShown() const override;
  void SetMarkerTableShown(bool shown) override;

 private:
  QWidget* Cellar;
  QWidget* Splitter;
  TMarkerTable* MarkerTable;
  std::function<void(const std::function<void()>& change)> Relayout;
};

#include "ui/CellarPanel.h"

#include <QWidget>

#include "display/MarkerTable.h"

TCellarPanel::TCellarPanel(QWidget* cellar, QWidget* splitter, TMarkerTable* markerTable,
                           std::function<void(const std::function<void()>& change)> relayout)
    : Cellar(cellar), Splitter(splitter), MarkerTable(markerTable), Relayout(std::move(relayout)) {}

// The widgets' own flags, not whether they are on screen: a hidden window still knows
// which of its panels it shows.
bool TCellarPanel::IsShown() const { return !Cellar->isHidden(); }

void TCellarPanel::SetShown(bool shown) {
  if (IsShown() == shown && Splitter->isHidden() == !shown) return;
  const auto change = [this, shown] {
    Cellar->setVisible(shown);
    Splitter->setVisible(shown);
  };
  if (Relayout)
    Relayout(change);
  else
    change();
}

bool TCellarPanel::MarkerTableShown() const { return !MarkerTable->isHidden(); }

void TCellarPanel::SetMarkerTableShown(bool shown) {
  MarkerTable->setVisible(shown);
  if (shown) {
    MarkerTable->raise();
    MarkerTable->Invalidate();
  }
}

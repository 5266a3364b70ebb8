/*
 * Scrolls a newly focused child into view, with both the application's focus signal and Tab
 * handling going through AutoScrollInView and its switch.
 */
#include "controls/ScrollBox2.h"

#include <QApplication>

TScrollBox2::TScrollBox2(QWidget* parent) : QScrollArea(parent) {
  // Passing this as context ends the connection with the box. Focus on the content widget itself
  // does not scroll.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now && widget() && widget()->isAncestorOf(now)) AutoScrollInView(now);
  });
}

void TScrollBox2::SetAutoScrollInViewEnabled(bool value) {
  if (FAutoScrollInViewEnabled == value) return;
  FAutoScrollInViewEnabled = value;
  viewport()->update();
}

void TScrollBox2::AutoScrollInView(QWidget* control) {
  if (FAutoScrollInViewEnabled && control) ensureWidgetVisible(control);
}

bool TScrollBox2::focusNextPrevChild(bool next) {
  // The base class scrolls to the new focus itself; here that goes through the switch.
  if (!QWidget::focusNextPrevChild(next)) return false;
  if (QWidget* focus = focusWidget()) AutoScrollInView(focus);
  return true;
}

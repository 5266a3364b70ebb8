#pragma once
// A scroll area that brings a child into view when the child takes the focus, unless that
// is switched off (forms whose operator keeps the view where it is while focus moves).

#include <QScrollArea>

class TScrollBox2 : public QScrollArea {
 public:
  explicit TScrollBox2(QWidget* parent = nullptr);

  bool AutoScrollInViewEnabled() const { return FAutoScrollInViewEnabled; }
  void SetAutoScrollInViewEnabled(bool value);
  // Scrolls `control` into view while enabled; called when a child takes the focus.
  virtual void AutoScrollInView(QWidget* control);

 protected:
  bool focusNextPrevChild(bool next) override;

 private:
  bool FAutoScrollInViewEnabled = true;
};

#pragma once
// Records the keys that reach a widget: installed as its event filter, it sees every key
// press that is delivered to it, and lets each go on.

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <vector>

class TKeysReached : public QObject {
 public:
  std::vector<int> Keys;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::KeyPress) Keys.push_back(static_cast<QKeyEvent*>(e)->key());
    return false;
  }
};

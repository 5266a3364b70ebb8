#pragma once
// The menu bar above the graph area: nine flat buttons, each dropping down its menu of
// pages, keys and value keys of the soft-key tree. An item reaches the same page or key
// the soft keys do; its enabled and checked states are the ones set through ISoftKeys.
// The buttons keep their width; those a narrow window has no room for are offered by a
// button at the bar's right end whose menu holds their menus, as a tool bar's extension
// button does, so every menu stays reachable at 800x600.

#include <QObject>
#include <array>
#include <functional>

#include "core/ScreenUtils.h"
#include "ui/model/softkeys/SoftKeyTable.h"

class QAction;
class QEvent;
class QMenu;
class QToolButton;
class QWidget;
class TSoftKeyTree;

class TMainMenuBar : public QObject {
 public:
  static constexpr int ButtonWidth = 88;
  static constexpr int OverflowWidth = 20;

  // Fills `bar` (the frame's "tbMainMenu"); `focusSoftKeys` runs when a top-level item
  // opens.
  TMainMenuBar(QWidget* bar, TSoftKeyTree& tree, std::function<void()> focusSoftKeys);

  QToolButton* Button(MenuTopId top) const { return Buttons[static_cast<std::size_t>(top)]; }
  QMenu* Menu(MenuTopId top) const { return Menus[static_cast<std::size_t>(top)]; }
  QAction* Action(MenuItemId item) const { return Actions[static_cast<std::size_t>(item)]; }
  // The button at the right end holding the menus whose buttons have no room.
  QToolButton* OverflowButton() const { return Overflow; }
  QMenu* OverflowMenu() const { return OverflowItems; }
  // What choosing the item does: a page to the front, a key's own click closure alone (no
  // page change, no selection, no link), or the value key's Execute.
  void Activate(MenuItemId item);
  // The bar's height follows the soft-key font size.
  void SetFontSize(int size);
  // The buttons' text colour (an RGB colour); the bar's own colour is its panel's.
  void SetFontColor(TColor color);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Shows the buttons the bar's width has room for, the overflow button for the rest.
  void Place();
  // The overflow menu: the menus of the hidden buttons, under their buttons' captions.
  void FillOverflow();

  // The items show the states ISoftKeys set.
  void Refresh(MenuTopId top);

  QWidget* Bar;
  TSoftKeyTree& Tree;
  std::function<void()> FocusSoftKeys;
  std::array<QToolButton*, MenuTopCount> Buttons{};
  std::array<QMenu*, MenuTopCount> Menus{};
  std::array<QAction*, MenuItemCount> Actions{};
  QToolButton* Overflow = nullptr;
  QMenu* OverflowItems = nullptr;
};

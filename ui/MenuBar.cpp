/*
 * Builds the main menu from two tables, MenuTops for the buttons and MenuEntries for their items,
 * and carries out what is chosen. A menu about to open first takes its items' states from the
 * soft-key tree, and a triggered item goes through Activate back to that tree. Place decides from
 * the bar's width which buttons show, and FillOverflow later reads that decision from the buttons'
 * hidden flags. The arrays are indexed by the enum values, so the tables and the enums must agree.
 */
#include "ui/MenuBar.h"

#include <QAction>
#include <QColor>
#include <QEvent>
#include <QMenu>
#include <QPalette>
#include <QToolButton>
#include <QWidget>
#include <algorithm>

#include "controls/KvzButton.h"
#include "ui/SoftKeyTree.h"

namespace {

// The length is passed because a string_view need not end in a null.
QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

}  // namespace

TMainMenuBar::TMainMenuBar(QWidget* bar, TSoftKeyTree& tree, std::function<void()> focusSoftKeys)
    : QObject(bar), Bar(bar), Tree(tree), FocusSoftKeys(std::move(focusSoftKeys)) {
  for (int t = 0; t < MenuTopCount; ++t) {
    const TMenuTopInfo& info = MenuTops[static_cast<std::size_t>(t)];
    auto* button = new QToolButton(bar);
    button->setObjectName(Text(info.Name));
    button->setText(Text(info.Caption));
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* menu = new QMenu(button);
    menu->setObjectName(Text(info.Name) + QStringLiteral("Menu"));
    button->setMenu(menu);
    const auto top = static_cast<MenuTopId>(t);
    QObject::connect(menu, &QMenu::aboutToShow, this, [this, top] {
      Refresh(top);
      if (FocusSoftKeys) FocusSoftKeys();
    });
    Buttons[static_cast<std::size_t>(t)] = button;
    Menus[static_cast<std::size_t>(t)] = menu;
  }
  Overflow = new QToolButton(bar);
  Overflow->setObjectName(QStringLiteral("tbMainMenuOverflow"));
  Overflow->setText(QStringLiteral("\u00BB"));
  Overflow->setAutoRaise(true);
  Overflow->setPopupMode(QToolButton::InstantPopup);
  Overflow->setToolButtonStyle(Qt::ToolButtonTextOnly);
  OverflowItems = new QMenu(Overflow);
  OverflowItems->setObjectName(QStringLiteral("tbMainMenuOverflowMenu"));
  Overflow->setMenu(OverflowItems);
  QObject::connect(OverflowItems, &QMenu::aboutToShow, this, [this] {
    FillOverflow();
    if (FocusSoftKeys) FocusSoftKeys();
  });
  bar->installEventFilter(this);
  // Needs all the buttons and the overflow button to exist; from here on the event filter repeats
  // it when the bar is resized.
  Place();
  for (const TMenuEntry& entry : MenuEntries) {
    QMenu* menu = Menu(entry.Top);
    if (entry.Action == TMenuAction::Separator) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(Text(entry.Caption));
    action->setObjectName(Text(entry.Name));
    const MenuItemId item = entry.Item;
    QObject::connect(action, &QAction::triggered, this, [this, item] { Activate(item); });
    Actions[static_cast<std::size_t>(item)] = action;
  }
}

void TMainMenuBar::Activate(MenuItemId item) {
  for (const TMenuEntry& entry : MenuEntries) {
    if (entry.Item != item) continue;
    switch (entry.Action) {
      case TMenuAction::Page:
        Tree.SetTopmost(entry.Page, true);
        break;
      case TMenuAction::Key:
        // A Key entry must name a key the tree has; one with no click closure does nothing.
        if (TKvzSpeedButton* key = Tree.Key(entry.Key); key->OnClick) key->OnClick(key);
        break;
      case TMenuAction::Edit:
        Tree.Execute(entry.Key);
        break;
      case TMenuAction::Separator:
        break;
    }
    return;
  }
}

void TMainMenuBar::SetFontSize(int size) {
  Bar->resize(Bar->width(), size + 8);
  for (QToolButton* button : Buttons) {
    QFont font = button->font();
    font.setPixelSize(size);
    button->setFont(font);
    button->setGeometry(button->x(), 0, ButtonWidth, size + 8);
  }
  QFont font = Overflow->font();
  font.setPixelSize(size);
  Overflow->setFont(font);
  // Called outright, since a hidden bar gets its Resize event only when shown and an unchanged
  // size sends none.
  Place();
}

bool TMainMenuBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Bar && event->type() == QEvent::Resize) Place();
  return QObject::eventFilter(watched, event);
}

void TMainMenuBar::Place() {
  const int width = Bar->width();
  const bool allFit = MenuTopCount * ButtonWidth <= width;
  // The overflow button takes its width from the room only when it is needed. With nine buttons a
  // bar of 800 holds all 792 pixels; one of 700 leaves 680, which shows seven (616) and hides two.
  const int room = allFit ? width : width - OverflowWidth;
  for (int t = 0; t < MenuTopCount; ++t) {
    QToolButton* button = Buttons[static_cast<std::size_t>(t)];
    button->setGeometry(t * ButtonWidth, 0, ButtonWidth, Bar->height());
    button->setVisible((t + 1) * ButtonWidth <= room);
  }
  Overflow->setGeometry(std::max(0, width - OverflowWidth), 0, OverflowWidth, Bar->height());
  Overflow->setVisible(!allFit);
}

void TMainMenuBar::FillOverflow() {
  OverflowItems->clear();
  for (int t = 0; t < MenuTopCount; ++t) {
    QToolButton* button = Buttons[static_cast<std::size_t>(t)];
    // isHidden() tells what Place set on this button, while isVisible() would also be false for a
    // hidden bar.
    if (!button->isHidden()) continue;
    QMenu* menu = Menus[static_cast<std::size_t>(t)];
    // The menus were made without a title, and as submenus they would have no caption.
    menu->setTitle(button->text());
    OverflowItems->addMenu(menu);
  }
}

void TMainMenuBar::SetFontColor(TColor color) {
  const QColor text(GetRValue(color), GetGValue(color), GetBValue(color));
  for (QToolButton* button : Buttons) {
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::WindowText, text);
    button->setPalette(palette);
  }
}

void TMainMenuBar::Refresh(MenuTopId top) {
  for (const TMenuEntry& entry : MenuEntries) {
    if (entry.Top != top || entry.Action == TMenuAction::Separator) continue;
    QAction* action = Action(entry.Item);
    action->setEnabled(Tree.MenuItemEnabled(entry.Item));
    const bool checked = Tree.MenuItemChecked(entry.Item);
    // An item that is off is made uncheckable, so it shows no empty check box.
    action->setCheckable(checked);
    action->setChecked(checked);
  }
}

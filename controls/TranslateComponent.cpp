/*
 * Walks the object tree below a window and replaces the texts it finds with what Translated
 * returns for them. TranslateComponent deals with the window's own title and actions and hands the
 * children to TranslateObject, which picks a branch by the object's class; branches with objects
 * of their own below them recurse through TranslateChildren. Each read and write passes through
 * TranslateText, so a text without a translation leaves its control untouched.
 */
#include "controls/TranslateComponent.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <string>

#include "controls/KvzButton.h"
#include "core/Lang.h"

namespace {

// Calls the setter only for a text that changes, so no control repaints or reports a
// change for nothing.
template <class Get, class Set>
void TranslateText(Get get, Set set) {
  const std::string text = get();
  const std::string russian = Translated(text);
  if (russian != text) set(russian);
}

// The comparison is made on the UTF-8 form; a QString is built again only when the setter is
// really called.
void TranslateQText(const QString& text, const std::function<void(const QString&)>& set) {
  TranslateText([&] { return text.toStdString(); }, [&](const std::string& s) { set(QString::fromStdString(s)); });
}

void TranslateAction(QAction* action) {
  TranslateQText(action->text(), [action](const QString& s) { action->setText(s); });
  // The hint: what the status line and the tool tip show.
  TranslateQText(action->statusTip(), [action](const QString& s) { action->setStatusTip(s); });
  // Read after the text is set: an action without a tool tip of its own reports one derived from
  // its text, which by now is the translated text.
  TranslateQText(action->toolTip(), [action](const QString& s) { action->setToolTip(s); });
}

void TranslateObject(QObject* object);

void TranslateChildren(QObject* owner) {
  const QObjectList children = owner->children();  // a copy: setters may add children
  for (QObject* child : children) TranslateObject(child);
}

// The first matching class wins. The QWidget branch has to stay last, because labels, buttons,
// group boxes, tab widgets and menus are widgets too and would only have their children walked
// there, keeping their own text.
void TranslateObject(QObject* object) {
  if (auto* b = dynamic_cast<TKvzSpeedButton*>(object)) {
    TranslateText([b] { return b->Caption(); }, [b](const std::string& s) { b->SetCaption(s); });
    TranslateText([b] { return b->SubCaption(); }, [b](const std::string& s) { b->SetSubCaption(s); });
    TranslateText([b] { return b->ShortSubCaption(); }, [b](const std::string& s) { b->SetShortSubCaption(s); });
  } else if (auto* title = dynamic_cast<TKvzButton*>(object)) {
    TranslateText([title] { return title->Caption(); }, [title](const std::string& s) { title->SetCaption(s); });
    TranslateText([title] { return title->SubCaption(); },
                  [title](const std::string& s) { title->SetSubCaption(s); });
  } else if (auto* label = qobject_cast<QLabel*>(object)) {
    TranslateQText(label->text(), [label](const QString& s) { label->setText(s); });
  } else if (auto* button = qobject_cast<QAbstractButton*>(object)) {
    TranslateQText(button->text(), [button](const QString& s) { button->setText(s); });
    // A tool button's drop-down menu, child of the button or not.
    TranslateChildren(button);
    // A tool button does not take ownership of its menu. A menu that is a child of the button was
    // reached by the walk above, so only one with another parent is translated here.
    if (auto* tool = qobject_cast<QToolButton*>(button); tool && tool->menu() && tool->menu()->parent() != tool)
      TranslateObject(tool->menu());
  } else if (auto* action = qobject_cast<QAction*>(object)) {
    TranslateAction(action);
  } else if (auto* box = qobject_cast<QGroupBox*>(object)) {
    TranslateQText(box->title(), [box](const QString& s) { box->setTitle(s); });
    TranslateChildren(box);
  } else if (auto* tabs = qobject_cast<QTabWidget*>(object)) {
    // Tab texts belong to the tab widget, not to the pages, so they are set by index; the pages'
    // contents follow through the children.
    for (int i = 0; i < tabs->count(); ++i)
      TranslateQText(tabs->tabText(i), [tabs, i](const QString& s) { tabs->setTabText(i, s); });
    TranslateChildren(tabs);
  } else if (auto* menu = qobject_cast<QMenu*>(object)) {
    TranslateQText(menu->title(), [menu](const QString& s) { menu->setTitle(s); });
    TranslateChildren(menu);
    // Items added to the menu but owned elsewhere.
    for (QAction* item : menu->actions()) TranslateAction(item);
  } else if (auto* widget = qobject_cast<QWidget*>(object)) {
    // Panels, bordered panels, soft-key pages, frames, menu and tool bars: a widget owns
    // its children.
    TranslateChildren(widget);
    // Actions attached to a widget may be owned by another object, and the walk over the children
    // would miss those.
    for (QAction* item : widget->actions()) TranslateAction(item);
  }
}

}  // namespace

void TranslateComponent(QWidget* owner) {
  if (!owner || !Lang) return;
  if (owner->isWindow())
    TranslateQText(owner->windowTitle(), [owner](const QString& s) { owner->setWindowTitle(s); });
  // The owner is not passed to TranslateObject: a group box given as owner has its contents
  // translated but keeps its own title.
  TranslateChildren(owner);
  for (QAction* item : owner->actions()) TranslateAction(item);
}

#include "controls/InplacedEditors.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVariant>
#include <QWidget>

namespace {

// The dynamic property that ties a window's widget to the window its requests name.
constexpr const char* EditWindowProperty = "kvezoEditWindow";

quintptr KeyOf(const void* window) { return reinterpret_cast<quintptr>(window); }

QWidget* FindWindowRoot(const void* window) {
  if (window == nullptr) return nullptr;
  const quintptr key = KeyOf(window);
  for (QWidget* w : QApplication::allWidgets()) {
    const QVariant mark = w->property(EditWindowProperty);
    if (mark.isValid() && mark.value<quintptr>() == key) return w;
  }
  return nullptr;
}

TNotifyEvent Notify(const std::function<void()>& action) {
  if (!action) return {};
  return [action](QObject*) { action(); };
}

}  // namespace

void SetEditWindow(QWidget* root, const void* window) {
  if (root != nullptr) root->setProperty(EditWindowProperty, QVariant::fromValue(KeyOf(window)));
}

QWidget* FindEditOwner(const void* window, const std::string& owner) {
  QWidget* root = FindWindowRoot(window);
  if (root == nullptr) return nullptr;
  QWidget* target = owner.empty() ? root : root->findChild<QWidget*>(QString::fromStdString(owner));
  // An editor on a hidden control could never take the focus, so it would never end.
  if (target == nullptr || !target->isVisible()) return nullptr;
  return target;
}

TInplacedEdit* TInplacedEditors::Editor() const {
  return FEditor && !FEditor->Ended() ? FEditor.data() : nullptr;
}

TInplacedListBox* TInplacedEditors::List() const { return FList && !FList->Ended() ? FList.data() : nullptr; }

void TInplacedEditors::CloseOpen() {
  // Ended here rather than by the focus the new one takes: the focus moves only in an
  // active window, and the old editor's commit must come before the new one reads its
  // value.
  if (TInplacedEdit* editor = Editor()) editor->Close(true);
  if (TInplacedListBox* list = List()) {
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(list, &escape);
  }
  FEditor.clear();
  FList.clear();
  FWindow = nullptr;
  FOwner.clear();
}

void TInplacedEditors::Cancel(const void* window) {
  if (window == nullptr || window != FWindow || !FOwner || (!Editor() && !List())) return;
  // On its own widget, so that it goes as every edit the program takes away goes.
  CancelEditsInside(FOwner);
}

void TInplacedEditors::Open(const TEditRequest& request) {
  CloseOpen();
  // Found after the old editor's commit, which may have rebuilt the window.
  QWidget* owner = FindEditOwner(request.Window, request.Owner);
  if (owner == nullptr) return;
  FWindow = request.Window;
  FOwner = owner;
  const TRect& r = request.Rect;
  const int width = r.Right - r.Left, height = r.Bottom - r.Top;
  if (request.Kind == TEditKind::Text) {
    const std::string text = request.GetText ? request.GetText() : std::string();
    FEditor = new TInplacedEdit(owner, r.Left, r.Top, width, height, request.Color, text, request.Caption,
                                request.Growth, request.SetText, Notify(request.OnEnter), Notify(request.OnExit));
    if (request.Meaning) FEditor->BindMeaning(request.Meaning);
    return;
  }
  auto* editor = new TInplacedEdit(owner, r.Left, r.Top, width, height, request.Color, request.Caption,
                                   request.Growth, request.UseSufficses, request.DelayedIncrement, request.GetValue,
                                   request.SetValue, request.Increment, request.BigValueKeys);
  FEditor = editor;
  if (request.Meaning) editor->BindMeaning(request.Meaning);
  editor->OnExit = Notify(request.OnExit);
  editor->OnEnter = Notify(request.OnEnter);
  // The numeric editor took the focus before it had the closure: as the text editor does,
  // the open editor runs it once it holds the focus.
  if (editor->OnEnter && editor->hasFocus()) editor->OnEnter(editor);
}

void TInplacedEditors::OpenList(const TListRequest& request) {
  CloseOpen();
  QWidget* owner = FindEditOwner(request.Window, request.Owner);
  if (owner == nullptr) return;
  FWindow = request.Window;
  FOwner = owner;
  const int count = static_cast<int>(request.Items.size());
  // Enter on a list with nothing selected is no choice.
  TOnSelect select;
  if (request.OnSelect)
    select = [onSelect = request.OnSelect, count](int index) {
      if (index >= 0 && index < count) onSelect(index);
    };
  auto* list = new TInplacedListBox(owner, request.Left, request.Top, request.Width, request.Color,
                                    request.FontColor, std::move(select));
  FList = list;
  if (request.Meaning) list->BindMeaning(request.Meaning);
  for (const std::string& item : request.Items) list->AddString(item);
  list->setCurrentRow(request.Selected >= 0 && request.Selected < count ? request.Selected : -1);
}

/*
 * Puts a TSynt716Form on screen: the form object holds the values as text and does the loading,
 * checking and storing, while the window copies between it and the controls. One index ties
 * together Synt716Fields(), Edits and the form's EditText, so their order must agree. ToControls
 * follows each change to the form, and FromControls precedes each use of what was typed.
 * ShowValues has to run before the window is shown, since the constructor leaves the edits empty.
 */
#include "ui/Synt716Window.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <map>

#include "core/AppContext.h"
#include "core/Lang.h"
#include "platform/OperatorNotifier.h"
#include "ui/Modal.h"

namespace {

QString Text(const char* english) {
  return QString::fromStdString(Translated(english));
}

}  // namespace

TSynt716Window::TSynt716Window(TSynt716& synt, QWidget* parent) : QDialog(parent), Form(synt) {
  setWindowTitle(Text(Synt716FormCaption));
  auto* layout = new QVBoxLayout(this);
  std::map<TSynt716Group, QFormLayout*> groups;
  // Makes a group's box the first time a field asks for it and returns the same form layout
  // afterwards, so the boxes stand in the order in which the field list first mentions their
  // groups.
  const auto group = [&](TSynt716Group g) {
    auto found = groups.find(g);
    if (found != groups.end()) return found->second;
    auto* box = new QGroupBox(Text(Synt716GroupCaption(g)), this);
    auto* form = new QFormLayout(box);
    layout->addWidget(box);
    return groups[g] = form;
  };
  const auto fields = Synt716Fields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(fields[i].EditName);
    group(fields[i].Group)->addRow(Text(fields[i].Caption), edit);
    Edits[i] = edit;
  }
  Mirror = new QCheckBox(Text(Synt716MirrorIF2Caption), this);
  Mirror->setObjectName(Synt716MirrorIF2Name);
  group(Synt716MirrorIF2Group)->addRow(Mirror);

  auto* buttons = new QHBoxLayout;
  Defaults = new QPushButton(Text(Synt716DefaultsCaption), this);
  ApplyBtn = new QPushButton(Text(Synt716ApplyCaption), this);
  Cancel = new QPushButton(Text(Synt716CancelCaption), this);
  // Enter moves between the controls; only a click presses a button.
  for (QPushButton* b : {Defaults, ApplyBtn, Cancel}) {
    b->setAutoDefault(false);
    b->setDefault(false);
    buttons->addWidget(b);
  }
  layout->addLayout(buttons);
  connect(Defaults, &QPushButton::clicked, this, [this] {
    // What was typed is taken over first, so any value LoadDefaults leaves alone comes back as the
    // operator had it and not as it was last loaded.
    FromControls();
    Form.LoadDefaults();
    ToControls();
  });
  connect(ApplyBtn, &QPushButton::clicked, this, [this] { OnApply(); });
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TSynt716Window::~TSynt716Window() = default;

void TSynt716Window::ShowValues() {
  Form.ShowValues();
  ToControls();
  // The edit is found by the object name it got from the field list; if no edit has that name, the
  // focus stays where it was.
  for (QLineEdit* edit : Edits) {
    if (edit->objectName() == "edIFAccuracy") edit->setFocus();
  }
}

void TSynt716Window::ToControls() {
  for (std::size_t i = 0; i < Edits.size(); ++i) Edits[i]->setText(QString::fromStdString(Form.EditText[i]));
  Mirror->setChecked(Form.MirrorIF2Checked);
}

void TSynt716Window::FromControls() {
  for (std::size_t i = 0; i < Edits.size(); ++i) Form.EditText[i] = Edits[i]->text().toStdString();
  Form.MirrorIF2Checked = Mirror->isChecked();
}

void TSynt716Window::OnApply() {
  FromControls();
  const TSynt716ApplyResult result = Form.Apply();
  if (result.Applied) {
    accept();
    return;
  }
  if (IOperatorNotifier* notifier = OperatorNotifier.get()) {
    notifier->ShowMessage(result.Message);
  }
  // A negative or too large BadField names no edit, and the focus is then not moved.
  if (result.BadField >= 0 && static_cast<std::size_t>(result.BadField) < Edits.size()) {
    Edits[static_cast<std::size_t>(result.BadField)]->setFocus();
  }
}

// Enter is handled here and not passed on, because QDialog would use it to press a default button.
void TSynt716Window::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      focusNextChild();
      return;
    case Qt::Key_Escape:
      reject();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

// Without a synthesizer object nothing is shown. The window lives on the stack, so each showing
// starts from fresh values and the window is gone when this returns.
void TSynt716ModalForm::ShowModal() {
  TSynt716* synt = Synt716.get();
  if (!synt) return;
  TSynt716Window window(*synt);
  window.ShowValues();
  runModal(window);
}

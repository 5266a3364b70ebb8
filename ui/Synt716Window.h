#pragma once
// The window of the synthesizer parameters form: the form's fields in its six groups, the
// check box, "Defaults", "Apply" and "Cancel". Enter moves to the next control, Esc closes
// without storing. Apply stores only when every edit is a number; otherwise the edit's
// message is shown and that edit takes the focus, the window staying open so nothing typed
// is lost.

#include <QDialog>

#include <array>
#include <memory>

#include "engine/power/Synt716Form.h"
#include "ui/model/ServiceForms.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

class TSynt716Window : public QDialog {
 public:
  explicit TSynt716Window(TSynt716& synt, QWidget* parent = nullptr);
  ~TSynt716Window() override;

  // Fills the edits from the settings and focuses edIFAccuracy (the window's showing).
  void ShowValues();
  QLineEdit* Edit(std::size_t field) const { return Edits[field]; }
  QCheckBox* MirrorIF2() const { return Mirror; }
  QPushButton* DefaultsButton() const { return Defaults; }
  QPushButton* ApplyButton() const { return ApplyBtn; }
  QPushButton* CancelButton() const { return Cancel; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ToControls();
  void FromControls();
  void OnApply();

  TSynt716Form Form;
  std::array<QLineEdit*, Synt716FieldCount> Edits{};
  QCheckBox* Mirror = nullptr;
  QPushButton* Defaults = nullptr;
  QPushButton* ApplyBtn = nullptr;
  QPushButton* Cancel = nullptr;
};

// "Synthesizer Parameters...": a window made for one showing, run by the modal runner.
class TSynt716ModalForm : public IServiceModalForm {
 public:
  void ShowModal() override;
};

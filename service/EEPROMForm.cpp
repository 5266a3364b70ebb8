/*
 * Lays out a three-tab dialog and ties it to a TEEPROMModel. Clicks and edits go to the model
 * through the connections made in the constructor, and the model answers through OnChange, which
 * runs ShowModel to copy its fields back into the controls. The tab builders fill the form's
 * widget pointers, so they must run before the connections and the first ShowModel.
 */
#include "service/EEPROMForm.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>


namespace {

QWidget* MakeIdentificationTab(TEEPROMFrm& form) {
  auto* tab = new QWidget;
  auto* layout = new QVBoxLayout(tab);
  auto* group = new QGroupBox(" Model  ", tab);
  group->setObjectName("rgModel");
  auto* items = new QVBoxLayout(group);
  // The button group is no widget: it only keeps the radio buttons exclusive and numbers them,
  // while the group box holds them on screen.
  form.rgModel = new QButtonGroup(&form);
  for (int i = 0; i < IdentityItemCount; ++i) {
    form.Items[i] = new QRadioButton(IdentityItems[i].Caption, group);
    // The id is the index into IdentityItems, so a click can pass it straight to SetItem and
    // ShowModel can compare it with Model.Item.
    form.rgModel->addButton(form.Items[i], i);
    items->addWidget(form.Items[i]);
  }
  layout->addWidget(group);
  auto* row = new QHBoxLayout;
  form.edSN1 = new QLineEdit("00000000", tab);
  form.edSN1->setObjectName("edSN1");
  form.edSN1->setMaxLength(TEEPROMModel::SerialMaxLength);
  form.btWrite = new QPushButton("Write", tab);
  form.btWrite->setObjectName("btWrite");
  row->addWidget(form.edSN1);
  row->addWidget(form.btWrite);
  layout->addLayout(row);
  layout->addStretch();
  return tab;
}

QWidget* MakeTestTab(TEEPROMFrm& form) {
  auto* tab = new QWidget;
  auto* layout = new QVBoxLayout(tab);
  auto* row = new QHBoxLayout;
  form.lbLinearTest = new QLabel("?", tab);
  form.lbLinearTest->setObjectName("lbLinearTest");
  form.btStartTest = new QPushButton("Start", tab);
  form.btStartTest->setObjectName("btStartTest");
  row->addWidget(form.lbLinearTest);
  row->addWidget(form.btStartTest);
  layout->addLayout(row);
  form.Warning = new QLabel("Attention! Performing This Test will Erase All Factopy Calibration Data.", tab);
  form.Warning->setObjectName("StaticText1");
  form.Warning->setWordWrap(true);
  // A label does not paint its background by default; without this the tooltip colours chosen
  // below would apply to the text alone.
  form.Warning->setAutoFillBackground(true);
  form.Warning->setBackgroundRole(QPalette::ToolTipBase);
  form.Warning->setForegroundRole(QPalette::ToolTipText);
  layout->addWidget(form.Warning);
  form.ProgressBar2 = new QProgressBar(tab);
  form.ProgressBar2->setObjectName("ProgressBar2");
  form.ProgressBar2->setRange(0, 100);
  form.ProgressBar2->setValue(0);
  layout->addWidget(form.ProgressBar2);
  layout->addStretch();
  return tab;
}

QWidget* MakeBackupTab(TEEPROMFrm& form) {
  auto* tab = new QWidget;
  auto* layout = new QHBoxLayout(tab);
  form.btSaveBackup = new QPushButton("Save...", tab);
  form.btSaveBackup->setObjectName("btSaveBackup");
  form.btLoadBackup = new QPushButton("Load...", tab);
  form.btLoadBackup->setObjectName("btLoadBackup");
  layout->addWidget(form.btSaveBackup);
  layout->addWidget(form.btLoadBackup);
  return tab;
}

}  // namespace

TEEPROMFrm::TEEPROMFrm(QWidget* owner, TEEPROMModel::TServices services)
    : QDialog(owner, Qt::Tool), Model(std::move(services)) {
  setObjectName("EEPROMFrm");
  setWindowTitle("EEPROM");
  auto* layout = new QVBoxLayout(this);
  Tabs = new QTabWidget(this);
  Tabs->addTab(MakeIdentificationTab(*this), "Identification");
  Tabs->addTab(MakeTestTab(*this), "Test");
  Tabs->addTab(MakeBackupTab(*this), "Backup");
  layout->addWidget(Tabs);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  Button1 = new QPushButton("Close", this);
  Button1->setObjectName("Button1");
  // Push buttons in a QDialog are auto-default, so Enter in the serial field could otherwise press
  // Close.
  Button1->setAutoDefault(false);
  bottom->addWidget(Button1);
  layout->addLayout(bottom);

  // idClicked and textEdited report only what the user does, not setChecked or setText, so
  // ShowModel can fill the controls without feeding the values back into the model.
  connect(rgModel, &QButtonGroup::idClicked, this, [this](int id) { Model.SetItem(id); });
  connect(edSN1, &QLineEdit::textEdited, this, [this](const QString& text) { Model.SetSerial(text.toStdString()); });
  connect(btWrite, &QPushButton::clicked, this, [this] { Model.btWriteClick(); });
  connect(btStartTest, &QPushButton::clicked, this, [this] { Model.btStartTestClick(); });
  connect(btSaveBackup, &QPushButton::clicked, this, [this] { Model.btSaveBackupClick(); });
  connect(btLoadBackup, &QPushButton::clicked, this, [this] { Model.btLoadBackupClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] { done(1); });
  Model.OnChange = [this] { ShowModel(); };

  Model.FormCreate();
  // Called directly so that the first display does not depend on FormCreate reporting a change. It
  // also comes before adjustSize, which then measures the real texts, and the centring below needs
  // that final size.
  ShowModel();
  adjustSize();
  if (QWidget* window = owner ? owner->window() : nullptr) {
    move(window->geometry().center() - QPoint(width() / 2, height() / 2));
  }
}

// Model is destroyed after this body. With the callback cleared, nothing it reports from then on
// can reach ShowModel in a dialog that is being taken down.
TEEPROMFrm::~TEEPROMFrm() { Model.OnChange = nullptr; }

void TEEPROMFrm::ShowModel() {
  // A change reported while the controls are being filled would call this again; the nested call
  // returns at once.
  if (Showing) return;
  Showing = true;
  // With no item the group shows none checked.
  rgModel->setExclusive(false);
  // An exclusive group does not let its checked button be unchecked, so exclusivity is off during
  // the loop. An Item that matches no index leaves every button clear.
  for (int i = 0; i < IdentityItemCount; ++i) Items[i]->setChecked(i == Model.Item);
  rgModel->setExclusive(true);
  const QString serial = QString::fromStdString(Model.Serial);
  // setText moves the cursor to the end, so an equal text is left alone; otherwise typing in the
  // middle of the number would lose its place.
  if (edSN1->text() != serial) edSN1->setText(serial);
  lbLinearTest->setText(QString::fromStdString(Model.LinearTest));
  btStartTest->setEnabled(Model.StartEnabled);
  ProgressBar2->setValue(Model.TestPosition);
  Showing = false;
}

void TEEPROMFrm::done(int result) {
  // A running test sees this at its next chunk and stops.
  Model.ModalResult = result;
  QDialog::done(result);
}

// QDialog's own reject would close with 0; going through done with 1 also sets Model.ModalResult.
void TEEPROMFrm::reject() { done(1); }

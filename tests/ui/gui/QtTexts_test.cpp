// Qt's own texts (message boxes' standard buttons, file dialogs, the overwrite question)
// in the program's language: Russian through Qt's translation file in Russian mode,
// English otherwise and when that file cannot be had.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QString>

#include "core/Lang.h"
#include "tests/support/TempDir.h"
#include "tests/support/gui/ProgramFixture.h"
#include "ui/QtTranslation.h"

namespace {

QString ButtonText(const QMessageBox& box, QMessageBox::StandardButton which) {
  return box.button(which)->text().remove(QLatin1Char('&'));
}

const char* const OverwriteQuestion = "%1 already exists.\nDo you want to replace it?";

TEST_F(ProgramTest, RussianModeGivesQtsOwnBoxesAndDialogsRussianTexts) {
  // Missing, this is a broken installation: the test says so instead of passing by.
  const QString file = TQtTranslation::DefaultFolder() + QStringLiteral("/qtbase_ru.qm");
  ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString()
                                       << " is missing: scripts/install-deps.sh installs qt6-translations-l10n";
  Start();
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("Ready"); }));
  ASSERT_FALSE(Lang->UsesEnglish);

  QMessageBox question(QMessageBox::Question, "", "", QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(ButtonText(question, QMessageBox::Yes), QStringLiteral("Да"));
  EXPECT_EQ(ButtonText(question, QMessageBox::No), QStringLiteral("Нет"));
  QMessageBox message(QMessageBox::Warning, "", "", QMessageBox::Ok | QMessageBox::Cancel);
  EXPECT_NE(ButtonText(message, QMessageBox::Cancel), QStringLiteral("Cancel"));

  // The program's file dialogs are Qt's own widgets: every label reads other than Qt's
  // English source.
  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  const struct {
    const char* Name;
    const char* English;
  } labels[] = {{"lookInLabel", "Look in:"}, {"fileNameLabel", "File &name:"}, {"fileTypeLabel", "Files of type:"}};
  for (const auto& l : labels) {
    const auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(l.Name));
    ASSERT_NE(label, nullptr) << l.Name;
    EXPECT_FALSE(label->text().isEmpty()) << l.Name;
    EXPECT_NE(label->text(), QString::fromLatin1(l.English)) << l.Name;
  }
  // The save dialog's question before replacing a file asks in Qt's words.
  EXPECT_NE(QCoreApplication::translate("QFileDialog", OverwriteQuestion), QString::fromLatin1(OverwriteQuestion));

  // The program's end takes the translation off again.
  Program.reset();
  QMessageBox after(QMessageBox::Question, "", "", QMessageBox::Yes);
  EXPECT_EQ(ButtonText(after, QMessageBox::Yes), QStringLiteral("Yes"));
}

TEST_F(ProgramTest, EnglishModeKeepsQtsEnglishTexts) {
  WriteBytes(Dir.Path("settings.ini"), "[Kvezo]\r\nDemoMode=Yes\r\nLanguage=EN\r\n");
  Start();
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("Ready"); }));
  ASSERT_TRUE(Lang->UsesEnglish);
  QMessageBox question(QMessageBox::Question, "", "", QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(ButtonText(question, QMessageBox::Yes), QStringLiteral("Yes"));
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", OverwriteQuestion), QString::fromLatin1(OverwriteQuestion));
}

TEST(QtTranslation, AFolderWithoutTheFileLeavesQtsTextsEnglish) {
  TTempDir empty;
  for (const QString& folder : {QString::fromStdString(empty.Path("")), QStringLiteral("/no/such/folder")}) {
    TQtTranslation texts;
    EXPECT_FALSE(texts.InstallRussian(folder)) << folder.toStdString();
    EXPECT_FALSE(texts.Installed());
    QMessageBox question(QMessageBox::Question, "", "", QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(ButtonText(question, QMessageBox::No), QStringLiteral("No"));
  }
}

}  // namespace

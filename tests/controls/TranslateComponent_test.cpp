/*
 * Builds a small Qt form whose texts sit in different kinds of widgets and at different depths,
 * runs TranslateComponent over it and compares all its texts with an expected list. TForm::Texts
 * and the English list share one order, which the index checks rely on. InstallLang puts the
 * resource table and then the language module into the application context, where
 * TranslateComponent finds the language; without a module, or with English, the form has to stay
 * as built.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>
#include <string>
#include <vector>

#include "KvezoResources.h"
#include "controls/Border.h"
#include "controls/KvzButton.h"
#include "controls/TranslateComponent.h"
#include "core/AppContext.h"
#include "core/Lang.h"

namespace {

// A small form: a bordered panel holding a soft-key page, a label, a button, a menu
// whose item has a hint, and a tool button dropping down a menu of its own (its child).
struct TForm {
  TForm() {
    Window.setWindowTitle("Marker Properties");
    auto* border = new TBorder(&Window);
    // Placed two levels below the window, so its captions are reached only if the walk goes on
    // into the children of children.
    Page = new TKvzButtonBar(border);
    Page->TopButton->SetCaption("Main Menu");
    Page->TopButton->SetSubCaption("Ready");
    Key = new TKvzSpeedButton(Page);
    Key->SetCaption("Marker Table");
    Key->SetSubCaption("ON");
    Key->SetShortSubCaption("OFF");
    Label = new QLabel("Not Ready", border);
    // Differs from the key's "Ready" only in case and has no translation, so it must come through
    // unchanged.
    Unknown = new QLabel("READY", border);
    Button = new QPushButton("Cancel", &Window);
    auto* bar = new QMenuBar(&Window);
    Menu = bar->addMenu("Display");
    Item = Menu->addAction("Full Screen");
    Item->setStatusTip("Invert Color");
    Tool = new QToolButton(&Window);
    Tool->setText("Average");
    Tool->setMenu(new QMenu(Tool));
    DropItem = Tool->menu()->addAction("Smoothing");
  }

  // Gathers the texts in the order of the English list. A widget added to the form needs its entry
  // at the same place in both.
  std::vector<std::string> Texts() const {
    return {Window.windowTitle().toStdString(), Page->TopButton->Caption(), Page->TopButton->SubCaption(),
            Key->Caption(),                      Key->SubCaption(),          Key->ShortSubCaption(),
            Label->text().toStdString(),         Unknown->text().toStdString(), Button->text().toStdString(),
            Menu->title().toStdString(),         Item->text().toStdString(),  Item->statusTip().toStdString(),
            Tool->text().toStdString(),          DropItem->text().toStdString()};
  }

  // Owns the widgets below through Qt's parent links, so the raw pointers are valid as long as the
  // form lives.
  QWidget Window;
  TKvzButtonBar* Page;
  TKvzSpeedButton* Key;
  QLabel* Label;
  QLabel* Unknown;
  QPushButton* Button;
  QMenu* Menu;
  QAction* Item;
  QToolButton* Tool;
  QAction* DropItem;
};

const std::vector<std::string> English = {"Marker Properties", "Main Menu", "Ready", "Marker Table", "ON", "OFF",
                                          "Not Ready", "READY", "Cancel", "Display", "Full Screen",
                                          "Invert Color", "Average", "Smoothing"};

// Installs the resources before the module is created for the given language. The context owns
// both objects, so the returned reference holds only while this module stays installed.
TLang& InstallLang(const char* language) {
  TAppContext& context = TAppContext::Instance();
  context.Install(std::make_unique<TResourceTable>(KvezoResources()));
  TLang* lang = context.Install(std::make_unique<TLang>());
  lang->DataModuleCreate(language, std::nullopt, nullptr);
  return *lang;
}

TEST(TranslateComponent, RussianFormTranslatedTwiceKeepsItsRussianTexts) {
  TLang& lang = InstallLang("RU");
  TForm form;
  std::vector<std::string> russian;
  // The expected texts come from the module itself, so the test is about reaching each text of the
  // form. The fixed strings below make sure that Translate does not merely hand back the English.
  for (const std::string& text : English) russian.push_back(lang.Translate(text));
  EXPECT_EQ(russian[1], "Главное меню");
  EXPECT_EQ(russian[7], "READY") << "not in the table";
  EXPECT_EQ(russian[13], "Сглаживание");

  TranslateComponent(&form.Window);
  EXPECT_EQ(form.Texts(), russian);
  // The second pass meets Russian texts, which must not be altered by being looked up again.
  TranslateComponent(&form.Window);
  EXPECT_EQ(form.Texts(), russian);
}

TEST(TranslateComponent, EnglishOrNoLanguageModuleChangesNothing) {
  TForm form;
  // Has to run before InstallLang, and needs a context in which no earlier test has left a
  // language module.
  TranslateComponent(&form.Window);
  EXPECT_EQ(form.Texts(), English) << "no language module";
  InstallLang("EN");
  TranslateComponent(&form.Window);
  EXPECT_EQ(form.Texts(), English);
}

}  // namespace

// The operator's boxes with each button set: the codes their buttons return, the default
// and escape buttons, caption and icon, and what a shutdown answers.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>

#include "core/AppContext.h"
#include "platform/QtEventLoop.h"
#include "platform/base/EventLoop.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/ui/gui/QtLoopFixture.h"
#include "ui/Boxes.h"

namespace {

using BoxButtonSetsTest = BoxNotifierTest;

// AskBox returns only once its box is answered, so the callback set up beforehand reads the open
// box into locals and clicks; the checks follow after the return.
TEST_F(BoxButtonSetsTest, EachSetOffersItsButtonsAndReturnsThePressedOnesCode) {
  using B = QMessageBox;
  struct {
    TBoxButtons Set;
    // The code handed to AskBox; DefaultButton is the Qt button it has to select in the box.
    int Default;
    B::StandardButton DefaultButton;
    // Compared as a whole set, so a surplus button fails the test just as a lacking one does.
    B::StandardButtons Offered;
    B::StandardButton Escape;
    // In the YesNo row the default is No but Yes is pressed, and BoxYes must come back: the click
    // decides, not the default.
    B::StandardButton Pressed;
    int Code;
  } cases[] = {
      {TBoxButtons::OK, BoxOK, B::Ok, B::Ok, B::Ok, B::Ok, BoxOK},
      {TBoxButtons::OKCancel, BoxOK, B::Ok, B::Ok | B::Cancel, B::Cancel, B::Ok, BoxOK},
      {TBoxButtons::OKCancel, BoxCancel, B::Cancel, B::Ok | B::Cancel, B::Cancel, B::Cancel, BoxCancel},
      {TBoxButtons::YesNo, BoxNo, B::No, B::Yes | B::No, B::No, B::Yes, BoxYes},
      {TBoxButtons::AbortRetryIgnore, BoxRetry, B::Retry, B::Abort | B::Retry | B::Ignore, B::Abort, B::Retry,
       BoxRetry},
      {TBoxButtons::AbortRetryIgnore, BoxIgnore, B::Ignore, B::Abort | B::Retry | B::Ignore, B::Abort, B::Ignore,
       BoxIgnore},
      {TBoxButtons::AbortRetryIgnore, BoxAbort, B::Abort, B::Abort | B::Retry | B::Ignore, B::Abort, B::Abort,
       BoxAbort},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Code);
    // These start values match no row, so a callback that never ran fails the checks below.
    B::StandardButtons offered = B::NoButton;
    B::StandardButton defaultButton = B::NoButton, escape = B::NoButton;
    B::Icon icon = B::NoIcon;
    QString caption, text;
    WhenABoxIsOpen([&](QMessageBox& box) {
      offered = box.standardButtons();
      defaultButton = box.standardButton(box.defaultButton());
      escape = box.standardButton(qobject_cast<QAbstractButton*>(box.escapeButton()));
      icon = box.icon();
      caption = box.windowTitle();
      text = box.text();
      // Grabbed before the click, which closes the box; a single row has this code.
      if (c.Code == BoxRetry) SaveGrabForPeople(box.grab().toImage(), "box-abort-retry-ignore");
      box.button(c.Pressed)->click();
    });
    EXPECT_EQ(Boxes.AskBox("Service", "Adjust the level", TMessageIcon::Warning, c.Set, c.Default), c.Code);
    EXPECT_EQ(offered, c.Offered);
    EXPECT_EQ(defaultButton, c.DefaultButton);
    EXPECT_EQ(escape, c.Escape);
    EXPECT_EQ(icon, B::Warning);
    EXPECT_EQ(caption, "Service");
    EXPECT_EQ(text, "Adjust the level");
  }
}

TEST_F(BoxButtonSetsTest, AShutdownAnswersCancelAbortOrNo) {
  struct {
    TBoxButtons Set;
    // A set with OK alone has no refusing button, so its answer stays BoxOK.
    int Code;
  } cases[] = {{TBoxButtons::OKCancel, BoxCancel},
               {TBoxButtons::AbortRetryIgnore, BoxAbort},
               {TBoxButtons::YesNo, BoxNo},
               {TBoxButtons::OK, BoxOK}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Code);
    // The shutdown ends the loop for good, so each row needs a new one.
    SetUp();
    WhenABoxIsOpen([this](QMessageBox&) { Loop->requestShutdown(); });
    // The default is BoxOK in each row, so Cancel, Abort or No cannot come from it.
    EXPECT_EQ(Boxes.AskBox("Service", "Go on?", TMessageIcon::None, c.Set, BoxOK), c.Code);
    // Once ended, no box opens at all.
    EXPECT_EQ(Boxes.AskBox("Service", "Again?", TMessageIcon::None, c.Set, BoxOK), c.Code);
    TearDown();
  }
}

}  // namespace

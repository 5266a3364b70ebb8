// The main of the widget suites: headless unless the caller chose a platform, one pixel
// per pixel, and the program's fonts from the committed files, so renders are the same on
// every machine.

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>

#include "platform/QtEventLoop.h"
#include "tests/support/ContextReset.h"
#include "tests/support/WaitFaults.h"
#include "tests/support/gui/GuiTest.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  qputenv("QT_FONT_DPI", "96");
  ChooseQtEventDispatcher();
  QApplication app(argc, argv);
  if (!InstallTestFont()) {
    std::fprintf(stderr, "cannot load the program's fonts from %s\n", TestFontFolder);
    return 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  FailTestsOnWaitFaults();
  ::testing::UnitTest::GetInstance()->listeners().Append(new TContextReset);
  return RUN_ALL_TESTS();
}

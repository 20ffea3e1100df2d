// GoogleTest main for every test program: fonts first, then a QApplication
// (tests run with QT_QPA_PLATFORM=offscreen).
#include "text/Fonts.h"
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  vz::text::InitFonts();
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

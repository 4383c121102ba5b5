// The window tests' virtual X server: a real window is mapped and can be grabbed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>

#include "support/screenshot.h"

TEST(XvfbHarness, ARealWindowIsShownAndGrabbed) {
  EXPECT_EQ(QGuiApplication::platformName(), "xcb");
  QLabel label("Tavo");
  label.resize(200, 80);
  label.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
  const QString path = tavo::test::SaveScreenshot(label, "xvfb_harness");
  QImage image(path);
  EXPECT_EQ(image.size(), QSize(200, 80) * label.devicePixelRatio());
}

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>

#include "QtTestSupport.h"
#include "ui/Waitfrm.h"

TEST(WaitForm, ShownAtOnceWithItsControls) {
  auto* f = new TWaitForm();
  QPointer<TWaitForm> guard(f);
  EXPECT_EQ(WaitForm, f);
  EXPECT_EQ(f->objectName(), "WaitForm");
  EXPECT_EQ(f->windowTitle(), "Wait");
  EXPECT_TRUE(f->isVisible());
  EXPECT_TRUE(f->windowFlags() & Qt::WindowStaysOnTopHint);
  auto* bar = Child<QProgressBar>(f, "ProgressBar1");
  auto* msg = Child<QLabel>(f, "MessagePanel");
  ASSERT_TRUE(bar && msg);
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 100);
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(bar->width(), 225);
  f->ShowStep("uploading WP 3", 42);
  EXPECT_EQ(msg->text(), "uploading WP 3");
  EXPECT_EQ(bar->value(), 42);
  f->close();  // closing frees it
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(guard.isNull());
  EXPECT_EQ(WaitForm, nullptr);
}

TEST(WaitForm, SetupSizesAndKeepsAZeroMaximum) {
  TWaitForm f;
  auto* bar = Child<QProgressBar>(&f, "ProgressBar1");
  auto* msg = Child<QLabel>(&f, "MessagePanel");
  ASSERT_TRUE(bar && msg);
  f.Setup(300, 40, "points to send");
  EXPECT_EQ(f.width(), 300);
  EXPECT_EQ(bar->width(), 275);
  EXPECT_EQ(bar->maximum(), 40);
  EXPECT_EQ(bar->toolTip(), "points to send");
  f.ShowStep("step", 12);
  f.Setup(0, 0, "");
  EXPECT_EQ(f.width(), 250);
  EXPECT_EQ(bar->width(), 225);
  EXPECT_EQ(bar->maximum(), 40);
  EXPECT_TRUE(bar->toolTip().isEmpty());
  EXPECT_EQ(bar->value(), 0);
  EXPECT_TRUE(msg->text().isEmpty());
}

TEST(WaitForm, MessageIsPlainText) {
  TWaitForm f;
  f.ShowStep("<b>AIS</b>", 1);
  EXPECT_EQ(Child<QLabel>(&f, "MessagePanel")->textFormat(), Qt::PlainText);
}

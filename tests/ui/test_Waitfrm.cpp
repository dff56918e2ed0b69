/*
 * Checks a progress window that shows itself when constructed, is reachable through the global
 * WaitForm and frees itself when closed, unless Cancel is on offer. The controls are found by
 * object name, so those names are part of what the tests fix. Deferred deletes are sent by hand,
 * because no event loop runs here to carry them out.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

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
  // The bar is 25 pixels narrower than the window: 300 gives 275, and the 250 below gives 225.
  EXPECT_EQ(bar->width(), 275);
  EXPECT_EQ(bar->maximum(), 40);
  EXPECT_EQ(bar->toolTip(), "points to send");
  f.ShowStep("step", 12);
  // A width of 0 brings back the 250 pixels and a maximum of 0 keeps the earlier 40, while the
  // value and the message start afresh.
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

// With Cancel offered, the button, closing and Escape ask the operation to
// stop and the window stays; without it, closing frees the window as before.
TEST(WaitForm, CancelIsAskedAndTheWindowStays) {
  for (int way = 0; way < 3; ++way) {
    auto* f = new TWaitForm();
    QPointer<TWaitForm> guard(f);
    auto* cancel = Child<QPushButton>(f, "CancelButton");
    ASSERT_TRUE(cancel);
    EXPECT_TRUE(cancel->isHidden());
    const int plain = f->height();
    f->OfferCancel(true);
    EXPECT_FALSE(cancel->isHidden());
    EXPECT_GT(f->height(), plain);
    EXPECT_LE(cancel->geometry().bottom(), f->height());
    EXPECT_FALSE(f->CancelRequested());
    if (way == 0) {
      cancel->click();
    } else if (way == 1) {
      // close() returns false when the window refuses the close event.
      EXPECT_FALSE(f->close());
    } else {
      QTest::keyClick(f, Qt::Key_Escape);
    }
    // Carries out a delete that closing might have scheduled, so that the guard below would notice
    // it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(guard.isNull()) << way;
    EXPECT_TRUE(f->CancelRequested()) << way;
    EXPECT_FALSE(cancel->isEnabled()) << way;
    EXPECT_TRUE(f->isVisible()) << way;
    // The window refused to close and so did not free itself.
    delete f;
  }
}

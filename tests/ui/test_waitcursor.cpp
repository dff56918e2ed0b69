/*
 * Checks a counted wait cursor: each busy call adds one, each Restore takes one off, and the
 * cursor remembered at construction returns at zero or on destruction. The screen cursor is shared
 * by the whole process, so each test puts the arrow back at its end.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "QtTestSupport.h"
#include "ui/waitcursor.h"

TEST(WaitCursor, NestedBusyCallsKeepTheHourglassUntilTheOutermostRestore) {
  ASSERT_EQ(ScreenCursor(), Qt::ArrowCursor);
  TWaitCursor wc;
  wc.BusyHourGlass();
  wc.BusyHourGlass();
  wc.Restore();
  EXPECT_EQ(ScreenCursor(), Qt::WaitCursor);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  wc.Restore();
  EXPECT_EQ(ScreenCursor(), Qt::ArrowCursor);
  // The arrow stands for no override at all, not for an override with an arrow shape.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  wc.SetCursor(Qt::CrossCursor);
  wc.Restore();  // count already 0: nothing changes
  EXPECT_EQ(ScreenCursor(), Qt::CrossCursor);
  EXPECT_EQ(wc.Count(), 0);
  SetScreenCursor(Qt::ArrowCursor);
}

TEST(WaitCursor, SqlWaitAndDestructorRestoreTheRemembered) {
  SetScreenCursor(Qt::IBeamCursor);
  {
    TWaitCursor wc;
    EXPECT_EQ(wc.Remembered(), Qt::IBeamCursor);
    wc.BusySQL();
    EXPECT_EQ(ScreenCursor(), Qt::BusyCursor);
    wc.BusyHourGlass();
    EXPECT_EQ(wc.Count(), 2);
  }  // destroyed while busy
  EXPECT_EQ(ScreenCursor(), Qt::IBeamCursor);
  SetScreenCursor(Qt::ArrowCursor);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

/*
 * Drives the main window through SendMainMessage and reads the effects back from its LoadPanel
 * label, the global GribLabelRefresh and the registered receiver, which is the window for as long
 * as it lives.
 */
#include <gtest/gtest.h>

#include <QLabel>

#include "QtTestSupport.h"
#include "core/Datalib.h"
#include "shell/MainForm.h"
#include "shell/MainMessages.h"

TEST(MainWindowMessages, LoadPanelShowsItsTexts) {
  TMainForm form;
  form.show();
  auto* panel = Child<QLabel>(&form, "LoadPanel");
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(panel->isVisible());
  // Arguments outside 0 to 4, here 7 and -1, still show the panel, but with an empty text.
  const struct {
    int32_t arg;
    const char* text;
  } cases[] = {{0, "open project ......"},
               {1, "open database ....."},
               {2, "open chart data ..."},
               {3, "load GRIB data ...."},
               {4, "starting line chart"},
               {7, ""},
               {-1, ""}};
  for (const auto& c : cases) {
    SendMainMessage(MsgShowLoadPanel, c.arg);
    EXPECT_TRUE(panel->isVisible()) << c.arg;
    EXPECT_EQ(panel->text(), QString::fromLatin1(c.text)) << c.arg;
    // Hidden again in each round, so the next visibility check passes only through its own show
    // message.
    SendMainMessage(MsgHideLoadPanel);
    EXPECT_FALSE(panel->isVisible()) << c.arg;
  }
}

TEST(MainWindowMessages, GribLabelSwitchAndIgnoredCodes) {
  TMainForm form;
  GribLabelRefresh = true;
  SendMainMessage(MsgGribLabelOff);
  EXPECT_FALSE(GribLabelRefresh);
  SendMainMessage(MsgGribLabelOn);
  EXPECT_TRUE(GribLabelRefresh);

  auto* panel = Child<QLabel>(&form, "LoadPanel");
  ASSERT_NE(panel, nullptr);
  // Taken for the show message, either code would put "open chart data ..." on the panel through
  // its argument 2.
  SendMainMessage(1030, 2);
  SendMainMessage(1024, 2);
  SendMainMessage(MsgOwnPositionUpdated);  // no AIS targets: nothing changes
  EXPECT_TRUE(GribLabelRefresh);
  EXPECT_FALSE(panel->isVisible());
  EXPECT_TRUE(panel->text().isEmpty());
}

TEST(MainWindowMessages, ReceiverGoesWithTheWindow) {
  {
    // The inner block destroys the window before the receiver is checked again.
    TMainForm form;
    EXPECT_EQ(CurrentMainMessageReceiver(), &form);
  }
  EXPECT_EQ(CurrentMainMessageReceiver(), nullptr);
  SendMainMessage(MsgShowLoadPanel, 1);  // no receiver: nothing happens
}

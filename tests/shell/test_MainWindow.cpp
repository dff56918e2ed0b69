#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

#include "QtTestSupport.h"
#include "core/Datalib.h"
#include "shell/MainCommands.h"
#include "shell/MainForm.h"
#include "ui/QtText.h"

TEST(MainWindow, OpensWithItsCaption) {
  TMainForm form;
  form.show();
  Pump(10);
  EXPECT_EQ(form.objectName(), "MainForm");
  EXPECT_EQ(form.windowTitle(), ToQ(ProgramTitle));
  EXPECT_EQ(MainForm(), &form);
}

// The close label shows its whole glyph inside its frame.
TEST(MainWindow, CloseLabelHoldsItsGlyphInsideItsFrame) {
  TMainForm form;
  form.show();
  Pump(10);
  auto* close = form.findChild<QLabel*>("Image3");
  ASSERT_NE(close, nullptr);
  EXPECT_GT(close->frameWidth(), 0);
  const QRect text = close->fontMetrics().boundingRect("X");
  EXPECT_GE(close->contentsRect().width(), close->fontMetrics().horizontalAdvance("X"));
  EXPECT_GE(close->contentsRect().height(), text.height());
  EXPECT_GE(close->width(), close->sizeHint().width());
  EXPECT_GE(close->height(), close->sizeHint().height());
}

// Every row is an action named after its handler, in its menu, in table
// order; rows nobody connected stay disabled, and connecting one enables it.
TEST(MainWindow, MenuTreeFollowsTheTable) {
  TMainForm form;
  std::map<std::string, int> seen;
  for (const CommandRow& r : MainCommandRows()) {
    QAction* a = form.CommandAction(r.Handler);
    ASSERT_NE(a, nullptr) << r.Handler;
    EXPECT_EQ(a->objectName().toStdString(), r.Handler);
    EXPECT_EQ(FromQ(a->text()), r.Caption);
    auto* menu = form.findChild<QMenu*>(r.Menu);
    ASSERT_NE(menu, nullptr) << r.Menu;
    EXPECT_TRUE(menu->actions().contains(a)) << r.Handler;
    EXPECT_EQ(++seen[r.Handler], 1) << "handler twice: " << r.Handler;
  }
  // Order inside one menu and the submenus of "Data and Map".
  auto* data = form.findChild<QMenu*>("DataandMap1");
  QStringList names;
  for (QAction* a : data->actions()) names << a->objectName();
  EXPECT_EQ(names,
            QStringList({"BitMapChart1Click", "Mapset1Click", "WAYPOINTROUTEData1", "ImportExport1", "AISdata1Click",
                         "TRACKData1", "POLARData1Click", "GRIBData1", "SAILplan1Click", "ShipsLog1"}));
  QStringList top;
  for (QAction* a : form.menuBar()->actions()) top << a->objectName();
  EXPECT_EQ(top, QStringList({"Files1", "DataandMap1", "Options1", "LineDrawnMap1", "Help1"}));

  for (const char* connected : {"Showcurrentdata1Click", "LoadGRIBfile1Click", "Chart1Click", "ChartData1Click",
                                "Database1Click", "ShowLocalShipsLogClick", "test21Click"})
    EXPECT_TRUE(form.CommandConnected(connected)) << connected;
  EXPECT_TRUE(form.CommandAction("MAboutClick")->isEnabled());

  int runs = 0;
  form.EnableMenus(true);  // as after the start-up: the commands' gate open
  form.ConnectCommand("MySQL_TRCKClick", [&] { ++runs; });
  EXPECT_TRUE(form.CommandAction("MySQL_TRCKClick")->isEnabled());
  form.CommandAction("MySQL_TRCKClick")->trigger();
  EXPECT_EQ(runs, 1);
  // A project command stays off until a project is open.
  form.ConnectCommand("Database1Click", [&] { ++runs; });
  EXPECT_FALSE(form.CommandAction("Database1Click")->isEnabled());
  form.EnableProjectItems(true);
  EXPECT_TRUE(form.CommandAction("Database1Click")->isEnabled());
  EXPECT_TRUE(form.CommandAction("CompareData1Click")->isEnabled());
}

// Every row of the command table runs something.
TEST(MainWindow, EveryCommandRowIsConnected) {
  TMainForm form;
  for (const CommandRow& r : MainCommandRows()) EXPECT_TRUE(form.CommandConnected(r.Handler)) << r.Handler;
}

TEST(QtText, Windows1252RoundTrip) {
  std::string s =
      "51\xB0"
      "12.345'N \x80";
  EXPECT_EQ(ToQ(s), QString::fromUtf8("51°12.345'N €"));
  EXPECT_EQ(FromQ(ToQ(s)), s);
  EXPECT_EQ(FromQ(QString::fromUtf8("中")), "?");
}

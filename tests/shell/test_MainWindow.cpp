#include <gtest/gtest.h>

#include "QtTestSupport.h"
#include "core/Datalib.h"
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

TEST(QtText, Windows1252RoundTrip) {
  std::string s = "51\xB0" "12.345'N \x80";
  EXPECT_EQ(ToQ(s), QString::fromUtf8("51°12.345'N €"));
  EXPECT_EQ(FromQ(ToQ(s)), s);
  EXPECT_EQ(FromQ(QString::fromUtf8("中")), "?");
}

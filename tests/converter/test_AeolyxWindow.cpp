// The converter's window as a user runs the program by hand: the window
// stays visible after the run, shows its Close button, and the program ends
// when it is clicked; a quiet run that succeeds closes by itself.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <string>
#include <vector>

#include "Form1.h"
#include "GribTestSupport.h"

using namespace gribtest;

namespace {
struct Outcome {
  int exitCode = -99;
  bool shownAtEnd = false;   // visible when the run had ended
  bool buttonShown = false;  // its Close button too
  bool endedByItself = false;
};

// Shows the window as the program does, lets the run end and clicks Close.
Outcome RunWindow(const std::vector<std::string>& args, const TempDir& program) {
  Outcome out;
  TForm1 form(args, program.path + "/", "", program / "aeolyx");
  form.show();
  bool finished = false;
  QObject::connect(&form, &TForm1::Finished, &form, [&](int) {
    finished = true;
    out.shownAtEnd = form.isVisible();
    QPushButton* close = form.BitBtn1->isVisibleTo(&form) ? form.BitBtn1 : form.BitBtn2;
    out.buttonShown = close->isVisible();
    QTimer::singleShot(0, close, &QPushButton::click);
  });
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-77); });
  guard.start(20000);
  out.exitCode = QApplication::exec();
  out.endedByItself = !finished;
  EXPECT_FALSE(form.isVisible());
  return out;
}
}  // namespace

TEST(AeolyxWindow, RunByHandTheWindowStaysVisibleAndEndsOnClose) {
  TempDir program, work;
  std::filesystem::copy_file(Data("wind.grb"), work / "file.grb");
  const std::string cwd = std::filesystem::current_path().string();
  std::filesystem::current_path(work.path);
  const struct {
    const char* name;
    std::vector<std::string> args;
    int result;
    bool quietEnd;  // closes by itself
    const char* dump;
  } rows[] = {
      {"inventory", {"file.grb"}, 0, false, nullptr},
      {"text dump and summary", {"file.grb", "-d", "all", "-text", "-o", "dump.txt", "-ini"}, 0, false, "dump.txt"},
      {"no arguments", {}, 0, false, nullptr},
      {"missing file", {"none.grb"}, 7, false, nullptr},
      {"quiet", {"file.grb", "-q", "-d", "all", "-text", "-o", "quiet.dat"}, 0, true, "quiet.dat"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome o = RunWindow(row.args, program);
    EXPECT_EQ(o.exitCode, row.result);
    EXPECT_EQ(o.endedByItself, row.quietEnd);
    if (!row.quietEnd) {
      EXPECT_TRUE(o.shownAtEnd);
      EXPECT_TRUE(o.buttonShown);
    }
    if (row.dump) {
      EXPECT_FALSE(ReadFile(work / row.dump).empty());
    }
  }
  EXPECT_NE(ReadFile(program / "dump.INI").find("[records]"), std::string::npos);
  std::filesystem::current_path(cwd);
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}

// The manual the build renders: its pages and chapters as pdftotext reads
// them back, and the Help command that opens it in the desktop's viewer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include "EnvValue.h"
#include "QtTestSupport.h"
#include "core/Paths.h"
#include "core/TextFile.h"
#include "shell/MainForm.h"

namespace {

const std::string kBuildDir = ZORVANT_BUILD_DIR "/";
const std::string kManual = kBuildDir + "MANUAL ZORVANT.pdf";

// Standard output of a program run to its end.
QString Output(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
  EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Ligatures read back as their letters; runs of white space as one.
QString Squeezed(QString s) {
  return s.normalized(QString::NormalizationForm_KC).replace(QRegularExpression("\\s+"), " ");
}

TEST(Manual, BuiltPdfHasMorePagesThanOneAndEveryChapter) {
  ASSERT_TRUE(tf::FileExists(kManual));
  const QString info = Output("pdfinfo", {QString::fromStdString(kManual)});
  const QRegularExpressionMatch pages = QRegularExpression("Pages:\\s+(\\d+)").match(info);
  ASSERT_TRUE(pages.hasMatch()) << info.toStdString();
  EXPECT_GT(pages.captured(1).toInt(), 1);

  const QString text = Squeezed(Output("pdftotext", {QString::fromStdString(kManual), "-"}));
  const std::string source = ReadFile(ZORVANT_SOURCE_DIR "/docs/manual.md");
  QStringList chapters;
  for (const QString& line : QString::fromUtf8(source.c_str()).split('\n'))
    if (line.startsWith("# ")) chapters << line.mid(2).trimmed();
  const QStringList expected = {"Installing and starting", "The main window", "Projects",
                                "Connecting a GPS and an AIS receiver", "Waypoints and routes", "The track",
                                "The raster chart and its calibration", "The line chart", "GRIB forecasts",
                                "The ship's log", "The MySQL server and sftp upload", "Aeolyx", "The files it keeps"};
  for (const QString& chapter : expected) EXPECT_TRUE(chapters.contains(chapter)) << chapter.toStdString();
  for (const QString& chapter : chapters) EXPECT_TRUE(text.contains(chapter)) << chapter.toStdString();
}

// Every line of every code block (the fixed-column file layouts, the
// tables, the command lines) stands whole on one line of the PDF: none
// wraps, whatever monospaced font the machine has.
TEST(Manual, CodeLinesDoNotWrap) {
  ASSERT_TRUE(tf::FileExists(kManual));
  QStringList pdfLines;
  for (const QString& line : Output("pdftotext", {"-layout", QString::fromStdString(kManual), "-"}).split('\n'))
    pdfLines << Squeezed(line).trimmed();
  const std::string source = ReadFile(ZORVANT_SOURCE_DIR "/docs/manual.md");
  int checked = 0;
  for (const QString& line : QString::fromUtf8(source.c_str()).split('\n')) {
    if (!line.startsWith("    ") || line.trimmed().isEmpty()) continue;
    const QString code = Squeezed(line).trimmed();
    EXPECT_TRUE(pdfLines.contains(code)) << code.toStdString();
    ++checked;
  }
  EXPECT_GE(checked, 15);
}

// Help -> Manual hands the built PDF to xdg-open; when there is no xdg-open,
// or it finds no viewer, the user is told so with the PDF's path.
TEST(Manual, HelpManualOpensTheBuiltPdfOrSaysThereIsNoViewer) {
  ScriptedPrompt prompt;
  FakeSystem system;
  system.realChildren = true;
  TempDir dir, bin;
  paths::SetProgramDir(dir.path());
  paths::SetExecutableDir(kBuildDir);
  const std::string noViewer = "No viewer for PDF files was found (xdg-open).\r\rThe manual is :\r- " + kManual;
  struct Case {
    const char* name;
    const char* script;  // nullptr: no xdg-open on the path
    bool told;
  } cases[] = {
      {"a viewer takes it", "#!/bin/sh\nexit 0\n", false},
      {"xdg-open finds no viewer", "#!/bin/sh\nexit 3\n", true},
      {"no xdg-open", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(bin.file("xdg-open").c_str());
    if (c.script) {
      WriteFile(bin.file("xdg-open"), c.script);
      ASSERT_EQ(::chmod(bin.file("xdg-open").c_str(), 0755), 0);
    }
    EnvValue path("PATH", bin.path().c_str());
    system.starts.clear();
    if (c.told) prompt.Expect(prompt::Answer::Ok, noViewer);
    {
      TMainForm form;
      form.RunCommand("MManualClick");
    }
    EXPECT_EQ(prompt.Pending(), 0u);
    ASSERT_EQ(system.starts.size(), 1u);
    EXPECT_EQ(system.starts[0].program, "xdg-open");
    EXPECT_EQ(system.starts[0].args, std::vector<std::string>{kManual});
  }
  paths::SetExecutableDir("");
  paths::SetProgramDir("");
}

}  // namespace

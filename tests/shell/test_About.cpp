/*
 * Checks the rule for administrator rights, the About box, the error report form and the patch
 * form. Functions that build text are tested on what they return, while the forms are built as
 * real widgets whose children are found by object name. Answers are queued in a ScriptedPrompt
 * before the click that asks for them, and FakeSystem notes the links a click would open, so a
 * click can be followed to its end without a desktop. Both are declared ahead of the form under
 * test and so outlive it. TestMode is a global that changes the About text, so the test that sets
 * it holds a scope object.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include "QtTestSupport.h"
#include "core/ConnectRec.h"
#include "core/Datalib.h"
#include "core/Filelib.h"
#include "core/Paths.h"
#include "core/unitIsAdmin.h"
#include "shell/About.h"
#include "shell/ErrorReport.h"
#include "shell/Patch.h"

namespace {

// The member initialiser reads TestMode before the constructor body overwrites it, so the old
// value is what the destructor puts back, also when an ASSERT leaves the test early.
struct TestModeScope {
  int32_t saved = TestMode;
  explicit TestModeScope(int32_t v) { TestMode = v; }
  ~TestModeScope() { TestMode = saved; }
};

}  // namespace

TEST(AdminCheck, RootOrBothFoldersWritable) {
  TempDir a, b;
  // This path is only named, not created, so it serves as the folder that cannot be written.
  const std::string missing = a.file("no/such/folder/");
  // User id 0 passes although neither folder exists; for other ids both folders must be writable.
  EXPECT_TRUE(IsAdminFor(0, missing, missing));
  EXPECT_TRUE(IsAdminFor(1000, a.path(), b.path()));
  EXPECT_FALSE(IsAdminFor(1000, a.path(), missing));
  EXPECT_FALSE(IsAdminFor(1000, missing, b.path()));
  // An empty folder name counts as not writable.
  EXPECT_FALSE(IsAdminFor(1000, "", b.path()));

  // A replaced probe: what it answers decides for any user but root.
  struct Row {
    bool programDir, executableDir, admin;
  };
  // The two mixed rows matter most: they would pass as administrator if the two answers were
  // joined by "or".
  for (const Row& r :
       {Row{true, true, true}, Row{true, false, false}, Row{false, true, false}, Row{false, false, false}}) {
    const WriteProbe probe = [&](const std::string& dir) { return dir == "/prog" ? r.programDir : r.executableDir; };
    EXPECT_EQ(IsAdminFor(1000, "/prog", "/exe", probe), r.admin) << r.programDir << r.executableDir;
    EXPECT_TRUE(IsAdminFor(0, "/prog", "/exe", probe));
  }
}

TEST(AboutBox, MemoLinesAndTestMode) {
  auto lines = AboutMemoLines(false, true);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], ProgramTitle);
  EXPECT_EQ(lines[1], ProgramVersionText);
  EXPECT_EQ(lines[2], ReleaseDate);
  EXPECT_EQ(lines[3], "Use with any generic GPS");
  EXPECT_EQ(lines[5], "running with administrator rights");
  lines = AboutMemoLines(true, false);
  EXPECT_EQ(lines[1], ProgramVersionText + " T");
  EXPECT_EQ(lines[5], "!!not running with administrator rights!!");
}

TEST(AboutBox, ControlsPlacementAndLinks) {
  ScriptedPrompt prompt;
  FakeSystem system;
  // Has to come before the box is built, because the memo is read below without any further call
  // that would fill it.
  TestModeScope mode(1);
  QWidget main;
  main.move(100, 200);
  TAboutBox box(&main);
  EXPECT_EQ(box.windowTitle(), "About");
  // The box is placed relative to its parent: 100 + 135 = 235 across and 200 + 45 = 245 down.
  EXPECT_EQ(box.pos(), QPoint(235, 245));
  auto* memo = Child<QPlainTextEdit>(&box, "Memo1");
  ASSERT_TRUE(memo);
  EXPECT_TRUE(memo->isReadOnly());
  const QStringList lines = memo->toPlainText().split('\n');
  ASSERT_EQ(lines.size(), 6);
  EXPECT_EQ(lines[1].toStdString(), ProgramVersionText + " T");
  // The answer depends on the account running the test, so the expected text is chosen by the same
  // check.
  EXPECT_EQ(lines[5].toStdString(),
            IsUserAnAdminCompat() ? "running with administrator rights" : "!!not running with administrator rights!!");
  auto* tabs = Child<QTabWidget>(&box, "PageControl1");
  ASSERT_TRUE(tabs);
  EXPECT_EQ(tabs->tabText(0), "GPS Settings");
  EXPECT_EQ(tabs->tabText(1), "License");
  EXPECT_TRUE(Child<QPlainTextEdit>(&box, "GpsSettingsMemo")->toPlainText().contains("4800 baud"));
  EXPECT_EQ(Child<QLabel>(&box, "Label2")->text(), "ZORVANT web site");
  EXPECT_EQ(Child<QLabel>(&box, "Label1")->text(), "e-mail");
  EXPECT_EQ(Child<QLabel>(&box, "Label3")->text(), "Patches and fixed bugs");
  EXPECT_EQ(Child<QLabel>(&box, "Label4")->text(), "Report errors");
  ASSERT_TRUE(Child<QLabel>(&box, "Image1"));
  ASSERT_TRUE(Child<QPushButton>(&box, "OKButton"));

  box.Label2Click();
  box.Label1Click();
  ASSERT_EQ(system.opened.size(), 2u);
  EXPECT_EQ(system.opened[0], MakerWebPage);
  // rfind with start 0 can only match at the front, so this tests for a prefix.
  EXPECT_EQ(system.opened[1].rfind("mailto:", 0), 0u);

  std::vector<std::string> shown;
  auto record = [&](void* w) {
    shown.push_back(static_cast<QDialog*>(w)->objectName().toStdString());
    return 0;
  };
  // One answer for each window opened below. An answer is used up per window, and the order of
  // names in shown proves which click opened which.
  prompt.ModalAnswer(record).ModalAnswer(record).ModalAnswer(record);
  box.Label3Click();
  // Emitting the signal tests the connection from the picture to its handler, which the direct
  // handler calls around it do not.
  emit Child<TClickLabel>(&box, "Image1")->clicked();
  box.Label4Click();
  EXPECT_EQ(shown, (std::vector<std::string>{"PatchForm", "PatchForm", "ErrorReportForm"}));
}

TEST(ErrorReport, ReportText) {
  // A field ends in two breaks and a bare carriage return. Four more breaks part the sender's data
  // from the memo, whose lines each become a paragraph of their own.
  EXPECT_EQ(BuildErrorReport("Ann", "ann@x.org", "QL880", {"line one", "two"}),
            "<html>\rfrom :Ann<br><br>\remail to :ann@x.org<br><br>\rGPS type :QL880<br><br>\r"
            "<br><br><br><br>\rline one<br><br>\rtwo<br><br>\r</html>");
}

TEST(ErrorReport, SendNeedsNameAndAt) {
  ScriptedPrompt prompt;
  FakeSystem system;
  TErrorReportForm form;
  EXPECT_EQ(form.windowTitle(), "Report your errors from ZORVANT");
  auto* name = Child<QLineEdit>(&form, "nameEdit");
  auto* mail = Child<QLineEdit>(&form, "mailEdit");
  auto* gps = Child<QLineEdit>(&form, "GPSEdit");
  auto* memo = Child<QPlainTextEdit>(&form, "Memo1");
  ASSERT_TRUE(name && mail && gps && memo && Child<QLabel>(&form, "emailLabel"));
  EXPECT_EQ(Child<QLabel>(&form, "emailLabel")->text().toStdString(), SupportMailAddress);

  name->setText("Ann");
  // There is no @ in this address, so Send must stop at the notice, open nothing and leave the
  // form unaccepted.
  mail->setText("ann.x.org");
  memo->setPlainText("it broke");
  prompt.Expect(prompt::Answer::Ok, "Fill in all fields");
  Child<QPushButton>(&form, "SendButton")->click();
  EXPECT_TRUE(system.opened.empty());
  EXPECT_EQ(form.result(), 0);
  EXPECT_EQ(memo->toPlainText(), "it broke");

  mail->setText("ann@x.org");
  gps->setText("QL880");
  Child<QPushButton>(&form, "SendButton")->click();
  ASSERT_EQ(system.opened.size(), 1u);
  // The link holds the report in encoded form, so the piece looked for is encoded the same way
  // first.
  EXPECT_NE(system.opened[0].find(MailtoEncode("from :Ann<br><br>")), std::string::npos);
  EXPECT_NE(system.opened[0].find(MailtoEncode("it broke<br><br>")), std::string::npos);
  EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST(ErrorReport, WithoutAMailProgramTheReportStays) {
  ScriptedPrompt prompt;
  FakeSystem system;
  // The fake still records the attempt in opened, but reports that it failed.
  system.openResult = false;
  TErrorReportForm form;
  // Shown without a modal loop, so isVisible can tell whether Send closed the form.
  form.show();
  Child<QLineEdit>(&form, "nameEdit")->setText("Ann");
  Child<QLineEdit>(&form, "mailEdit")->setText("ann@x.org");
  Child<QPlainTextEdit>(&form, "Memo1")->setPlainText("it broke");
  prompt.Expect(prompt::Answer::Ok, "No e-mail client available");
  Child<QPushButton>(&form, "SendButton")->click();
  EXPECT_EQ(system.opened.size(), 1u);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.result(), 0);
  EXPECT_EQ(Child<QLineEdit>(&form, "nameEdit")->text(), "Ann");
  EXPECT_EQ(Child<QLineEdit>(&form, "mailEdit")->text(), "ann@x.org");
  EXPECT_EQ(Child<QPlainTextEdit>(&form, "Memo1")->toPlainText(), "it broke");
  // The same click on the untouched fields now succeeds, so a failed attempt leaves nothing that
  // blocks the next.
  system.openResult = true;
  Child<QPushButton>(&form, "SendButton")->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_FALSE(form.isVisible());
}

TEST(PatchForm, VersionCaptionAndLimits) {
  const PatchVersionTexts v = PatchVersion("Title v1.4.4.26");
  EXPECT_TRUE(v.parsed);
  EXPECT_EQ(v.caption, "Program patches:");
  EXPECT_EQ(v.label.rfind("version : ", 0), 0u);
  // Without a version to parse, the raw title is appended to the caption instead.
  const PatchVersionTexts bad = PatchVersion("garbled");
  EXPECT_FALSE(bad.parsed);
  EXPECT_EQ(bad.caption, "Program patches: ..... garbled");

  ScriptedPrompt prompt;
  // Set before the form is built, as the labels are compared straight after construction.
  GpsConnection.Com.uploadMaxWP = 200;
  GpsConnection.Com.uploadMaxRoute = 20;
  TPatchForm form;
  EXPECT_EQ(Child<QLabel>(&form, "Label4")->text(), "upload WP 200");
  EXPECT_EQ(Child<QLabel>(&form, "Label5")->text(), "upload ROUTE 20");
  EXPECT_EQ(Child<QLabel>(&form, "Label6")->text().toStdString(), "WP per ROUTE " + std::to_string(MaxRoutePoints));
  EXPECT_EQ(Child<QLabel>(&form, "Label7")->toolTip(), "change in zorvant.ini file");
  EXPECT_EQ(Child<QPlainTextEdit>(&form, "Memo1")->toPlainText().split('\n')[0],
            "1.4.4.26 jun 19, 2016 TRACK record tweaks and AIS receiving improved");
  EXPECT_EQ(Child<QLabel>(&form, "Label1")->text(), "Report your errors...");
}

// The loader window end to end: download from a loopback server, the real
// converter of this build, the failures and the removal of the data.
#include "grib/GribLoadForm.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bzlib.h>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "HttpServer.h"
#include "converter/decoder/TemporaryName.h"
#include "WriteFailure.h"
#include "QtTestSupport.h"
#include "core/Datalib.h"
#include "core/Filelib.h"
#include "core/IniFile.h"
#include "core/MainMessages.h"
#include "core/Paths.h"
#include "core/TextFile.h"
#include "grib/GribLoad.h"
#include "grib/dd_grib.h"
#include "ui/QtServices.h"
#include "ui/QtText.h"

namespace {

// Every main-window message in order.
class MessageLog final : public MainMessageReceiver {
 public:
  // The code and its parameter are kept as one pair in arrival order, so a test can compare the
  // whole sequence with a literal list, and an extra, missing or swapped message fails it.
  void WMUser(int32_t code, int32_t lParam) override { got.emplace_back(code, lParam); }
  std::vector<std::pair<int32_t, int32_t>> got;
};

// Signal 0 delivers nothing and only asks whether the process exists. ESRCH is the one error that
// means gone; a process that may not be signalled (EPERM) still exists and gives false.
bool Gone(int pid) {
  if (::kill(pid, 0) != 0) return errno == ESRCH;
  // A zombie waiting for a parent that never reaps is gone as well.
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // The command name stands in parentheses and may itself hold spaces or a closing parenthesis, so
  // the last one is searched for. The state letter follows after one space: in "123 (sleep) Z 1"
  // the parenthesis is at index 10 and the Z at 12. An empty text gives false, which makes a
  // polling caller ask again.
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// A program folder with "GRIBDATA", a served folder, a fake system that
// starts children for real and the Qt event wait; the child gets
// ZORVANT_PROGRAM_DIR and QT_QPA_PLATFORM only from the loader.
class GribRoad : public ::testing::Test {
 protected:
  // Puts the process-wide settings into a known state and remembers the old ones, since the tests
  // of one binary share these globals. A failed ASSERT here makes GoogleTest skip the test body
  // but still run TearDown.
  void SetUp() override {
    // The flag is kept beside the value because a variable set to an empty string and one not set
    // at all must be restored differently. Removing both here matters because a started child
    // inherits this environment.
    for (auto& [name, value, had] : saved_) {
      const char* env = std::getenv(name);
      had = env != nullptr;
      if (env) value = env;
      unsetenv(name);
    }
    oldHost_ = GribServerHost;
    oldConverter_ = GribConverterFile;
    oldTimeout_ = GribConverterTimeoutMs;
    paths::SetProgramDir(program_.path());
    ASSERT_EQ(mkdir(program_.file("GRIBDATA").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(served_.file("wind").c_str(), 0755), 0);
    GribConverterFile = AEOLYX_BINARY;
    CurrentGrib.reset();
    GribAvailable = false;
    // Install hands back the wait that was active before, which TearDown needs in order to put it
    // back.
    previousWait_ = ewait::Install(&qtWait_);
    system_.realChildren = true;
  }
  // The event wait goes back first because qtWait_ is a member of the fixture: once the fixture is
  // destroyed, a global that still pointed to it would dangle. The forecast is dropped here too,
  // so that none passes from one test to the next.
  void TearDown() override {
    ewait::Install(previousWait_);
    server_.reset();
    endless_.reset();
    CurrentGrib.reset();
    GribAvailable = false;
    GribServerHost = oldHost_;
    GribConverterFile = oldConverter_;
    GribConverterTimeoutMs = oldTimeout_;
    for (auto& [name, value, had] : saved_)
      if (had) setenv(name, value.c_str(), 1);
    paths::SetProgramDir("");
  }
  // Starts a server on the served folder and points the loader to it. An empty argument writes no
  // file, so the request gets a 404 unless the caller put a file there itself, as the Empty row
  // does. A second call overwrites the file and replaces the server, and with it the port in
  // GribServerHost.
  void Serve(const std::string& bz2) {
    if (!bz2.empty()) WriteFile(served_.file("wind/Atlantic.wind.grb.bz2"), bz2);
    server_ = std::make_unique<HttpServer>(served_.path());
    // A failed ASSERT leaves only this helper, not the calling test, which then goes on with the
    // old GribServerHost.
    ASSERT_TRUE(server_->started());
    GribServerHost = "127.0.0.1:" + std::to_string(server_->port());
  }
  // An earlier forecast named "Canada.wind.grb.bz2", loaded.
  TGRIBClass* LoadEarlierForecast() {
    // The files are written and renamed in the summary before the object is built, because the
    // forecast takes its name from there. The other name is what lets a test tell this forecast
    // from the downloaded Atlantic one.
    WriteFile(program_.file("ZORVANT_grib.dat"), ReadFile(TestData("charts/aeolyx_uv/ZORVANT_grib.dat")));
    WriteFile(program_.file("ZORVANT_grib.INI"), ReadFile(TestData("charts/aeolyx_uv/ZORVANT_grib.INI")));
    IniFile ini(program_.file("ZORVANT_grib.INI"));
    ini.WriteString("data", "gribfile", "Canada.wind.grb.bz2");
    EXPECT_TRUE(ini.Save());
    CurrentGrib = std::make_unique<TGRIBClass>(program_.file("ZORVANT_grib.dat"), true);
    EXPECT_EQ(CurrentGrib->Count(), 1);
    GribAvailable = true;
    // CurrentGrib stays the owner. Callers use the pointer only to compare it later with
    // CurrentGrib.get(), which shows that the very same object survived; it must not be
    // dereferenced after a load that may have replaced the forecast.
    return CurrentGrib.get();
  }
  // A converter script in the program folder, found there first.
  void FakeConverter(const std::string& body) {
    // WriteFile makes a plain file, so the execute bit has to be added before the loader can start
    // it. Clearing GribConverterFile, which SetUp pointed to the real binary, is what makes the
    // lookup fall back to the program folder.
    const std::string path = program_.file("aeolyx");
    WriteFile(path, "#!/bin/sh\n" + body);
    ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
    GribConverterFile.clear();
  }
  // Sends a real mouse click instead of calling the handler, so the signal connection is tested as
  // well. The rectangle is in viewport coordinates, hence the viewport as target. The event is
  // delivered synchronously: the download and conversion have ended when this returns, and callers
  // check results or measure time right after it.
  static void ClickRow(TGribLoaderForm& form, int row) {
    QListWidget* list = form.ListBox1;
    const QRect r = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
  }
  bool Exists(const char* name) const { return tf::FileExists(program_.file(name)); }

  // The folders are declared before the servers, and members are destroyed in reverse order, so
  // the folders outlive whatever still reads from them.
  TempDir program_;
  TempDir served_;
  std::unique_ptr<HttpServer> server_;
  SilentServer silent_;
  std::unique_ptr<EndlessServer> endless_;
  FakeSystem system_;
  QtEventWait qtWait_;

 private:
  // Name, old value and whether the variable was set at all; SetUp fills the last two and TearDown
  // reads them.
  std::tuple<const char*, std::string, bool> saved_[2] = {{"ZORVANT_PROGRAM_DIR", "", false},
                                                          {"QT_QPA_PLATFORM", "", false}};
  std::string oldHost_, oldConverter_;
  int32_t oldTimeout_ = 0;
  ewait::EventWait* previousWait_ = nullptr;
};

TEST_F(GribRoad, DownloadConvertAndShowThroughTheDialog) {
  // Stops at once with the path when the converter has not been built, instead of failing later in
  // a dozen label checks.
  ASSERT_TRUE(tf::FileExists(AEOLYX_BINARY)) << AEOLYX_BINARY;
  Serve(ReadFile(TestData("gribload/wind.grb.bz2")));
  ScriptedPrompt prompts;
  MessageLog log;
  ScopedMainMessageReceiver receiver(&log);
  {
    TGribLoaderForm form;
    EXPECT_EQ(form.objectName(), "GribLoaderForm");
    EXPECT_EQ(form.windowTitle(), "GRIB File Loader");
    // Fatal on purpose: the loop below dereferences item(i), which is null for a row that does not
    // exist.
    ASSERT_EQ(form.ListBox1->count(), GribRegionCount);
    for (int i = 0; i < GribRegionCount; ++i)
      EXPECT_EQ(FromQ(form.ListBox1->item(i)->text()), GribRegions[i].Text) << i;
    EXPECT_EQ(form.Label4->text().toStdString(), "http://" + GribServerHost + "/wind/");
    EXPECT_TRUE(form.BitBtn2->isHidden());
    form.show();
    // Row 1 is the region whose file is Atlantic.wind.grb.bz2, the one name that Serve provides.
    // This single click runs the chain from the download to the loaded forecast, and everything
    // checked after it is its result.
    ClickRow(form, 1);

    // Byte for byte the known uncompressed file, both as the converter's input and in the archive,
    // while the compressed download is gone: it is needed no longer once it has been unpacked.
    EXPECT_EQ(ReadFile(program_.file("grib.grb")), ReadFile(TestData("grib/wind.grb")));
    EXPECT_FALSE(Exists("Atlantic.wind.grb.bz2"));
    EXPECT_EQ(ReadFile(program_.file("GRIBDATA/Atlantic.wind.grb")), ReadFile(TestData("grib/wind.grb")));
    EXPECT_EQ(form.Label9->text(), "Stored in GRIBDATA folder:");
    EXPECT_EQ(form.Label6->text(), "Atlantic.wind.grb.bz2");
    EXPECT_EQ(form.Label7->text(), "Atlantic.wind.grb");
    // A Qt progress bar starts with a maximum of 100, so a larger one proves that the loader set
    // the range itself. The value must also reach that maximum, so the bar does not stop short on
    // success.
    EXPECT_GT(form.ProgressBar1->maximum(), 100);
    EXPECT_EQ(form.ProgressBar1->value(), form.ProgressBar1->maximum());
    EXPECT_EQ(IniFile(program_.file("ZORVANT_grib.INI")).ReadString("data", "gribfile", ""), "Atlantic.wind.grb.bz2");
    // The loader notes a pending download in this section of the summary. A loaded forecast must
    // not keep it, since it marks a pair that has not been taken over yet.
    EXPECT_FALSE(IniFile(program_.file("ZORVANT_grib.INI")).SectionExists(GribDownloadSection));
    ASSERT_NE(CurrentGrib, nullptr);
    ASSERT_EQ(CurrentGrib->Count(), 3);
    const TGRIBRec& first = *CurrentGrib->Oldest();
    // The optional values are tested before they are dereferenced, and fatally, because the next
    // lines read the first node.
    ASSERT_TRUE(first.values && !first.values->empty());
    double speed, direction;
    int32_t force;
    WindFromUV(&(*first.values)[0], speed, direction, force);
    EXPECT_DOUBLE_EQ(speed, 5.0);
    EXPECT_DOUBLE_EQ(direction, 270.0);
    EXPECT_EQ(force, 3);
    EXPECT_EQ(form.Label10->text(), "GRIB : Atlantic.wind.grb.bz2 downloaded.");
    EXPECT_EQ(form.Label11->text(), "Nr of records in GRIB = 3");
    EXPECT_TRUE(GribAvailable);
    for (QPushButton* b : {form.BitBtn2, form.BitBtn3, form.BitBtn4}) EXPECT_TRUE(b->isVisible());
    EXPECT_TRUE(form.ListBox1->isHidden());
    EXPECT_TRUE(form.BitBtn1->isEnabled());

    // Brings the region list back after a result was shown. The failure test uses the same button
    // to prove that another download can be chosen.
    form.BitBtn3->click();
    EXPECT_TRUE(form.ListBox1->isVisible());
    EXPECT_TRUE(form.ListBox1->isEnabled());
    EXPECT_TRUE(form.BitBtn2->isHidden());
  }
  // The form has been destroyed by now, so this list covers its whole life, from construction to
  // destruction. The load panel is hidden again before the forecast label goes on.
  EXPECT_EQ(log.got, (std::vector<std::pair<int32_t, int32_t>>{{MsgGribLabelOff, 0},
                                                               {MsgShowLoadPanel, 3},
                                                               {MsgHideLoadPanel, 0},
                                                               {MsgGribLabelOff, 0},
                                                               {MsgGribLabelOn, 0}}));
  EXPECT_EQ(system_.beeps, 1);
  ASSERT_EQ(system_.starts.size(), 1u);
}

// The fake converter writes down how it was started, one file for each property, and ends without
// a dump. The checks then compare those files with what the loader promises to a converter.
TEST_F(GribRoad, ConverterStartArgumentsFolderEnvironmentAndGroup) {
  Serve(ReadFile(TestData("gribload/wind.grb.bz2")));
  const std::string out = program_.path();
  // The quoted "$@" keeps an argument with spaces whole, so args.txt has one line for each
  // argument. In /proc/PID/stat the fifth field is the process group; cutting at spaces works
  // because the script's name, aeolyx, has none. The shell expands $$ before it starts cut, so the
  // entry read is the script's own and not that of cut.
  FakeConverter("for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out +
                "args.txt'\n"
                "pwd > '" +
                out +
                "cwd.txt'\n"
                "printf '%s\\n%s\\n' \"$QT_QPA_PLATFORM\" \"$ZORVANT_PROGRAM_DIR\" > '" +
                out +
                "env.txt'\n"
                "echo $$ > '" +
                out +
                "pid.txt'\n"
                "cut -d' ' -f5 /proc/$$/stat > '" +
                out + "pgid.txt'\n");
  EXPECT_EQ(GribConverterPath(), program_.file("aeolyx"));
  ScriptedPrompt prompts;
  GribLoaderLogic loader;
  loader.FormCreate();
  loader.ListBox1Click(1);
  // Both file names are relative, so the arguments are right only together with the working folder
  // checked next.
  EXPECT_EQ(ReadFile(program_.file("args.txt")), "grib.grb\n-q\n-d\nall\n-text\n-ini\n-o\nZORVANT_grib.dat\n");
  // The temporary folder may lie behind a symbolic link, and pwd may print the resolved path
  // without the closing slash. realpath gives the same form, so the two can be compared.
  char real[PATH_MAX];
  ASSERT_NE(realpath(program_.path().c_str(), real), nullptr);
  EXPECT_EQ(ReadFile(program_.file("cwd.txt")), std::string(real) + "\n");
  EXPECT_EQ(ReadFile(program_.file("env.txt")), "offscreen\n" + program_.path() + "\n");
  const std::string pid = ReadFile(program_.file("pid.txt"));
  ASSERT_FALSE(pid.empty());
  // A group number equal to its own process number means that the converter leads a new group.
  // That lets the loader stop it together with its children, which the Hangs row depends on, and
  // the next check makes sure that the test's own group is a different one.
  EXPECT_EQ(ReadFile(program_.file("pgid.txt")), pid);
  EXPECT_NE(std::stoi(pid), static_cast<int>(getpgrp()));
  // The script wrote no dump: nothing to load.
  EXPECT_EQ(loader.View.Label11, "Nr of records in GRIB =  not available");
}

// One way for the chain to break, with what the window, the message box and the folder must show
// afterwards. The kind selects the set-up in the test body; the other fields are expectations.
struct FailureRow {
  const char* name;
  // NotFound, Empty, Silent, Trickle and OverCap fail in the download, Truncated fails while
  // decompressing, and NoConverter, ExitEight and Hangs fail in the conversion.
  enum Kind { NotFound, Empty, Truncated, NoConverter, ExitEight, Hangs, Silent, Trickle, OverCap } kind;
  const char* label6;
  const char* label7;
  const char* label10;
  const char* label11;
  bool keepsForecast;  // the earlier store and its files stay
  bool decompressed;   // "grib.grb" is there
  const char* box;     // the one message, with the earlier forecast; "" none
};

// The ending of a failure message while an earlier forecast remains. Time and name come from the
// files that LoadEarlierForecast writes, so this text has to change together with them.
const char* const kEarlierShown =
    "\r\rThe earlier forecast of 2024-06-01 12:00 UTC (Canada.wind.grb.bz2) is still shown.";

class GribFailure : public GribRoad, public ::testing::WithParamInterface<FailureRow> {};

// Each row sets up one failure on top of a loaded earlier forecast, clicks the region once, and
// checks that forecast, its files, the archive and the window. While the click runs, a timer
// disturbs the form, which proves both that events are still handled and that nothing can
// interrupt the work.
TEST_P(GribFailure, LeavesNoStaleForecastAndTheDialogUsable) {
  const FailureRow& row = GetParam();
  const std::string bz = ReadFile(TestData("gribload/wind.grb.bz2"));
  const std::string out = program_.path();
  switch (row.kind) {
    case FailureRow::NotFound: Serve(""); break;
    // The empty file is written directly because Serve takes an empty text as "no file". The
    // server then finds the file and answers with no bytes, which has to be told apart from the
    // 404 of NotFound.
    case FailureRow::Empty:
      WriteFile(served_.file("wind/Atlantic.wind.grb.bz2"), "");
      Serve("");
      break;
    // A bzip2 stream closes with a 6-byte end mark and a 4-byte checksum, so without the last 10
    // bytes the decompressor runs out of input before the end of the stream. That is bzlib's
    // BZ_UNEXPECTED_EOF, the -7 in the expected message.
    case FailureRow::Truncated: Serve(bz.substr(0, bz.size() - 10)); break;
    case FailureRow::NoConverter:
      Serve(bz);
      GribConverterFile = program_.file("no-such-converter");
      break;
    case FailureRow::ExitEight:
      Serve(bz);
      // The script leaves a dump and a summary before it fails. They must be thrown away and the
      // earlier pair put back, so a check for the mere presence of the files would not be enough.
      FakeConverter(
          "printf '1 2 3' > ZORVANT_grib.dat\nprintf '[grib]\\r\\nnrec=2\\r\\n' > ZORVANT_grib.INI\nexit 8\n");
      break;
    case FailureRow::Hangs:
      Serve(bz);
      // Both the script and its background child sleep far longer than the 2000 ms limit. The two
      // process numbers are written down first, so that the end of the test can check that
      // stopping the converter took its child along.
      FakeConverter("sleep 60 &\necho $! > '" + out + "background.txt'\necho $$ > '" + out + "pid.txt'\nsleep 30\n");
      GribConverterTimeoutMs = 2000;
      break;
    case FailureRow::Silent: GribServerHost = "127.0.0.1:" + std::to_string(silent_.port()); break;
    // Trickle and OverCap use the same endless server with different arguments: in the first the
    // time limit of 2 s must end the download, in the second the size limit of 64 MB.
    case FailureRow::Trickle:
      endless_ = std::make_unique<EndlessServer>(100);
      GribServerHost = "127.0.0.1:" + std::to_string(endless_->port());
      break;
    case FailureRow::OverCap:
      endless_ = std::make_unique<EndlessServer>(0);
      GribServerHost = "127.0.0.1:" + std::to_string(endless_->port());
      break;
  }
  const bool transferLimited = row.kind == FailureRow::Silent || row.kind == FailureRow::Trickle;
  // The fixture does not save this limit, so it is put back by hand right after the click. Nothing
  // in between may leave the test early, such as a failed ASSERT, or the tests that follow would
  // run with 2 s.
  const int32_t savedLimit = DownloadTimeLimitS;
  if (transferLimited) DownloadTimeLimitS = 2;
  TGRIBClass* earlier = LoadEarlierForecast();
  // A text that no download here could produce, so finding it again proves that the archived copy
  // was not touched.
  WriteFile(program_.file("GRIBDATA/Atlantic.wind.grb"), "archived earlier");
  ScriptedPrompt prompts;
  if (*row.box) prompts.Expect(prompt::Answer::Ok, row.box);

  TGribLoaderForm form;
  form.show();
  // Counts the timer's ticks during the click. They can come only if the loader lets Qt handle
  // events while it waits, so the count measures whether the window stays alive.
  int ticks = 0;
  QTimer timer;
  timer.setInterval(100);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    ++ticks;
    // A second click and a close while the first click runs are refused.
    form.ListBox1Click(2);
    // Escape reaches a dialog through reject and the window frame through close, so both ways out
    // are tried. That the form is still visible after the click shows that they were refused.
    form.reject();
    form.close();
  });
  timer.start();
  const auto t0 = std::chrono::steady_clock::now();
  ClickRow(form, 1);
  const auto waitedMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  timer.stop();
  DownloadTimeLimitS = savedLimit;
  if (transferLimited) {
    // Slightly under the 2 s limit, to allow for coarse timers. The tick check below uses whole
    // numbers: a wait of 2000 ms asks for 2000 * 7 / 1000 = 14 of about 20 possible ticks.
    EXPECT_GE(waitedMs, 1900);
    // A 100 ms timer: ten ticks a second, with room for a loaded machine.
    EXPECT_GE(ticks, waitedMs * 7 / 1000);
  }
  if (row.kind == FailureRow::OverCap) {
    // The server counts what it sent, which can be ahead of what the loader has read because the
    // sockets buffer data. The 16 MB of room allows for that, while a loader that read on without
    // end would pass it.
    EXPECT_GE(endless_->sent(), GribDownloadMaxBytes);
    EXPECT_LT(endless_->sent(), GribDownloadMaxBytes + (16u << 20));
    // The partial download must not stay behind under a temporary name.
    for (const auto& e : std::filesystem::directory_iterator(program_.path()))
      EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  }

  // One box for a row that expects one, and no second one from the clicks and close attempts that
  // the timer made.
  EXPECT_EQ(prompts.Records().size(), *row.box ? 1u : 0u);
  if (*row.box && !prompts.Records().empty()) {
    const std::string& box = prompts.Records()[0].text;
    EXPECT_EQ(box.rfind("GRIB : Atlantic.wind.grb.bz2 not loaded: ", 0), 0u) << box;
    EXPECT_NE(box.find(kEarlierShown), std::string::npos) << box;
  }
  EXPECT_EQ(ReadFile(program_.file("GRIBDATA/Atlantic.wind.grb")), "archived earlier");
  EXPECT_EQ(form.Label6->text().toStdString(), row.label6);
  EXPECT_EQ(form.Label7->text().toStdString(), row.label7);
  EXPECT_EQ(form.Label10->text().toStdString(), row.label10);
  EXPECT_EQ(form.Label11->text().toStdString(), row.label11);
  EXPECT_TRUE(form.isVisible());
  // The timer asked for region 2 about ten times a second. More than one start would mean that one
  // of those clicks got through.
  EXPECT_LE(system_.starts.size(), 1u);
  ASSERT_NE(CurrentGrib, nullptr);
  EXPECT_EQ(GribAvailable, row.keepsForecast);
  if (row.keepsForecast) {
    // The same object and not merely an equal one: the forecast was never unloaded and read again.
    // The checks after it show that the files on disk still belong to it.
    EXPECT_EQ(CurrentGrib.get(), earlier);
    EXPECT_EQ(CurrentGrib->Count(), 1);
    EXPECT_EQ(CurrentGrib->GribFileName(), "Canada.wind.grb.bz2");
    EXPECT_EQ(ReadFile(program_.file("ZORVANT_grib.dat")), ReadFile(TestData("charts/aeolyx_uv/ZORVANT_grib.dat")));
    EXPECT_EQ(IniFile(program_.file("ZORVANT_grib.INI")).ReadString("data", "gribfile", ""), "Canada.wind.grb.bz2");
  } else {
    EXPECT_EQ(CurrentGrib->Count(), 0);
  }
  EXPECT_EQ(Exists("ZORVANT_grib.dat"), row.keepsForecast);
  EXPECT_EQ(Exists("ZORVANT_grib.INI"), row.keepsForecast);
  EXPECT_EQ(Exists("grib.grb"), row.decompressed);
  // While it converts, the loader keeps the earlier pair under these .old names. After a failure
  // they have to be renamed back, not copied, or a later start would find a pair set aside.
  EXPECT_FALSE(Exists("ZORVANT_grib.dat.old"));
  EXPECT_FALSE(Exists("ZORVANT_grib.INI.old"));
  EXPECT_FALSE(Exists("Atlantic.wind.grb.bz2"));
  EXPECT_FALSE(Exists("grib.grb.part"));

  EXPECT_TRUE(form.BitBtn1->isEnabled());
  // The window shows a result view without the list after some failures and keeps the list after
  // others. Either way the user must be able to reach an enabled list for another try.
  if (form.ListBox1->isHidden()) form.BitBtn3->click();
  EXPECT_TRUE(form.ListBox1->isVisible());
  EXPECT_TRUE(form.ListBox1->isEnabled());

  if (row.kind == FailureRow::Hangs) {
    const int pid = std::atoi(ReadFile(program_.file("pid.txt")).c_str());
    const int background = std::atoi(ReadFile(program_.file("background.txt")).c_str());
    ASSERT_GT(pid, 0);
    ASSERT_GT(background, 0);
    // ESRCH is demanded here, not just Gone: the converter is the loader's own child, and a zombie
    // would show that it was never waited for.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    // The background child has lost its parent, so another process has to reap it, which may take
    // a moment or never happen. It is polled for up to 100 * 20 ms = 2 s, and Gone accepts a
    // zombie.
    for (int i = 0; i < 100 && !Gone(background); ++i) usleep(20000);
    EXPECT_TRUE(Gone(background));
    EXPECT_GE(ticks, 10);
  }
  // With the work finished, the close that was refused during the click must succeed.
  form.BitBtn1->click();
  EXPECT_FALSE(form.isVisible());
}

// The box texts are fragments of the whole message. The "2 s" in them comes from the limits that
// the test body lowers, so both must be changed together. The last argument makes the kind's name
// the test name, which has to be unique and purely alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Rows, GribFailure,
    ::testing::Values(FailureRow{"NotFound", FailureRow::NotFound, "error: HTTP status 404", "error",
                                 "no GRIB file found", "no records in GRIB", true, false,
                                 "not loaded: the server has no such file (HTTP status 404)."},
                      FailureRow{"Empty", FailureRow::Empty, "error: empty answer", "error", "no GRIB file found",
                                 "no records in GRIB", true, false, "not loaded: the server sent an empty file."},
                      FailureRow{"Silent", FailureRow::Silent, "error: no answer", "error", "no GRIB file found",
                                 "no records in GRIB", true, false, "not loaded: the server gave no answer."},
                      FailureRow{"Trickle", FailureRow::Trickle, "error: not complete after 2 s", "error",
                                 "no GRIB file found", "no records in GRIB", true, false,
                                 "not loaded: the download is not complete after 2 s."},
                      FailureRow{"OverCap", FailureRow::OverCap, "error: larger than 64 MB", "error",
                                 "no GRIB file found", "no records in GRIB", true, false,
                                 "not loaded: the download is larger than 64 MB."},
                      FailureRow{"Truncated", FailureRow::Truncated, "Atlantic.wind.grb.bz2", "error",
                                 "no GRIB file found", "no records in GRIB", true, false,
                                 "not loaded: error -7: the download is cut short."},
                      FailureRow{"NoConverter", FailureRow::NoConverter, "Atlantic.wind.grb.bz2", "Atlantic.wind.grb",
                                 "GRIB : Atlantic.wind.grb.bz2 downloaded.", "Nr of records in GRIB =  not available",
                                 true, true, "no-such-converter is missing."},
                      FailureRow{"ExitEight", FailureRow::ExitEight, "Atlantic.wind.grb.bz2", "Atlantic.wind.grb",
                                 "GRIB : Atlantic.wind.grb.bz2 downloaded.", "Nr of records in GRIB =  not available",
                                 true, true, "not loaded: the converter ended with result 8."},
                      FailureRow{"Hangs", FailureRow::Hangs, "Atlantic.wind.grb.bz2", "Atlantic.wind.grb",
                                 "GRIB : Atlantic.wind.grb.bz2 downloaded.", "Nr of records in GRIB =  not available",
                                 true, true, "not loaded: the converter did not end within 2 s."}),
    [](const ::testing::TestParamInfo<FailureRow>& info) { return std::string(info.param.name); });

std::string Bzip2(const std::string& data) {
  // bzlib asks for an output buffer 1 % larger than the input plus 600 bytes to be sure that data
  // which does not compress fits; this gives a little more. For 648 bytes it is 648 + 6 + 1024 =
  // 1678.
  std::vector<char> out(data.size() + data.size() / 100 + 1024);
  unsigned int n = static_cast<unsigned int>(out.size());
  // The copy is needed because bzlib takes its source as a pointer to non-const characters.
  std::string in = data;
  // On entry n holds the size of the buffer and on return the length of the stream, which is why
  // the result is cut to n.
  EXPECT_EQ(BZ2_bzBuffToBuffCompress(out.data(), &n, in.data(), static_cast<unsigned int>(in.size()), 9, 0, 0), BZ_OK);
  return std::string(out.data(), n);
}

// ecCodes' values at a few nodes, one list of (lat, lon, value) per record.
std::vector<std::vector<std::array<double, 3>>> EcCodesPoints(const std::string& text) {
  std::vector<std::vector<std::array<double, 3>>> records;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // The heading starts a new list, so the position in the result is the record's position in the
    // file, counted from 0. The record numbers in the test rows rely on that.
    if (line.rfind("Latitude", 0) == 0) {
      records.emplace_back();
      continue;
    }
    std::array<double, 3> p{};
    std::istringstream fields(line);
    // A line before the first heading, or one without three numbers, is passed over. The test for
    // an empty result comes first because back() on an empty vector is undefined.
    if (!records.empty() && fields >> p[0] >> p[1] >> p[2]) records.back().push_back(p);
  }
  return records;
}

// The node of a record at a position, or null.
const GribValue* NodeAt(const TGRIBRec& rec, double lat, double lon) {
  // Nodes are counted from 1 for GribNodePosition but stored from 0, hence the k - 1 on return.
  // The search is linear, which is fast enough for the grids of the tests.
  for (int32_t k = 1; k <= rec.nx * rec.ny; ++k) {
    double la = 0, lo = 0;
    GribNodePosition(rec, k, la, lo);
    // The wanted longitude is folded into the loader's range first, because the same meridian can
    // be written in two ways, such as 350 and -10. Positions are computed, so they are compared
    // with a small tolerance and not for equality.
    if (std::fabs(la - lat) < 1e-6 && std::fabs(lo - GribLonFolded(lon)) < 1e-6)
      return &(*rec.values)[static_cast<size_t>(k - 1)];
  }
  return nullptr;
}

// Real files downloaded, decompressed, converted by this build's Aeolyx and
// loaded: what is shown is the file's own u and v at each node, and a file
// that gives no wind leaves the earlier forecast with its files.
TEST_F(GribRoad, RealFilesThroughTheWholeChain) {
  const char* const kNoWind = "GRIB : the file holds no usable wind (u and v on a latitude/longitude grid) !";
  const std::string bomb = std::string(
                               "GRIB : Atlantic.wind.grb.bz2 not loaded: converter result 8, too many values in "
                               "the file.") +
                           kEarlierShown;
  const char* const kBomb = bomb.c_str();
  // One forecast step that must be loaded, and where its two components lie in the file. In the
  // "levels" row, step 6 h takes u from record 0 and v from record 3; record 2, u at 700 hPa, is
  // used by no entry because it has no v.
  struct Shown {
    const char* forecast;
    size_t uRecord, vRecord;  // the file's records (from 0) of its u and v
  };
  // An empty shown list means that nothing may be loaded and the earlier forecast stays; points is
  // null in exactly those rows. The messages are the boxes expected, and a row can have both a
  // loaded forecast and a message.
  const struct {
    const char* name;
    std::string file;  // served, compressed here
    std::vector<Shown> shown;
    std::vector<const char*> messages;
    const char* points;
  } rows[] = {
      // u at 1000 hPa for 6 and 12 h, u at 700 hPa for 12 h, v at 1000 hPa
      {"levels",
       TestData("grib/uv_levels.grib"),
       {{"006hr fcst:", 0, 3}, {"012hr fcst:", 1, 4}},
       {"GRIB : the wind shown is at 1000 hPa, not at 10 m !"},
       "grib/uv_levels.points.txt"},
      {"u at 10 m, v at 850 hPa",
       TestData("grib/uv_10m_850.grib"),
       {},
       {"GRIB : u at 10 m and v at 850 hPa, no u and v of one level: not loaded !"},
       nullptr},
      {"three pressure levels",
       TestData("grib/uv_pressure.grib"),
       {},
       {"GRIB : u and v at 1000, 850 and 500 hPa, none at 10 m: not loaded !"},
       nullptr},
      {"three pressure levels and 10 m",
       TestData("grib/uv_pressure_10m.grib"),
       {{"006hr fcst:", 6, 7}},
       {},
       "grib/uv_pressure_10m.values.txt"},
      {"ECMWF 10 m beside 850 hPa",
       TestData("grib/uv_ecmwf_10m_850.grib"),
       {{"000hr fcst:", 2, 3}},
       {},
       "grib/uv_ecmwf_10m_850.values.txt"},
      {"300 hPa only",
       TestData("grib/uv_300.grib"),
       {{"000hr fcst:", 0, 1}, {"006hr fcst:", 2, 3}},
       {"GRIB : the wind shown is at 300 hPa, not at 10 m !"},
       "grib/uv_300.values.txt"},
      // u, pressure (about 101000), v per step
      {"pressure",
       TestData("grib/uvp.grib"),
       {{"006hr fcst:", 0, 2}, {"012hr fcst:", 3, 5}},
       {"GRIB : the wind shown is at 1000 hPa, not at 10 m !"},
       "grib/uvp.points.txt"},
      // the converter writes every value of a complex-packed field as undefined
      {"second-order packing",
       TestData("grib/uv_300_second_order.grib"),
       {},
       {"GRIB : u and v are undefined at every node (complex packing is not decoded), not loaded !"},
       nullptr},
      // a real-sized second-order file: its packed values do not fit the grid
      {"second-order packing, real-sized",
       TestData("grib/wind_second_order.grib"),
       {},
       {"GRIB : the values of 000hr fcst, 012hr fcst and 024hr fcst do not fit their grid (complex packing is not "
        "decoded), not loaded !"},
       nullptr},
      // steps 0 and 24 simple-packed, 12 second-order
      {"mixed packing",
       TestData("grib/wind_mixed_packing.grib"),
       {{"000hr fcst:", 0, 1}, {"024hr fcst:", 4, 5}},
       {"GRIB : the values of 012hr fcst do not fit its grid (complex packing is not decoded), left out !"},
       "grib/wind_mixed_packing.points.txt"},
      {"Lambert", TestData("grib/uv_lambert.grib"), {}, {kNoWind}, nullptr},
      {"polar stereographic", TestData("grib/uv_polar.grib"), {}, {kNoWind}, nullptr},
      {"rotated", TestData("grib/uv_rotated.grib"), {}, {kNoWind}, nullptr},
      {"temperature", TestData("grib/t2m.grib1"), {}, {kNoWind}, nullptr},
      {"corpus levels",
       std::string(ZORVANT_CORPUS) + "/grib1/" + "uv_on_different_levels.grib",
       {},
       {"GRIB : u and v at 1000, 700 and 500 hPa, none at 10 m: not loaded !"},
       nullptr},
      {"corpus Lambert", std::string(ZORVANT_CORPUS) + "/grib1/" + "lambert_grid.grib", {}, {kNoWind}, nullptr},
      // 20 constant 4096 x 4096 records: refused by Aeolyx, nothing to load
      {"bomb", "", {}, {kBomb}, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string grib = row.file.empty() ? "" : ReadFile(row.file);
    // Applies to any file that reads as empty, so a missing fixture skips its row silently instead
    // of failing.
    if (!row.file.empty() && grib.empty()) continue;  // no corpus beside this tree
    // The row without a file name is served from a stream that is stored compressed; the others
    // are compressed on the spot.
    Serve(row.file.empty() ? ReadFile(TestData("gribload/bomb.grb.bz2")) : Bzip2(grib));
    TGRIBClass* earlier = LoadEarlierForecast();
    WriteFile(program_.file("GRIBDATA/Atlantic.wind.grb"), "archived earlier");
    ScriptedPrompt prompts;
    for (const char* m : row.messages) prompts.Expect(prompt::Answer::Ok, m);
    GribLoaderLogic loader;
    loader.FormCreate();
    loader.ListBox1Click(1);
    EXPECT_EQ(prompts.Records().size(), row.messages.size());
    EXPECT_FALSE(Exists("ZORVANT_grib.dat.old"));
    EXPECT_FALSE(Exists("ZORVANT_grib.INI.old"));
    ASSERT_NE(CurrentGrib, nullptr);
    EXPECT_TRUE(GribAvailable);
    // Only a file whose forecast loaded replaces the archived copy, and the
    // window says stored only of that one.
    EXPECT_EQ(ReadFile(program_.file("GRIBDATA/Atlantic.wind.grb")), row.shown.empty() ? "archived earlier" : grib);
    EXPECT_EQ(loader.View.Label9, row.shown.empty() ? "Not stored (no forecast):" : "Stored in GRIBDATA folder:");
    if (row.shown.empty()) {
      EXPECT_EQ(CurrentGrib.get(), earlier);
      EXPECT_EQ(loader.View.Label11, "Nr of records in GRIB =  not available");
      EXPECT_EQ(ReadFile(program_.file("ZORVANT_grib.dat")), ReadFile(TestData("charts/aeolyx_uv/ZORVANT_grib.dat")));
      EXPECT_EQ(IniFile(program_.file("ZORVANT_grib.INI")).ReadString("data", "gribfile", ""), "Canada.wind.grb.bz2");
      // Nothing was loaded, so there are no nodes to compare, and row.points, which is null here,
      // is not touched.
      continue;
    }
    ASSERT_EQ(CurrentGrib->Count(), static_cast<int32_t>(row.shown.size()));
    EXPECT_EQ(CurrentGrib->GribFileName(), "Atlantic.wind.grb.bz2");
    const auto points = EcCodesPoints(ReadFile(TestData(row.points)));
    for (const Shown& s : row.shown) {
      const TGRIBRec* rec = CurrentGrib->FindByForecast(s.forecast);
      ASSERT_TRUE(rec && rec->values) << s.forecast;
      // Both indices are checked through the larger one before they are used on the reference
      // records.
      ASSERT_LT(std::max(s.uRecord, s.vRecord), points.size());
      // Component 0 is u and is compared with X, component 1 is v and is compared with Y.
      for (int component = 0; component < 2; ++component) {
        const auto& nodes = points[component == 0 ? s.uRecord : s.vRecord];
        // a few nodes, or every node of the grid
        ASSERT_TRUE(!nodes.empty() && nodes.size() <= rec->values->size()) << nodes.size();
        for (const auto& [lat, lon, value] : nodes) {
          const GribValue* node = NodeAt(*rec, lat, lon);
          ASSERT_NE(node, nullptr) << lat << " " << lon;
          // The tolerance is relative for large values and absolute for small ones: a value of 20
          // may differ by 0.0002, a value of 0.3 by 0.00001. A pressure of about 101000 taken for
          // v would be far outside it.
          EXPECT_NEAR(component == 0 ? node->X : node->Y, value, 1e-5 * std::max(1.0, std::fabs(value)))
              << s.forecast << " " << lat << " " << lon << (component == 0 ? " u" : " v");
        }
      }
    }
  }
}

// A download that holds no GRIB edition 1 record (an edition 2 file, a
// captive portal's page inside valid bzip2): the converter ends with result
// 8 and its reason; one box says why and which forecast is still shown, or
// that none is.
TEST_F(GribRoad, ADownloadWithoutAGrib1RecordIsToldWithWhatIsShown) {
  const char* const kNoGrib1 =
      "GRIB : Atlantic.wind.grb.bz2 not loaded: converter result 8, no GRIB edition 1 record in grib.grb (another "
      "GRIB edition, or no GRIB file at all).";
  // Valid bzip2 around a web page: decompression succeeds, so the converter is the first to see
  // that the content is wrong.
  const std::string portal =
      "<html><head><title>Marina WiFi</title></head><body><form action=\"/login\">Accept the terms to go "
      "on line <input type=\"submit\"></form></body></html>\n";
  const struct {
    const char* name;
    std::string grib;
  } rows[] = {
      {"edition 2", ReadFile(TestData("grib/uv_pressure_10m.grib2"))},
      {"portal page", portal},
  };
  for (const auto& row : rows) {
    // The case with a forecast runs first, so the other one has to delete the files it left and
    // drop the object before it can stand for a program with nothing loaded.
    for (const bool earlierShown : {true, false}) {
      SCOPED_TRACE(std::string(row.name) + (earlierShown ? ", an earlier forecast" : ", no forecast"));
      ASSERT_FALSE(row.grib.empty());
      Serve(Bzip2(row.grib));
      TGRIBClass* earlier = nullptr;
      if (earlierShown) {
        earlier = LoadEarlierForecast();
      } else {
        for (const char* f : {"ZORVANT_grib.dat", "ZORVANT_grib.INI"}) tf::DeleteFile(program_.file(f));
        CurrentGrib.reset();
      }
      ScriptedPrompt prompts;
      prompts.Expect(prompt::Answer::Ok, kNoGrib1);
      GribLoaderLogic loader;
      loader.FormCreate();
      loader.ListBox1Click(1);
      EXPECT_EQ(prompts.Pending(), 0u);
      ASSERT_EQ(prompts.Records().size(), 1u);
      const std::string& box = prompts.Records()[0].text;
      // Compares the end of the message with the expected closing sentence. The subtraction needs
      // a box at least as long as that sentence, which holds for the expected message, since its
      // first part alone is longer.
      EXPECT_EQ(box.substr(box.size() - (earlierShown ? std::string(kEarlierShown) : "\r\rNo forecast is shown.").size()),
                earlierShown ? std::string(kEarlierShown) : "\r\rNo forecast is shown.")
          << box;
      EXPECT_EQ(loader.View.Label11, "Nr of records in GRIB =  not available");
      if (earlierShown) {
        EXPECT_EQ(CurrentGrib.get(), earlier);
        EXPECT_EQ(ReadFile(program_.file("ZORVANT_grib.dat")), ReadFile(TestData("charts/aeolyx_uv/ZORVANT_grib.dat")));
      } else {
        EXPECT_TRUE(!CurrentGrib || CurrentGrib->Count() == 0);
      }
      EXPECT_FALSE(Exists("ZORVANT_grib.dat.old"));
      EXPECT_FALSE(Exists("ZORVANT_grib.INI.old"));
    }
  }
}

// Streams of a few bytes that decompress to far more than a file within the
// converter's bounds takes: refused while decompressing, with the earlier
// forecast, its files and the archived copy as they were.
TEST_F(GribRoad, DecompressionBombsAreRefusedAtTheBound) {
  // Ties the constant, 82 * 1048576 = 85983232 bytes, to the "82 MB" in the message below, so that
  // one cannot change without the other.
  EXPECT_EQ(GribDecompressedMaxBytes, (int64_t{82} << 20) + 0);
  for (const char* file : {"gribload/zeros.bz2", "gribload/records2m.bz2"}) {
    SCOPED_TRACE(file);
    const std::string bz = ReadFile(TestData(file));
    ASSERT_FALSE(bz.empty());
    Serve(bz);
    TGRIBClass* earlier = LoadEarlierForecast();
    WriteFile(program_.file("GRIBDATA/Atlantic.wind.grb"), "archived earlier");
    ScriptedPrompt prompts;
    prompts.Expect(prompt::Answer::Ok, std::string("GRIB : Atlantic.wind.grb.bz2 not loaded: larger than 82 MB when "
                                                   "uncompressed.") +
                                           kEarlierShown);
    GribLoaderLogic loader;
    loader.FormCreate();
    loader.ListBox1Click(1);
    EXPECT_EQ(prompts.Records().size(), 1u);
    EXPECT_EQ(CurrentGrib.get(), earlier);
    EXPECT_TRUE(GribAvailable);
    EXPECT_EQ(ReadFile(program_.file("GRIBDATA/Atlantic.wind.grb")), "archived earlier");
    EXPECT_EQ(ReadFile(program_.file("ZORVANT_grib.dat")), ReadFile(TestData("charts/aeolyx_uv/ZORVANT_grib.dat")));
    // Neither the finished file nor the partly written one may remain, and the converter must not
    // have been started on it.
    EXPECT_FALSE(Exists("grib.grb"));
    EXPECT_FALSE(Exists("grib.grb.part"));
    EXPECT_TRUE(system_.starts.empty());
    server_.reset();
  }
}

// A full disk while the download is decompressed, or while the converter
// writes its dump: told, and the earlier forecast, its files and the
// archived copy stay.
TEST_F(GribRoad, AFullDiskInTheChainKeepsTheEarlierForecast) {
  // The 252-byte download fits both limits, its 648 bytes only the second,
  // and the converter's 652-byte summary neither.
  for (const rlim_t limit : {400, 650}) {
    SCOPED_TRACE(limit);
    Serve(ReadFile(TestData("gribload/wind.grb.bz2")));
    TGRIBClass* earlier = LoadEarlierForecast();
    WriteFile(program_.file("GRIBDATA/Atlantic.wind.grb"), "archived earlier");
    // Read after the earlier forecast was set up, because LoadEarlierForecast changes the name in
    // the summary and the stored test file would no longer match.
    const std::string dump = ReadFile(program_.file("ZORVANT_grib.dat"));
    const std::string summary = ReadFile(program_.file("ZORVANT_grib.INI"));
    ScriptedPrompt prompts;
    prompts.Expect(prompt::Answer::Ok, "GRIB : Atlantic.wind.grb.bz2 not loaded: ");
    GribLoaderLogic loader;
    loader.FormCreate();
    {
      // The limit holds for the click alone, so the test's own files are not affected. A child
      // process inherits it, which is how the converter meets it too: with 650 the 648 bytes of
      // grib.grb still fit, but its 652-byte summary does not.
      const FileSizeLimit full(limit);
      loader.ListBox1Click(1);
    }
    EXPECT_EQ(prompts.Pending(), 0u);
    ASSERT_EQ(prompts.Records().size(), 1u);
    const std::string& box = prompts.Records()[0].text;
    EXPECT_NE(box.find(kEarlierShown), std::string::npos) << box;
    if (limit == 650) {
      EXPECT_NE(box.find("converter result 8, could not write " + program_.file("ZORVANT_grib.INI") +
                         ": the file-size limit is reached."),
                std::string::npos)
          << box;
    } else {
      // Here the limit of 400 already stops the decompressed file at 648 bytes. The -6 is bzlib's
      // BZ_IO_ERROR, so the converter is never started.
      EXPECT_NE(box.find("not loaded: error -6: no room for the file (the file-size limit is reached)."),
                std::string::npos)
          << box;
    }
    EXPECT_EQ(CurrentGrib.get(), earlier);
    EXPECT_TRUE(GribAvailable);
    EXPECT_EQ(ReadFile(program_.file("GRIBDATA/Atlantic.wind.grb")), "archived earlier");
    EXPECT_EQ(ReadFile(program_.file("ZORVANT_grib.dat")), dump);
    EXPECT_EQ(ReadFile(program_.file("ZORVANT_grib.INI")), summary);
    EXPECT_FALSE(Exists("grib.grb.part"));
    EXPECT_EQ(system_.starts.size(), limit == 650 ? 1u : 0u);
    // The fake system belongs to the fixture and serves both rounds; without this the second round
    // would also count the start of the first.
    system_.starts.clear();
    server_.reset();
  }
}

// The program ends while the converter runs; the converter ends by itself
// and leaves a whole pair. The next start names the new forecast by its
// server file, whether it is kept or gives way to the earlier one.
TEST_F(GribRoad, AConversionThatOutlivesTheProgramIsNamedAtTheNextStart) {
  // A count of 3 means that the new Atlantic forecast was taken, and 1 that the earlier one came
  // back. The refused file converts without error but has u and v at several pressure levels, none
  // of them at 10 m.
  const struct {
    const char* name;
    std::string bz2;
    bool earlier;
    int32_t count;   // the records shown after the start
    const char* box;  // the one box at start, "" none
  } rows[] = {
      {"kept, an earlier forecast", ReadFile(TestData("gribload/wind.grb.bz2")), true, 3, ""},
      {"kept, no earlier forecast", ReadFile(TestData("gribload/wind.grb.bz2")), false, 3, ""},
      {"refused", Bzip2(ReadFile(TestData("grib/uv_pressure.grib"))), true, 1,
       "GRIB : the forecast converted last (Atlantic.wind.grb.bz2) is not loaded:"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Serve(row.bz2);
    if (row.earlier) {
      LoadEarlierForecast();
    } else {
      for (const char* f : {"ZORVANT_grib.dat", "ZORVANT_grib.INI"}) tf::DeleteFile(program_.file(f));
    }
    {
      // Goes only as far as the finished conversion and then destroys the loader without loading
      // the result. That leaves the folder as it would be if the program had ended at this point.
      GribLoaderLogic loader;
      loader.FormCreate();
      ASSERT_TRUE(loader.FetchGribFile(loader.BaseAddress(), "Atlantic.wind.grb.bz2", "Atlantic.wind.grb"));
      ASSERT_TRUE(loader.WaitForConverter()) << loader.ConverterFailure();
    }
    // With the object gone, the start has nothing but the files in the folder to go by.
    CurrentGrib.reset();
    ScriptedPrompt prompts;
    if (*row.box) prompts.Expect(prompt::Answer::Ok, row.box);
    CurrentGrib = LoadStartForecast();
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(prompts.Records().size(), *row.box ? 1u : 0u);
    ASSERT_NE(CurrentGrib, nullptr);
    EXPECT_EQ(CurrentGrib->Count(), row.count);
    EXPECT_EQ(CurrentGrib->GribFileName(), *row.box ? "Canada.wind.grb.bz2" : "Atlantic.wind.grb.bz2");
    EXPECT_FALSE(Exists("ZORVANT_grib.dat.old"));
    EXPECT_FALSE(Exists("ZORVANT_grib.INI.old"));
    // The summary kept names the file as the loader names it.
    const IniFile summary(program_.file("ZORVANT_grib.INI"));
    // The name and the absent download section together show that the start finished what the
    // loader had begun: the pair is now an ordinary forecast, whichever one was kept.
    EXPECT_EQ(summary.ReadString("data", "gribfile", ""), CurrentGrib->GribFileName());
    EXPECT_FALSE(summary.SectionExists(GribDownloadSection));
    server_.reset();
  }
}

// A converter stopped at the time limit, or one that ended with the program
// before it finished, leaves no temporary dump or summary in the program
// folder; other files of like names stay.
TEST_F(GribRoad, AStoppedConversionLeavesNoTemporaryFiles) {
  // Some 15 million values: the converter of this build takes far longer
  // than the limit to write their dump.
  std::string big;
  const std::string one = ReadFile(TestData("grib/fields_with_missing_values.grib"));
  ASSERT_FALSE(one.empty());
  // GRIB messages simply follow one another in a file, so repeating a whole file gives a larger
  // valid one.
  for (int i = 0; i < 450; ++i) big += one;
  Serve(Bzip2(big));
  LoadEarlierForecast();
  GribConverterTimeoutMs = 3000;
  ScriptedPrompt prompts;
  prompts.Expect(prompt::Answer::Ok, "not loaded: the converter did not end within 3 s.");
  GribLoaderLogic loader;
  loader.FormCreate();
  loader.ListBox1Click(1);
  EXPECT_EQ(prompts.Pending(), 0u);
  // Collects everything that begins like the forecast files except the two themselves, so a pair
  // left under .old names would be found as well. Sorted, because the order of a directory listing
  // is not defined.
  auto temporaries = [this] {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(program_.path())) {
      const std::string name = e.path().filename().string();
      if (name.rfind("ZORVANT_grib.", 0) == 0 && name != "ZORVANT_grib.dat" && name != "ZORVANT_grib.INI")
        found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    return found;
  };
  EXPECT_EQ(temporaries(), std::vector<std::string>{});

  // What a converter that ended with the program left, at the next start,
  // beside the user's own copies: only names with the converter's mark go.
  const std::string mark = grib::TemporaryMark;
  // The first two names carry the converter's mark and must go. The others must stay, above all
  // the last one, which has a similar random ending but no mark: a clean-up that went by the
  // ending alone would delete it.
  for (const std::string& name : {"ZORVANT_grib.dat" + mark + "a1B2c3", "ZORVANT_grib.INI" + mark + "Zz9yY8",
                                  std::string("ZORVANT_grib.dat.mine"), std::string("ZORVANT_grib.dat.backup"),
                                  std::string("ZORVANT_grib.INI.backup"), std::string("ZORVANT_grib.dat.a1B2c3")})
    WriteFile(program_.file(name), "part");
  CurrentGrib = LoadStartForecast();
  // Sorted by bytes, so the upper-case INI name comes before the lower-case dat names.
  EXPECT_EQ(temporaries(), (std::vector<std::string>{"ZORVANT_grib.INI.backup", "ZORVANT_grib.dat.a1B2c3",
                                                     "ZORVANT_grib.dat.backup", "ZORVANT_grib.dat.mine"}));
  for (const char* name : {"ZORVANT_grib.dat.backup", "ZORVANT_grib.INI.backup"})
    EXPECT_EQ(ReadFile(program_.file(name)), "part");
  ASSERT_NE(CurrentGrib, nullptr);
  EXPECT_EQ(CurrentGrib->GribFileName(), "Canada.wind.grb.bz2");
}

// The converter's result is the last line of its error file, whatever its
// line ends.
TEST_F(GribRoad, TheConverterResultIsTheErrorFilesLastLine) {
  // The backslashes are doubled so that the sequences reach the script as text and its printf
  // turns them into line ends. The third value gives two characters for each line end, so blank
  // lines are easy to miscount.
  for (const char* end : {"\\n", "\\r", "\\r\\n"}) {
    SCOPED_TRACE(end);
    const std::string e = end;
    // The result line is followed by two line ends, so the last line that counts is the last one
    // with text in it, and not the empty remainder after the final line end.
    FakeConverter("printf 'TEGLAR" + e + "date" + e + e + "8, ran out of data or bad file" + e + e +
                  "' > \"$ZORVANT_PROGRAM_DIR/error.txt\"\nexit 8\n");
    Serve(ReadFile(TestData("gribload/wind.grb.bz2")));
    GribLoaderLogic loader;
    loader.FormCreate();
    ASSERT_TRUE(loader.FetchGribFile(loader.BaseAddress(), "Atlantic.wind.grb.bz2", "Atlantic.wind.grb"));
    EXPECT_FALSE(loader.WaitForConverter());
    EXPECT_EQ(loader.ConverterFailure(), "converter result 8, ran out of data or bad file");
    server_.reset();
  }
}

// What the program folder holds of the forecast files, as the start reads
// it, and what the start keeps of each.
TEST_F(GribRoad, WhatTheFolderHoldsAtStart) {
  const std::string whole = ReadFile(TestData("charts/aeolyx_uv/ZORVANT_grib.INI"));
  const std::string dump = ReadFile(TestData("charts/aeolyx_uv/ZORVANT_grib.dat"));
  // The summary as it stands before the converter has written its own: it holds nothing but the
  // name of the file on its way. In a finished new pair the converter's sections follow it, as in
  // the pending + whole row.
  const std::string pending = "[download]\r\ngribfile=Atlantic.wind.grb.bz2\r\n";
  // Each row gives the files found, the state they must be recognised as, and the files that
  // remain after the start. Two remaining files mean that a forecast is kept; none or a lone dump
  // means that there is none.
  const struct {
    const char* name;
    std::vector<std::pair<const char*, std::string>> files;
    GribFolder holds;
    std::vector<const char*> afterStart;  // the files left by the start
  } rows[] = {
      {"nothing", {}, GribFolder::Nothing, {}},
      {"a forecast", {{"ZORVANT_grib.dat", dump}, {"ZORVANT_grib.INI", whole}}, GribFolder::Forecast,
       {"ZORVANT_grib.INI", "ZORVANT_grib.dat"}},
      // the converter had not written its dump
      {"set aside only",
       {{"ZORVANT_grib.dat.old", dump}, {"ZORVANT_grib.INI.old", whole}, {"ZORVANT_grib.INI", pending}},
       GribFolder::SetAsideOnly,
       {"ZORVANT_grib.INI", "ZORVANT_grib.dat"}},
      {"a whole new pair",
       {{"ZORVANT_grib.dat.old", dump},
        {"ZORVANT_grib.INI.old", whole},
        {"ZORVANT_grib.dat", dump},
        {"ZORVANT_grib.INI", pending + whole}},
       GribFolder::NewPair,
       {"ZORVANT_grib.INI", "ZORVANT_grib.dat"}},
      // the converter ended between its dump and its summary
      {"a dump without its summary, set aside",
       {{"ZORVANT_grib.dat.old", dump}, {"ZORVANT_grib.INI.old", whole}, {"ZORVANT_grib.dat", "1 1\r\n0\r\n"},
        {"ZORVANT_grib.INI", pending}},
       GribFolder::DumpWithoutSummary,
       {"ZORVANT_grib.INI", "ZORVANT_grib.dat"}},
      {"a dump without its summary", {{"ZORVANT_grib.dat", dump}}, GribFolder::DumpWithoutSummary,
       {"ZORVANT_grib.dat"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A folder of its own for each row, so nothing left by one state can change how the next one
    // is recognised.
    TempDir folder;
    paths::SetProgramDir(folder.path());
    for (const auto& [name, text] : row.files) WriteFile(folder.file(name), text);
    EXPECT_EQ(WhatGribFolderHolds(), row.holds);
    ScriptedPrompt prompts;
    CurrentGrib = LoadStartForecast();
    // These states are repaired without a question or a message to the user.
    EXPECT_EQ(prompts.Records().size(), 0u);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(folder.path())) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, std::vector<std::string>(row.afterStart.begin(), row.afterStart.end()));
    // What the start kept is the earlier forecast, or the new one named.
    EXPECT_EQ(CurrentGrib != nullptr && CurrentGrib->Count() > 0, row.afterStart.size() == 2);
    if (row.afterStart.size() == 2) {
      // In the row where a half-finished dump lay beside the earlier pair, this proves that the
      // old dump came back and the new one was dropped.
      EXPECT_EQ(ReadFile(folder.file("ZORVANT_grib.dat")), dump);
      const IniFile summary(folder.file("ZORVANT_grib.INI"));
      EXPECT_TRUE(summary.ValueExists("grib", "nrec"));
      EXPECT_FALSE(summary.SectionExists(GribDownloadSection));
    }
    CurrentGrib.reset();
  }
  // The last folder of the loop is deleted by now, so the rest of the test needs the fixture's own
  // folder again.
  paths::SetProgramDir(program_.path());

  // A real conversion, as the loader starts it, leaves a whole new pair
  // beside the set-aside one.
  Serve(ReadFile(TestData("gribload/wind.grb.bz2")));
  LoadEarlierForecast();
  GribLoaderLogic loader;
  loader.FormCreate();
  ASSERT_TRUE(loader.FetchGribFile(loader.BaseAddress(), "Atlantic.wind.grb.bz2", "Atlantic.wind.grb"));
  ASSERT_TRUE(loader.WaitForConverter()) << loader.ConverterFailure();
  // Checked before anything loads the result. It ties the hand-made files of the rows above to
  // what a real conversion leaves behind.
  EXPECT_EQ(WhatGribFolderHolds(), GribFolder::NewPair);
}

// The archive copy of a loaded file fails (a folder holds its name): the
// forecast is shown, and the window says that the file is not stored, with no
// word about a database.
TEST_F(GribRoad, AFailedArchiveCopyIsToldInTheWindow) {
  Serve(ReadFile(TestData("gribload/wind.grb.bz2")));
  ASSERT_EQ(mkdir(program_.file("GRIBDATA/Atlantic.wind.grb").c_str(), 0755), 0);
  ScriptedPrompt prompts;
  GribLoaderLogic loader;
  loader.FormCreate();
  loader.ListBox1Click(1);
  // The download itself succeeded, so the failed copy is told by a label and not by a box.
  EXPECT_TRUE(prompts.Records().empty());
  ASSERT_NE(CurrentGrib, nullptr);
  EXPECT_EQ(CurrentGrib->Count(), 3);
  EXPECT_EQ(loader.View.Label9, "Not stored (the copy failed):");
  EXPECT_EQ(loader.View.Label7, "Atlantic.wind.grb");
  // The archive name is taken by a folder, and the copy must not land inside it either.
  EXPECT_TRUE(std::filesystem::is_empty(program_.file("GRIBDATA/Atlantic.wind.grb")));
}

// Runs through deletion with nothing loaded, with the answer No, with the answer Yes, and with
// names in the summary that must not lead to a file being removed.
TEST_F(GribRoad, DeleteAsksAndRemovesOnlyBareArchiveNames) {
  {
    ScriptedPrompt prompts;
    prompts.Expect(prompt::Answer::Ok, "No GRIB data");
    DeleteGribData();
    EXPECT_EQ(prompts.Records()[0].kind, prompt::Kind::Warning);
  }
  const std::string question = "Delete GRIB data in case of malfunction,\r\rcontinue ?";
  LoadEarlierForecast();
  WriteFile(program_.file("GRIBDATA/Canada.wind.grb"), "archived");
  {
    ScriptedPrompt prompts;
    prompts.Expect(prompt::Answer::No, question);
    DeleteGribData();
  }
  EXPECT_TRUE(Exists("ZORVANT_grib.dat"));
  EXPECT_TRUE(Exists("GRIBDATA/Canada.wind.grb"));
  ASSERT_NE(CurrentGrib, nullptr);
  {
    ScriptedPrompt prompts;
    prompts.Expect(prompt::Answer::Yes, question);
    DeleteGribData();
  }
  // The archived file is found through the forecast's own name: Canada.wind.grb.bz2 in the summary
  // stands for Canada.wind.grb in GRIBDATA.
  EXPECT_FALSE(Exists("ZORVANT_grib.dat"));
  EXPECT_FALSE(Exists("ZORVANT_grib.INI"));
  EXPECT_FALSE(Exists("GRIBDATA/Canada.wind.grb"));
  EXPECT_EQ(CurrentGrib, nullptr);
  EXPECT_FALSE(GribAvailable);

  // Names with a parent folder, with either kind of slash, and with a control character. The
  // forecast files themselves are still deleted in each case; only the archived copy is left
  // alone.
  for (const std::string name : {"../x.wind.grb.bz2", "a/x.wind.grb.bz2", "a\\x.wind.grb.bz2", "x\x01.wind.grb.bz2"}) {
    LoadEarlierForecast();
    IniFile ini(program_.file("ZORVANT_grib.INI"));
    ini.WriteString("data", "gribfile", name);
    ASSERT_TRUE(ini.Save());
    CurrentGrib = std::make_unique<TGRIBClass>(program_.file("ZORVANT_grib.dat"), true);
    // Makes sure that the odd name survived being written and read; otherwise the checks below
    // would pass without testing anything.
    ASSERT_EQ(CurrentGrib->GribFileName(), name);
    // The files that a careless deletion would hit: the first if the path were cut down to its
    // last part, the second if the control character were accepted.
    WriteFile(program_.file("GRIBDATA/x.wind.grb"), "planted");
    WriteFile(program_.file("GRIBDATA/x\x01.wind.grb"), "planted");
    ScriptedPrompt prompts;
    prompts.Expect(prompt::Answer::Yes, question);
    DeleteGribData();
    EXPECT_TRUE(Exists("GRIBDATA/x.wind.grb")) << name;
    EXPECT_TRUE(Exists("GRIBDATA/x\x01.wind.grb")) << name;
    EXPECT_FALSE(Exists("ZORVANT_grib.dat")) << name;
    EXPECT_FALSE(Exists("ZORVANT_grib.INI")) << name;
    EXPECT_EQ(CurrentGrib, nullptr);
  }
}

TEST_F(GribRoad, ShowDataAndShowCurrentDataOpenTheDetailsOrAsk) {
  const std::string question = "No GRIB data loaded, download from internet ?";
  {
    ScriptedPrompt prompts;
    TGribLoaderForm form;
    // Without data the button in the window reports an error, while ShowCurrentGribData offers to
    // download instead, and opens the loader only after a Yes.
    prompts.Expect(prompt::Answer::Ok, "No GRIB data loaded.");
    form.BitBtn2Click();
    EXPECT_EQ(prompts.Records().back().kind, prompt::Kind::Error);
    prompts.Expect(prompt::Answer::No, question);
    ShowCurrentGribData(nullptr);
    prompts.Expect(prompt::Answer::Yes, question);
    // Takes the place of running the dialog modally: the function gets the dialog, checks which
    // one it is, and its return value is the dialog's result.
    prompts.ModalAnswer([](void* w) {
      EXPECT_EQ(static_cast<QDialog*>(w)->objectName(), "GribLoaderForm");
      return 1;
    });
    ShowCurrentGribData(nullptr);
  }
  LoadEarlierForecast();
  ScriptedPrompt prompts;
  std::string caption;
  auto details = [&](void* w) {
    caption = static_cast<QDialog*>(w)->windowTitle().toStdString();
    return 1;
  };
  prompts.ModalAnswer(details);
  ShowCurrentGribData(nullptr);
  EXPECT_EQ(caption, "GRIB details : Canada.wind.grb.bz2");
  // Emptied so that the second check cannot pass on the caption left by the first.
  caption.clear();
  TGribLoaderForm form;
  prompts.ModalAnswer(details);
  form.BitBtn2Click();
  EXPECT_EQ(caption, "GRIB details : Canada.wind.grb.bz2");
}

TEST_F(GribRoad, CloseCleanUp) {
  for (const char* f : {"ZORVANT_grib.dat", "ZORVANT_grib.INI", "error.txt", "grib.grb"})
    WriteFile(program_.file(f), "x");
  const int32_t old = CleanGrib;
  // With 0 only the work file is checked as removed and the dump stays, so the forecast is there
  // at the next start. With 1 the dump, the summary and error.txt go as well. The files hold just
  // "x", so the clean-up goes by name and not by content.
  CleanGrib = 0;
  CleanGribWorkFiles();
  EXPECT_FALSE(tf::FileExists(program_.file("grib.grb")));
  EXPECT_TRUE(tf::FileExists(program_.file("ZORVANT_grib.dat")));
  CleanGrib = 1;
  CleanGribWorkFiles();
  CleanGrib = old;
  for (const char* f : {"ZORVANT_grib.dat", "ZORVANT_grib.INI", "error.txt"})
    EXPECT_FALSE(tf::FileExists(program_.file(f))) << f;
}

}  // namespace

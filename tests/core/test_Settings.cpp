/*
 * Checks how the program's settings travel between the settings file and the global variables that
 * hold them at run time. The fixture gives each test its own program folder and resets many of
 * those globals; a test then puts a file in place or sets globals, calls ReadSettings or
 * WriteSettings, and compares the globals or the saved text. Several tests go both ways, because a
 * save must keep what the read did not understand and a second read must give back what was saved.
 * The globals outlive a test, so the reset and the removal of the hooks matter as much as the file
 * does.
 */
#include "core/Settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Fakes.h"
#include "Reference.h"
#include "ScriptedPrompt.h"
#include "core/AlarmRec.h"
#include "core/ConnectRec.h"
#include "core/Datalib.h"
#include "core/DateTime.h"
#include "core/IniFile.h"
#include "core/MediaUpload.h"
#include "core/Paths.h"
#include "core/ProjectRec.h"
#include "core/SimulateRec.h"
#include "core/TextFile.h"
#include "core/WWWUpdateRec.h"

namespace {

// The start values of the program before the settings are read.
void StartValues() {
  ResetConnections();
  Alarm1 = Alarm2 = Alarm3 = AlarmRec{};
  UpdateSettings = WWWUpdateRec{};
  SftpSettings = MySFTPRec{};
  // Tests rely on these exact values: a read without simulation_startname must leave "MA5" and
  // 190.0 standing, and an unusable simulation_startEW must leave the 'E'.
  SimulationStart = SimulateRec{"MA5", {"5303.470", 'N', "00521.780", 'E'}, 190.0, 5.0};
  DefaultRouteSpeed = 5.0;
  // 11 is distinct from the 0 that an unreadable number gives, so a test can tell a missing
  // sailplan key (11 stays) from a junk one (0).
  StoredSailPlan = 11;
  ProjectOpen = false;
  CurrentProject = ProjectRec{};
  // All flags start as true, so a flag that is false after a read was turned off by the file, and
  // one without a key shows that it was left alone.
  LineChartShowFlags = MapShowFlags = ShowFlagsRec{true, true, true, true};
  // A hook left from an earlier test would run inside the next test's read or save.
  SetSettingsHooks(nullptr, nullptr);
}

// GoogleTest builds a new fixture object for each test, so dir is a new folder and prompts a new
// script each time. Both members exist before SetUp runs and are destroyed after TearDown.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings path and the default database and charts folders all lie under this folder, so
    // it has to be set before a test reads or writes.
    paths::SetProgramDir(dir.path());
    StartValues();
  }
  void TearDown() override {
    paths::SetProgramDir("");
    SetSettingsHooks(nullptr, nullptr);
  }
  // Puts the text in place as the whole settings file. Nothing is added, so the caller spells out
  // section headers and CR LF.
  void Given(const std::string& text) { WriteFile(OwnSettingsFile(), text); }
  TempDir dir;
  ScriptedPrompt prompts;
};

// No file is written first, so each value comes either from the defaults of ReadSettings or, where
// a missing key changes nothing, from StartValues.
TEST_F(SettingsTest, MissingFileGivesDefaults) {
  ReadSettings();
  EXPECT_EQ(SettingsFileName, OwnSettingsFile());
  EXPECT_EQ(WorkingDir, dir.path() + "database/");
  EXPECT_EQ(ChartDir, dir.path() + "charts/");
  EXPECT_EQ(StartWithLastProject, "0");
  EXPECT_EQ(LineChartZoom, 3);
  EXPECT_DOUBLE_EQ(LineChartLat, 53.0);
  EXPECT_DOUBLE_EQ(LineChartLon, 5.0);
  EXPECT_EQ(StoredSailPlan, 11);
  EXPECT_EQ(MySqlServerId, 0);
  EXPECT_EQ(TestMode, 0);
  const ComRec& g = GpsConnection.Com;
  EXPECT_EQ(g.DeviceType, 1);
  EXPECT_EQ(g.uploadMaxWP, 500);
  EXPECT_EQ(g.uploadMaxRoute, 20);
  EXPECT_EQ(MaxRoutePoints, 20);
  EXPECT_DOUBLE_EQ(g.TrackDist, 0.25);
  EXPECT_EQ(g.AutoCycle, 180);
  EXPECT_EQ(g.baud, 4);
  EXPECT_EQ(g.stopbits, 2);
  EXPECT_EQ(GpsConnection.Status.SignalLevel, -1);
  const ComRec& a = AisConnection.Com;
  EXPECT_EQ(a.DeviceType, 6);
  EXPECT_DOUBLE_EQ(a.range, 2.5);
  EXPECT_EQ(a.port, 1);
  EXPECT_EQ(a.baud, 7);
  EXPECT_EQ(a.AutoActive, 1);
  EXPECT_EQ(NavtexConnection.Com.DeviceType, 10);
  EXPECT_EQ(NavtexConnection.Status.Channel, 'A');
  EXPECT_EQ(NavtexConnection.Status.StatusText, "?");
  EXPECT_EQ(Alarm1.text, "");
  EXPECT_FALSE(Alarm1.active);
  // -1.0 is the mark for an alarm without a date-time; it is also written to the file as "-1".
  EXPECT_EQ(Alarm1.when, -1.0);
  // Without simulation_startname the built-in start stays.
  EXPECT_EQ(SimulationStart.Name, "MA5");
  EXPECT_DOUBLE_EQ(SimulationStart.Course, 190.0);
  EXPECT_EQ(UpdateSettings.url, UpdateSite1);
  EXPECT_TRUE(UpdateSettings.automatic);
  EXPECT_EQ(SftpSettings.delay, 3500);
  EXPECT_EQ(SftpSettings.rmscript, "yes");
  EXPECT_FALSE(SftpSettings.available);
  EXPECT_TRUE(MapShowFlags.Grib);
  EXPECT_TRUE(LineChartShowFlags.Waypoints);
}

// Feeds values outside their limits. Some are pulled to the nearest limit, others are replaced by
// a default, and others leave the earlier value, so each setting has to be checked for its own
// rule.
TEST_F(SettingsTest, LimitsOnReading) {
  Given(
      "[QL880]\r\nChartZOOM=9\r\nuploadMaxWP=100\r\nuploadMaxRoute=0\r\nMaxWPperRoute=5\r\n"
      "simulation_startname=Harbour\r\nsimulation_speed=600\r\nsimulation_course=400\r\n"
      "simulation_startNS=s\r\nsimulation_startEW=x\r\nChartLAT=52,5\r\nsailplan=junk\r\n"
      "wwwAutomat=2\r\nUpdateURL=www.example.org/\r\nVersionFile=v.ini\r\n"
      "[Map]\r\nshowGRIB=yes\r\nshowNAMES=0\r\n");
  ReadSettings();
  // Zoom is pulled to the nearest limit: 9 becomes 6 here, and 0 becomes 1 in the rows below.
  EXPECT_EQ(LineChartZoom, 6);
  // A value that is too small is not raised to a minimum but replaced by the default: 100 gives
  // 500, while 800 below is taken as it is.
  EXPECT_EQ(GpsConnection.Com.uploadMaxWP, 500);
  EXPECT_EQ(GpsConnection.Com.uploadMaxRoute, 20);
  // Zero is a case of its own: 5 and -3 give 50, but 0 gives 20, as the rows below show.
  EXPECT_EQ(MaxRoutePoints, 50);
  EXPECT_EQ(SimulationStart.Name, "Harbour");
  // 600 is not cut to a highest speed; it falls back to 5.0, and the default route speed agrees
  // with it.
  EXPECT_DOUBLE_EQ(SimulationStart.Speed, 5.0);
  EXPECT_DOUBLE_EQ(DefaultRouteSpeed, 5.0);
  // 400 is not wrapped round to 40; a course out of range becomes 0.
  EXPECT_DOUBLE_EQ(SimulationStart.Course, 0.0);
  EXPECT_EQ(SimulationStart.Start.NS, 'S');
  EXPECT_EQ(SimulationStart.Start.EW, 'E');  // previous value stays
  // The file names a start but gives no latitude, so the latitude becomes "0.0" and the built-in
  // "5303.470" does not stay under the new name.
  EXPECT_EQ(SimulationStart.Start.Lat, "0.0");
  // The file has "52,5": a decimal comma is read like a point.
  EXPECT_DOUBLE_EQ(LineChartLat, 52.5);
  EXPECT_EQ(StoredSailPlan, 0);
  EXPECT_TRUE(UpdateSettings.automatic);
  // The address in the file has no scheme in front, so the built-in site is used.
  EXPECT_EQ(UpdateSettings.url, UpdateSite1);
  EXPECT_EQ(UpdateSettings.versionfile, "internet_version.ini.txt");
  // "yes" is not a number and so turns the flag off, although it started as true.
  EXPECT_FALSE(MapShowFlags.Grib);
  EXPECT_FALSE(MapShowFlags.Names);
  EXPECT_TRUE(MapShowFlags.Track);

  // Invalid numbers read as 0 and then meet the limits.
  struct Row {
    const char* lines;
    int32_t zoom, maxWP, perRoute;
  };
  // The globals are not reset between rows, so a fallback must not be the previous row's value:
  // the second row leaves 800, and -3 in the third must still give 500. In that row 2.4 also
  // rounds to zoom 2.
  for (const Row& r : {Row{"ChartZOOM=x\r\nuploadMaxWP=x\r\nMaxWPperRoute=0", 1, 500, 20},
                       Row{"ChartZOOM=0\r\nuploadMaxWP=800\r\nMaxWPperRoute=120", 1, 800, 120},
                       Row{"ChartZOOM=2.4\r\nuploadMaxWP=-3\r\nMaxWPperRoute=-3", 2, 500, 50}}) {
    SCOPED_TRACE(r.lines);
    Given(std::string("[QL880]\r\n") + r.lines + "\r\n");
    ReadSettings();
    EXPECT_EQ(LineChartZoom, r.zoom);
    EXPECT_EQ(GpsConnection.Com.uploadMaxWP, r.maxWP);
    EXPECT_EQ(MaxRoutePoints, r.perRoute);
  }
}

// A settings file from an editor: a byte-order mark, CR LF, blanks and tabs
// around the values; every value reads and is written back as it was meant.
TEST_F(SettingsTest, HandEditedFileReadsEveryValue) {
  // The byte-order mark stands directly before the first section header; if it were kept as text,
  // [QL880] would not be recognised and every key below it would be lost.
  Given(
      "\xEF\xBB\xBF[QL880]\r\nworkingdir = /x/\r\nChartZOOM\t=\t3\r\nChartLAT = 54.5 \r\n"
      "ChartLON=\t6.25\r\nTrackDist =  0.5\r\nopenlastproject= 1 \r\n");
  ReadSettings();
  EXPECT_EQ(WorkingDir, "/x/");
  EXPECT_EQ(StartWithLastProject, "1");
  EXPECT_EQ(LineChartZoom, 3);
  EXPECT_DOUBLE_EQ(LineChartLat, 54.5);
  EXPECT_DOUBLE_EQ(LineChartLon, 6.25);
  EXPECT_DOUBLE_EQ(GpsConnection.Com.TrackDist, 0.5);
  ASSERT_TRUE(WriteSettings());
  IniFile ini(OwnSettingsFile());
  // The first section is still plain "QL880" after the save, so the mark has not become part of
  // the name and no second section was put in front.
  EXPECT_EQ(ini.ReadSections().front(), "QL880");
  EXPECT_EQ(ini.ReadString("QL880", "ChartZOOM", ""), "3");
  EXPECT_EQ(ini.ReadString("QL880", "TrackDist", ""), "0.5");
  EXPECT_EQ(ini.ReadString("QL880", "workingdir", ""), "/x/");
}

TEST_F(SettingsTest, AlarmValues) {
  AlarmRec a;
  // Set beforehand so that the "0" in the value has to clear it.
  a.daily = true;
  ParseAlarmValue("Wake#1#0#-1", a);
  EXPECT_EQ(a.text, "Wake");
  EXPECT_TRUE(a.active);
  EXPECT_FALSE(a.daily);
  EXPECT_EQ(a.when, -1.0);
  // The date is written day first, so 05-07-2026 is 5 July, and the hour has no leading zero.
  // AlarmValueText must give back the same form.
  ParseAlarmValue("Tide#0#1#05-07-2026 6:30:00", a);
  TDateTime t = 0;
  ASSERT_TRUE(dt::TryEncodeDateTime(2026, 7, 5, 6, 30, 0, 0, t));
  // TDateTime counts in days, so 1e-9 allows a difference of less than a tenth of a millisecond.
  EXPECT_NEAR(a.when, t, 1e-9);
  EXPECT_TRUE(a.daily);
  EXPECT_EQ(AlarmValueText(a), "Tide#0#1#05-07-2026 6:30:00");
  // A date that does not exist leaves the alarm without date-time.
  ParseAlarmValue("Bad#1#1#31-02-2026 6:30:00", a);
  EXPECT_EQ(a.when, -1.0);
  // An empty value clears the text and the active flag but does not touch daily, so daily is set
  // to true to make that visible.
  a.daily = true;
  ParseAlarmValue("", a);
  EXPECT_EQ(a.text, "");
  EXPECT_FALSE(a.active);
  EXPECT_TRUE(a.daily);  // kept
}

TEST_F(SettingsTest, AlarmTextsWithHashesRoundTrip) {
  // The flags and the date-time are the last three fields; the text keeps its "#".
  struct Row {
    const char* value;
    const char* text;
    bool active, daily, dated;
  };
  // Taken from the right, "Call #3#1#1#05-06-2024 7:30:00" gives the date-time, daily 1 and active
  // 1, and what is left is "Call #3". The last row has nothing left, which is an empty text.
  for (const Row& r : {Row{"Call #3#1#1#05-06-2024 7:30:00", "Call #3", true, true, true},
                       Row{"a#b#1#0#-1", "a#b", true, false, false}, Row{"#1#1#-1", "", true, true, false}}) {
    SCOPED_TRACE(r.value);
    AlarmRec a;
    ParseAlarmValue(r.value, a);
    EXPECT_EQ(a.text, r.text);
    EXPECT_EQ(a.active, r.active);
    EXPECT_EQ(a.daily, r.daily);
    EXPECT_EQ(a.when != -1.0, r.dated);
    EXPECT_EQ(AlarmValueText(a), r.value);
    Alarm2 = a;
    ASSERT_TRUE(WriteSettings());
    // Cleared between save and read, so the value compared below can only have come from the file.
    Alarm2 = AlarmRec{};
    ReadSettings();
    EXPECT_EQ(AlarmValueText(Alarm2), r.value);
  }
}

TEST_F(SettingsTest, EmptyNavtexChannelKeepsA) {
  Given("[QL880]\r\nnavtex_channel=\r\n");
  // A value that is neither the default nor in the file shows that the read itself sets 'A'.
  NavtexConnection.Status.Channel = '?';
  ReadSettings();
  EXPECT_EQ(NavtexConnection.Status.Channel, 'A');
  Given("[QL880]\r\nnavtex_channel=BC\r\n");
  ReadSettings();
  // Just the first character of "BC" counts.
  EXPECT_EQ(NavtexConnection.Status.Channel, 'B');
}

// A save that cannot read the old file must fail and leave it as it is; writing from the globals
// alone would lose entries such as the sftp id.
TEST_F(SettingsTest, UnreadableFileIsLeftAlone) {
  const std::string file = OwnSettingsFile();
  if (::geteuid() == 0) {
    // Root reads any mode; a link to a file whose read fails stands in.
    ASSERT_EQ(::symlink("/proc/self/mem", file.c_str()), 0);
  } else {
    Given("[sftp]\r\nid=SCRAMBLED\r\n");
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);
  }
  EXPECT_FALSE(WriteSettings());
  struct stat st {};
  // lstat looks at the link itself, so a save that put a regular file in its place would be
  // noticed.
  ASSERT_EQ(::lstat(file.c_str(), &st), 0);
  if (::geteuid() == 0) {
    EXPECT_TRUE(S_ISLNK(st.st_mode));
  } else {
    EXPECT_EQ(st.st_mode & 0777, 0u);
    ::chmod(file.c_str(), 0600);
    // The mode is opened up again first, because the test itself could not read the file
    // otherwise.
    EXPECT_EQ(ReadFile(file), "[sftp]\r\nid=SCRAMBLED\r\n");
  }
}

TEST_F(SettingsTest, UpdateAddressAndUpdaterName) {
  // An empty retired name matches no address, not even an empty one.
  EXPECT_FALSE(IsRetiredUpdateHost("https://mirror.zorvant.example.org/update/", ""));
  EXPECT_FALSE(IsRetiredUpdateHost("", ""));
  EXPECT_TRUE(IsRetiredUpdateHost("http://oldhost.example/x/", "oldhost"));
  EXPECT_FALSE(IsRetiredUpdateHost("http://newhost.example/x/", "oldhost"));

  struct Row {
    const char* updater;
    const char* read;
  };
  // Names with a folder, a leading dot or a blank are replaced by the default updater, and so are
  // the listed names of the program and its data files. The last row shows that digits, '_', '-'
  // and '.' inside a name are accepted.
  for (const Row& r : {Row{"../database/trip.WQD", "zorvantupdater.exe"}, Row{"/etc/passwd", "zorvantupdater.exe"},
                       Row{".hidden", "zorvantupdater.exe"}, Row{"up date.exe", "zorvantupdater.exe"},
                       Row{"zorvantMySQL.ini", "zorvantupdater.exe"}, Row{"zorvant_POLAR.dat", "zorvantupdater.exe"},
                       Row{"zorvant", "zorvantupdater.exe"}, Row{"aeolyx", "zorvantupdater.exe"},
                       Row{"zv_update-2.1.exe", "zv_update-2.1.exe"}}) {
    SCOPED_TRACE(r.updater);
    Given(std::string("[QL880]\r\nUpdateURL=https://mirror.zorvant.example.org/update/\r\nUpdater=") + r.updater +
          "\r\n");
    UpdateSettings = WWWUpdateRec{};
    ReadSettings();
    EXPECT_EQ(UpdateSettings.updater, r.read);
    EXPECT_EQ(UpdateSettings.url, "https://mirror.zorvant.example.org/update/");
    ASSERT_TRUE(WriteSettings());
    IniFile ini(OwnSettingsFile());
    EXPECT_EQ(ini.ReadString("QL880", "UpdateURL", ""), "https://mirror.zorvant.example.org/update/");
    // The save writes the name in effect, so a refused name is gone from the file afterwards.
    EXPECT_EQ(ini.ReadString("QL880", "Updater", ""), r.read);
  }
}

// Sets the state behind the reference file settings/zorvant.ini; a value changed here needs the
// same change there. Most values differ from the defaults, so one that gets lost on the way shows
// up.
void KnownState() {
  WorkingDir = "/data/zorvant/database/";
  ChartDir = "/data/zorvant/charts/";
  LineChartZoom = 4;
  // 53.25, like 4.875 and 3.75 below, is exact in binary, so its text form has no rounding.
  LineChartLat = 53.25;
  LineChartLon = 4.875;
  MySqlServerId = 2;
  GpsConnection.Com.DeviceType = 5;
  MaxRoutePoints = 30;
  GpsConnection.Com.qRMC = 1;
  AisConnection.Com.range = 3.75;
  NavtexConnection.Status.Channel = 'B';
  NavtexConnection.Status.ChAtime1 = "0400";
  Alarm1.text = "Wake";
  Alarm1.active = true;
  dt::TryEncodeDateTime(2026, 7, 5, 6, 30, 0, 0, Alarm1.when);
  Alarm1.task = "/usr/bin/true";
  Alarm2.text = "Tide";
  Alarm2.active = true;
  Alarm2.when = -1.0;
  // Lower case on purpose: the read after the save must give 'N'.
  SimulationStart.Start.NS = 'n';
  MapShowFlags.Grib = false;
  UpdateSettings.automatic = false;
  UpdateSettings.url = "https://updates.example.net/zorvant/";
}

TEST_F(SettingsTest, RoundTripByteForByte) {
  // Fills the settings that KnownState does not set with their defaults, so the whole file is
  // predictable.
  ReadSettings();
  KnownState();
  ASSERT_TRUE(WriteSettings());
  const std::string written = ReadFile(OwnSettingsFile());
  ExpectTextAsReference(written, "settings/zorvant.ini");

  StartValues();
  ReadSettings();
  EXPECT_EQ(WorkingDir, "/data/zorvant/database/");
  EXPECT_EQ(LineChartZoom, 4);
  EXPECT_DOUBLE_EQ(LineChartLon, 4.875);
  EXPECT_EQ(MySqlServerId, 2);
  EXPECT_EQ(MaxRoutePoints, 30);
  EXPECT_EQ(GpsConnection.Com.qRMC, 1);
  EXPECT_DOUBLE_EQ(AisConnection.Com.range, 3.75);
  EXPECT_EQ(NavtexConnection.Status.Channel, 'B');
  EXPECT_EQ(Alarm1.text, "Wake");
  EXPECT_EQ(Alarm1.task, "/usr/bin/true");
  EXPECT_TRUE(Alarm2.active);
  EXPECT_EQ(Alarm2.when, -1.0);
  EXPECT_EQ(Alarm3.text, "");
  EXPECT_EQ(SimulationStart.Start.NS, 'N');
  EXPECT_FALSE(MapShowFlags.Grib);
  EXPECT_FALSE(UpdateSettings.automatic);
  // Saving what was just read must give the same bytes again, so repeated sessions do not slowly
  // alter the file.
  ASSERT_TRUE(WriteSettings());
  EXPECT_EQ(ReadFile(OwnSettingsFile()), written);
}

TEST_F(SettingsTest, UnknownKeysAndSectionsKept) {
  // MySQLserverID differs in case from the MySQLServerID looked up below, so key names must match
  // without regard to case.
  Given(
      "; comment\r\n[QL880]\r\ntest=1\r\nMySQLserverID=3\r\nfuture=abc\r\n[Other]\r\nx=1\r\n"
      "[sftp]\r\nid=SCRAMBLED\r\nprogname=none\r\n[Ports]\r\nCOM1=/dev/ttyS0\r\n");
  // Static, so that the lambda can reach it without a capture.
  static std::string portSeen;
  // The first hook sees the file during the read, the second adds its keys during the save; COM1
  // must survive beside the new COM2.
  SetSettingsHooks([](const IniFile& ini) { portSeen = ini.ReadString("Ports", "COM1", ""); },
                   [](IniFile& ini) { ini.WriteString("Ports", "COM2", "/dev/ttyS1"); });
  ReadSettings();
  EXPECT_EQ(TestMode, 1);
  EXPECT_EQ(MySqlServerId, 3);
  EXPECT_EQ(portSeen, "/dev/ttyS0");
  EXPECT_FALSE(SftpSettings.available);
  ProjectOpen = true;
  CurrentProject.projectfile = "/data/trip/trip.gpr";
  ASSERT_TRUE(WriteSettings());
  IniFile ini(OwnSettingsFile());
  EXPECT_EQ(ini.ReadString("QL880", "test", ""), "1");
  EXPECT_EQ(ini.ReadString("QL880", "future", ""), "abc");
  EXPECT_EQ(ini.ReadString("QL880", "MySQLServerID", ""), "3");
  // With a project open, the folder of the project file is saved as the working folder.
  EXPECT_EQ(ini.ReadString("QL880", "workingdir", ""), "/data/trip/");
  EXPECT_EQ(ini.ReadString("QL880", "lastproject", ""), "/data/trip/trip.gpr");
  EXPECT_EQ(ini.ReadString("Other", "x", ""), "1");
  EXPECT_EQ(ini.ReadString("sftp", "id", ""), "SCRAMBLED");
  EXPECT_FALSE(ini.ValueExists("sftp", "delay"));  // not available: section untouched
  EXPECT_EQ(ini.ReadString("Ports", "COM1", ""), "/dev/ttyS0");
  EXPECT_EQ(ini.ReadString("Ports", "COM2", ""), "/dev/ttyS1");
  // rfind with position 0 can only match at the start, so this asks whether the comment is still
  // the first line.
  EXPECT_EQ(ReadFile(OwnSettingsFile()).rfind("; comment\r\n", 0), 0u);
  struct stat st {};
  ASSERT_EQ(::stat(OwnSettingsFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // holds credentials
}

TEST_F(SettingsTest, SftpWrittenWhenAvailable) {
  // An empty file is enough: the sftp settings count as available once the named program exists in
  // programdir.
  WriteFile(dir.file("client"), "");
  Given("[sftp]\r\nid=ID\r\nkey=KEY\r\ndelay=12x\r\nprogname=client\r\nprogramdir=" + dir.path() +
        "\r\nscriptfile=/tmp/upload.txt\r\n");
  ReadSettings();
  EXPECT_TRUE(SftpSettings.available);
  // "12x" is not read as 12; a value that is not wholly a number gives the default.
  EXPECT_EQ(SftpSettings.delay, 3500);
  SftpSettings.delay = 2000;
  ASSERT_TRUE(WriteSettings());
  IniFile ini(OwnSettingsFile());
  EXPECT_EQ(ini.ReadString("sftp", "delay", ""), "2000");
  // The folder part of /tmp/upload.txt is dropped, and just the file name is kept.
  EXPECT_EQ(ini.ReadString("sftp", "scriptfile", ""), "upload.txt");
  EXPECT_EQ(ini.ReadString("sftp", "rmscript", ""), "yes");

  // Without its keys the upload runs zorvant-sftp beside the program.
  Given("[sftp]\r\nid=ID\r\n");
  ReadSettings();
  EXPECT_EQ(SftpSettings.progname, "zorvant-sftp");
  EXPECT_EQ(SftpSettings.programdir, paths::ExecutableDir());
  EXPECT_EQ(SftpSettings.command, "/script=");
  // Whether zorvant-sftp lies beside the test program depends on the build, so the expected value
  // is looked up.
  EXPECT_EQ(SftpSettings.available, tf::FileExists(paths::ExecutableDir() + "zorvant-sftp"));
}

}  // namespace

// A settings file that is there but cannot be read is told at the start; the
// session runs on the defaults and the close names the true cause.
TEST_F(SettingsTest, UnreadableFileIsToldAndTheCloseNamesTheCause) {
  const bool root = ::geteuid() == 0;
  if (root) {
    // Root is not stopped by file modes, so a folder makes the read fail instead; the cause
    // reported later differs accordingly.
    ASSERT_EQ(::mkdir(OwnSettingsFile().c_str(), 0755), 0);  // root reads any file: a folder in its place
  } else {
    Given("[QL880]\r\nchartzoom=5\r\n");
    ASSERT_EQ(::chmod(OwnSettingsFile().c_str(), 0), 0);
  }
  // The message has to be expected before the read, which is when it appears.
  prompts.Expect(prompt::Answer::Ok, "cannot be read.\rThe defaults are used");
  ReadSettings();
  // The file says 5, so 3 shows that the session runs on the default.
  EXPECT_EQ(LineChartZoom, 3);
  EXPECT_FALSE(WriteSettings());
  EXPECT_NE(SettingsWriteError().find(root ? "A folder stands in its place" : "Cannot read : " + OwnSettingsFile()),
            std::string::npos)
      << SettingsWriteError();
  if (!root) {
    ::chmod(OwnSettingsFile().c_str(), 0644);
    EXPECT_NE(ReadFile(OwnSettingsFile()).find("chartzoom=5"), std::string::npos);
  }
}

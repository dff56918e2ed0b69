/*
 * Tests the update check from the version file to the clean-up at the next start, over HTTP
 * against a local server. Three folders of that server act as the current site and the sites 1 and
 * 2; a test publishes files there, queues answers to the boxes and calls the shell functions
 * directly. A newer version leads to a question, then to a download whose size and signature are
 * checked, and only then to the start of the updater. A record file written on the way lets the
 * next start recognise that updater, delete it and show the latest update. Settings, keys, limits
 * and versions are globals, which the fixture saves and restores.
 */
#include "shell/Update.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QLabel>
#include <QTimer>
#include <chrono>

#include "HttpServer.h"
#include "QtTestSupport.h"
#include "SigningKey.h"
#include "core/Datalib.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "core/Settings.h"
#include "core/Signature.h"
#include "core/TextFile.h"
#include "core/unitIsAdmin.h"
#include "shell/About.h"
#include "shell/UpdateForm.h"
#include "ui/QtServices.h"
#include "ui/QtText.h"

namespace {

// Admin reads this at each call, so a test can grant or withdraw the rights halfway without
// installing another probe.
bool adminAnswer = true;
bool Admin() { return adminAnswer; }

// Only the beginning of the box: when the reason of a failure is known, it follows after an empty
// line.
const char* const kCancelled = "Update cancelled, the updater could not be verified or started.";

// updSize is the number of bytes the downloaded updater must have. extra comes last and so belongs
// to [zorvant], where the tests use it to add Updater= or URL= lines.
std::string VersionFile(const std::string& version, const std::string& date, int64_t updSize = 0,
                        const std::string& extra = "") {
  return "[zorvant]\r\nversion=" + version + "\r\ndate=" + date +
         "\r\nprog_size=100\r\nupd_size=" + std::to_string(updSize) + "\r\n" + extra;
}

// Holds just the sections with the two counts and no chart data. More digits in a count make the
// file longer, which the default chart test relies on.
std::string ChartFile(int points, int lines) {
  return "[FILE]\r\nversion=1\r\n[CHARTPOINTS]\r\n" + std::to_string(points) + "\r\n[CHARTLINES]\r\n" +
         std::to_string(lines) + "\r\n";
}

// Keeps only the permission bits, so the result can be compared with values such as 0700. A
// missing file gives -1, which no mode can equal.
int Mode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

// The program folder, three update sites served as folders of one server,
// and every global the check touches restored afterwards.
class UpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.started());
    // The globals are copied before the first one is changed; a global that is newly altered below
    // needs a copy here and a line in TearDown.
    savedSettings = UpdateSettings;
    savedKey = UpdatePublicKey;
    savedOptions = UpdateDownloadOptions;
    savedTest = TestMode;
    savedWorking = WorkingDir;
    savedChart = ChartDir;
    savedGrib = GribAvailable;
    savedProgram = ProgramVersion;
    savedUpdate = UpdateVersion;
    previousProbe = SetAdminProbe(Admin);
    adminAnswer = true;
    // The program folder and the sites are separate temporary folders, so a file that turns up in
    // the program folder was either written there by the test or fetched.
    paths::SetProgramDir(program.path());
    for (const char* d : {"cur", "one", "two", "work"}) paths::ForceDirectories(sites.file(d));
    WorkingDir = program.file("data/");
    paths::ForceDirectories(WorkingDir);
    // This folder need not exist: it is only a recognisable value that must turn up in the local
    // version file.
    ChartDir = "/charts/here/";
    TestMode = 0;
    ProgramVersion = {};
    UpdateVersion = {};
    // Files signed with the fixture's key verify against this public half; a test that swaps or
    // clears it makes the check fail.
    UpdatePublicKey = key.PublicHex();
    UpdateDownloadOptions.stallMs = 10000;
    UpdateDownloadOptions.connectTimeoutMs = 10000;
    // The record is reset first and the three addresses are filled in afterwards, so everything
    // else keeps its default, including the automatic check being on.
    WWWUpdateRec& u = UpdateSettings;
    u = WWWUpdateRec{};
    u.url = server.Url("cur/");
    u.site1 = server.Url("one/");
    u.site2 = server.Url("two/");
    // Sounds present: they are tested on their own.
    WriteFile(program.file("ql880.wav"), "RIFF");
    WriteFile(program.file("AISALARM.WAV"), "RIFF");
  }
  void TearDown() override {
    UpdateSettings = savedSettings;
    UpdatePublicKey = savedKey;
    UpdateDownloadOptions = savedOptions;
    TestMode = savedTest;
    WorkingDir = savedWorking;
    ChartDir = savedChart;
    GribAvailable = savedGrib;
    ProgramVersion = savedProgram;
    UpdateVersion = savedUpdate;
    SetAdminProbe(previousProbe);
    paths::SetProgramDir("");
  }
  std::string Site(const char* folder, const std::string& name) { return sites.file(std::string(folder) + "/" + name); }
  // A newer release on the current site with a signed updater of the given content.
  void PublishUpdater(const std::string& content) {
    WriteFile(Site("cur", "internet_version.ini.txt"),
              VersionFile("Zorvant v1.4.5.0", "01 Jan, 2017", static_cast<int64_t>(content.size())));
    WriteFile(Site("cur", "zorvantupdater.exe"), content);
    // Signing puts a .sig file next to the program. The signature belongs to exactly this content,
    // so a changed file has to be signed again.
    ASSERT_TRUE(key.SignFile(Site("cur", "zorvantupdater.exe")));
  }

  TempDir program, sites;
  // Members are built in the order of their declaration, so sites must stay above the server that
  // takes its path.
  HttpServer server{sites.path()};
  SigningKey key;
  ScriptedPrompt prompts;
  FakeSystem system;
  FakeEventWait wait;

  WWWUpdateRec savedSettings;
  std::string savedKey;
  DownloadOptions savedOptions;
  int32_t savedTest = 0;
  std::string savedWorking, savedChart;
  bool savedGrib = false;
  VersionRec savedProgram, savedUpdate;
  AdminProbe previousProbe = nullptr;
};

TEST_F(UpdateTest, VersionFileFromTheFirstSiteThatDeliversAValidOne) {
  // The result is the number of the site that delivered: 0 for the current one, 1 or 2 for the
  // others, and -1 for none. A delivered but faulty file brings a box and the search goes on, so
  // "[other]" on the current site with a good file on site 1 gives one box and the result 1. A
  // missing file is passed over without a box.
  const std::string good = VersionFile("Zorvant v1.4.4.26", "18 Jun, 2016");
  struct Case {
    const char* what;
    const char* cur;  // nullptr: none (404)
    const char* one;
    const char* two;
    int32_t result;
    const char* message;  // "" none
  };
  const Case cases[] = {
      {"no section on the current site", "[other]\r\nversion=x\r\n", "good", nullptr, 1,
       "internet_version.ini\rCheckInternetVersionFile:\r[zorvant] section missing, contact your dealer"},
      {"an empty version", "[zorvant]\r\nversion=\r\ndate=x\r\n", "good", nullptr, 1,
       "internet_version.ini\rCheckInternetVersionFile:\rkey=empty, contact your dealer"},
      {"the current site", "good", "good", nullptr, 0, ""},
      {"a 404 passes quietly", nullptr, "good", nullptr, 1, ""},
      {"only site 2", nullptr, nullptr, "good", 2, ""},
      {"nothing anywhere", nullptr, nullptr, nullptr, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::pair<const char*, std::string> files[] = {{c.cur, Site("cur", "internet_version.ini.txt")},
                                                         {c.one, Site("one", "internet_version.ini.txt")},
                                                         {c.two, Site("two", "internet_version.ini")}};
    for (const auto& [content, path] : files) {
      ::unlink(path.c_str());
      // "good" is a marker that is replaced by the valid version file; other text is published as
      // it stands. With nullptr the path stays deleted and the server answers 404.
      if (content != nullptr) WriteFile(path, std::string(content) == "good" ? good : content);
    }
    ::unlink(program.file("internet_version.ini").c_str());  // as the start-up's step 17 leaves it
    if (*c.message != '\0') prompts.Expect(prompt::Answer::Ok, c.message);
    EXPECT_EQ(DownloadVersionFile(), c.result);
    EXPECT_EQ(prompts.Pending(), 0u);
    // The local copy must exist exactly when a site was found, so a rejected file may not stay
    // behind.
    EXPECT_EQ(tf::FileExists(program.file("internet_version.ini")), c.result >= 0);
  }
}

TEST_F(UpdateTest, UnreachableSitesGiveMinusOne) {
  // Three kinds of failure in one go: a port that refuses under an ftp address, a port that
  // refuses under http, and a server that never answers.
  UpdateSettings.url = "ftp://127.0.0.1:" + std::to_string(RefusedPort()) + "/";
  UpdateSettings.site1 = "http://127.0.0.1:" + std::to_string(RefusedPort()) + "/";
  SilentServer silent;
  UpdateSettings.site2 = silent.Url("");
  // Without this the silent server would hold the test for the 10 seconds set in SetUp.
  UpdateDownloadOptions.stallMs = 300;
  EXPECT_EQ(DownloadVersionFile(), -1);
  // Outside test mode a failed search is silent, so that a start without a network does not bother
  // the user.
  EXPECT_TRUE(prompts.Records().empty());

  // Test mode reports the failure, and a success with the site used.
  TestMode = 1;
  prompts.Expect(prompt::Answer::Ok, "no version file downloaded, check the network connection");
  EXPECT_EQ(DownloadVersionFile(), -1);
  // Only site 2 is replaced, so the first two addresses still fail and the result must be 2.
  UpdateSettings.site2 = server.Url("two/");
  WriteFile(Site("two", "internet_version.ini"), VersionFile("Zorvant v1.4.4.26", "x"));
  prompts.Expect(prompt::Answer::Ok, "CheckInternetVersionFile:\rvalid version file <internet_version.ini>");
  prompts.Expect(prompt::Answer::Ok,
                 "URL used : " + server.Url("two/") + "\rversion file : <internet_version.ini> available");
  EXPECT_EQ(DownloadVersionFile(), 2);
}

TEST_F(UpdateTest, NewerVersionDecidesTheQuestion) {
  struct Case {
    const char* what;
    std::string version;
    std::string date;
    bool asked;
  };
  const Case cases[] = {
      {"equal", ProgramVersionText, ReleaseDate, false},
      {"only the date differs", ProgramVersionText, "19 Jun, 2016", false},
      {"older", "Zorvant v1.4.3.99", "01 Jan, 2015", false},
      {"newer", "Zorvant v1.4.10.0", "01 Jan, 2017", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(Site("cur", "internet_version.ini.txt"), VersionFile(c.version, c.date));
    if (c.asked)
      prompts.Expect(prompt::Answer::No,
                     "Current version:\r    1.4.4.26 (18 Jun, 2016)\r\rLatest internet version:\r    1.4.10.0 "
                     "(01 Jan, 2017)\r\rDo you want to update ?");
    // The question is answered with "No", so the newer case too must end without an updater while
    // the check itself counts as done.
    const VersionCheckResult r = StartupVersionCheck();
    EXPECT_EQ(r.site, 0);
    EXPECT_EQ(r.label, "internet checked");
    EXPECT_TRUE(UpdateSettings.checked);
    EXPECT_FALSE(r.updaterStarted);
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(UpdateSettings.version, c.version);
  }
  EXPECT_TRUE(system.starts.empty());
  // The local copy became the updater's instruction file.
  IniFile local(program.file("internet_version.ini"));
  // These keys were not in the published file; the check added them to the local copy, whose name
  // is later passed to the updater as its argument.
  EXPECT_EQ(local.ReadString("zorvant", "URL", ""), server.Url("cur/"));
  EXPECT_EQ(local.ReadString("zorvant", "Updater", ""), "zorvantupdater.exe");
  EXPECT_EQ(local.ReadString("zorvant", "ChartDir", ""), "/charts/here/");
  // Declining leaves the version file to the later clean-up.
  DeleteUpdateFiles();
  EXPECT_FALSE(tf::FileExists(program.file("internet_version.ini")));
}

TEST_F(UpdateTest, VersionFileCannotPointOutsideTheProgramFolder) {
  WriteFile(program.file("internet_version.ini"),
            VersionFile("Zorvant v1.4.4.26", "x", 0, "Updater=../x\r\nURL=file:///etc/\r\n"));
  // ReadInternetVersionFile gets a copy, which leaves the global settings unchanged for the full
  // check further down.
  WWWUpdateRec u = UpdateSettings;
  ReadInternetVersionFile(u);
  // A name with a path in it clears the updater instead of falling back to the default, while a
  // file: address is ignored and the old site stays.
  EXPECT_EQ(u.updater, "");  // another file named: no updater
  EXPECT_EQ(u.url, UpdateSettings.url);
  WriteFile(program.file("internet_version.ini"),
            VersionFile("Zorvant v1.4.4.26", "x", 0, "Updater=newupdater.exe\r\nURL=https://new.site/\r\n"));
  ReadInternetVersionFile(u);
  // A bare file name and an https address are accepted, so the rule does not tie the program to
  // its default name and site.
  EXPECT_EQ(u.updater, "newupdater.exe");
  EXPECT_EQ(u.url, "https://new.site/");

  // Through the whole check: the file outside the program folder survives
  // the clean-up, and the site stays.
  WriteFile(sites.file("x"), "keep");
  WriteFile(program.file("x"), "keep too");
  WriteFile(Site("cur", "internet_version.ini.txt"),
            VersionFile("Zorvant v1.4.4.26", "x", 0, "Updater=../x\r\nURL=file:///etc/\r\n"));
  StartupVersionCheck();
  DeleteUpdateFiles();
  EXPECT_EQ(UpdateSettings.updater, "");
  EXPECT_EQ(UpdateSettings.url, server.Url("cur/"));
  // If "../x" were shortened to its last part, it would name this file. Its survival shows that
  // the name is dropped as a whole before the clean-up.
  EXPECT_EQ(ReadFile(program.file("x")), "keep too");
}

TEST_F(UpdateTest, SoundsAndTheDefaultChart) {
  // Published on site 1 only, and with the program's own version, so the check moves on from the
  // current site and no update question interferes.
  WriteFile(Site("one", "internet_version.ini.txt"), VersionFile(ProgramVersionText, ReleaseDate));
  WriteFile(Site("one", "ql880.wav"), "RIFF new sound");
  WriteFile(Site("one", "AISALARM.WAV"), "RIFF new alarm");
  ::unlink(program.file("ql880.wav").c_str());
  // The chart is first fetched under the name with the underscore, so that default.CHT is replaced
  // only after the new file has been judged.
  const std::string local = WorkingDir + "default.CHT", fetched = WorkingDir + "_default.CHT";
  const std::string current = ChartFile(3, 2);
  struct Case {
    const char* what;
    std::string remote;  // default.CHT.pdf on site 1
    std::string after;   // default.CHT afterwards
    bool keptDownload;
  };
  // The present chart has 3 points and 2 lines. ChartFile(4, 2) has just as many bytes, so it
  // counts as the same and is dropped. ChartFile(40, 0) is longer by one digit but has no lines,
  // so it is refused. ChartFile(12, 5) is longer too and has lines, so it replaces the chart and
  // its download is kept.
  const Case cases[] = {
      {"same size", ChartFile(4, 2), current, false},
      {"without lines", ChartFile(40, 0), current, false},
      {"valid", ChartFile(12, 5), ChartFile(12, 5), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The check makes the delivering site the current one, so the round before left site 1 in this
    // setting.
    UpdateSettings.url = server.Url("cur/");  // nothing there: site 1 becomes current
    WriteFile(local, current);
    ::unlink(fetched.c_str());
    WriteFile(Site("one", "default.CHT.pdf"), c.remote);
    EXPECT_EQ(StartupVersionCheck().site, 1);
    EXPECT_EQ(UpdateSettings.url, server.Url("one/"));
    EXPECT_EQ(ReadFile(local), c.after);
    EXPECT_EQ(tf::FileExists(fetched), c.keptDownload);
  }
  // Only the missing sound was fetched.
  EXPECT_EQ(ReadFile(program.file("ql880.wav")), "RIFF new sound");
  EXPECT_EQ(ReadFile(program.file("AISALARM.WAV")), "RIFF");
}

TEST_F(UpdateTest, OnlyAVerifiedUpdaterIsStarted) {
  // The literal is split because E is a hexadecimal digit and would otherwise be read as part of
  // the \x7f escape. The length 12 counts that byte and the 11 characters after it, so the whole
  // content has 12 + 4000 = 4012 bytes.
  const std::string content = std::string(
                                  "\x7f"
                                  "ELF updater",
                                  12) +
                              std::string(4000, 'u');
  // spoil breaks one thing after a complete and valid release has been published, so a refusal can
  // be put down to that one change.
  struct Case {
    const char* what;
    std::function<void()> spoil;
    bool started;
  };
  // The announced size 4011 is one byte short of the real 4012, and the cap of 1000 lies below it.
  // In the last case the file passes its checks and only the start goes wrong.
  const Case cases[] = {
      {"good", [] {}, true},
      {"wrong size",
       [&] { WriteFile(Site("cur", "internet_version.ini.txt"), VersionFile("Zorvant v1.4.5.0", "x", 4011)); }, false},
      {"no signature", [&] { ::unlink(Site("cur", "zorvantupdater.exe.sig").c_str()); }, false},
      {"a flipped bit in the file",
       [&] {
         std::string s = content;
         s[100] ^= 1;
         WriteFile(Site("cur", "zorvantupdater.exe"), s);
       },
       false},
      {"a flipped bit in the signature",
       [&] {
         std::string s = ReadFile(Site("cur", "zorvantupdater.exe.sig"));
         s[5] ^= 1;
         WriteFile(Site("cur", "zorvantupdater.exe.sig"), s);
       },
       false},
      {"another key", [&] { UpdatePublicKey = SigningKey().PublicHex(); }, false},
      {"no key", [&] { UpdatePublicKey.clear(); }, false},
      {"over the size cap", [&] { UpdateDownloadOptions.maxBytes = 1000; }, false},
      {"the start fails", [&] { system.nextResult = sys::StartResult{}; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round publishes, signs and resets anew, because the spoil of the round before may have
    // changed the files, the key, the cap or the result of the start.
    PublishUpdater(content);
    UpdatePublicKey = key.PublicHex();
    UpdateDownloadOptions.maxBytes = MaxSignedFileBytes;
    system.nextResult = sys::StartResult{true, false, 0, 77};
    system.starts.clear();
    UpdateSettings.updating = false;
    c.spoil();
    prompts.Expect(prompt::Answer::Yes, "Do you want to update ?");
    if (!c.started) prompts.Expect(prompt::Answer::Ok, kCancelled);
    const VersionCheckResult r = StartupVersionCheck();
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(r.updaterStarted, c.started);
    EXPECT_EQ(UpdateSettings.updating, c.started);
    const std::string updater = program.file("zorvantupdater.exe");
    // An updater that was not started must not remain in the program folder, and this includes the
    // one that was verified but failed to start.
    EXPECT_EQ(tf::FileExists(updater), c.started);
    // The working files of the download and the signature disappear on success as well as on
    // failure.
    EXPECT_FALSE(tf::FileExists(updater + ".download"));
    EXPECT_FALSE(tf::FileExists(updater + ".sig"));
    if (c.started) {
      ASSERT_EQ(system.starts.size(), 1u);
      EXPECT_EQ(system.starts[0].program, updater);
      // The argument is a bare file name, so it only leads to the right file because the working
      // folder is the program folder.
      EXPECT_EQ(system.starts[0].args, std::vector<std::string>{"internet_version.ini"});
      EXPECT_EQ(system.starts[0].options.workingDir, program.path());
      EXPECT_FALSE(system.starts[0].options.hidden);
      // Read, write and execute for the owner and nothing for others; without the execute bit the
      // downloaded file could not be started.
      EXPECT_EQ(Mode(updater), 0700);
      EXPECT_EQ(ReadFile(updater), content);
      // Name and size of the verified file. The next start compares them with what it finds, and
      // only then deletes the updater.
      EXPECT_EQ(ReadFile(program.file("updater.record")),
                "[updater]\r\nname=zorvantupdater.exe\r\nsize=" + std::to_string(content.size()) + "\r\n");
      EXPECT_FALSE(wait.delays.empty());
      EXPECT_EQ(wait.delays.back(), 500);
      ::unlink(updater.c_str());
    } else if (std::string(c.what) == "the start fails") {
      // One start was attempted, which separates this case from the refused ones, where the
      // program must not be run at all.
      EXPECT_EQ(system.starts.size(), 1u);
    } else {
      EXPECT_TRUE(system.starts.empty());
    }
  }
}

// "Yes" to the update question and an updater site that trickles: the
// download ends at its own short bound, is framed for the window to show,
// and the failure box names the reason.
TEST_F(UpdateTest, UpdaterDownloadIsBoundedShownAndExplained) {
  // SetUp leaves totalMs alone, so the limit checked here is the program's own. It must be above 0
  // and no more than 30 seconds, because the user is waiting at this point.
  EXPECT_GT(UpdateDownloadOptions.totalMs, 0);
  EXPECT_LE(UpdateDownloadOptions.totalMs, 30000);
  EXPECT_LE(UpdateDownloadOptions.stallMs, 10000);
  EXPECT_LE(UpdateDownloadOptions.connectTimeoutMs, 10000);
  const std::string bound = std::to_string(UpdateDownloadOptions.totalMs / 1000);
  EXPECT_EQ(UpdaterDownloadText(), "downloading the update (at most " + bound + " s) ...");
  // A server that keeps on sending a little would never trip the stall limit; only the limit on
  // the total time can end such a transfer.
  EndlessServer trickle(50);
  WriteFile(Site("cur", "internet_version.ini.txt"),
            VersionFile("Zorvant v1.4.5.0", "01 Jan, 2017", 4000, "URL=" + trickle.Url("") + "\r\n"));
  // Set after the text with the normal limit has been checked. The 500 ms come back in the box as
  // "0.5 s".
  UpdateDownloadOptions.totalMs = 500;
  std::vector<bool> frames;
  prompts.Expect(prompt::Answer::Yes, "Do you want to update ?")
      .Expect(prompt::Answer::Ok, std::string(kCancelled) + "\r\rnot complete after 0.5 s");
  const auto start = std::chrono::steady_clock::now();
  // The callback frames the download: true before it and false after it, also when it fails, so
  // that the window can take its notice away again.
  const VersionCheckResult r = StartupVersionCheck([&](bool on) { frames.push_back(on); });
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(prompts.Pending(), 0u);
  EXPECT_FALSE(r.updaterStarted);
  // Bytes did arrive, so the download was cut off while running and not for want of a connection.
  EXPECT_GT(trickle.sent(), 0u);
  // Ten times the limit, which leaves room for a slow machine but still catches a transfer that
  // runs on.
  EXPECT_LT(ms, 5000);
  EXPECT_EQ(frames, (std::vector<bool>{true, false}));
  EXPECT_FALSE(tf::FileExists(program.file("zorvantupdater.exe.download")));
  EXPECT_TRUE(system.starts.empty());
}

TEST_F(UpdateTest, ConverterOffer) {
  // The test needs the built converter as its download and is skipped, not failed, where that was
  // not built.
  if (!tf::FileExists(AEOLYX_BINARY)) GTEST_SKIP() << "aeolyx not built";
  const std::string built = ReadFile(AEOLYX_BINARY);
  WriteFile(Site("cur", "aeolyx"), built);
  ASSERT_TRUE(key.SignFile(Site("cur", "aeolyx")));
  const char* const question = "GRIB converter aeolyx.exe missing in program root.\rDownload from ZORVANT site ?";
  const char* const failed = "GRIB converter download failed.\rCheck installation, GRIB disabled.";
  const int64_t size = static_cast<int64_t>(built.size());

  // Without the GRIBDATA folder the offer ends at this one box: the download question is not
  // queued because it must not come.
  prompts.Expect(prompt::Answer::Ok, "Missing GRIBDATA directory in program root.");
  EXPECT_FALSE(OfferConverter(size));
  paths::ForceDirectories(program.file("GRIBDATA"));

  // A "No" ends in the same failure box as a broken download, but without a reason, and GRIB stays
  // switched off.
  prompts.Expect(prompt::Answer::No, question).Expect(prompt::Answer::Ok, failed);
  EXPECT_FALSE(OfferConverter(size));
  EXPECT_FALSE(GribAvailable);

  std::string bad = ReadFile(Site("cur", "aeolyx.sig"));
  // One flipped bit in the signature, while the converter itself stays intact.
  bad[0] ^= 1;
  WriteFile(Site("cur", "aeolyx.sig"), bad);
  // The box gives the reason of each failure.
  prompts.Expect(prompt::Answer::Yes, question)
      .Expect(prompt::Answer::Ok, failed + std::string("\r\rthe file has ") + std::to_string(size) + " bytes, not " +
                                      std::to_string(size + 1));
  // Both the size and the signature are wrong here, yet the box names the size, so the size is
  // checked first. With the right size in the next call the signature becomes the reason.
  EXPECT_FALSE(OfferConverter(size + 1));
  prompts.Expect(prompt::Answer::Yes, question).Expect(prompt::Answer::Ok, failed + std::string("\r\rits signature does not match"));
  EXPECT_FALSE(OfferConverter(size));
  // Neither the final name nor the .download name may exist after a refusal; a leftover could be
  // taken for an installed converter.
  EXPECT_FALSE(tf::FileExists(program.file("aeolyx")));
  EXPECT_FALSE(tf::FileExists(program.file("aeolyx.download")));

  // Signing again replaces the spoilt signature, so the same offer now succeeds.
  ASSERT_TRUE(key.SignFile(Site("cur", "aeolyx")));
  prompts.Expect(prompt::Answer::Yes, question);
  EXPECT_TRUE(OfferConverter(size));
  EXPECT_TRUE(GribAvailable);
  EXPECT_EQ(Mode(program.file("aeolyx")), 0700);
  EXPECT_EQ(ReadFile(program.file("aeolyx")), built);
  EXPECT_TRUE(system.starts.empty());  // counted as available, not run
  EXPECT_EQ(prompts.Pending(), 0u);
}

TEST_F(UpdateTest, AdministratorRightsAndTestModeLines) {
  // The automatic check is on by default, so missing rights bring the box and stop the check
  // before a site is asked.
  adminAnswer = false;
  prompts.Expect(prompt::Answer::Ok, "No admin rights, re-start ZORVANT program with administrator rights");
  VersionCheckResult r = StartupVersionCheck();
  EXPECT_EQ(r.label, "internet not checked");
  EXPECT_EQ(r.hint, "version check failed on Administrator Rights");
  EXPECT_FALSE(UpdateSettings.checked);
  EXPECT_EQ(prompts.Pending(), 0u);

  TestMode = 1;
  // With the automatic check off nothing is attempted and the label stays empty. The status box
  // comes only because of test mode.
  UpdateSettings.automatic = false;
  prompts.Expect(prompt::Answer::Ok,
                 "www ERR=-1\rinternet automat = false\rinternet checked = false\rno administrator rights");
  r = StartupVersionCheck();
  EXPECT_EQ(r.label, "");

  adminAnswer = true;
  UpdateSettings.automatic = true;
  WriteFile(Site("cur", "internet_version.ini.txt"), VersionFile(ProgramVersionText, ReleaseDate));
  // Test mode reports several steps of a successful check, so extra boxes are allowed and the one
  // of interest is searched for afterwards.
  prompts.AllowAnyMessage(true);
  r = StartupVersionCheck();
  EXPECT_EQ(r.hint, "version check done at " + server.Url("cur/"));
  const std::vector<std::string> texts = prompts.MessageTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(),
                      "www ERR=0\rinternet automat = true\rinternet checked = true\radministrator rights"),
            texts.end());
}

TEST_F(UpdateTest, AfterAnUpdateTheLatestUpdateWindowOpens) {
  // Nothing installed: no window, and the leftovers go.
  WriteFile(program.file("internet_version.ini.txt"), "x");
  EXPECT_FALSE(ShowInstalledUpdate());
  EXPECT_FALSE(tf::FileExists(program.file("internet_version.ini.txt")));

  // An updater this program did not record stays.
  WriteFile(program.file("zorvantupdater.exe"), "left by the update");
  EXPECT_FALSE(ShowInstalledUpdate());
  EXPECT_TRUE(tf::FileExists(program.file("zorvantupdater.exe")));
  // A recorded one that changed since stays too; the record goes.
  WriteFile(program.file("updater.record"), "[updater]\r\nname=zorvantupdater.exe\r\nsize=17\r\n");
  // The content "left by the update" has 18 bytes but the record says 17, so the file counts as
  // changed. The useless record is removed all the same.
  EXPECT_FALSE(ShowInstalledUpdate());
  EXPECT_TRUE(tf::FileExists(program.file("zorvantupdater.exe")));
  EXPECT_FALSE(tf::FileExists(program.file("updater.record")));

  // Now the size agrees with the 18 bytes, which makes this the installed update that opens the
  // window.
  WriteFile(program.file("updater.record"), "[updater]\r\nname=zorvantupdater.exe\r\nsize=18\r\n");
  WriteFile(program.file("internet_version.ini"), "x");
  std::string label3, label5;
  // The callback runs in place of the user while the window is open. The label texts are copied
  // out here, because the form may no longer exist once ShowInstalledUpdate returns.
  prompts.ModalAnswer([&](void* window) {
    auto* form = static_cast<QDialog*>(window);
    EXPECT_EQ(form->objectName(), "UpdateForm");
    EXPECT_EQ(form->windowTitle(), "Latest Update");
    label3 = FromQ(Child<QLabel>(form, "Label3")->text());
    label5 = FromQ(Child<QLabel>(form, "Label5")->text());
    emit Child<TClickLabel>(form, "Label10")->clicked();
    return QDialog::Accepted;
  });
  EXPECT_TRUE(ShowInstalledUpdate());
  // The window shows the bare number, without the "Zorvant v" in front that the version files
  // carry.
  EXPECT_EQ(label3, "1.4.4.26");
  EXPECT_EQ(label5, ReleaseNote);
  EXPECT_FALSE(tf::FileExists(program.file("zorvantupdater.exe")));
  EXPECT_FALSE(tf::FileExists(program.file("updater.record")));
  EXPECT_FALSE(tf::FileExists(program.file("internet_version.ini")));
  ASSERT_EQ(system.opened.size(), 1u);
  // rfind with position 0 can only match at the very start, so this tests that the clicked label
  // opened a mail address.
  EXPECT_EQ(system.opened[0].rfind("mailto:", 0), 0u);
}

// A version file naming a file the program owns as its updater: nothing is
// deleted after the update check, neither in this start nor in the next.
TEST_F(UpdateTest, AnUpdaterNameOfAnOwnedFileDeletesNothing) {
  // Names of the program itself, its settings, data, logs and helpers. A version file that named
  // one of these as the updater could otherwise have it deleted by the clean-up.
  const std::string owned[] = {paths::ExecutableName(),
                               paths::ExecutableName() + ".ini",
                               "zorvant",
                               "zorvantMySQL.ini",
                               "ZORVANT_polar.dat",
                               "aeolyx",
                               "zorvant-sftp",
                               "ZORVANT_AIS.log",
                               "ZORVANT_GRIB.dat"};
  for (const std::string& name : owned) {
    SCOPED_TRACE(name);
    // The round before left the name empty, so each round starts again from the default.
    UpdateSettings.updater = kDefaultUpdater;
    WriteFile(program.file(name), "owned");
    WriteFile(Site("cur", "internet_version.ini.txt"),
              VersionFile(ProgramVersionText, ReleaseDate, 0, "Updater=" + name + "\r\n"));
    // Steps 17, 18 and 19 of a start.
    EXPECT_FALSE(TakeInstalledUpdate());
    EXPECT_EQ(StartupVersionCheck().site, 0);
    // The check still succeeds with site 0; only the updater name is rejected, which leaves
    // DeleteUpdateFiles nothing of that name to remove.
    EXPECT_EQ(UpdateSettings.updater, "");
    DeleteUpdateFiles();
    EXPECT_EQ(ReadFile(program.file(name)), "owned");
    // The next start reads the settings written at close.
    if (name != paths::ExecutableName() + ".ini") {
      ASSERT_TRUE(WriteSettings());
      ReadSettings();
      // The emptied name does not last: after writing and reading the settings the default is
      // back, so later updates remain possible.
      EXPECT_EQ(UpdateSettings.updater, kDefaultUpdater);
      EXPECT_FALSE(TakeInstalledUpdate());
      DeleteUpdateFiles();
      EXPECT_EQ(ReadFile(program.file(name)), "owned");
      ::unlink(OwnSettingsFile().c_str());
    }
    ::unlink(program.file(name).c_str());
    paths::SetProgramDir(program.path());
  }
  // A settings file naming one is read as the default name.
  WriteFile(OwnSettingsFile(), "[QL880]\r\nUpdater=zorvantMySQL.ini\r\n");
  // The rule also holds for a name that comes from the settings, but here the default takes its
  // place, whereas a version file leaves the name empty.
  ReadSettings();
  EXPECT_EQ(UpdateSettings.updater, kDefaultUpdater);
  ::unlink(OwnSettingsFile().c_str());
}

// Silent and trickling sites: the overall limit ends every transfer, a 100 ms
// timer keeps ticking meanwhile, and no updater is started or kept.
TEST_F(UpdateTest, SilentAndTricklingSitesKeepTheEventLoopRunning) {
  SilentServer silent;
  EndlessServer trickle(100);
  ASSERT_GT(silent.port(), 0);
  ASSERT_GT(trickle.port(), 0);
  // The fixture's fake wait is replaced by the real Qt one, since only that lets the timer fire
  // during a transfer. The previous one must be installed again before qtWait goes out of scope.
  QtEventWait qtWait;
  ewait::EventWait* previous = ewait::Install(&qtWait);
  const int32_t savedLimit = DownloadTimeLimitS;
  // Both limits are cut to one second, so that the endless transfers stay short enough for a test.
  DownloadTimeLimitS = 1;
  const DownloadOptions savedVersionOptions = VersionDownloadOptions;
  VersionDownloadOptions.totalMs = 1000;
  int ticks = 0;
  QTimer timer;
  timer.setInterval(100);
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  // Runs one step with the timer on and returns the elapsed milliseconds. The ticks are counted
  // from 0 each time, so they can be set against that duration.
  auto timed = [&](const std::function<void()>& run) {
    ticks = 0;
    timer.start();
    const auto t0 = std::chrono::steady_clock::now();
    run();
    timer.stop();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  };

  UpdateSettings.url = trickle.Url("");
  UpdateSettings.site1 = silent.Url("");
  UpdateSettings.site2 = trickle.Url("");
  VersionCheckResult r;
  int64_t ms = timed([&] { r = StartupVersionCheck(); });
  EXPECT_EQ(r.site, -1);
  EXPECT_FALSE(UpdateSettings.checked);
  // Three sites at one second each make 3000 ms; 100 ms are allowed for inexact timing. A shorter
  // run would mean that a site was given up early or left out.
  EXPECT_GE(ms, 2900);
  EXPECT_LT(ms, 30000);
  // A 100 ms timer gives at best 10 ticks a second and 7 are demanded: for 3000 ms that is 21 of
  // 30. A transfer that blocked the event loop would leave the count far below.
  EXPECT_GE(ticks, ms * 7 / 1000);
  EXPECT_FALSE(tf::FileExists(program.file("internet_version.ini")));

  // A newer release whose site then trickles the updater.
  UpdateSettings.url = server.Url("cur/");
  // An older file under the updater's name. It must come through unchanged, which shows that an
  // unfinished download does not touch the final name.
  WriteFile(program.file("zorvantupdater.exe"), "old");
  WriteFile(Site("cur", "internet_version.ini.txt"),
            VersionFile("Zorvant v1.4.5.0", "01 Jan, 2017", 4000, "URL=" + trickle.Url("") + "\r\n"));
  prompts.Expect(prompt::Answer::Yes, "Do you want to update ?").Expect(prompt::Answer::Ok, kCancelled);
  ms = timed([&] { r = StartupVersionCheck(); });
  EXPECT_EQ(prompts.Pending(), 0u);
  EXPECT_EQ(r.site, 0);
  EXPECT_FALSE(r.updaterStarted);
  EXPECT_FALSE(UpdateSettings.updating);
  EXPECT_TRUE(system.starts.empty());
  EXPECT_EQ(ReadFile(program.file("zorvantupdater.exe")), "old");
  EXPECT_FALSE(tf::FileExists(program.file("zorvantupdater.exe.download")));
  EXPECT_FALSE(tf::FileExists(program.file("updater.record")));
  // Only the updater trickles this time, so about one second is expected, again with 100 ms of
  // tolerance.
  EXPECT_GE(ms, 900);
  EXPECT_GE(ticks, ms * 7 / 1000);

  // The fixture does not save these two limits or the installed wait, so the test has to put them
  // back itself.
  DownloadTimeLimitS = savedLimit;
  VersionDownloadOptions = savedVersionOptions;
  ewait::Install(previous);
}

// Events run during the transfers: a site address changed meanwhile does not
// split the program and its signature between two sites.
TEST_F(UpdateTest, ASignedProgramKeepsItsAddressAcrossTheTransfers) {
  const std::string built(3000, 'c');
  WriteFile(Site("cur", "aeolyx"), built);
  ASSERT_TRUE(key.SignFile(Site("cur", "aeolyx")));
  int steps = 0;
  // The hook runs during the waits of the transfer and moves the current site to one that has
  // neither the converter nor its signature.
  wait.onStep = [&] {
    ++steps;
    UpdateSettings.url = server.Url("two/");
  };
  // The global itself is passed in. If the address were read from it again for the second file,
  // that request would go to the changed site and the call would fail.
  EXPECT_TRUE(FetchSignedProgram(UpdateSettings.url, ConverterProgram, 3000));
  // The hook refers to the local counter, but wait belongs to the fixture and lives longer, so it
  // is cleared before the test ends.
  wait.onStep = nullptr;
  // Proves that the address was really changed during the call; otherwise the success above would
  // show nothing.
  EXPECT_GT(steps, 0);
  EXPECT_EQ(ReadFile(program.file("aeolyx")), built);
}

}  // namespace

/*
 * Tests the file helpers: version texts, names and sizes, copying, downloads, program starts,
 * shell and mail calls, JPEG pictures and password scrambling. Files live in temporary folders,
 * small local servers answer the downloads, and fakes record prompts, waits and shell calls, so
 * results can be compared exactly. CopyHardLink, DownloadMultiPerform and DownloadTimeLimitS are
 * settings for the whole process: a test that changes one puts it back, or the tests after it
 * would run with the changed value.
 */
#include "core/Filelib.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <turbojpeg.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <filesystem>

#include "Fakes.h"
#include "HttpServer.h"
#include "ScriptedPrompt.h"
#include "core/Clock.h"
#include "core/Paths.h"
#include "core/TextFile.h"

namespace {

// ---------------------------------------------------------------------------
// Versions

TEST(Version, ParseTable) {
  struct Case {
    const char* text;
    bool ok;
    const char* title;
    int32_t major, minor, release, build;
  };
  // Exactly four parts are needed after the 'v'. Too few or too many fail, but the title and the
  // leading numbers are filled in all the same; without a 'v' everything stays empty or 0. A part
  // that is no number, like the x in 10.x.3.4, counts as 0 and does not fail the text.
  const Case cases[] = {
      {"Win95 .. Windows7 v1.4.4.26", true, "Win95 .. Windows7", 1, 4, 4, 26},
      {"Tool v2.0", false, "Tool", 2, 0, 0, 0},
      {"Tool v1.2.3.4.5", false, "Tool", 1, 2, 3, 0},
      {"Tool 1.2.3.4", false, "", 0, 0, 0, 0},
      {"A v10.x.3.4", true, "A", 10, 0, 3, 4},
  };
  for (const Case& c : cases) {
    VersionRec v;
    // A leftover value, so the row without a version proves that the parser clears the record
    // itself.
    v.Major = 99;
    EXPECT_EQ(ParseVersionText(c.text, v), c.ok) << c.text;
    EXPECT_EQ(v.Title, c.title) << c.text;
    EXPECT_EQ(v.Major, c.major) << c.text;
    EXPECT_EQ(v.Minor, c.minor) << c.text;
    EXPECT_EQ(v.Release, c.release) << c.text;
    // What a rejected text leaves in Build is not pinned down here.
    if (c.ok) {
      EXPECT_EQ(v.Build, c.build) << c.text;
    }
  }
  VersionRec v;
  ASSERT_TRUE(ParseVersionText("Z v1.2.3.4", v));
  EXPECT_EQ(v.VersionText, "1.2.3.4");
}

TEST(Version, OlderTable) {
  auto V = [](int a, int b, int c, int d) {
    VersionRec v;
    v.Major = a;
    v.Minor = b;
    v.Release = c;
    v.Build = d;
    return v;
  };
  // Parts compare as numbers, so 4 is older than 10; compared as text, "10" would sort before "4".
  EXPECT_TRUE(IsOlderVersion(V(1, 4, 4, 26), V(1, 4, 10, 0)));
  EXPECT_FALSE(IsOlderVersion(V(1, 4, 10, 0), V(1, 4, 4, 26)));
  EXPECT_FALSE(IsOlderVersion(V(1, 4, 4, 26), V(1, 4, 4, 26)));
  // The first differing part decides: 1 against 2 settles it, whatever the nines after it say.
  EXPECT_TRUE(IsOlderVersion(V(1, 9, 9, 9), V(2, 0, 0, 0)));
  EXPECT_TRUE(IsOlderVersion(V(2, 0, 0, 1), V(2, 0, 0, 2)));
  EXPECT_FALSE(IsOlderVersion(V(3, 0, 0, 0), V(2, 9, 9, 9)));
}

// ---------------------------------------------------------------------------
// Names and sizes

TEST(FileNames, RelativeAndMedia) {
  // The base folder works with or without its trailing slash, and the result never starts with
  // one.
  EXPECT_EQ(RelativeFileName("/data/", "/data/trip/a.jpg"), "trip/a.jpg");
  EXPECT_EQ(RelativeFileName("/data", "/data/trip/a.jpg"), "trip/a.jpg");
  // Whenever the base does not match, the bare file name is the result, not the full path.
  EXPECT_EQ(RelativeFileName("", "/data/trip/a.jpg"), "a.jpg");
  // Only at a separator, and case-sensitive.
  EXPECT_EQ(RelativeFileName("/data", "/database/x.jpg"), "x.jpg");
  EXPECT_EQ(RelativeFileName("/Data/", "/data/trip/a.jpg"), "a.jpg");

  // Without its large file beside it, "S.JPG" is no small copy.
  EXPECT_EQ(StripMediaExtension("/m/DAY12S.JPG"), "DAY12S");
  EXPECT_EQ(StripMediaExtension("clip.mp4"), "clip");
  EXPECT_EQ(StripMediaExtension("/x/pic.jpg"), "pic");
  // An extension that is not one of the media types stays on the name.
  EXPECT_EQ(StripMediaExtension("notes.txt"), "notes.txt");
  EXPECT_EQ(GetWindowsFolder(), "");
}

TEST(FileNames, SizeText) {
  TempDir dir;
  // A missing file reads as size 0 in both forms, so the text alone does not show whether the file
  // exists.
  EXPECT_EQ(FileSizeText(dir.file("missing"), true), "0");
  EXPECT_EQ(FileSizeText(dir.file("missing"), false), "0");
  WriteFile(dir.file("a"), std::string(1234567, 'x'));
  EXPECT_EQ(FileSizeText(dir.file("a"), true), "1234567");
  // The short form is in units of 1048576 bytes: 1234567 / 1048576 = 1.17738, shown as 1.177.
  // Trailing zeros are dropped, so 1572864 bytes below give 1.5 and not 1.500.
  EXPECT_EQ(FileSizeText(dir.file("a"), false), "1.177");
  WriteFile(dir.file("b"), std::string(1572864, 'x'));
  EXPECT_EQ(FileSizeText(dir.file("b"), false), "1.5");
}

// ---------------------------------------------------------------------------
// Copy

// A camera card (FAT, exFAT) has no hard links: copying without overwrite
// still works there, and still refuses an existing target.
TEST(Copy, WithoutOverwriteOnAFileSystemWithoutHardLinks) {
  // Replaces the link call by one that fails with EPERM, the error Linux gives on a file system
  // without hard links. The destructor restores the old function even when the test ends early.
  struct NoLinks {
    NoLinks() : old(CopyHardLink) {
      CopyHardLink = [](const char*, const char*) {
        errno = EPERM;
        return -1;
      };
    }
    ~NoLinks() { CopyHardLink = old; }
    int (*old)(const char*, const char*);
  } noLinks;
  TempDir dir;
  ScriptedPrompt prompts;
  WriteFile(dir.file("photo.jpg"), std::string(200000, 'p'));
  EXPECT_TRUE(CopyFileChecked(dir.file("photo.jpg"), dir.file("copy.jpg"), false));
  EXPECT_EQ(ReadFile(dir.file("copy.jpg")), std::string(200000, 'p'));
  WriteFile(dir.file("taken.jpg"), "old");
  // The expected prompt is queued before the call that raises it.
  prompts.Expect(prompt::Answer::Ok, "File copy failed, check the database first!");
  EXPECT_FALSE(CopyFileChecked(dir.file("photo.jpg"), dir.file("taken.jpg"), false));
  EXPECT_EQ(ReadFile(dir.file("taken.jpg")), "old");
  int count = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++count;
  }
  // photo.jpg, copy.jpg and taken.jpg.
  EXPECT_EQ(count, 3);  // no temporary file left
}

TEST(Copy, WithAndWithoutOverwrite) {
  TempDir dir;
  ScriptedPrompt prompts;
  WriteFile(dir.file("src"), "new content");
  WriteFile(dir.file("dst"), "old");
  // Without the third argument an existing target is replaced.
  EXPECT_TRUE(CopyFileChecked(dir.file("src"), dir.file("dst")));
  EXPECT_EQ(ReadFile(dir.file("dst")), "new content");

  WriteFile(dir.file("dst"), "old");
  // A refused overwrite has its own message; a missing source or target folder gives the shorter
  // one below.
  prompts.Expect(prompt::Answer::Ok, "File copy failed, check the database first!");
  EXPECT_FALSE(CopyFileChecked(dir.file("src"), dir.file("dst"), false));
  EXPECT_EQ(ReadFile(dir.file("dst")), "old");

  EXPECT_TRUE(CopyFileChecked(dir.file("src"), dir.file("fresh"), false));
  EXPECT_EQ(ReadFile(dir.file("fresh")), "new content");

  prompts.Expect(prompt::Answer::Ok, "File copy failed");
  EXPECT_FALSE(CopyFileChecked(dir.file("nothing"), dir.file("dst")));
  prompts.Expect(prompt::Answer::Ok, "File copy failed");
  EXPECT_FALSE(CopyFileChecked(dir.file("src"), dir.file("no/such/folder/x")));
  // No temporary files are left behind.
  int count = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++count;
  }
  // src, dst and fresh: neither the refused nor the failed copies added a file.
  EXPECT_EQ(count, 3);
}

// ---------------------------------------------------------------------------
// Downloads

class Download : public ::testing::Test {
 protected:
  void SetUp() override {
    // The subfolder has to exist before its index file can be written.
    paths::ForceDirectories(served.file("sub"));
    WriteFile(served.file("data.bin"), body);
    WriteFile(served.file("sub/index.html"), "redirected");
  }
  // Two folders, so that anything a download leaves beside its target shows up when target is
  // counted.
  TempDir served, target;
  // 5000 bytes that run through all 256 values, since 7 is odd. Zero bytes and line ends are among
  // them, so a text conversion or a stop at zero would change the file.
  std::string body = [] {
    std::string s;
    for (int i = 0; i < 5000; ++i) s += static_cast<char>(i * 7 % 256);
    return s;
  }();
};

TEST_F(Download, OkNotFoundRedirect) {
  HttpServer server(served.path());
  ASSERT_TRUE(server.started());
  const std::string out = target.file("out.bin");
  WriteFile(out, "stale");
  EXPECT_TRUE(DownloadUrlToFile(server.Url("data.bin"), out));
  EXPECT_EQ(ReadFile(out), body);

  // 404: fails and keeps the old file, not the error page.
  EXPECT_FALSE(DownloadUrlToFile(server.Url("missing.txt"), out));
  EXPECT_EQ(ReadFile(out), body);
  // Removed first, so that the file checked next can only come from the redirected download.
  tf::DeleteFile(out);

  // /sub answers with a redirect to /sub/.
  EXPECT_TRUE(DownloadUrlToFile(server.Url("sub"), out));
  EXPECT_EQ(ReadFile(out), "redirected");

  // Nothing but the target in the folder.
  int count = 0;
  for (const auto& e : std::filesystem::directory_iterator(target.path())) {
    (void)e;
    ++count;
  }
  EXPECT_EQ(count, 1);
}

TEST_F(Download, RefusedStalledAndOtherSchemes) {
  const std::string out = target.file("out.bin");
  EXPECT_FALSE(DownloadUrlToFile("http://127.0.0.1:" + std::to_string(RefusedPort()) + "/x", out));
  EXPECT_FALSE(tf::FileExists(out));

  SilentServer silent;
  ASSERT_GT(silent.port(), 0);
  DownloadOptions quick;
  // The server accepts the connection but sends nothing; the stall limit of 700 ms has to end the
  // wait. The 20 s bound below is wide, to leave room for a slow machine.
  quick.stallMs = 700;
  const int64_t t0 = clk::MonotonicMs();
  EXPECT_FALSE(DownloadUrlToFile(silent.Url("x"), out, quick));
  EXPECT_LT(clk::MonotonicMs() - t0, 20000);
  EXPECT_FALSE(tf::FileExists(out));

  WriteFile(served.file("local"), "secret");
  EXPECT_FALSE(DownloadUrlToFile("file://" + served.file("local"), out));
  EXPECT_FALSE(tf::FileExists(out));
}

TEST_F(Download, FailuresSayWhy) {
  const std::string out = target.file("out.bin");
  HttpServer server(served.path());
  ASSERT_TRUE(server.started());
  SilentServer silent;
  ASSERT_GT(silent.port(), 0);
  DownloadOptions quick;
  quick.stallMs = 700;
  DownloadOptions capped;
  // Below the 5000 bytes of data.bin. The message gives the cap in units of 1048576 bytes: 4000 /
  // 1048576 = 0.0038147, shown as 0.003815.
  capped.maxBytes = 4000;
  struct Case {
    const char* what;
    std::string url;
    DownloadOptions options;
    const char* error;
  };
  const Case cases[] = {
      {"refused", "http://127.0.0.1:" + std::to_string(RefusedPort()) + "/x", {}, "no connection"},
      {"unknown host", "http://no-such-host.invalid/x", {}, "host not found"},
      {"404", server.Url("missing.txt"), {}, "HTTP status 404"},
      {"silent", silent.Url("x"), quick, "no answer"},
      {"over the cap", server.Url("data.bin"), capped, "larger than 0.003815 MB"},
      {"another scheme", "file://" + served.file("data.bin"), {}, "address not supported"},
      {"good", server.Url("data.bin"), {}, ""},
  };
  // A failure keeps the old file as it was; without one it leaves none.
  for (const bool oldFile : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (oldFile ? ", old file" : ", no old file"));
      // The good case leaves a file behind, so each case starts by removing it.
      tf::DeleteFile(out);
      if (oldFile) WriteFile(out, "old chart");
      // Starts with old text, so the good case proves that success empties the error.
      std::string error = "stale";
      // Success is expected exactly when the table's error text is empty.
      EXPECT_EQ(DownloadUrlToFile(c.url, out, c.options, error), *c.error == '\0');
      EXPECT_EQ(error, c.error);
      if (*c.error == '\0') {
        EXPECT_EQ(ReadFile(out), body);
      } else if (oldFile) {
        EXPECT_EQ(ReadFile(out), "old chart");
      } else {
        EXPECT_FALSE(tf::FileExists(out));
      }
    }
  }

  // A failing multi interface gives curl's own reason.
  const auto saved = DownloadMultiPerform;
  DownloadMultiPerform = [](void*, int*) { return static_cast<int>(CURLM_INTERNAL_ERROR); };
  std::string error;
  EXPECT_FALSE(DownloadUrlToFile(server.Url("data.bin"), out, {}, error));
  // Put back before the checks, so that later downloads use the real function again.
  DownloadMultiPerform = saved;
  EXPECT_EQ(error, curl_multi_strerror(CURLM_INTERNAL_ERROR));
  // The file from the last good case is still there: this failure did not touch it either.
  EXPECT_EQ(ReadFile(out), body);
}

// A server that trickles one byte every 100 ms: the overall limit ends the
// transfer while the event loop keeps being run.
TEST_F(Download, TimeLimitEndsATrickleWhileEventsRun) {
  EndlessServer trickle(100);
  ASSERT_GT(trickle.port(), 0);
  FakeEventWait wait;
  const std::string out = target.file("out.bin");
  const int32_t saved = DownloadTimeLimitS;
  // This setting counts in seconds, while totalMs in the options counts in milliseconds.
  DownloadTimeLimitS = 1;
  const auto t0 = std::chrono::steady_clock::now();
  std::string error;
  EXPECT_FALSE(DownloadUrlToFile(trickle.Url("x"), out, {}, error));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  DownloadTimeLimitS = saved;
  EXPECT_EQ(error, "not complete after 1 s");
  EXPECT_FALSE(tf::FileExists(out));
  // The lower bound shows that the transfer ran for its full second; 900 leaves room for rounding
  // between clocks.
  EXPECT_GE(ms, 900);
  EXPECT_LT(ms, 10000);
  // Bytes did arrive, so it was the overall limit that ended the transfer and not silence.
  EXPECT_GT(trickle.sent(), 0u);
  // Every 10 ms, with room for a loaded machine.
  EXPECT_GE(wait.processed, ms / 50);

  // The options' own limit wins over the setting.
  DownloadOptions own;
  // The shared setting is back at its old value here, so the 0.3 s in the message can only come
  // from the options.
  own.totalMs = 300;
  EXPECT_FALSE(DownloadUrlToFile(trickle.Url("x"), out, own, error));
  EXPECT_EQ(error, "not complete after 0.3 s");
}

// ---------------------------------------------------------------------------
// Program starts, shell, mail

TEST(Exec, SplitsQuotedArguments) {
  EXPECT_EQ(SplitCommandLine("grib.grb -q -d all -text -ini -o ZORVANT_grib.dat"),
            (std::vector<std::string>{"grib.grb", "-q", "-d", "all", "-text", "-ini", "-o", "ZORVANT_grib.dat"}));
  // Leading blanks are skipped, quotes hold a blank inside one argument, and an empty pair of
  // quotes still counts as an argument.
  EXPECT_EQ(SplitCommandLine("  /command \"/my dir/script.txt\" \"\" x"),
            (std::vector<std::string>{"/command", "/my dir/script.txt", "", "x"}));
  EXPECT_TRUE(SplitCommandLine("   ").empty());
}

TEST(Exec, ArgumentsArriveLiterally) {
  TempDir dir;
  // The script writes its arguments one per line, and one environment variable, into files beside
  // itself, where the test can read them.
  const std::string script = dir.file("rec.sh");
  WriteFile(script,
            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args.txt\"\n"
            "printf '%s' \"$QT_QPA_PLATFORM\" > \"$(dirname \"$0\")/env.txt\"\n");
  ::chmod(script.c_str(), 0755);
  sys::StartOptions wait;
  wait.wait = true;
  wait.timeoutMs = 10000;
  // A shell would run the parts in $( ) and backquotes and end the command at the semicolon. Here
  // the text is split at blanks only, so "$(touch" and "hacked)" arrive as two plain arguments.
  auto r = ExecCommand("\"" + script + "\"", "one \"two words\" a;b $(touch hacked) `id`", ShowHidden, wait);
  ASSERT_TRUE(r.started);
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(ReadFile(dir.file("args.txt")), "one\ntwo words\na;b\n$(touch\nhacked)\n`id`\n");
  // ShowHidden reaches the child as this variable, which makes a Qt program run without showing
  // windows.
  EXPECT_EQ(ReadFile(dir.file("env.txt")), "offscreen");
  EXPECT_FALSE(tf::FileExists(dir.file("hacked")));

  // A child that runs past the limit is ended.
  WriteFile(script, "#!/bin/sh\nexec sleep 30\n");
  // The script replaces itself by sleep through exec, so ending the child leaves no sleep process
  // behind.
  wait.timeoutMs = 300;
  r = ExecCommand(script, "", ShowNormal, wait);
  // started and finished are separate: the program did start, but was ended at the limit.
  EXPECT_TRUE(r.started);
  EXPECT_FALSE(r.finished);
}

TEST(Shell, OpenAndMail) {
  FakeSystem fake;
  // An empty name is dropped before it reaches the shell.
  OpenWithShell("");
  EXPECT_TRUE(fake.opened.empty());
  OpenWithShell("/x/y.pdf");
  SupportMailAddress = "help@example.org";
  MailInfoRequest();
  // The byte B0 is a Latin-1 degree sign and goes out as UTF-8, %C2%B0. The ampersand must become
  // %26, or the mail program would take it as the start of another field.
  MailErrorReport("line 1\rpos 52\xB0 & more");
  ASSERT_EQ(fake.opened.size(), 3u);
  EXPECT_EQ(fake.opened[0], "/x/y.pdf");
  EXPECT_EQ(fake.opened[1], "mailto:help@example.org?subject=info%20about%20ZORVANT&body=Dear%20Sir%2C");
  EXPECT_EQ(fake.opened[2],
            "mailto:help@example.org?subject=error%20report%20ZORVANT&body=line%201%0Dpos%2052%C2%B0%20%26%20more");

  FakeEventWait wait;
  // The delay goes through the event wait, where the fake records it.
  DelayMs(15);
  EXPECT_EQ(wait.delays, (std::vector<int32_t>{15}));
}

// ---------------------------------------------------------------------------
// Pictures

Bitmap Gradient(int32_t w, int32_t h) {
  Bitmap b;
  b.SetSize(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Rows follow each other without padding, three bytes per pixel. The cast comes before the
      // multiplication, so large sizes do not overflow 32 bits.
      uint8_t* p = &b.Rgb[(static_cast<size_t>(y) * w + x) * 3];
      // Red runs from 0 at the left to 255 at the right, green likewise from top to bottom. A
      // width or height of 1 divides by 1 instead of 0. With w = 5, x = 1 gives 255 / 4 = 63.
      p[0] = static_cast<uint8_t>(x * 255 / (w > 1 ? w - 1 : 1));
      p[1] = static_cast<uint8_t>(y * 255 / (h > 1 ? h - 1 : 1));
      p[2] = 128;
    }
  return b;
}

TEST(Jpeg, SaveLoadAndErrors) {
  TempDir dir;
  Bitmap b = Gradient(64, 48);
  // The folders new/deeper do not exist yet; saving creates them.
  ASSERT_TRUE(SaveJpegBitmap(b, dir.file("new/deeper/"), "g.jpg", 90));
  Bitmap back;
  int32_t h = 0, w = 0;
  // The height comes before the width in this call.
  ASSERT_TRUE(LoadJpegBitmap(back, dir.file("new/deeper/"), "g.jpg", h, w));
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  // JPEG loses detail, so the red value at row 10, column 32 may differ by up to 8.
  EXPECT_NEAR(back.Rgb[(10 * 64 + 32) * 3 + 0], b.Rgb[(10 * 64 + 32) * 3 + 0], 8);

  EXPECT_FALSE(LoadJpegBitmap(back, dir.path(), ""));
  EXPECT_FALSE(LoadJpegBitmap(back, dir.path(), "missing.jpg"));
  WriteFile(dir.file("junk.jpg"), "not a picture at all");
  EXPECT_FALSE(LoadJpegBitmap(back, dir.path(), "junk.jpg"));
  std::string whole = ReadFile(dir.file("new/deeper/g.jpg"));
  // Half a file still begins like a proper JPEG; it has to count as a failure, not as a partly
  // filled picture.
  WriteFile(dir.file("cut.jpg"), whole.substr(0, whole.size() / 2));
  EXPECT_FALSE(LoadJpegBitmap(back, dir.path(), "cut.jpg"));
}

TEST(Jpeg, ResampleStaysInside) {
  // Exact copy for equal sizes; corners of a gradient keep their colours.
  Bitmap src = Gradient(5, 4);
  Bitmap same;
  same.SetSize(5, 4);
  ResampleBitmap(src, same);
  EXPECT_EQ(same.Rgb, src.Rgb);

  Bitmap big;
  // The target's size is the request: it is set beforehand, and resampling fills the pixels to
  // fit.
  big.SetSize(20, 16);
  ResampleBitmap(src, big);
  EXPECT_EQ(big.Rgb[0], 0);
  EXPECT_EQ(big.Rgb[1], 0);

  // One column or one row, and targets bigger or smaller: no read outside
  // (the sanitizer would report it) and no division by zero.
  for (auto [sw, sh, tw, th] :
       std::vector<std::array<int, 4>>{{1, 7, 3, 3}, {7, 1, 2, 9}, {1, 1, 4, 4}, {9, 9, 1, 1}}) {
    Bitmap s = Gradient(sw, sh), t;
    t.SetSize(tw, th);
    ResampleBitmap(s, t);
    EXPECT_EQ(t.Rgb.size(), static_cast<size_t>(tw * th * 3));
  }
  // A target without a size stays empty.
  Bitmap none;
  ResampleBitmap(src, none);
  EXPECT_TRUE(none.Rgb.empty());
}

TEST(Jpeg, Thumbnails) {
  TempDir dir;
  // The requested size applies to the longer side, the other follows in proportion: 4000 x 3000 at
  // 1024 gives 3000 * 1024 / 4000 = 768. A side never falls below one pixel: 1 x 50 at 20 would
  // give 0.4 and becomes 1. Small pictures are enlarged, as 10 x 10 to 20 x 20 shows.
  struct Case {
    int32_t w, h, tw, th;
  } cases[] = {{4000, 3000, 1024, 768}, {3000, 4000, 768, 1024}, {1, 50, 1, 20}, {50, 1, 20, 1}, {10, 10, 20, 20}};
  for (const Case& c : cases) {
    ASSERT_TRUE(SaveJpegBitmap(Gradient(c.w, c.h), dir.path(), "p.JPG", 80));
    int32_t size = c.tw > c.th ? c.tw : c.th;
    // The folder in the second argument is ignored; the thumbnail is written beside its source,
    // where it is loaded from below.
    ASSERT_TRUE(MakeJpegThumbnail(dir.file("p.JPG"), "/elsewhere/ps.jpg", size)) << c.w << "x" << c.h;
    Bitmap t;
    ASSERT_TRUE(LoadJpegBitmap(t, dir.path(), "ps.jpg"));
    EXPECT_EQ(t.Width, c.tw) << c.w << "x" << c.h;
    EXPECT_EQ(t.Height, c.th) << c.w << "x" << c.h;
  }
  // Not a JPEG name, a corrupt file, a missing file, and its own source.
  WriteFile(dir.file("x.png"), ReadFile(dir.file("p.JPG")));
  // The content is a valid JPEG, so it is the name that causes the refusal.
  EXPECT_FALSE(MakeJpegThumbnail(dir.file("x.png"), "xs.jpg", 100));
  EXPECT_FALSE(tf::FileExists(dir.file("xs.jpg")));
  WriteFile(dir.file("bad.jpeg"), "garbage");
  EXPECT_FALSE(MakeJpegThumbnail(dir.file("bad.jpeg"), "bads.jpg", 100));
  EXPECT_FALSE(MakeJpegThumbnail(dir.file("none.jpg"), "nones.jpg", 100));
  const std::string before = ReadFile(dir.file("p.JPG"));
  // A thumbnail under the name of its own source would destroy the picture, so the call must fail
  // and leave every byte in place.
  EXPECT_FALSE(MakeJpegThumbnail(dir.file("p.JPG"), "p.JPG", 5));
  EXPECT_EQ(ReadFile(dir.file("p.JPG")), before);
}

// ---------------------------------------------------------------------------
// Credentials

namespace {
// A JPEG of w x h pixels of one colour in the given pixel format.
std::string JpegOf(int w, int h, int format, std::initializer_list<uint8_t> pixel, int sampling) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * pixel.size());
  // k steps through the components of the pixel and starts again after the last, repeating one
  // colour over the whole picture.
  for (size_t i = 0, k = 0; i < px.size(); ++i, k = (k + 1) % pixel.size()) px[i] = pixel.begin()[k];
  tjhandle t = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // With out null and size 0 the library allocates the result itself, so it has to be released
  // with tjFree after being copied into the string.
  const int rc = tjCompress2(t, px.data(), w, 0, h, format, &out, &size, sampling, 75, 0);
  std::string data = rc == 0 ? std::string(reinterpret_cast<char*>(out), size) : std::string();
  tjFree(out);
  tjDestroy(t);
  return data;
}

struct Decoded {
  bool ok = false;
  std::string why;
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
};

Decoded Decode(const std::string& data, bool reduce) {
  Decoded d;
  // The decoder calls back once it knows the size. The callback allocates the pixels, sets pitch
  // to the bytes per row and returns the buffer to write into, so rgb stays empty if a picture is
  // refused before that.
  d.ok = DecodeJpeg(
      data,
      [&d](int32_t w, int32_t h, size_t& pitch) {
        d.w = w;
        d.h = h;
        d.rgb.assign(static_cast<size_t>(w) * h * 3, 0);
        pitch = static_cast<size_t>(w) * 3;
        return d.rgb.data();
      },
      d.why, reduce);
  return d;
}
}  // namespace

// A CMYK photograph comes as RGB; a panorama beyond the pixel bound comes
// reduced when asked (a photograph) and refused otherwise (a chart).
TEST(Jpeg, CmykAndReducedPanorama) {
  // 255 means no ink in this file, so each colour is its component times K / 255: 200 * 255 / 255
  // = 200 for red. The tolerance covers the JPEG loss.
  const Decoded cmyk = Decode(JpegOf(16, 16, TJPF_CMYK, {200, 100, 50, 255}, TJSAMP_444), false);
  ASSERT_TRUE(cmyk.ok) << cmyk.why;
  EXPECT_NEAR(cmyk.rgb[0], 200, 6);
  EXPECT_NEAR(cmyk.rgb[1], 100, 6);
  EXPECT_NEAR(cmyk.rgb[2], 50, 6);

  // 12000 x 8000 is 96 million pixels, above the bound of 80 million. Grey needs one byte per
  // pixel, which keeps the source at 96 MB.
  const std::string panorama = JpegOf(12000, 8000, TJPF_GRAY, {128}, TJSAMP_GRAY);
  ASSERT_FALSE(panorama.empty());
  const Decoded whole = Decode(panorama, false);
  EXPECT_FALSE(whole.ok);
  EXPECT_EQ(whole.why, kImageTooLarge);
  EXPECT_TRUE(whole.rgb.empty());  // nothing allocated for a refused size
  // 7/8 of each side gives 10500 x 7000, or 73.5 million pixels, which fits.
  const Decoded reduced = Decode(panorama, true);
  ASSERT_TRUE(reduced.ok) << reduced.why;
  // The largest of the decoder's eighths within 80 megapixels: 7/8.
  EXPECT_EQ(reduced.w, 10500);
  EXPECT_EQ(reduced.h, 7000);
  EXPECT_NEAR(reduced.rgb[3 * (3500 * 10500 + 5000)], 128, 3);
}

TEST(Scramble, RoundTripAndNotClear) {
  // Covers the empty text, separators such as '@', '=' and brackets, and bytes outside ASCII.
  const std::string texts[] = {"", "a", "db.host@user@s3cr3t p=ss@shipslog", "\xB0\xFF\x01 x=y[z]"};
  for (const std::string& t : texts) {
    std::string s = ScramblePassword(t);
    EXPECT_EQ(UnscramblePassword(s), t);
    EXPECT_EQ(s.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    // Shorter texts are left out: an empty one is found in any string, so the search would fail
    // the test for no reason.
    if (t.size() > 3) {
      EXPECT_EQ(s.find(t.substr(0, 4)), std::string::npos);
    }
  }
  // Each character becomes two hex digits, and equal characters at different positions must not
  // give equal pairs.
  EXPECT_NE(ScramblePassword("aaaa").substr(0, 2), ScramblePassword("aaaa").substr(2, 2));
  // Text that is not hexadecimal, or has an odd length, gives an empty result instead of an error.
  EXPECT_EQ(UnscramblePassword("ZZ"), "");
  EXPECT_EQ(UnscramblePassword("ABC"), "");
}

}  // namespace

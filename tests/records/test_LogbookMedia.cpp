#include "records/LogbookMedia.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Fakes.h"
#include "RecordFixtures.h"
#include "ScriptedPrompt.h"
#include "core/Datalib.h"
#include "core/Filelib.h"
#include "core/MediaUpload.h"
#include "core/Paths.h"
#include "core/TextFile.h"

namespace {

using fixture::Day;

// A JPEG of the given size with a gradient (so two sizes differ in content).
void MakeJpeg(const std::string& path, int w, int h, uint8_t tint = 0) {
  Bitmap b;
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &b.Rgb[3 * (static_cast<size_t>(y) * w + x)];
      p[0] = static_cast<uint8_t>(x * 255 / w);
      p[1] = static_cast<uint8_t>(y * 255 / h);
      p[2] = tint;
    }
  ASSERT_TRUE(SaveJpegBitmap(b, paths::ExtractFilePath(path), paths::ExtractFileName(path), 80));
}

void JpegSize(const std::string& path, int32_t& w, int32_t& h) {
  Bitmap b;
  w = h = 0;
  ASSERT_TRUE(LoadJpegBitmap(b, paths::ExtractFilePath(path), paths::ExtractFileName(path), h, w));
}

class LogbookMedia : public ::testing::Test {
 protected:
  void SetUp() override {
    WorkingDir = dir.file("project/");
    ResetSftpNotice();
  }
  void TearDown() override {
    WorkingDir.clear();
    SftpSettings = MySFTPRec{};
  }
  TempDir dir;
};

TEST_F(LogbookMedia, FoldersAndLookup) {
  EXPECT_EQ(MediaFolder(Day(2013, 8, 5)), dir.file("project/2013/08/"));
  EXPECT_EQ(RemoteMediaFolder(Day(2014, 1, 2)), "2014/01");

  const std::string folder = dir.file("m/");
  ::mkdir(folder.c_str(), 0700);
  WriteFile(folder + "harbours.JPG", "upper");
  EXPECT_EQ(FindMediaFile(folder, "harbours.jpg"), folder + "harbours.JPG");  // any case
  WriteFile(folder + "harbours.jpg", "lower");
  EXPECT_EQ(FindMediaFile(folder, "harbours.jpg"), folder + "harbours.jpg");  // exact first
  EXPECT_EQ(FindMediaFile(folder, "other.jpg"), "");
  EXPECT_EQ(FindMediaFile(folder, ""), "");

  EXPECT_TRUE(IsInFolder("/a/b/x.JPG", "/a/b"));
  EXPECT_TRUE(IsInFolder("/a/b/c/x.JPG", "/a/b/"));
  EXPECT_FALSE(IsInFolder("/a/bc/x.JPG", "/a/b"));  // at a separator only
  EXPECT_FALSE(IsInFolder("/a/b/", "/a/b"));
}

TEST_F(LogbookMedia, CopySmallCopyAndRedirection) {
  ScriptedPrompt prompts;
  const std::string outside = dir.file("camera/IMG_0001.jpg");
  ::mkdir(dir.file("camera").c_str(), 0700);
  MakeJpeg(outside, 2048, 1536);
  const std::string media = MediaFolder(Day(2013, 8, 5));

  const std::string copy = CopyIntoMediaFolder(outside, media, ".JPG");
  ASSERT_EQ(copy, media + "IMG_0001.JPG");
  EXPECT_EQ(ReadFile(copy), ReadFile(outside));
  const std::string small = EnsureSmallCopy(copy);
  ASSERT_EQ(small, media + "IMG_0001s.jpg");
  int32_t w = 0, h = 0;
  JpegSize(small, w, h);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 768);
  EXPECT_EQ(EnsureSmallCopy(copy), small);  // made once

  // Choosing the small file leads to the large one; a large name has none.
  EXPECT_EQ(LargeFileOf(small), copy);
  EXPECT_EQ(LargeFileOf(copy), "");
  EXPECT_EQ(LargeFileOf(media + "lonelys.JPG"), "");

  // The same photograph again is reused; another one of that name gets "-1", then "-2".
  EXPECT_EQ(CopyIntoMediaFolder(outside, media, ".JPG"), copy);
  MakeJpeg(outside, 300, 400, 200);
  const std::string second = CopyIntoMediaFolder(outside, media, ".JPG");
  EXPECT_EQ(second, media + "IMG_0001-1.JPG");
  EXPECT_EQ(ReadFile(second), ReadFile(outside));
  EXPECT_NE(ReadFile(copy), ReadFile(outside));  // the first one is untouched
  MakeJpeg(outside, 30, 40, 90);
  EXPECT_EQ(CopyIntoMediaFolder(outside, media, ".JPG"), media + "IMG_0001-2.JPG");

  // The camera's "cam.JPG" when "cam.jpg" with the same content is there:
  // that file is reused, a different one gets a name of its own.
  WriteFile(media + "cam.jpg", "same bytes");
  WriteFile(dir.file("camera/cam.JPG"), "same bytes");
  EXPECT_EQ(CopyIntoMediaFolder(dir.file("camera/cam.JPG"), media, ".JPG"), media + "cam.jpg");
  EXPECT_FALSE(tf::FileExists(media + "cam-1.JPG"));
  WriteFile(dir.file("camera/cam.JPG"), "other bytes");
  EXPECT_EQ(CopyIntoMediaFolder(dir.file("camera/cam.JPG"), media, ".JPG"), media + "cam-1.JPG");
  EXPECT_EQ(prompts.Records().size(), 0u);
}

// A copy's name meets no other photograph's large file or small copy, and
// is one the stores hold as it is.
TEST_F(LogbookMedia, CopyNamesStayApart) {
  const std::string media = MediaFolder(Day(2013, 8, 5));
  ::mkdir(dir.file("camera").c_str(), 0700);
  ASSERT_TRUE(paths::ForceDirectories(media));
  WriteFile(media + "Dolphin.JPG", "dolphin");
  WriteFile(media + "Dolphins.jpg", "dolphin small");
  WriteFile(media + "Seal.JPG", "seal");  // its small copy not made yet
  const struct {
    const char* camera;
    const char* copy;
  } cases[] = {
      {"Dolphins.jpg", "Dolphins-1.JPG"},          // Dolphins.jpg is Dolphin's small copy
      {"Seals.JPG", "Seals-1.JPG"},                // Seals.JPG would be Seal's small copy
      {"Seal.jpg", "Seal-1.JPG"},                  // another photograph of that name
      {"DOLPHINS.JPG", "DOLPHINS-2.JPG"},          // names meet in any case (Dolphins-1 too)
      {"dolphin.JPG", "dolphin-1.JPG"},            // Dolphin.JPG in another case
      {"Say \"cheese\".jpg", "Say 'cheese'.JPG"},  // the log's own rule for '"'
      {"a:b\\c..d\t.jpg", "a_b_c._d_.JPG"},
  };
  for (const auto& c : cases) {
    const std::string source = dir.file(std::string("camera/") + c.camera);
    WriteFile(source, std::string("new ") + c.camera);
    EXPECT_EQ(CopyIntoMediaFolder(source, media, ".JPG"), media + c.copy) << c.camera;
  }
  EXPECT_EQ(ReadFile(media + "Dolphins.jpg"), "dolphin small");

  // A name the stores cannot hold is copied even inside the media folder.
  EXPECT_FALSE(NeedsMediaCopy(media + "Seal.JPG", media));
  EXPECT_TRUE(NeedsMediaCopy(media + "Say \"it\".JPG", media));
  EXPECT_TRUE(NeedsMediaCopy(dir.file("camera/Seal.jpg"), media));
}

TEST_F(LogbookMedia, UploadWaitsForTheRunner) {
  const std::string media = dir.file("photo.JPG");
  WriteFile(media, "jpeg");
  SftpSettings.available = true;
  SftpSettings.programdir = dir.path();
  SftpSettings.progname = "runner.sh";
  SftpSettings.command = "";
  SftpSettings.mediaroot = "/srv/media/";
  SftpSettings.scriptfile = "upload.txt";
  SftpSettings.id = ScramblePassword("bob@host");
  SftpSettings.key = ScramblePassword("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIFakeFakeFakeFakeFakeFakeFakeFakeFakeFake");
  FakeSystem system;
  system.realChildren = true;
  // The fake runner notes whether the script was still there when it ran.
  const std::string seen = dir.file("seen.txt");
  WriteFile(dir.file("runner.sh"),
            "#!/bin/sh\nsleep 0.2\ncp \"$1\" " + seen +
                "\necho progress >&2\necho \"remote cd failed: No such file\" >&2\nexit $CODE\n");
  ::chmod(dir.file("runner.sh").c_str(), 0700);

  ::setenv("CODE", "0", 1);
  {
    ScriptedPrompt prompts;
    EXPECT_TRUE(UploadMediaFile(media, "2013/08"));
    EXPECT_EQ(prompts.Records().size(), 0u);
  }
  EXPECT_NE(ReadFile(seen).find("put \"" + media + "\""), std::string::npos);
  EXPECT_FALSE(tf::FileExists(dir.file("upload.txt")));  // removed after the runner's end
  EXPECT_FALSE(MediaOperationRunning());

  ::setenv("CODE", "1", 1);
  {
    ScriptedPrompt prompts;
    prompts.Expect(prompt::Answer::Ok, "sftp upload of " + media + " failed\rremote cd failed: No such file");
    EXPECT_FALSE(UploadMediaFile(media, "2013/08"));
  }
  EXPECT_FALSE(tf::FileExists(dir.file("upload.txt")));

  // rmscript other than "yes" keeps the script.
  ::setenv("CODE", "0", 1);
  SftpSettings.rmscript = "no";
  {
    ScriptedPrompt prompts;
    EXPECT_TRUE(UploadMediaFile(media, "2013/08"));
  }
  EXPECT_TRUE(tf::FileExists(dir.file("upload.txt")));
  ::unsetenv("CODE");
}

}  // namespace

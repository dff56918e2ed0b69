#include "core/MediaUpload.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Fakes.h"
#include "Reference.h"
#include "ScriptedPrompt.h"
#include "core/Filelib.h"
#include "core/TextFile.h"

namespace {

class MediaUpload : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSftpNotice();
    SftpSettings = MySFTPRec{};
    SftpSettings.available = true;
    SftpSettings.programdir = "/usr/local/bin/";
    SftpSettings.progname = "winscp-run";
    SftpSettings.command = "/script=";
    SftpSettings.mediaroot = "/var/www/logbook/media/";
    SftpSettings.scriptfile = "upload.txt";
    SftpSettings.id = ScramblePassword("skipper:secret@media.example.org");
    SftpSettings.key = ScramblePassword("ssh-ed25519 255 x6Jv8vM0bL3Yk1fSJ7jE1mYQpS8v7Yq3z0nT1cQ2w9s=");
  }
  void TearDown() override { SftpSettings = MySFTPRec{}; }
  // A media file in the temporary folder.
  std::string Media(const std::string& name) {
    const std::string path = dir.file(name);
    WriteFile(path, "jpeg");
    return path;
  }
  // The script with the temporary folder written as "{DIR}/".
  std::string Script() const {
    std::string text = ReadFile(dir.file("upload.txt"));
    for (size_t at; (at = text.find(dir.path())) != std::string::npos;) text.replace(at, dir.path().size(), "{DIR}/");
    return text;
  }
  TempDir dir;
};

TEST_F(MediaUpload, ScriptMatchesTheReference) {
  ScriptedPrompt prompts;
  Media("harbours.jpg");
  ASSERT_TRUE(WriteSftpScript(Media("harbour.JPG"), "2013/08"));
  ExpectTextAsReference(Script(), "sftp/upload_script.txt");
  EXPECT_EQ(SftpSettings.scriptfile, dir.file("upload.txt"));

  // Owner-only; it names the account and the host key.
  EXPECT_EQ(ReadFile(SftpSettings.scriptfile).find("secret"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(SftpSettings.scriptfile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Read back: the two put lines follow the change of the remote folder.
  const std::vector<std::string> lines = tf::SplitLines(ReadFile(SftpSettings.scriptfile));
  ASSERT_EQ(lines.size(), 19u);
  EXPECT_EQ(lines[10], "cd /var/www/logbook/media/2013/08");
  EXPECT_EQ(lines[14], "put \"" + dir.file("harbour.JPG") + "\"");
  EXPECT_EQ(lines[15], "put \"" + dir.file("harbours.jpg") + "\"");
}

TEST_F(MediaUpload, SmallCopyLines) {
  ScriptedPrompt prompts;
  const struct {
    const char* file;
    const char* smallCopy;  // put after the file; "" for none
    const char* other;      // a file beside it that is not its small copy; "" for none
  } cases[] = {
      {"harbour.JPG", "harbours.jpg", ""},   {"harbour2.JPG", "", ""},  // not made (yet): one put line
      {"harbours.JPG", "harbourss.jpg", ""},                            // a base ending in "s" has one too
      {"HARBOURS.JPG", "HARBOURSs.jpg", ""}, {"dock.jpg.jpg", "dock.jpgs.jpg", "docks.jpg"},  // cut at the last dot
      {"boat.MP4", "", "boats.jpg"},        // a video has no small copy
      {"noext", "", "noexts.jpg"},          // nor has a file that is no photograph
      {"harbour.JPG", "harbours.JPG", ""},  // the small copy found in any case
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case in a folder of its own.
    const std::string sub = "case" + std::to_string(++n) + "/";
    ASSERT_EQ(::mkdir(dir.file(sub).c_str(), 0700), 0);
    if (*c.smallCopy) Media(sub + c.smallCopy);
    if (*c.other) Media(sub + c.other);
    ASSERT_TRUE(WriteSftpScript(Media(sub + c.file), "2013/08")) << c.file;
    const std::string text = ReadFile(SftpSettings.scriptfile);
    std::string puts = "put \"" + dir.file(sub + c.file) + "\"\r\n";
    if (*c.smallCopy) puts += "put \"" + dir.file(sub + c.smallCopy) + "\"\r\n";
    EXPECT_NE(text.find("# Send the source file to the destination folder\r\n" + puts + "# Disconnect"),
              std::string::npos)
        << c.file << "\n"
        << text;
  }
}

TEST_F(MediaUpload, RejectedFilesAndNoService) {
  ScriptedPrompt prompts;
  prompts.Expect(prompt::Answer::Ok, "serious error, empty source file");
  EXPECT_FALSE(WriteSftpScript("", "2013/08"));
  prompts.Expect(prompt::Answer::Ok, "File " + dir.file("gone.JPG") + " not found");
  EXPECT_FALSE(WriteSftpScript(dir.file("gone.JPG"), "2013/08"));

  // Without the service: said once per run, however many photographs follow.
  SftpSettings.available = false;
  prompts.Expect(prompt::Answer::Ok, "No sftp service available");
  EXPECT_TRUE(WriteSftpScript(Media("harbour.JPG"), "2013/08"));
  EXPECT_FALSE(tf::FileExists(dir.file("upload.txt")));
  EXPECT_EQ(SftpSettings.scriptfile, "upload.txt");
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(WriteSftpScript(Media("harbour.JPG"), "2013/08"));

  // A missing file without the service: its box, false.
  prompts.Expect(prompt::Answer::Ok, "not found");
  EXPECT_FALSE(WriteSftpScript(dir.file("gone.JPG"), "2013/08"));
  EXPECT_EQ(prompts.Pending(), 0u);
  ASSERT_EQ(prompts.Records().size(), 4u);
  EXPECT_EQ(prompts.Records()[0].kind, prompt::Kind::Error);
  EXPECT_EQ(prompts.Records()[2].kind, prompt::Kind::Information);
  // A new run says it again.
  ResetSftpNotice();
  prompts.Expect(prompt::Answer::Ok, "not found").Expect(prompt::Answer::Ok, "No sftp service available");
  EXPECT_FALSE(WriteSftpScript(dir.file("gone.JPG"), "2013/08"));
  EXPECT_EQ(prompts.Records().size(), 6u);
}

TEST_F(MediaUpload, ScriptThatCannotBeWritten) {
  ScriptedPrompt prompts;
  const std::string media = Media("harbour.JPG");
  ASSERT_EQ(::mkdir(dir.file("upload.txt").c_str(), 0700), 0);  // a folder stands in the way
  prompts.Expect(prompt::Answer::Ok, "Error in creating script file");
  EXPECT_FALSE(WriteSftpScript(media, "2013/08"));
  SftpSettings.scriptfile = "";
  prompts.Expect(prompt::Answer::Ok, "Error in creating script file");
  EXPECT_FALSE(WriteSftpScript(media, "2013/08"));
  EXPECT_EQ(prompts.Pending(), 0u);
}

TEST_F(MediaUpload, OutsideTextCannotAddCommands) {
  ScriptedPrompt prompts;
  // A remote folder with blanks becomes one quoted parameter.
  SftpSettings.mediaroot = "/media root/";
  ASSERT_TRUE(WriteSftpScript(Media("harbour.JPG"), "2013/08 -rm"));
  EXPECT_NE(ReadFile(SftpSettings.scriptfile).find("\r\ncd \"/media root/2013/08 -rm\"\r\n"), std::string::npos);
  SftpSettings.mediaroot = "/var/www/";

  // A quote or a line end anywhere would end a value or start a command of
  // its own: no script then.
  const struct {
    std::string media, subfolder, id, key;
  } bad[] = {
      {"x\r\nrm -rf.JPG", "2013/08", "u@h", "k"},       {"say \"cheese\".JPG", "2013/08", "u@h", "k"},
      {"harbour.JPG", "2013/08\nrm x", "u@h", "k"},     {"harbour.JPG", "2013/\"08", "u@h", "k"},
      {"harbour.JPG", "2013/08", "u@h\nexit", "k"},     {"harbour.JPG", "2013/08", "sk\"ipper:pw@host", "k"},
      {"harbour.JPG", "2013/08", "u@h", "k\"\r\nrm x"}, {"harbour.JPG", "2013/08", "u@h", "k\" -rawsettings"},
  };
  for (const auto& b : bad) {
    SftpSettings.scriptfile = "bad.txt";
    SftpSettings.id = ScramblePassword(b.id);
    SftpSettings.key = ScramblePassword(b.key);
    prompts.Expect(prompt::Answer::Ok, "Error in creating script file");
    EXPECT_FALSE(WriteSftpScript(Media(b.media), b.subfolder)) << b.media << b.subfolder << b.id << b.key;
    EXPECT_FALSE(tf::FileExists(dir.file("bad.txt")));
  }
  EXPECT_EQ(prompts.Pending(), 0u);
}

TEST_F(MediaUpload, PasswordOnlyAsStandardInput) {
  ScriptedPrompt prompts;
  FakeSystem system;
  EXPECT_EQ(RunSftpScript(), nullptr);  // no script yet
  EXPECT_TRUE(system.starts.empty());

  SftpSettings.id = ScramblePassword("bob:s3cret@sftp.invalid:2222");
  ASSERT_TRUE(WriteSftpScript(Media("my harbour.JPG"), "2013/08"));
  const std::string text = ReadFile(SftpSettings.scriptfile);
  EXPECT_NE(text.find("\r\nopen sftp://bob@sftp.invalid:2222 -hostkey=\"ssh-ed25519 255 "), std::string::npos);
  EXPECT_EQ(text.find("s3cret"), std::string::npos);

  RunSftpScript();
  ASSERT_EQ(system.starts.size(), 1u);
  const FakeSystem::Start& start = system.starts[0];
  EXPECT_EQ(start.program, "/usr/local/bin/winscp-run");
  EXPECT_EQ(start.args, (std::vector<std::string>{"/script=" + dir.file("upload.txt")}));
  EXPECT_TRUE(start.options.hidden);
  EXPECT_TRUE(start.options.ownProcessGroup);
  EXPECT_TRUE(start.options.keepErrorTail);
  ASSERT_TRUE(start.options.standardInput.has_value());
  EXPECT_EQ(*start.options.standardInput, "s3cret");
  for (const std::string& a : start.args) EXPECT_EQ(a.find("s3cret"), std::string::npos);
  for (const std::string& e : start.options.environment) EXPECT_EQ(e.find("s3cret"), std::string::npos);

  // A password goes only through standard input: a quote or a control byte
  // in it is no reason to refuse the script, and it arrives as it is.
  for (const std::string password : {"a b\"c", "tab\there", "x\x01\x7F"}) {
    SftpSettings.id = ScramblePassword("bob:" + password + "@sftp.invalid");
    ASSERT_TRUE(WriteSftpScript(Media("harbour.JPG"), "2013/08")) << password;
    EXPECT_EQ(ReadFile(SftpSettings.scriptfile).find(password), std::string::npos);
    RunSftpScript();
    ASSERT_TRUE(system.starts.back().options.standardInput.has_value());
    EXPECT_EQ(*system.starts.back().options.standardInput, password);
  }
  EXPECT_EQ(prompts.Records().size(), 0u);

  SftpSettings.available = false;
  const size_t starts = system.starts.size();
  RunSftpScript();
  EXPECT_EQ(system.starts.size(), starts);
}

TEST(MediaUploadId, SplitAndArguments) {
  const struct {
    const char* id;
    const char* user;
    const char* password;
    const char* host;
  } ids[] = {
      {"bob:s3cret@sftp.invalid:2222", "bob", "s3cret", "sftp.invalid:2222"},
      {"bob:p@ss:w@host", "bob", "p@ss:w", "host"},  // the last "@", the first ":"
      {"bob@host", "bob", "", "host"},
      {"host", "", "", "host"},
  };
  for (const auto& c : ids) {
    const SftpSession s = SplitSftpId(c.id);
    EXPECT_EQ(s.user, c.user) << c.id;
    EXPECT_EQ(s.password, c.password) << c.id;
    EXPECT_EQ(s.host, c.host) << c.id;
  }

  const std::string script = "/my \"dir\"/up.txt";
  const struct {
    const char* command;
    std::vector<std::string> args;
  } cases[] = {
      {"/script=", {"/script=" + script}},
      {"", {script}},
      {"-b ", {"-b", script}},
      {"/ini=nul /log=\"a b.log\" /script=", {"/ini=nul", "/log=a b.log", "/script=" + script}},
  };
  for (const auto& c : cases) EXPECT_EQ(SftpArguments(c.command, script), c.args) << c.command;
}

}  // namespace

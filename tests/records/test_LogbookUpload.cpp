// A photograph chosen in the day window reaches a real OpenSSH server
// through zorvant-sftp.
#include <gtest/gtest.h>

#include <QImage>
#include <QDateEdit>
#include <QLabel>

#include "QtTestSupport.h"
#include "SshServer.h"
#include "core/Datalib.h"
#include "core/DateTime.h"
#include "core/Filelib.h"
#include "core/MediaUpload.h"
#include "core/Paths.h"
#include "core/TextFile.h"
#include "core/dd_lognotes.h"
#include "core/dd_shipslog.h"
#include "records/logbookday.h"
#include "ui/QtText.h"

namespace {

// The project in dir/project, its log, and uploads through zorvant-sftp to
// the server's dir/remote/media.
void UploadTo(const SshServer& server, const TempDir& dir) {
  // All of this is process-wide state that the window works with, so it is set up before the
  // window is made and each test clears it again at its end.
  WorkingDir = dir.file("project/");
  LogbookDays = std::make_unique<TShipslogClass>(false, dir.file("project/log.spl"));
  LogbookNotes = std::make_unique<TLogNoteClass>(false, dir.file("project/log.spl"));
  SftpSettings = MySFTPRec{};
  SftpSettings.available = true;
  SftpSettings.delay = 0;
  SftpSettings.programdir = paths::ExtractFilePath(ZORVANT_SFTP_BINARY);
  SftpSettings.progname = "zorvant-sftp";
  // Ends in /script= because the path of the script is appended to it.
  SftpSettings.command = "--ssh-config=" + server.sshConfig() + " /script=";
  // The server runs on this machine, so its media folder is an ordinary directory the tests can
  // read back.
  SftpSettings.mediaroot = dir.file("remote/media/");
  SftpSettings.scriptfile = "upload.txt";
  // The settings hold both values scrambled; the key is the test server's public host key.
  SftpSettings.id = ScramblePassword(SshServer::User() + "@127.0.0.1:" + std::to_string(server.port()));
  SftpSettings.key = ScramblePassword(server.hostPublicKey());
}

// Choosing the photograph copies it into the day's month folder, makes the small copy and uploads
// both before the click returns, so the remote files can be compared at once. The second half
// repeats the choice with a target folder that cannot be made.
TEST(LogbookUpload, PhotographReachesTheServer) {
  SshServer server;
  ASSERT_TRUE(server.running());
  TempDir dir;
  UploadTo(server, dir);
  TShipslogRec day;
  ClearShipslogRec(day);
  day.Id = 1;
  ASSERT_TRUE(dt::TryEncodeDate(2013, 8, 5, day.day));
  LogbookDays->Add(day);

  const std::string camera = dir.file("camera/");
  paths::ForceDirectories(camera);
  QImage image(2048, 1536, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  // A space and a two-byte UTF-8 letter try the quoting and encoding on the way through the
  // script. The ending .jpg becomes .JPG in the copy, while the small one ends in s.jpg.
  const std::string photo = camera + "har bour \xC3\xA4.jpg";
  ASSERT_TRUE(image.save(PathToQ(photo), "JPG"));

  Tlogbookday window;
  window.SetDay(LogbookDays->FindById(1), false);
  {
    ScriptedPrompt prompts;
    prompts.FileAnswer(true, photo);
    window.SpeedButton1Click();
  }
  const std::string remote = dir.file("remote/media/2013/08/");
  EXPECT_EQ(ReadFile(remote + "har bour \xC3\xA4.JPG"), ReadFile(photo));
  EXPECT_TRUE(tf::FileExists(remote + "har bour \xC3\xA4s.jpg"));
  // The script went once the runner had ended.
  EXPECT_FALSE(tf::FileExists(dir.file("project/2013/08/upload.txt")));
  EXPECT_FALSE(window.Media->pictureImage->isHidden());

  // The remote folder below a plain file: the failure box with sftp's last line.
  WriteFile(dir.file("plain"), "");
  SftpSettings.mediaroot = dir.file("plain/media/");
  {
    ScriptedPrompt prompts;
    // The same photograph reuses its copy, so the message names it without a "-1".
    prompts.FileAnswer(true, photo);
    prompts.Expect(prompt::Answer::Ok,
                   "sftp upload of " + dir.file("project/2013/08/har bour \xC3\xA4.JPG") + " failed\r");
    window.SpeedButton1Click();
    // One record for the file dialog, one for the failure box. The text expected above is only the
    // beginning of the box; the line that names the remote folder follows it.
    ASSERT_EQ(prompts.Records().size(), 2u);
    EXPECT_NE(prompts.Records()[1].text.find("plain/media/2013/08"), std::string::npos) << prompts.Records()[1].text;
  }
  EXPECT_FALSE(tf::FileExists(dir.file("project/2013/08/upload.txt")));
  LogbookDays.reset();
  LogbookNotes.reset();
  WorkingDir.clear();
  SftpSettings = MySFTPRec{};
}

// The date of a new day moved after its photograph was chosen: the save
// moves the photograph and uploads it into the month saved.
TEST(LogbookUpload, PhotographFollowsTheDateToTheServer) {
  SshServer server;
  ASSERT_TRUE(server.running());
  TempDir dir;
  UploadTo(server, dir);
  const std::string camera = dir.file("camera/");
  paths::ForceDirectories(camera);
  QImage image(640, 480, QImage::Format_RGB32);
  image.fill(Qt::darkRed);
  ASSERT_TRUE(image.save(PathToQ(camera + "sunset.jpg"), "JPG"));

  TShipslogRec added;
  ClearShipslogRec(added);
  added.Id = 1;
  ASSERT_TRUE(dt::TryEncodeDate(2013, 9, 2, added.day));
  Tlogbookday window;
  window.SetDay(&added, true);
  {
    ScriptedPrompt prompts;
    prompts.FileAnswer(true, camera + "sunset.jpg");
    // At this point the day is still 2 September, so the photograph goes under 2013/09.
    window.SpeedButton1Click();
  }
  window.DateTimePicker1->setDate(QDate(2013, 8, 30));
  TShipslogRec out;
  ASSERT_TRUE(window.GetDay(out));
  // Only the bare name is stored, without folder or extension: the month folder follows from the
  // day, which is why the file must move along with the date.
  EXPECT_EQ(out.picture, "sunset");
  EXPECT_EQ(ReadFile(dir.file("remote/media/2013/08/sunset.JPG")), ReadFile(camera + "sunset.jpg"));
  EXPECT_TRUE(tf::FileExists(dir.file("remote/media/2013/08/sunsets.jpg")));
  EXPECT_TRUE(tf::FileExists(dir.file("project/2013/08/sunset.JPG")));
  LogbookDays.reset();
  LogbookNotes.reset();
  WorkingDir.clear();
  SftpSettings = MySFTPRec{};
}

}  // namespace

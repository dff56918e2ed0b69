// The runner against a real OpenSSH server on loopback.
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "Fakes.h"
#include "ScriptedPrompt.h"
#include "SshServer.h"
#include "core/Filelib.h"
#include "core/MediaUpload.h"
#include "core/Paths.h"
#include "core/TextFile.h"

namespace {

// Sets an environment variable for the scope ("" = unset), then restores it.
class EnvGuard {
 public:
  // Keeps the old value before changing anything. The name is held as a pointer only, so it has to
  // outlive the guard; the callers pass literals.
  EnvGuard(const char* name, const std::string& value) : name_(name) {
    if (const char* old = ::getenv(name)) {
      had_ = true;
      old_ = old;
    }
    if (value.empty()) ::unsetenv(name);
    else ::setenv(name, value.c_str(), 1);
  }
  ~EnvGuard() {
    if (had_) ::setenv(name_, old_.c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  // Tells a variable that was set but empty from one that was not set, which old_ alone could not.
  bool had_ = false;
  std::string old_;
};

// Polls every 10 ms, 6000 times, so for about a minute. A child still running then is killed with
// its group, so that a hanging upload fails the test and does not block it.
bool WaitFor(sys::ChildProcess& child) {
  for (int i = 0; i < 6000; ++i) {
    if (child.Finished()) return true;
    ::usleep(10000);
  }
  child.KillGroup();
  return false;
}

// Counts what lies in folder apart from . and .., hidden names included. A folder that cannot be
// opened counts as 0.
size_t Entries(const std::string& folder) {
  size_t n = 0;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++n;
    ::closedir(d);
  }
  return n;
}

// Takes the second field of ssh-keygen's line, the print with its prefix, as in "256 SHA256:xxxx
// comment (ED25519)".
std::string Fingerprint(const std::string& pubFile, const char* hash) {
  std::string text;
  EXPECT_EQ(RunProgram({"ssh-keygen", "-l", "-E", hash, "-f", pubFile}, text), 0);
  const size_t a = text.find(' ');
  return text.substr(a + 1, text.find(' ', a + 1) - a - 1);
}

// Gives each test a running server, a temporary folder and upload settings that fit both. The
// settings are global and are read by WriteSftpScript and RunSftpScript, so a test changes them
// before it calls Upload, and TearDown clears them for the next one.
class SftpUpload : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed assertion here keeps the test body from running.
    ASSERT_TRUE(server.running());
    ::mkdir(dir.file("tmp").c_str(), 0700);
    ::mkdir(dir.file("local").c_str(), 0700);
    SftpSettings = MySFTPRec{};
    SftpSettings.available = true;
    SftpSettings.programdir = paths::ExtractFilePath(ZORVANT_SFTP_BINARY);
    SftpSettings.progname = "zorvant-sftp";
    SftpSettings.command = "--ssh-config=" + server.sshConfig() + " /script=";
    // The server runs on this machine, so the remote folder is a local path and the tests read the
    // uploaded files directly.
    SftpSettings.mediaroot = dir.file("remote/media/");
    SftpSettings.scriptfile = "upload.txt";
    SftpSettings.id = ScramblePassword(SshServer::User() + "@127.0.0.1:" + std::to_string(server.port()));
    // substr(7) drops "SHA256:", which leaves the pin in the form of type, bits and bare print.
    SftpSettings.key =
        ScramblePassword("ssh-ed25519 255 " + Fingerprint(server.dir() + "host_ed25519.pub", "sha256").substr(7));
  }
  void TearDown() override { SftpSettings = MySFTPRec{}; }

  // Writes the script for file and runs it to its end; the exit code.
  int Upload(const std::string& file, std::string* errorTail = nullptr) {
    ScriptedPrompt prompts;
    EXPECT_TRUE(WriteSftpScript(file, "2013/08"));
    // Has to exist before RunSftpScript. It records the start, and with realChildren set the
    // runner is still really run.
    FakeSystem system;
    system.realChildren = true;
    std::unique_ptr<sys::ChildProcess> child = RunSftpScript();
    EXPECT_NE(child, nullptr);
    // EXPECT_NE does not leave the function, and the ASSERT forms cannot be used where a value is
    // returned.
    if (!child) return -1;
    EXPECT_EQ(system.starts.size(), 1u);
    // The runner's private folders go into our own temporary folder.
    EXPECT_TRUE(WaitFor(*child));
    if (errorTail) *errorTail = child->ErrorTail();
    // Holds after a failed upload as well. The test must have pointed TMPDIR at tmp beforehand, or
    // the private folders would go elsewhere and this count would say nothing.
    EXPECT_EQ(Entries(dir.file("tmp")), 0u) << "private folder left behind";
    return child->ExitCode();
  }

  std::string Local(const std::string& name, const std::string& content) {
    WriteFile(dir.file("local/" + name), content);
    return dir.file("local/" + name);
  }

  SshServer server;
  TempDir dir;
  // Unset at first; each test then sets TMPDIR itself. Being the last member it is destroyed
  // first, so the old value is back before the folder and the server go.
  EnvGuard tmp{"TMPDIR", ""};
};

TEST_F(SftpUpload, PhotographAndSmallCopyArriveLiterally) {
  ::setenv("TMPDIR", dir.file("tmp").c_str(), 1);
  // The second name holds a space, a wildcard, a backslash and a UTF-8 letter, each of which would
  // go wrong if the name were not quoted or were taken as a pattern.
  const std::string names[] = {"harbour.JPG", "har bour*\\\xC3\xA4.JPG"};
  for (const std::string& name : names) {
    // Takes off ".JPG": the small copy of harbour.JPG is harbours.jpg. It must be there before
    // Upload, which is given only the big file and still sends both.
    const std::string base = name.substr(0, name.size() - 4);
    const std::string big = Local(name, "big " + name);
    Local(base + "s.jpg", "small " + name);
    ASSERT_EQ(Upload(big), 0) << name;
    EXPECT_EQ(ReadFile(dir.file("remote/media/2013/08/" + name)), "big " + name);
    EXPECT_EQ(ReadFile(dir.file("remote/media/2013/08/" + base + "s.jpg")), "small " + name);
  }
  // The public key itself pins as well as its fingerprint.
  SftpSettings.key = ScramblePassword(server.hostPublicKey());
  // Has no small copy, so the script carries a single put, and its name starts like an option.
  ASSERT_EQ(Upload(Local("-dash.JPG", "dash")), 0);
  EXPECT_EQ(ReadFile(dir.file("remote/media/2013/08/-dash.JPG")), "dash");
}

TEST_F(SftpUpload, WrongKeyOrRefusedScriptSendsNothing) {
  ::setenv("TMPDIR", dir.file("tmp").c_str(), 1);
  const std::string file = Local("harbour.JPG", "x");
  // A print of another key, and no pin at all.
  std::string out;
  ASSERT_EQ(RunProgram({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", dir.file("otherkey")}, out), 0);
  std::string otherKey = ReadFile(dir.file("otherkey.pub"));
  while (!otherKey.empty() && otherKey.back() == '\n') otherKey.pop_back();
  // The first two rows pin a key the server does not have, which ssh itself turns down; the last
  // two name no key.
  const struct {
    std::string key;
    const char* line;
  } pins[] = {
      {Fingerprint(dir.file("otherkey.pub"), "sha256"), "Host key verification failed."},
      {otherKey, "Host key verification failed."},  // another public key
      {"*", "no host key pinned"},
      {"", "no host key pinned"},
  };
  for (const auto& pin : pins) {
    SftpSettings.key = ScramblePassword(pin.key);
    std::string tail;
    // 3 stands for the host key, apart from 2 for a refused script and 1 for a failure within
    // sftp.
    EXPECT_EQ(Upload(file, &tail), 3) << pin.key;
    // rfind with position 0 looks at the start only, so the tail must begin with the program's
    // name.
    EXPECT_EQ(tail.rfind("zorvant-sftp: ", 0), 0u) << tail;
    EXPECT_NE(tail.find(pin.line), std::string::npos) << tail;
    EXPECT_FALSE(tf::FileExists(dir.file("remote/media/2013/08/harbour.JPG")));
  }

  // A script with a shell escape starts nothing: fake sftp and ssh-keyscan
  // first in PATH would leave a mark.
  const std::string bin = dir.file("bin/");
  ::mkdir(bin.c_str(), 0700);
  for (const char* tool : {"sftp", "ssh-keyscan"}) {
    WriteFile(bin + tool, "#!/bin/sh\ntouch " + dir.file("started") + "\n");
    ::chmod((bin + tool).c_str(), 0700);
  }
  // The fake tools come first, and the old path stays behind them for the other programs.
  EnvGuard path{"PATH", bin + ":" + (::getenv("PATH") ? ::getenv("PATH") : "")};
  SftpSettings.key = ScramblePassword(server.hostPublicKey());
  ScriptedPrompt prompts;
  ASSERT_TRUE(WriteSftpScript(file, "2013/08"));
  std::string script = ReadFile(SftpSettings.scriptfile);
  // The escape goes in just before close, into a script that is otherwise as WriteSftpScript left
  // it, so it is the only reason to refuse. Should "close" not be found, replace throws and the
  // test fails.
  script.replace(script.find("close\r\n"), 0, "!touch " + dir.file("shell") + "\r\n");
  WriteFile(SftpSettings.scriptfile, script);
  FakeSystem system;
  system.realChildren = true;
  auto child = RunSftpScript();
  ASSERT_NE(child, nullptr);
  ASSERT_TRUE(WaitFor(*child));
  EXPECT_EQ(child->ExitCode(), 2);
  EXPECT_FALSE(tf::FileExists(dir.file("started")));
  EXPECT_FALSE(tf::FileExists(dir.file("shell")));
}

TEST_F(SftpUpload, FailureGivesSftpsLastLine) {
  ::setenv("TMPDIR", dir.file("tmp").c_str(), 1);
  // The media root lies below a plain file: cd fails, also for root.
  WriteFile(dir.file("plain"), "");
  SftpSettings.mediaroot = dir.file("plain/media/");
  std::string tail;
  // The mkdir lines may fail without ending the batch, so the cd is the first command to stop it,
  // and its message names the folder looked for below.
  EXPECT_EQ(Upload(Local("harbour.JPG", "x"), &tail), 1);
  EXPECT_NE(tail.find("plain/media/2013/08"), std::string::npos) << tail;
}

// A loopback port nothing listens on (bound, read and closed again).
int ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  // The port is still 0 at the bind, which lets the system choose a free one; getsockname then
  // reads which it was. As listen is never called, a connection to it is refused.
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0;
  ::close(fd);
  // 0 reports a failure, which the caller checks for.
  return ok ? ntohs(a.sin_port) : 0;
}

// The runner's last line names why an upload failed.
TEST_F(SftpUpload, LastLineNamesTheCause) {
  ::setenv("TMPDIR", dir.file("tmp").c_str(), 1);
  const std::string file = Local("harbour.JPG", "x");
  // Already scrambled by SetUp, so the rows below take it as it is, while the stopped server's key
  // is scrambled there.
  const std::string fingerprint = SftpSettings.key;
  const std::string command = SftpSettings.command;
  // A client key the server does not know.
  std::string out;
  ASSERT_EQ(RunProgram({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", dir.file("stranger")}, out), 0);
  // IdentitiesOnly keeps ssh from also offering keys of a running agent, one of which the server
  // might accept.
  WriteFile(dir.file("stranger_config"), "Host *\n  IdentityFile " + dir.file("stranger") +
                                             "\n  IdentitiesOnly yes\n  User " + SshServer::User() + "\n");
  int stoppedPort = 0;
  std::string stoppedKey;
  {
    // Lives only in this block. Its port and key are copied out first, so that the second row can
    // pin the right key of a server that is gone.
    SshServer stopped;
    ASSERT_TRUE(stopped.running());
    stoppedPort = stopped.port();
    stoppedKey = stopped.hostPublicKey();
  }
  const int closedPort = ClosedPort();
  ASSERT_GT(closedPort, 0);
  const auto at = [](int port) { return SshServer::User() + "@127.0.0.1:" + std::to_string(port); };
  const struct {
    const char* what;
    std::string id, key, command;
    const char* cause;
  } cases[] = {
      {"closed port, fingerprint pinned", at(closedPort), fingerprint, command, "could not be reached"},
      {"stopped server, key pinned", at(stoppedPort), ScramblePassword(stoppedKey), command, "could not be reached"},
      {"refused key", at(server.port()), fingerprint,
       "--ssh-config=" + dir.file("stranger_config") + " /script=", "was refused"},
  };
  for (const auto& c : cases) {
    SftpSettings.id = ScramblePassword(c.id);
    SftpSettings.key = c.key;
    SftpSettings.command = c.command;
    std::string tail;
    EXPECT_NE(Upload(file, &tail), 0) << c.what;
    EXPECT_EQ(tail.rfind("zorvant-sftp: ", 0), 0u) << c.what << ": " << tail;
    EXPECT_NE(tail.find(c.cause), std::string::npos) << c.what << ": " << tail;
    // Neither an unreachable server nor a refused client key may be reported as a wrong host key.
    EXPECT_EQ(tail.find("does not match"), std::string::npos) << c.what << ": " << tail;
  }
}

// Waits until folder holds something; false after limitMs.
bool WaitForEntries(const std::string& folder, int limitMs) {
  // Counts the sleeps and not the clock, so the time spent reading the folder comes on top of
  // limitMs.
  for (int waited = 0; waited < limitMs; waited += 10) {
    if (Entries(folder) > 0) return true;
    ::usleep(10000);
  }
  return false;
}

// Upload settings for the test server, pinned to its host key.
void UseServer(SshServer& server, const std::string& mediaroot) {
  // Starts from empty settings, so nothing is left from an earlier test. Tests outside the fixture
  // have no TearDown and clear the settings themselves.
  SftpSettings = MySFTPRec{};
  SftpSettings.available = true;
  SftpSettings.programdir = paths::ExtractFilePath(ZORVANT_SFTP_BINARY);
  SftpSettings.progname = "zorvant-sftp";
  SftpSettings.command = "--ssh-config=" + server.sshConfig() + " /script=";
  SftpSettings.mediaroot = mediaroot;
  SftpSettings.scriptfile = "upload.txt";
  SftpSettings.id = ScramblePassword(SshServer::User() + "@127.0.0.1:" + std::to_string(server.port()));
  SftpSettings.key = ScramblePassword(server.hostPublicKey());
}

// The window's time limit ends the runner: it is asked to stop first and
// removes its private folder.
TEST(SftpEnd, RunnerEndedAtTheLimitLeavesNoFolder) {
  SshServer server(false, true);  // the session answers only after a while
  ASSERT_TRUE(server.running());
  TempDir dir;
  ::mkdir(dir.file("tmp").c_str(), 0700);
  EnvGuard tmp{"TMPDIR", dir.file("tmp")};
  WriteFile(dir.file("harbour.JPG"), "x");
  UseServer(server, dir.file("remote/"));
  ScriptedPrompt prompts;
  ASSERT_TRUE(WriteSftpScript(dir.file("harbour.JPG"), "2013/08"));
  FakeSystem system;
  system.realChildren = true;
  auto child = RunSftpScript();
  ASSERT_NE(child, nullptr);
  // The private folder shows that the runner is at work; ending it earlier would prove nothing
  // about the cleaning up.
  ASSERT_TRUE(WaitForEntries(dir.file("tmp"), 20000));
  ::usleep(300000);
  // The runner must still be busy, or the kill below would not be what ends it.
  EXPECT_FALSE(child->Finished());
  child->KillGroup();
  // Asked once, without polling: when KillGroup returns, the runner has ended and its folder is
  // gone. A kill signal alone would give it no chance to remove the folder.
  EXPECT_TRUE(child->Finished());
  EXPECT_EQ(Entries(dir.file("tmp")), 0u) << "private folder left behind";
  SftpSettings = MySFTPRec{};
}

// A link that goes silent mid-session (the server stopped) ends the run
// within the alive limit, the last line naming the timeout.
TEST(SftpEnd, SilentLinkEndsWithinAMinute) {
  SshServer server(false, true);
  ASSERT_TRUE(server.running());
  TempDir dir;
  WriteFile(dir.file("harbour.JPG"), "x");
  UseServer(server, dir.file("remote/"));
  ScriptedPrompt prompts;
  ASSERT_TRUE(WriteSftpScript(dir.file("harbour.JPG"), "2013/08"));
  FakeSystem system;
  system.realChildren = true;
  auto child = RunSftpScript();
  ASSERT_NE(child, nullptr);
  // Once the session has started, the server goes silent.
  bool started = false;
  // Up to 2000 rounds of 10 ms, about 20 seconds. Freezing before the session starts would test
  // the connecting and not a link lost later.
  for (int i = 0; i < 2000 && !started; ++i) {
    started = server.log().find("Starting session") != std::string::npos;
    if (!started) ::usleep(10000);
  }
  ASSERT_TRUE(started) << server.log();
  // The connection stays open but nothing answers, so ssh has to find out through its alive
  // messages: 3 unanswered at 10 seconds each, about 30 seconds.
  server.Freeze(true);
  const auto begin = std::chrono::steady_clock::now();
  bool ended = false;
  // Waits longer than the 60 seconds allowed below, so that a run ending a little late is reported
  // with its real time.
  while (!ended && std::chrono::steady_clock::now() - begin < std::chrono::seconds(75)) {
    ended = child->Finished();
    if (!ended) ::usleep(50000);
  }
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - begin);
  // Thawed before the checks, so that a failing one does not leave the server frozen.
  server.Freeze(false);
  if (!ended) child->KillGroup();
  EXPECT_TRUE(ended) << "still running after " << seconds.count() << " s";
  EXPECT_LE(seconds.count(), 60);
  EXPECT_NE(child->ExitCode(), 0);
  const std::string tail = child->ErrorTail();
  EXPECT_EQ(tail.rfind("zorvant-sftp: the link to 127.0.0.1:" + std::to_string(server.port()) + " timed out: ", 0), 0u)
      << tail;
  SftpSettings = MySFTPRec{};
}

TEST(SftpPassword, AskpassAnswersDespiteBatchMode) {
  // sshd not running as root cannot check passwords, and as root it would
  // need an account: the log shows that the password was offered once. A
  // quote or a tab in it does not keep the upload from running.
  SshServer server(true);
  ASSERT_TRUE(server.running());
  TempDir dir;
  WriteFile(dir.file("harbour.JPG"), "x");
  SftpSettings = MySFTPRec{};
  SftpSettings.available = true;
  SftpSettings.programdir = paths::ExtractFilePath(ZORVANT_SFTP_BINARY);
  SftpSettings.progname = "zorvant-sftp";
  SftpSettings.command = "/script=";
  SftpSettings.mediaroot = dir.file("remote/");
  SftpSettings.scriptfile = "upload.txt";
  SftpSettings.key = ScramblePassword(server.hostPublicKey());
  // The log is read whole and grows with each round, so the expected count rises too: 1, 2 and 3
  // after the three passwords, one attempt each.
  size_t offered = 0;
  for (const std::string password : {"not-the-password", "not \"the\" password", "not\tthe\tpassword"}) {
    SftpSettings.id =
        ScramblePassword(SshServer::User() + ":" + password + "@127.0.0.1:" + std::to_string(server.port()));
    ScriptedPrompt prompts;
    ASSERT_TRUE(WriteSftpScript(dir.file("harbour.JPG"), "2013/08")) << password;
    // The password must not reach the script on disk.
    EXPECT_EQ(ReadFile(SftpSettings.scriptfile).find(password), std::string::npos);
    FakeSystem system;
    system.realChildren = true;
    auto child = RunSftpScript();
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(WaitFor(*child));
    EXPECT_NE(child->ExitCode(), 0);
    // 2 would mean that the script was refused, and the password never offered.
    EXPECT_NE(child->ExitCode(), 2) << "script refused: " << child->ErrorTail();
    const std::string log = server.log();
    size_t count = 0;
    // The ++at moves past the start of the last match; without it find would return the same place
    // for ever.
    for (size_t at = 0; (at = log.find("Failed password for", at)) != std::string::npos; ++at) ++count;
    EXPECT_EQ(count, ++offered) << password << "\n" << log;
    EXPECT_FALSE(tf::FileExists(dir.file("remote/2013/08/harbour.JPG")));
  }

  // What ssh's askpass hands on is the password byte for byte: an sftp
  // first in PATH asks for it and keeps the answer.
  const std::string bin = dir.file("bin/");
  ::mkdir(bin.c_str(), 0700);
  WriteFile(bin + "sftp", "#!/bin/sh\n\"$SSH_ASKPASS\" > " + dir.file("answer") + "\nexit 1\n");
  ::chmod((bin + "sftp").c_str(), 0700);
  EnvGuard path{"PATH", bin + ":" + (::getenv("PATH") ? ::getenv("PATH") : "")};
  for (const std::string password : {"a \"quoted\" one", "tab\tand\x01byte"}) {
    SftpSettings.id =
        ScramblePassword(SshServer::User() + ":" + password + "@127.0.0.1:" + std::to_string(server.port()));
    ScriptedPrompt prompts;
    ASSERT_TRUE(WriteSftpScript(dir.file("harbour.JPG"), "2013/08")) << password;
    FakeSystem system;
    system.realChildren = true;
    auto child = RunSftpScript();
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(WaitFor(*child));
    // The askpass program ends its answer with one line end; all before it must equal the
    // password, control bytes included.
    EXPECT_EQ(ReadFile(dir.file("answer")), password + "\n");
  }
  SftpSettings = MySFTPRec{};
}

}  // namespace

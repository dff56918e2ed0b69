/*
 * Tests the parts of the upload runner one by one, without a server: an upload script is parsed
 * into a plan, and the plan becomes the batch text and the argument list for sftp. Beside these
 * stand the host key pins, compared with what ssh-keygen prints, and the askpass socket that hands
 * over the password. The last test runs the built program itself for its scramble mode and its
 * exit code on a missing script.
 */
#include "uploader/SftpRunner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "Fakes.h"
#include "SshServer.h"
#include "core/Filelib.h"
#include "uploader/Askpass.h"

using namespace sftprun;

namespace {

// The put lines are added as they stand, so a test can slip any other command into that place.
std::string Script(const std::string& open, const std::string& cd, const std::vector<std::string>& puts) {
  std::string s = "# Zorvant media upload script\r\n# \"/usr/bin/zorvant-sftp\" /script=\"/m/u.txt\"\r\n\r\n";
  s += "option batch abort\r\noption confirm off\r\n" + open + "\r\n" + cd + "\r\noption transfer binary\r\n";
  for (const std::string& p : puts) s += p + "\r\n";
  return s + "# Disconnect and exit\r\nclose\r\nexit\r\n";
}

const std::string kOpen = "open sftp://bob@sftp.invalid:2222 -hostkey=\"ssh-ed25519 255 SHA256:abc\"";

TEST(SftpScript, ReadsWhatTheProgramWrites) {
  UploadPlan plan;
  std::string error;
  ASSERT_TRUE(ParseUploadScript(
      Script(kOpen, "cd /var/www/media/2013/08", {"put \"/m/a b.JPG\"", "put \"/m/a bs.jpg\""}), plan, error))
      << error;
  EXPECT_EQ(plan.user, "bob");
  EXPECT_EQ(plan.host, "sftp.invalid");
  EXPECT_EQ(plan.port, 2222);
  EXPECT_EQ(plan.hostKey, "ssh-ed25519 255 SHA256:abc");
  EXPECT_EQ(plan.folder, "/var/www/media/2013/08");
  EXPECT_EQ(plan.puts, (std::vector<std::string>{"/m/a b.JPG", "/m/a bs.jpg"}));

  // Percent-coded names, no user, no port, a quoted folder.
  ASSERT_TRUE(ParseUploadScript(
      Script("open sftp://m%40x@h%2Dx.example -hostkey=\"k\"", "cd \"/a b/2013/08\"", {"put \"/m/x.MP4\""}), plan,
      error))
      << error;
  // The percent codes are decoded after the address is split: %40 becomes the @ inside the user
  // name and does not end it, and %2D becomes a dash in the host.
  EXPECT_EQ(plan.user, "m@x");
  EXPECT_EQ(plan.host, "h-x.example");
  // 0 means that the script named no port; SftpArguments then leaves out -P.
  EXPECT_EQ(plan.port, 0);
  EXPECT_EQ(plan.folder, "/a b/2013/08");
  ASSERT_TRUE(ParseUploadScript(Script("open sftp://h.example -hostkey=\"k\"", "cd x", {"put \"/m/x\""}), plan, error));
  EXPECT_EQ(plan.user, "");
}

TEST(SftpScript, RefusesEverythingElse) {
  // A well-formed put line, so that a row using it has to be refused for another part of its
  // script.
  const std::string put = "put \"/m/a.JPG\"";
  const struct {
    const char* what;
    std::string script;
  } bad[] = {
      {"shell escape", Script(kOpen, "cd /x", {"!ls", put})},
      {"lcd", Script(kOpen, "cd /x", {"lcd /etc", put})},
      {"unknown command", Script(kOpen, "cd /x", {"rm /x/y", put})},
      {"second open", Script(kOpen, "cd /x", {kOpen, put})},
      {"no open", Script("# none", "cd /x", {put})},
      {"no put", Script(kOpen, "cd /x", {})},
      {"three puts", Script(kOpen, "cd /x", {put, put, put})},
      {"CR inside a line", Script(kOpen, "cd /x\r", {put})},
      {"control character", Script(kOpen, "cd /x", {"put \"/m/a\tb.JPG\""})},
      {"quote inside", Script(kOpen, "cd /x", {"put \"/m/a\"b.JPG\""})},
      {"unquoted put", Script(kOpen, "cd /x", {"put /m/a.JPG"})},
      {"option", Script(kOpen, "cd /x", {"option reconnecttime 5", put})},
      {"open options", Script(kOpen + " -rawsettings X=1", "cd /x", {put})},
      {"user as ssh option", Script("open sftp://-oProxyCommand=x@h -hostkey=\"k\"", "cd /x", {put})},
      {"host as ssh option", Script("open sftp://-oProxyCommand=x -hostkey=\"k\"", "cd /x", {put})},
      {"bad port", Script("open sftp://h:99999 -hostkey=\"k\"", "cd /x", {put})},
      {"broken percent", Script("open sftp://a%4@h -hostkey=\"k\"", "cd /x", {put})},
      {"after exit", Script(kOpen, "cd /x", {put}) + "put \"/m/b\"\r\n"},
      {"no exit",
       "option batch abort\noption confirm off\noption transfer binary\n" + kOpen + "\ncd /x\n" + put + "\n"},
  };
  for (const auto& b : bad) {
    UploadPlan plan;
    std::string error;
    EXPECT_FALSE(ParseUploadScript(b.script, plan, error)) << b.what;
    // A refusal must also come with a reason.
    EXPECT_FALSE(error.empty()) << b.what;
  }
}

// Inside the quotes only the backslash is doubled; wildcards, # and UTF-8 bytes stay as they are.
// A leading dash gets ./ in front, so that sftp cannot take the name for an option.
TEST(SftpScript, BatchTable) {
  const struct {
    const char* path;
    const char* quoted;
  } paths[] = {
      {"/m/a b.JPG", "\"/m/a b.JPG\""}, {"/m/*?[x].JPG", "\"/m/*?[x].JPG\""},
      {"/m/#1.JPG", "\"/m/#1.JPG\""},   {"/m/back\\slash.JPG", "\"/m/back\\\\slash.JPG\""},
      {"-rf.JPG", "\"./-rf.JPG\""},     {"/m/h\xC3\xA4ven.JPG", "\"/m/h\xC3\xA4ven.JPG\""},
  };
  for (const auto& p : paths) EXPECT_EQ(BatchPath(p.path), p.quoted) << p.path;

  UploadPlan plan;
  plan.folder = "/var/www/media/2013/08";
  plan.puts = {"/m/a.JPG", "/m/as.jpg"};
  // Each level of the folder gets its own mkdir, since sftp makes one level at a time. The dash
  // before mkdir lets the batch go on when the folder already exists; cd and put have none, so
  // their failure ends the run.
  EXPECT_EQ(BatchText(plan),
            "-mkdir \"/var\"\n-mkdir \"/var/www\"\n-mkdir \"/var/www/media\"\n-mkdir \"/var/www/media/2013\"\n"
            "-mkdir \"/var/www/media/2013/08\"\ncd \"/var/www/media/2013/08\"\nput \"/m/a.JPG\"\n"
            "put \"/m/as.jpg\"\nbye\n");
  plan.folder = "media/08";
  plan.puts = {"x"};
  EXPECT_EQ(BatchText(plan), "-mkdir \"media\"\n-mkdir \"media/08\"\ncd \"media/08\"\nput \"x\"\nbye\n");
}

TEST(SftpScript, ArgumentsAndPassword) {
  UploadPlan plan;
  plan.user = "bob";
  plan.host = "h.example";
  plan.port = 2222;
  SftpCall call{"/cfg", "/p/known_hosts", "/p/batch", false};
  // Only the given known_hosts file counts, as the global one is /dev/null, and the alias lets its
  // single line fit whatever the host and port are. The alive options end a silent link after
  // about 3 * 10 = 30 seconds. The host has to stay last, after all options.
  const std::vector<std::string> keysOnly = {"-F",           "/cfg",
                                             "-o",           "StrictHostKeyChecking=yes",
                                             "-o",           "UserKnownHostsFile=/p/known_hosts",
                                             "-o",           "GlobalKnownHostsFile=/dev/null",
                                             "-o",           "HostKeyAlias=zorvant-upload",
                                             "-o",           "UpdateHostKeys=no",
                                             "-o",           "ConnectTimeout=20",
                                             "-o",           "ServerAliveInterval=10",
                                             "-o",           "ServerAliveCountMax=3",
                                             "-o",           "NumberOfPasswordPrompts=1",
                                             "-o",           "PasswordAuthentication=no",
                                             "-P",           "2222",
                                             "-b",           "/p/batch",
                                             "bob@h.example"};
  EXPECT_EQ(SftpArguments(plan, call), keysOnly);
  // With a password, BatchMode=no must come before -b: sftp's -b switches batch mode on, in which
  // ssh never asks for a password, and ssh keeps the first value it gets for an option.
  call.password = true;
  call.sshConfig.clear();
  plan.port = 0;
  plan.user.clear();
  const std::vector<std::string> args = SftpArguments(plan, call);
  const std::vector<std::string> tail = {"-o",       "PubkeyAuthentication=no", "-o", "BatchMode=no", "-b", "/p/batch",
                                         "h.example"};
  ASSERT_GE(args.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(args.end() - static_cast<long>(tail.size()), args.end()), tail);
  // Without a config file the list starts with an option and not with -F.
  EXPECT_EQ(args[0], "-o");

  std::string pw;
  EXPECT_TRUE(PasswordFromInput("s3cret\n", pw));
  EXPECT_EQ(pw, "s3cret");
  EXPECT_TRUE(PasswordFromInput("a b\n\n", pw));
  EXPECT_EQ(pw, "a b\n");  // one line end only
  EXPECT_TRUE(PasswordFromInput("", pw));
  EXPECT_EQ(pw, "");
  // 1024 bytes is the longest password taken; one more is refused.
  EXPECT_TRUE(PasswordFromInput(std::string(1024, 'x'), pw));
  EXPECT_FALSE(PasswordFromInput(std::string(1025, 'x'), pw));
}

// The fingerprint forms against keys that ssh-keygen makes and prints.
TEST(SftpHostKey, FingerprintForms) {
  TempDir dir;
  std::string out;
  for (const char* type : {"ed25519", "ecdsa"}) {
    const std::string file = dir.file(std::string("key_") + type);
    ASSERT_EQ(RunProgram({"ssh-keygen", "-q", "-t", type, "-N", "", "-C", "", "-f", file}, out), 0);
  }
  auto print = [&](const std::string& file, const char* hash) {
    std::string text;
    EXPECT_EQ(RunProgram({"ssh-keygen", "-l", "-E", hash, "-f", file}, text), 0);
    // "256 SHA256:xxxx comment (ED25519)"
    const size_t a = text.find(' ');
    // Cuts out the second field, between the first and the second space.
    return text.substr(a + 1, text.find(' ', a + 1) - a - 1);
  };
  const std::string edPub = ReadFile(dir.file("key_ed25519.pub"));
  const std::string ecPub = ReadFile(dir.file("key_ecdsa.pub"));
  // The comment line must be skipped and yield no key. Each .pub file ends with a line end, so the
  // two keys stand on lines of their own: ecdsa becomes keys[0] and ed25519 keys[1].
  const std::string scan = "# 127.0.0.1:22 SSH-2.0-OpenSSH\n127.0.0.1 " + ecPub + "127.0.0.1 " + edPub;
  const std::vector<HostKey> keys = ParseKeyscan(scan);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[1].type, "ssh-ed25519");

  const std::string sha = print(dir.file("key_ed25519.pub"), "sha256");
  const std::string md5 = print(dir.file("key_ed25519.pub"), "md5");
  ASSERT_EQ(sha.rfind("SHA256:", 0), 0u);
  ASSERT_EQ(md5.rfind("MD5:", 0), 0u);
  EXPECT_EQ(Sha256Fingerprint(keys[1]), sha);
  EXPECT_EQ(Md5Fingerprint(keys[1]), md5);
  EXPECT_EQ(Sha256Fingerprint(keys[0]), print(dir.file("key_ecdsa.pub"), "sha256"));

  // Drops the "MD5:" prefix and raises the hex digits, since a pin may be written in either case.
  std::string upperMd5 = md5.substr(4);
  for (char& c : upperMd5) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The prefix, the closing = and the bit count are free: 255 and 256 both match. The key type,
  // when given, must agree, and the print must be whole. The made-up prints have the right length,
  // 43 characters for SHA256 without padding and 47 for MD5 (32 digits and 15 colons), so they
  // fail on their content alone.
  const struct {
    std::string pin;
    bool matches;
  } pins[] = {
      {sha, true},
      {sha.substr(7), true},
      {sha.substr(7) + "=", true},
      {"ssh-ed25519 255 " + sha.substr(7) + "=", true},
      {"ssh-ed25519 256 " + sha, true},
      {md5, true},
      {md5.substr(4), true},
      {"ssh-ed25519 256 " + upperMd5, true},
      {"ecdsa-sha2-nistp256 256 " + sha, false},  // the right print under another type
      {"SHA256:" + std::string(43, 'A'), false},
      {sha.substr(0, sha.size() - 1), false},
      {"MD5:" + std::string(47, '0'), false},
      {"*", false},
      {"", false},
  };
  for (const auto& p : pins) {
    HostKey match;
    EXPECT_EQ(MatchFingerprint(p.pin, keys, match), p.matches) << p.pin;
    if (p.matches) {
      EXPECT_EQ(match.base64, keys[1].base64) << p.pin;
    }
  }

  HostKey key;
  EXPECT_EQ(ClassifyPin("", key), PinKind::None);
  EXPECT_EQ(ClassifyPin(" * ", key), PinKind::None);
  EXPECT_EQ(ClassifyPin(sha, key), PinKind::Fingerprint);
  EXPECT_EQ(ClassifyPin("ssh-ed25519 255 " + sha.substr(7), key), PinKind::Fingerprint);
  ASSERT_EQ(ClassifyPin(edPub, key), PinKind::PublicKey);
  EXPECT_EQ(key.base64, keys[1].base64);
  // The name in front is the HostKeyAlias from SftpArguments; ssh looks the key up under it, so
  // the two must stay equal.
  EXPECT_EQ(KnownHostsLine("zorvant-upload", key), "zorvant-upload ssh-ed25519 " + key.base64 + "\n");
}

TEST(SftpAskpass, ServedOnceToTheOwnUser) {
  TempDir dir;
  const std::string path = dir.file("askpass");
  const int fd = AskpassListen(path);
  ASSERT_GE(fd, 0);
  bool served = false;
  std::string first, second;
  std::atomic<bool> done{false};
  // The second fetch must come back empty, as the password is handed out once.
  std::thread asker([&] {
    AskpassFetch(path, first);
    AskpassFetch(path, second);
    done = true;
  });
  // Serving is polled here until the thread has finished both fetches. Only done is touched by
  // both threads meanwhile; first and second are read after the join.
  while (!done) {
    AskpassServe(fd, "pass word", served);
    ::usleep(1000);
  }
  asker.join();
  ::close(fd);
  EXPECT_TRUE(served);
  EXPECT_EQ(first, "pass word");
  EXPECT_EQ(second, "");
  std::string none;
  EXPECT_FALSE(AskpassFetch(dir.file("missing"), none));
}

}  // namespace

namespace {

TEST(SftpRunnerProgram, ScrambleAndUsage) {
  std::string out;
  EXPECT_EQ(RunProgram({ZORVANT_SFTP_BINARY, "--scramble"}, out, "bob:s3cret@host\n"), 0);
  EXPECT_EQ(out, ScramblePassword("bob:s3cret@host") + "\n");
  // The last character of the output is the line end, which is not part of the scrambled text.
  EXPECT_EQ(UnscramblePassword(out.substr(0, out.size() - 1)), "bob:s3cret@host");
  EXPECT_EQ(RunProgram({ZORVANT_SFTP_BINARY}, out), kExitScript);
  EXPECT_EQ(RunProgram({ZORVANT_SFTP_BINARY, "/script=/nonexistent/upload.txt"}, out), kExitScript);
}

}  // namespace

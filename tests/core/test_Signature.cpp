/*
 * Checks the guards around program updates: detached signatures, the rules for updater names and
 * site addresses, and the size limit on downloads. The signature tests sign with a key made on the
 * spot and alter one thing at a time, so a refusal points at that one thing. One test runs the
 * release script to show that its output fits what VerifyDetachedSignature accepts. The download
 * test serves a file from a local HTTP server and looks at what is left on disk.
 */
#include "core/Signature.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "Fakes.h"
#include "HttpServer.h"
#include "SigningKey.h"
#include "core/Filelib.h"
#include "core/TextFile.h"
#include "core/WWWUpdateRec.h"

namespace {

// Changes exactly one bit and keeps the length. The position wraps round at the size, so s must
// not be empty.
std::string FlipBit(std::string s, size_t at) {
  s[at % s.size()] = static_cast<char>(s[at % s.size()] ^ 0x10);
  return s;
}

TEST(Signature, DetachedSignatureCases) {
  TempDir dir;
  SigningKey key, other;
  // The length is given because the text contains a zero byte: 21 bytes are written out, and the
  // 22nd is the literal's own closing zero. The literal is split after \x7f because the E that
  // follows would otherwise be read as a further hex digit.
  const std::string content = std::string(
                                  "\x7f"
                                  "ELF program bytes\0\r\n",
                                  22) +
                              std::string(5000, 'x');
  const std::string file = dir.file("prog"), sig = dir.file("prog.sig");
  WriteFile(file, content);
  const std::string good = key.Sign(content);
  ASSERT_EQ(good.size(), 64u);

  struct Case {
    const char* what;
    std::string fileContent;
    std::string signature;  // "" with noSig: no signature file
    bool noSig;
    std::string keyHex;
    bool ok;
  };
  std::string upperKey = key.PublicHex();
  // toupper is undefined for negative values, hence the cast to unsigned char.
  for (char& c : upperKey) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Lengths are chosen with care: substr(2) removes one whole byte of the key, while "zz" in its
  // place keeps the length right so that just the digits are wrong. The empty file fails because
  // the signature belongs to other content.
  const Case cases[] = {
      {"good", content, good, false, key.PublicHex(), true},
      {"hex digits in upper case", content, good, false, upperKey, true},
      {"a flipped bit in the file", FlipBit(content, 3000), good, false, key.PublicHex(), false},
      {"a flipped bit in the signature", content, FlipBit(good, 17), false, key.PublicHex(), false},
      {"another key", content, good, false, other.PublicHex(), false},
      {"no key", content, good, false, "", false},
      {"a short key", content, good, false, key.PublicHex().substr(2), false},
      {"a key that is not hex", content, good, false, "zz" + key.PublicHex().substr(2), false},
      {"no signature file", content, "", true, key.PublicHex(), false},
      {"a short signature", content, good.substr(0, 63), false, key.PublicHex(), false},
      {"a long signature", content, good + "x", false, key.PublicHex(), false},
      {"an empty file", "", good, false, key.PublicHex(), false},
  };
  for (const Case& c : cases) {
    // Both files are made anew for each case, since the case before may have altered the content
    // or left a signature that a case without one would find.
    WriteFile(file, c.fileContent);
    ::unlink(sig.c_str());
    if (!c.noSig) WriteFile(sig, c.signature);
    EXPECT_EQ(VerifyDetachedSignature(file, sig, c.keyHex), c.ok) << c.what;
  }
  // The signature of the last case is still there, so just the program file is missing.
  EXPECT_FALSE(VerifyDetachedSignature(dir.file("missing"), sig, key.PublicHex()));

  // An empty file can be signed like any other.
  WriteFile(file, "");
  WriteFile(sig, key.Sign(""));
  EXPECT_TRUE(VerifyDetachedSignature(file, sig, key.PublicHex()));
}

TEST(Signature, ReleaseScriptSignsWhatTheProgramAccepts) {
  if (std::system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl command";
  TempDir dir;
  SigningKey key;
  ASSERT_TRUE(key.WritePem(dir.file("key.pem")));
  WriteFile(dir.file("zorvantupdater.exe"), std::string(3000, '\x01') + "end");
  const std::string script = std::string(ZORVANT_SOURCE_DIR) + "/tools/sign-release.sh";
  // Only the script's standard output goes to out.txt, so that the public key can be compared
  // exactly; messages on the error stream are dropped.
  const std::string cmd = "bash '" + script + "' sign '" + dir.file("key.pem") + "' '" +
                          dir.file("zorvantupdater.exe") + "' >'" + dir.file("out.txt") + "' 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(ReadFile(dir.file("out.txt")), key.PublicHex() + "\n");
  EXPECT_TRUE(
      VerifyDetachedSignature(dir.file("zorvantupdater.exe"), dir.file("zorvantupdater.exe.sig"), key.PublicHex()));
}

TEST(UpdateRules, BareProgramNamesAndSiteAddresses) {
  // Plain letters, digits, '.', '_' and '-' pass, but not a leading dot; separators of either
  // kind, blanks, control characters and bytes beyond ASCII do not.
  const std::pair<const char*, bool> names[] = {
      {"zorvantupdater.exe", true}, {"Updater_2-1", true}, {"a.b.c", true}, {"", false},
      {".hidden", false},           {"..", false},         {"../x", false}, {"dir/x", false},
      {"/etc/passwd", false},       {"a b", false},        {"a\\b", false}, {"x\n", false},
      {"caf\xe9", false},           {"a;rm", false},
  };
  for (const auto& [name, ok] : names) EXPECT_EQ(IsBareProgramName(name), ok) << name;
  const std::pair<const char*, bool> urls[] = {
      {"http://a/", true},  {"https://a/", true}, {"ftp://a/", true},    {"file:///etc/", false},
      {"HTTP://a/", false}, {"", false},          {" http://a/", false}, {"javascript:x", false},
  };
  for (const auto& [url, ok] : urls) EXPECT_EQ(IsUpdateSiteAddress(url), ok) << url;
}

TEST(DownloadLimit, LongerBodyLeavesNoFile) {
  TempDir served, out;
  WriteFile(served.file("body"), std::string(5000, 'b'));
  HttpServer server(served.path());
  ASSERT_TRUE(server.started());
  DownloadOptions cap;
  // One byte less than the body has. The limit is inclusive: 4999 refuses the 5000 bytes, and 5000
  // lets them through.
  cap.maxBytes = 4999;
  EXPECT_FALSE(DownloadUrlToFile(server.Url("body"), out.file("body"), cap));
  EXPECT_FALSE(tf::FileExists(out.file("body")));
  cap.maxBytes = 5000;
  EXPECT_TRUE(DownloadUrlToFile(server.Url("body"), out.file("body"), cap));
  EXPECT_EQ(ReadFile(out.file("body")).size(), 5000u);
  // A failed capped download keeps what was there, and no temporary file.
  cap.maxBytes = 10;
  EXPECT_FALSE(DownloadUrlToFile(server.Url("body"), out.file("body"), cap));
  EXPECT_EQ(ReadFile(out.file("body")).size(), 5000u);
  // Counting the files in the folder also finds a leftover under a name the test does not know.
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(out.path())) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1u) << "no temporary file left";
}

}  // namespace

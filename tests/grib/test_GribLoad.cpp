/*
 * Checks the bzip2 streams, the loader's way of writing a decompressed file, the region table and
 * the server address setting. Two helpers run whole strings through the streams in memory, and the
 * error tests compare the exact message of the exception. The loader tests use real files in a
 * temporary folder and look at both the result and its ".part" file. The server tests change
 * global settings, so they put the host or the program folder back before they end.
 */
#include "grib/GribLoad.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <sstream>

#include "Fakes.h"
#include "WriteFailure.h"
#include "core/Datalib.h"
#include "core/Paths.h"
#include "core/Settings.h"
#include "core/TextFile.h"
#include "grib/BZip2.h"

namespace {

// Reads until Read returns 0, which means the end of the data; errors arrive as exceptions and
// pass through to the caller. A small readSize makes the stream deliver its output in many pieces.
std::string Decompress(const std::string& compressed, int64_t maxOutput = TBZDecompressionStream::DefaultMaxOutput,
                       int64_t readSize = 65536) {
  std::istringstream in(compressed);
  TBZDecompressionStream bz(in, maxOutput);
  std::string out;
  std::string block(static_cast<size_t>(readSize), '\0');
  for (;;) {
    const int64_t n = bz.Read(block.data(), readSize);
    if (n == 0) break;
    // Only the n bytes just read are added, as the last block is usually shorter than the buffer.
    out.append(block.data(), static_cast<size_t>(n));
  }
  return out;
}

std::string Compress(const std::string& data) {
  std::ostringstream out;
  {
    // The inner scope destroys the stream before out.str() is taken, so that what it still writes
    // on closing is part of the result.
    TBZCompressionStream bz(TBlockSize100k::bs9, out);
    bz.Write(data.data(), static_cast<int64_t>(data.size()));
  }
  return out.str();
}

TEST(BZip2, DecompressesCommittedFileSingleConcatenatedAndWithTrailingBytes) {
  const std::string grib = ReadFile(TestData("grib/wind.grb"));
  const std::string bz = ReadFile(TestData("gribload/wind.grb.bz2"));
  // ReadFile gives an empty text for a file that is not there, so a lost test file is reported
  // here and not as a decompression error.
  ASSERT_FALSE(grib.empty());
  ASSERT_FALSE(bz.empty());
  EXPECT_EQ(Decompress(bz), grib);
  // Seven bytes at a time: the result must not depend on how the caller slices its reads.
  EXPECT_EQ(Decompress(bz, TBZDecompressionStream::DefaultMaxOutput, 7), grib);
  EXPECT_EQ(Decompress(bz + bz), grib + grib);
  EXPECT_EQ(Decompress(bz + bz + bz, TBZDecompressionStream::DefaultMaxOutput, 100), grib + grib + grib);
  // Bytes after a complete stream that do not begin another are ignored, whereas a second stream
  // that begins and breaks off is an error, as the next test shows.
  EXPECT_EQ(Decompress(bz + "garbage after the stream"), grib);
}

// The library's code and, after it, the reason in words.
TEST(BZip2, CorruptTruncatedEmptyAndOversizeInputsRaise) {
  const std::string bz = ReadFile(TestData("gribload/wind.grb.bz2"));
  const char* const kCut = "error -7: the download is cut short";
  struct Case {
    const char* name;
    std::string input;
    // Limit on the decompressed bytes, not on the input: 100 is less than the 648 bytes this file
    // unpacks to.
    int64_t cap;
    const char* message;
  } cases[] = {
      {"truncated", bz.substr(0, bz.size() - 10), TBZDecompressionStream::DefaultMaxOutput, kCut},
      {"header only", bz.substr(0, 4), TBZDecompressionStream::DefaultMaxOutput, kCut},
      {"second stream truncated", bz + bz.substr(0, 40), TBZDecompressionStream::DefaultMaxOutput, kCut},
      {"empty", "", TBZDecompressionStream::DefaultMaxOutput, kCut},
      {"not bzip2", "<html>404 Not Found</html>", TBZDecompressionStream::DefaultMaxOutput,
       "error -5: not a bzip2 file"},
      {"output over the cap", bz, 100, "error -8: more data than the limit"},
  };
  std::string flipped = bz;
  // Changes four bits of one byte in the middle. The header stays intact, so the error must be
  // about damaged data and not "not a bzip2 file".
  flipped[bz.size() / 2] = static_cast<char>(flipped[bz.size() / 2] ^ 0x55);
  for (const auto& c : cases) {
    try {
      Decompress(c.input, c.cap);
      // Reached only when nothing was thrown, and then reported as a failure.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const EBZDecompressionError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.name;
    }
  }
  try {
    Decompress(flipped);
    ADD_FAILURE() << "flipped: no error";
  } catch (const EBZDecompressionError& e) {
    EXPECT_STREQ(e.what(), "error -4: the compressed data are damaged");
  }
}

// A disk that fills while the download is decompressed: the words say so,
// and nothing of the file is left.
TEST(BZip2, AFullDiskWhileDecompressingIsSaidInWords) {
  TempDir d;
  const std::string bz = d.file("wind.grb.bz2");
  WriteFile(bz, ReadFile(TestData("gribload/wind.grb.bz2")));
  GribLoaderLogic loader;
  try {
    // The limit lives inside the try block: the compressed file is written before it applies, and
    // it has ended by the time the message is checked.
    const FileSizeLimit full(300);  // the 648-byte file does not fit
    loader.DecompressFile(bz, d.file("grib.grb"));
    ADD_FAILURE() << "no error";
  } catch (const EBZDecompressionError& e) {
    EXPECT_STREQ(e.what(), "error -6: no room for the file (the file-size limit is reached)");
  }
  EXPECT_FALSE(tf::FileExists(d.file("grib.grb")));
  EXPECT_FALSE(tf::FileExists(d.file("grib.grb.part")));
}

// What stands at the name of the part file: an earlier run's file is
// replaced; a pipe (which would block the loader for good), a link or a
// folder is refused at once and left as it is.
TEST(BZip2, ThePartFileIsANewRegularFile) {
  const std::string grib = ReadFile(TestData("grib/wind.grb"));
  for (const char* what : {"a file", "a pipe", "a link", "a folder"}) {
    SCOPED_TRACE(what);
    // A new folder for each kind, so nothing left by the one before can stand in the way.
    TempDir d;
    const std::string bz = d.file("wind.grb.bz2"), part = d.file("grib.grb.part");
    WriteFile(bz, ReadFile(TestData("gribload/wind.grb.bz2")));
    // The link points here. Were the loader to write through the link, this text would be lost.
    WriteFile(d.file("target"), "kept");
    const std::string kind = what;
    if (kind == "a file") WriteFile(part, "an earlier run");
    if (kind == "a pipe") ASSERT_EQ(::mkfifo(part.c_str(), 0600), 0);
    if (kind == "a link") ASSERT_EQ(::symlink(d.file("target").c_str(), part.c_str()), 0);
    if (kind == "a folder") ASSERT_EQ(::mkdir(part.c_str(), 0700), 0);
    GribLoaderLogic loader;
    const auto t0 = std::chrono::steady_clock::now();
    bool refused = false;
    try {
      loader.DecompressFile(bz, d.file("grib.grb"));
    } catch (const EStreamError& e) {
      refused = true;
      EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + d.file("grib.grb") +
                                           "\": something that is not a file stands at \"" + part + "\"");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
    EXPECT_EQ(refused, kind != "a file");
    // A refused run leaves no result file, which ReadFile returns as an empty text.
    EXPECT_EQ(ReadFile(d.file("grib.grb")), refused ? "" : grib);
    EXPECT_EQ(ReadFile(d.file("target")), "kept");
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it to the target. The part name must
    // still be taken after a refusal and be gone after success.
    EXPECT_EQ(::lstat(part.c_str(), &st) == 0, refused);
  }
}

TEST(BZip2, RoundTripOverManyBlocksSeeksAndInvalidOperations) {
  std::string data;
  // Values from 0 to 250 in a pattern that shifts every 1000 bytes, so a seek to a wrong place is
  // likely to read a different byte.
  for (int i = 0; i < 300000; ++i) data += static_cast<char>((i * 31 + i / 1000) % 251);
  const std::string bz = Compress(data);
  EXPECT_EQ(bz.substr(0, 3), "BZh");
  EXPECT_EQ(Decompress(bz), data);

  std::istringstream in(bz);
  TBZDecompressionStream s(in);
  int64_t lastPos = -1;
  int steps = 0;
  s.OnProgress = [&](TCustomBZip2Stream& b) {
    EXPECT_GE(b.StreamPosition(), lastPos);
    lastPos = b.StreamPosition();
    ++steps;
  };
  // Going forward means decompressing and dropping 200000 bytes; the next byte read must then be
  // data[200000].
  EXPECT_EQ(s.Seek(200000, SeekOrigin::Current), 200000);
  char c = 0;
  ASSERT_EQ(s.Read(&c, 1), 1);
  EXPECT_EQ(c, data[200000]);
  EXPECT_GT(steps, 1);
  // The start is the one place to go back to, and reading from there has to give the first byte
  // again.
  EXPECT_EQ(s.Seek(0, SeekOrigin::Beginning), 0);
  ASSERT_EQ(s.Read(&c, 1), 1);
  EXPECT_EQ(c, data[0]);
  // A zero step from the current position just asks where the stream is: 1, after the single byte
  // read.
  EXPECT_EQ(s.Seek(0, SeekOrigin::Current), 1);
  EXPECT_THROW(s.Seek(0, SeekOrigin::End), EStreamError);
  EXPECT_THROW(s.Seek(-1, SeekOrigin::Current), EStreamError);
  EXPECT_THROW(s.Write("x", 1), EStreamError);

  std::ostringstream out;
  TBZCompressionStream w(TBlockSize100k::bs1, out);
  EXPECT_EQ(w.Seek(0, SeekOrigin::Current), 0);
  EXPECT_THROW(w.Read(&c, 1), EStreamError);
  // Refused even though the stream already stands at 0: when compressing, only the position query
  // above is allowed.
  EXPECT_THROW(w.Seek(0, SeekOrigin::Beginning), EStreamError);
}

TEST(GribRegions, TableOfFortyTwo) {
  EXPECT_EQ(GribRegionFileName(10), "Brasil.wind.grb.bz2");
  EXPECT_STREQ(GribRegions[10].Text, "Brazil - Brazil Region Forecast Data  ");
  EXPECT_STREQ(GribRegions[0].Text, "Pacific - Region Forecast Data (includes Gulf of Alaska data) ");
  EXPECT_STREQ(GribRegions[36].Text, "TasmanSea -Tasman Sea 30-50S, 140-180E ");
  EXPECT_EQ(GribRegionFileName(41), "CentralAtlantic.wind.grb.bz2");
  // Valid indexes are 0 to 41; those on either side give an empty name instead of reading outside
  // the table.
  EXPECT_EQ(GribRegionFileName(42), "");
  EXPECT_EQ(GribRegionFileName(-1), "");
  for (int i = 0; i < GribRegionCount; ++i) {
    const std::string f = GribRegions[i].FileName;
    // The suffix is 13 characters long. A shorter name would make the start wrap round, and substr
    // would throw.
    EXPECT_EQ(f.substr(f.size() - 13), ".wind.grb.bz2") << i;
  }
}

TEST(GribServer, BaseAddressFromTheHostSetting) {
  const std::string old = GribServerHost;
  const struct {
    const char* host;
    const char* address;
  } cases[] = {
      {"grib.zorvant.invalid", "http://grib.zorvant.invalid/wind/"},
      {"127.0.0.1:8080", "http://127.0.0.1:8080/wind/"},
      {"https://grib.example.org", "https://grib.example.org/wind/"},
      {"http://grib.example.org:81/", "http://grib.example.org:81/wind/"},
  };
  for (const auto& c : cases) {
    GribServerHost = c.host;
    EXPECT_EQ(GribBaseAddress(), c.address) << c.host;
  }
  // The host is a global. The loop uses EXPECT and not ASSERT, so a mismatch does not skip this
  // line.
  GribServerHost = old;
}

TEST(GribServer, HostIsReadFromTheSettingsAndItsLineKept) {
  TempDir dir;
  // Has to come first: it decides where OwnSettingsFile points, and so which file is written and
  // read below.
  paths::SetProgramDir(dir.path());
  const std::string text = "[QL880]\r\ngribserver=127.0.0.1:8123\r\ncleanGRIB=0\r\n";
  WriteFile(OwnSettingsFile(), text);
  ReadSettings();
  EXPECT_EQ(GribServerHost, "127.0.0.1:8123");
  EXPECT_EQ(GribBaseAddress(), "http://127.0.0.1:8123/wind/");
  ASSERT_TRUE(WriteSettings());
  // Searching with the line ends on both sides proves that the whole line was kept, not just part
  // of a longer one.
  EXPECT_NE(ReadFile(OwnSettingsFile()).find("\r\ngribserver=127.0.0.1:8123\r\n"), std::string::npos);
  WriteFile(OwnSettingsFile(), "[QL880]\r\ncleanGRIB=0\r\n");
  ReadSettings();
  // With the line gone, reading brings back the default; the host from the earlier read must not
  // linger.
  EXPECT_EQ(GribServerHost, DefaultGribServerHost);
  paths::SetProgramDir("");
}

}  // namespace

/*
 * Checks the way of a GRIB wind file from a compressed download to loaded records. The first tests
 * run the bzip2 streams alone, in memory, including damaged input and seeking. The GribRoad tests
 * then drive the loader through its button and list handlers against a local HTTP server, with the
 * program folder moved to a temporary one. The loader reads and writes globals such as
 * GribServerUrl, CurrentGrib and GribAvailable, so the fixture sets them before a test and puts
 * them back after. Prompts are scripted, and an answer has to be queued before the call that asks.
 */
#include "charts/GribLoad.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <sys/stat.h>

#include "Fakes.h"
#include "HttpServer.h"
#include "ScriptedPrompt.h"
#include "charts/BZip2.h"
#include "charts/dd_grib.h"
#include "core/Datalib.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "core/TextFile.h"

namespace {

// Reads in pieces of readSize until Read returns 0, which marks the end of the data. Failures
// arrive as exceptions, so no negative count is handled. A small readSize moves the joints between
// reads to odd places in the output.
std::string Decompress(const std::string& compressed, int64_t maxOutput = TBZDecompressionStream::DefaultMaxOutput,
                       int64_t readSize = 65536) {
  std::istringstream in(compressed);
  TBZDecompressionStream bz(in, maxOutput);
  std::string out;
  std::string block(static_cast<size_t>(readSize), '\0');
  for (;;) {
    const int64_t n = bz.Read(block.data(), readSize);
    if (n == 0) break;
    out.append(block.data(), static_cast<size_t>(n));
  }
  return out;
}

std::string Compress(const std::string& data) {
  std::ostringstream out;
  {
    // The inner braces destroy the compressor before the text is taken. bzip2 can write its last
    // block and trailer only once it knows the input has ended, and nothing else here tells it so.
    TBZCompressionStream bz(TBlockSize100k::bs9, out);
    bz.Write(data.data(), static_cast<int64_t>(data.size()));
  }
  return out.str();
}

TEST(BZip2, DecompressesCommittedFileSingleConcatenatedAndWithTrailingBytes) {
  const std::string grib = ReadFile(TestData("grib/wind.grb"));
  const std::string bz = ReadFile(TestData("gribload/wind.grb.bz2"));
  ASSERT_FALSE(grib.empty());
  ASSERT_FALSE(bz.empty());
  EXPECT_EQ(Decompress(bz), grib);
  // Seven bytes a time makes the decoder stop and resume in the middle of its output.
  EXPECT_EQ(Decompress(bz, TBZDecompressionStream::DefaultMaxOutput, 7), grib);
  // Streams set end to end decode as one, while bytes after a stream that do not begin another are
  // ignored. A read of 100 bytes need not end where a stream does, so it may take bytes from two.
  EXPECT_EQ(Decompress(bz + bz), grib + grib);
  EXPECT_EQ(Decompress(bz + bz + bz, TBZDecompressionStream::DefaultMaxOutput, 100), grib + grib + grib);
  EXPECT_EQ(Decompress(bz + "garbage after the stream"), grib);
}

TEST(BZip2, CorruptTruncatedEmptyAndOversizeInputsRaise) {
  const std::string bz = ReadFile(TestData("gribload/wind.grb.bz2"));
  // The message depends on how the input fails. Input that stops too early, even empty input,
  // gives -7; input that does not start as bzip2 gives -5; output beyond the cap gives -8. A
  // second stream that has begun must also be complete: its first 40 bytes are an error, unlike
  // the plain garbage accepted above.
  struct Case {
    const char* name;
    std::string input;
    int64_t cap;
    const char* message;
  } cases[] = {
      {"truncated", bz.substr(0, bz.size() - 10), TBZDecompressionStream::DefaultMaxOutput, "error -7"},
      {"header only", bz.substr(0, 4), TBZDecompressionStream::DefaultMaxOutput, "error -7"},
      {"second stream truncated", bz + bz.substr(0, 40), TBZDecompressionStream::DefaultMaxOutput, "error -7"},
      {"empty", "", TBZDecompressionStream::DefaultMaxOutput, "error -7"},
      {"not bzip2", "<html>404 Not Found</html>", TBZDecompressionStream::DefaultMaxOutput, "error -5"},
      {"output over the cap", bz, 100, "error -8"},
  };
  std::string flipped = bz;
  // The exclusive or with a non-zero mask is certain to change the byte. Only the exception type
  // is checked, since the error number depends on what the damaged byte belonged to.
  flipped[bz.size() / 2] = static_cast<char>(flipped[bz.size() / 2] ^ 0x55);
  for (const auto& c : cases) {
    try {
      Decompress(c.input, c.cap);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const EBZDecompressionError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.name;
    }
  }
  EXPECT_THROW(Decompress(flipped), EBZDecompressionError);
}

TEST(BZip2, RoundTripOverManyBlocksSeeksAndInvalidOperations) {
  std::string data;
  // Neighbouring bytes differ by 31 or 32 modulo 251, so a seek that lands one byte off is
  // noticed. Byte 200000 is (6200000 + 200) % 251 = 249.
  for (int i = 0; i < 300000; ++i) data += static_cast<char>((i * 31 + i / 1000) % 251);
  const std::string bz = Compress(data);
  EXPECT_EQ(bz.substr(0, 3), "BZh");
  EXPECT_EQ(Decompress(bz), data);

  std::istringstream in(bz);
  TBZDecompressionStream s(in);
  // Starts below zero so that a first report at position 0 passes.
  int64_t lastPos = -1;
  int steps = 0;
  s.OnProgress = [&](TCustomBZip2Stream& b) {
    EXPECT_GE(b.StreamPosition(), lastPos);
    lastPos = b.StreamPosition();
    ++steps;
  };
  // Compressed data has no way to jump ahead, so a forward seek has to decode everything it skips.
  // The progress calls counted below come from that work.
  EXPECT_EQ(s.Seek(200000, SeekOrigin::Current), 200000);
  char c = 0;
  ASSERT_EQ(s.Read(&c, 1), 1);
  EXPECT_EQ(c, data[200000]);
  EXPECT_GT(steps, 1);
  EXPECT_EQ(s.Seek(0, SeekOrigin::Beginning), 0);
  ASSERT_EQ(s.Read(&c, 1), 1);
  EXPECT_EQ(c, data[0]);
  // A zero offset from the current place moves nothing and only reports the position, 1 after the
  // single byte read since the rewind.
  EXPECT_EQ(s.Seek(0, SeekOrigin::Current), 1);
  // The decompressor refuses to seek from the end or backwards from the current place. The step of
  // -1 would land on 0, yet it is refused although a rewind from the beginning to 0 is accepted.
  EXPECT_THROW(s.Seek(0, SeekOrigin::End), EStreamError);
  EXPECT_THROW(s.Seek(-1, SeekOrigin::Current), EStreamError);
  EXPECT_THROW(s.Write("x", 1), EStreamError);

  std::ostringstream out;
  TBZCompressionStream w(TBlockSize100k::bs1, out);
  // The compressor can only tell its position. Even a seek to the beginning is refused while it
  // already stands at 0.
  EXPECT_EQ(w.Seek(0, SeekOrigin::Current), 0);
  EXPECT_THROW(w.Read(&c, 1), EStreamError);
  EXPECT_THROW(w.Seek(0, SeekOrigin::Beginning), EStreamError);
}

// Valid indices are 0 to 41. Anything outside, on either side, gives an empty name instead of
// reading past the table.
TEST(GribRegions, TableOfFortyTwo) {
  EXPECT_EQ(GribRegionFileName(10), "Brasil.wind.grb.bz2");
  EXPECT_STREQ(GribRegions[10].Text, "Brazil - Brazil Region Forecast Data  ");
  EXPECT_STREQ(GribRegions[0].Text, "Pacific - Region Forecast Data (includes Gulf of Alaska data) ");
  EXPECT_STREQ(GribRegions[36].Text, "TasmanSea -Tasman Sea 30-50S, 140-180E ");
  EXPECT_EQ(GribRegionFileName(41), "CentralAtlantic.wind.grb.bz2");
  EXPECT_EQ(GribRegionFileName(42), "");
  EXPECT_EQ(GribRegionFileName(-1), "");
  for (int i = 0; i < GribRegionCount; ++i) {
    const std::string f = GribRegions[i].FileName;
    // The common ending is 13 characters long: 5 for the wind part and 4 each for the other two.
    EXPECT_EQ(f.substr(f.size() - 13), ".wind.grb.bz2") << i;
  }
}

// A program folder, a served folder and the real converter for one test.
class GribRoad : public ::testing::Test {
 protected:
  // Keeps the old globals and environment, then points everything at the temporary folder. The
  // folder is set twice because SetProgramDir acts within this process, while the environment
  // variable is also inherited by programs started from it.
  void SetUp() override {
    oldUrl_ = GribServerUrl;
    oldConverter_ = GribConverterFile;
    const char* env = std::getenv("ZORVANT_PROGRAM_DIR");
    // The value is copied because setenv may invalidate the pointer from getenv. A separate flag
    // is needed to tell an unset variable from one set to an empty text, so that TearDown can
    // restore either.
    if (env) oldEnv_ = env;
    hadEnv_ = env != nullptr;
    paths::SetProgramDir(program_.path());
    setenv("ZORVANT_PROGRAM_DIR", program_.path().c_str(), 1);
    // The converter is built in the build root, the parent of the tests folder.
    GribConverterFile = paths::ExtractFilePath(paths::ExecutableDir().substr(0, paths::ExecutableDir().size() - 1)) +
                        "aeolyx";
    CurrentGrib.reset();
    GribAvailable = false;
  }
  void TearDown() override {
    server_.reset();
    CurrentGrib.reset();
    GribAvailable = false;
    GribServerUrl = oldUrl_;
    GribConverterFile = oldConverter_;
    if (hadEnv_) setenv("ZORVANT_PROGRAM_DIR", oldEnv_.c_str(), 1);
    else unsetenv("ZORVANT_PROGRAM_DIR");
    paths::SetProgramDir("");
  }
  // Call this before FormCreate, which shows the server address in Label4. The region files belong
  // in a folder named wind under the served one. The function returns void because the ASSERT
  // macros leave it with a plain return.
  void Serve() {
    server_ = std::make_unique<HttpServer>(served_.path());
    ASSERT_TRUE(server_->started());
    GribServerUrl = server_->Url("wind/");
  }

  TempDir program_;
  TempDir served_;
  std::unique_ptr<HttpServer> server_;

 private:
  std::string oldUrl_, oldConverter_, oldEnv_;
  bool hadEnv_ = false;
};

TEST_F(GribRoad, DownloadDecompressConvertLoadAndDelete) {
  ASSERT_TRUE(tf::FileExists(GribConverterFile)) << GribConverterFile;
  ASSERT_EQ(mkdir((served_.path() + "wind").c_str(), 0755), 0);
  WriteFile(served_.file("wind/Atlantic.wind.grb.bz2"), ReadFile(TestData("gribload/wind.grb.bz2")));
  ASSERT_EQ(mkdir(program_.file("GRIBDATA").c_str(), 0755), 0);
  // A dump from an earlier run is in the way. The three records expected below cannot come from
  // it, so the conversion has to replace it.
  WriteFile(program_.file("ZORVANT_grib.dat"), "old dump");
  Serve();

  ScriptedPrompt prompts;
  GribLoaderLogic loader;
  int changes = 0;
  loader.OnChange = [&] { ++changes; };
  loader.FormCreate();
  EXPECT_EQ(loader.View.Label4, GribServerUrl);
  // One click runs the whole chain before it returns: download, decompress, convert and load.
  // Region 1 is the Atlantic file placed on the server above.
  loader.ListBox1Click(1);

  EXPECT_EQ(loader.View.Label6, "Atlantic.wind.grb.bz2");
  EXPECT_EQ(loader.View.Label7, "Atlantic.wind.grb");
  EXPECT_EQ(loader.View.Label9, "Stored in GRIBDATA folder:");
  EXPECT_EQ(loader.View.Label10, "GRIB : Atlantic.wind.grb.bz2 downloaded.");
  EXPECT_EQ(loader.View.Label11, "Nr of records in GRIB = 3");
  EXPECT_EQ(loader.View.ProgressMax, 252);
  EXPECT_EQ(loader.View.Progress, 252);
  EXPECT_FALSE(loader.View.ListVisible);
  EXPECT_TRUE(loader.View.ButtonsVisible);
  EXPECT_TRUE(loader.View.CloseEnabled);
  EXPECT_GT(changes, 3);
  // The unpacked file ends up in two places, as grib.grb and under its own name in GRIBDATA, while
  // the compressed download is removed.
  EXPECT_EQ(ReadFile(program_.file("grib.grb")), ReadFile(TestData("grib/wind.grb")));
  EXPECT_FALSE(tf::FileExists(program_.file("Atlantic.wind.grb.bz2")));
  EXPECT_EQ(ReadFile(program_.file("GRIBDATA/Atlantic.wind.grb")), ReadFile(TestData("grib/wind.grb")));
  IniFile summary(program_.file("ZORVANT_grib.INI"));
  EXPECT_EQ(summary.ReadString("data", "gribfile", ""), "Atlantic.wind.grb.bz2");
  ASSERT_NE(CurrentGrib, nullptr);
  EXPECT_EQ(CurrentGrib->Count(), 3);
  EXPECT_EQ(CurrentGrib->GribFileName(), "Atlantic.wind.grb.bz2");
  EXPECT_TRUE(GribAvailable);

  loader.BitBtn3Click();
  EXPECT_TRUE(loader.View.ListVisible);
  EXPECT_FALSE(loader.View.ButtonsVisible);

  // With data present a confirmation is asked first; Yes drops the loaded records, the dump, the
  // summary and the stored copy. The second call finds nothing and shows a message instead of
  // asking.
  prompts.Expect(prompt::Answer::Yes, "Delete GRIB data in case of malfunction,\r\rcontinue ?");
  DeleteGribData();
  EXPECT_EQ(CurrentGrib, nullptr);
  EXPECT_FALSE(GribAvailable);
  EXPECT_FALSE(tf::FileExists(program_.file("ZORVANT_grib.dat")));
  EXPECT_FALSE(tf::FileExists(program_.file("ZORVANT_grib.INI")));
  EXPECT_FALSE(tf::FileExists(program_.file("GRIBDATA/Atlantic.wind.grb")));
  prompts.Expect(prompt::Answer::Ok, "No GRIB data");
  DeleteGribData();
}

// Region 7 is not on the server. The failure shows in the labels alone, so no prompt is queued,
// and the earlier summary must still name the old file.
TEST_F(GribRoad, MissingFileKeepsOldSummaryNameAndShowsError) {
  ASSERT_EQ(mkdir((served_.path() + "wind").c_str(), 0755), 0);
  Serve();
  WriteFile(program_.file("ZORVANT_grib.INI"), "[data]\r\ngribfile=Old.wind.grb.bz2\r\n");
  ScriptedPrompt prompts;
  GribLoaderLogic loader;
  loader.FormCreate();
  loader.ListBox1Click(7);
  EXPECT_EQ(loader.View.Label6, "error");
  EXPECT_EQ(loader.View.Label7, "error");
  EXPECT_EQ(loader.View.Label10, "no GRIB file found");
  EXPECT_EQ(loader.View.Label11, "Nr of records in GRIB =  not available");
  EXPECT_TRUE(loader.View.CloseEnabled);
  EXPECT_EQ(IniFile(program_.file("ZORVANT_grib.INI")).ReadString("data", "gribfile", ""), "Old.wind.grb.bz2");
  EXPECT_FALSE(tf::FileExists(program_.file("NorthEurope.wind.grb.bz2")));
  EXPECT_FALSE(GribAvailable);
}

TEST_F(GribRoad, CorruptDownloadReportsTheStreamError) {
  ASSERT_EQ(mkdir((served_.path() + "wind").c_str(), 0755), 0);
  const std::string bz = ReadFile(TestData("gribload/wind.grb.bz2"));
  WriteFile(served_.file("wind/Atlantic.wind.grb.bz2"), bz.substr(0, bz.size() / 2));
  WriteFile(served_.file("wind/Canada.wind.grb.bz2"), "not a bzip2 file");
  Serve();
  ScriptedPrompt prompts;
  GribLoaderLogic loader;
  loader.FormCreate();
  // Half a file starts properly but ends too soon, giving -7; the plain text is no bzip2 data at
  // all, giving -5. The same loader takes both clicks, so a failure must leave it usable.
  prompts.Expect(prompt::Answer::Ok, "error -7");
  loader.ListBox1Click(1);
  prompts.Expect(prompt::Answer::Ok, "error -5");
  loader.ListBox1Click(2);
  EXPECT_EQ(loader.View.Label6, "Canada.wind.grb.bz2");
  // Label6 holds the file name because the download itself succeeded; Label7 turns to error at the
  // unpacking. Neither a finished nor a partial output file may remain.
  EXPECT_EQ(loader.View.Label7, "error");
  EXPECT_TRUE(loader.View.ListEnabled);
  EXPECT_TRUE(loader.View.CloseEnabled);
  EXPECT_FALSE(tf::FileExists(program_.file("grib.grb")));
  EXPECT_FALSE(tf::FileExists(program_.file("grib.grb.part")));
  EXPECT_FALSE(tf::FileExists(program_.file("Canada.wind.grb.bz2")));
  EXPECT_EQ(CurrentGrib, nullptr);
}

TEST_F(GribRoad, CloseCleanUp) {
  for (const char* f : {"ZORVANT_grib.dat", "ZORVANT_grib.INI", "error.txt", "grib.grb"})
    WriteFile(program_.file(f), "x");
  // CleanGrib is a global setting and is put back afterwards. With 0 only grib.grb is expected to
  // go and the dump to stay; with 1 the dump, the summary and the error text go as well.
  const int32_t old = CleanGrib;
  CleanGrib = 0;
  CleanGribWorkFiles();
  EXPECT_FALSE(tf::FileExists(program_.file("grib.grb")));
  EXPECT_TRUE(tf::FileExists(program_.file("ZORVANT_grib.dat")));
  CleanGrib = 1;
  CleanGribWorkFiles();
  CleanGrib = old;
  for (const char* f : {"ZORVANT_grib.dat", "ZORVANT_grib.INI", "error.txt"})
    EXPECT_FALSE(tf::FileExists(program_.file(f))) << f;
}

}  // namespace

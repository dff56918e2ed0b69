/*
 * Checks how sentence.ini is created and read back by section. CreateSentenceIni writes the
 * default samples, SampleSectionHeader turns a device type into a header, and ReadSampleSection
 * collects the lines below that header. Failures are covered too: a missing file, a type without a
 * header and a path that cannot be created.
 */
#include "link/SentenceSamples.h"

#include <gtest/gtest.h>

#include "Fakes.h"
#include "ScriptedPrompt.h"
#include "core/Paths.h"
#include "core/TextFile.h"

namespace {

std::vector<std::string> Section(const std::string& path, int32_t type) {
  std::vector<std::string> lines;
  EXPECT_TRUE(ReadSampleSection(path, SampleSectionHeader(type), lines));
  return lines;
}

}  // namespace

// The created file, with CR LF ends, and the same content with LF ends read
// back into the sections of the five types.
TEST(SentenceSamples, CreatedFileReadsBackBySection) {
  TempDir dir;
  paths::SetProgramDir(dir.path());
  const std::string path = SentenceIniPath();
  EXPECT_EQ(path, dir.file("sentence.ini"));
  ScriptedPrompt prompt;
  ASSERT_TRUE(CreateSentenceIni(path));
  const std::string crlf = ReadFile(path);
  EXPECT_TRUE(crlf.starts_with("[NorvikQL880]\r\n$--ABC,,,,this is an unknown NMEA command*3E\r\n"));
  EXPECT_TRUE(crlf.ends_with("$PNMLS,21,40,3*54\r\n\r\n\r\n"));
  EXPECT_EQ(std::count(crlf.begin(), crlf.end(), '\n'), std::count(crlf.begin(), crlf.end(), '\r'));
  std::string lf = crlf;
  // Dropping the \r characters gives the same content with LF ends, so one loop can check both
  // forms.
  std::erase(lf, '\r');
  WriteFile(dir.file("lf.ini"), lf);

  for (const std::string& file : {path, dir.file("lf.ini")}) {
    SCOPED_TRACE(file);
    const std::vector<std::string> ql = Section(file, 1);
    ASSERT_EQ(ql.size(), 16u);
    EXPECT_EQ(ql[1], "$GPVTG,285,T,285,M,015.7,N,029.0,K*46");
    EXPECT_EQ(ql[5], ql[1]);
    EXPECT_EQ(ql[15], "$GPXTE,A,A,0.21,L,N*6E");
    // These types have no samples, yet reading them still succeeds; Section checks the return
    // value itself.
    for (int32_t type : {2, 3, 4}) EXPECT_TRUE(Section(file, type).empty()) << type;
    const std::vector<std::string> nmea = Section(file, 5);
    ASSERT_EQ(nmea.size(), 5u);
    EXPECT_EQ(nmea.front(), "$GPVTG,285.3,T,285.0,M,015.7,N,029.0,K*46");
    EXPECT_TRUE(nmea[1].starts_with("!AIVDM,1,1,,A,1"));
    EXPECT_TRUE(nmea[2].starts_with("!AIVDM,1,1,,A,1"));
    EXPECT_EQ(nmea.back(), "$PNMLS,21,40,3*54");
  }
  EXPECT_TRUE(prompt.Records().empty());
  paths::SetProgramDir("");
}

// A header matches as the start of a line; a section ends at any header.
TEST(SentenceSamples, SectionsAndMissingFile) {
  TempDir dir;
  // The first [GARMIN] matches in spite of the text after it. Its blank line is dropped, [FURUNO]
  // ends it, and "later" under the second [GARMIN] is not read, which leaves one line.
  WriteFile(dir.file("s.ini"), "x\n[GARMIN] samples\n10FE00021003\n\n[FURUNO]\n$GPVTG\n[GARMIN]\nlater\n");
  std::vector<std::string> lines;
  ASSERT_TRUE(ReadSampleSection(dir.file("s.ini"), "[GARMIN]", lines));
  EXPECT_EQ(lines, std::vector<std::string>{"10FE00021003"});
  // lines still holds the result of the read above, so the next check shows that a failed read
  // empties it.
  EXPECT_FALSE(ReadSampleSection(dir.file("none.ini"), "[GARMIN]", lines));
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(SampleSectionHeader(0), "");
  EXPECT_EQ(SampleSectionHeader(6), "");
}

// A folder that cannot hold the file: the error, and no file.
TEST(SentenceSamples, FileThatCannotBeCreated) {
  TempDir dir;
  WriteFile(dir.file("plain"), "");
  // "plain" is an ordinary file, so nothing can be created below it, whatever rights the user has.
  const std::string path = dir.file("plain/sentence.ini");
  ScriptedPrompt prompt;
  prompt.Expect(prompt::Answer::Ok, "Cannot create : " + path);
  EXPECT_FALSE(CreateSentenceIni(path));
  EXPECT_FALSE(tf::FileExists(path));
  ASSERT_EQ(prompt.Records().size(), 1u);
  EXPECT_EQ(prompt.Records()[0].text, "Cannot create : " + path);
}

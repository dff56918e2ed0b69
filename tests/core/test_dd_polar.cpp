/*
 * Checks the store of polar records, where each record joins a wind angle, wind speed, boat speed
 * and sail plan to a time. Records built by Node are written as text lines, saved under a section
 * with a count, and read back into a second store. The later tests feed missing, damaged or
 * slightly wrong files and check the scripted boxes, the flags that tell of lost data, and the
 * copy kept before a save overwrites such a file.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Fakes.h"
#include "Reference.h"
#include "ScriptedPrompt.h"
#include "core/DateTime.h"
#include "core/Unitlib.h"
#include "core/dd_polar.h"

#include <cstdlib>

namespace {

// Starts from the initial record and then replaces its fields. The result of the date encoder is
// not looked at, so the date and time must exist.
TPolarRec Node(int32_t id, int32_t angle, double wind, double boat, int32_t plan, int y, int mo, int d, int h, int mi,
               int s, int32_t value = 0, bool flag = false) {
  TPolarRec n;
  InitPolarNode(n);
  n.Id = id;
  n.Data.WindAngle = angle;
  n.Data.WindSpeed = wind;
  n.Data.BoatSpeed = boat;
  n.Data.SailPlan = plan;
  dt::TryEncodeDateTime(y, mo, d, h, mi, s, 0, n.Data.Time);
  n.Value = value;
  n.Flag = flag;
  return n;
}
}  // namespace

TEST(Polar, RecordLineAndResetValues) {
  // As elsewhere in these files, a number that is not negative has a blank in place of the sign:
  // 24.0 becomes " 2.4E+0001" with all its digits, and -0.125 becomes -1.25E-0001.
  EXPECT_EQ(PolarLine(Node(3, 29, 24.0, 8.5, 11, 2015, 4, 21, 14, 5, 0)),
            "3 29  2.40000000000000E+0001  8.50000000000000E+0000 11 \"2015-04-21\" \"14:05:00\" 0 0");
  EXPECT_EQ(PolarLine(Node(12, -135, -0.125, 0, 32, 2016, 12, 31, 23, 59, 59, 7, true)),
            "12 -135 -1.25000000000000E-0001  0.00000000000000E+0000 32 \"2016-12-31\" \"23:59:59\" 7 1");
  // Must exist before InitPolarNode, which stamps the new record with the clock's local time.
  FakeClock clock;
  TPolarRec n;
  InitPolarNode(n);
  EXPECT_EQ(n.Data.SailPlan, 11);
  EXPECT_EQ(n.Data.Time, clock.local);
  EXPECT_EQ(n.Id, 0);
  EXPECT_FALSE(n.Flag);
  // NaN and infinity are never written
  TPolarRec bad = Node(1, 0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 11,
                       2015, 1, 1, 0, 0, 0);
  EXPECT_EQ(PolarLine(bad), "1 0  0.00000000000000E+0000  0.00000000000000E+0000 11 \"2015-01-01\" \"00:00:00\" 0 0");
}

TEST(Polar, SaveMatchesReferenceAndLoadsBack) {
  FakeClock clock;  // 2023-03-15 12:00:00
  SetFixedFormats();
  ScriptedPrompt prompts;
  TempDir dir;
  TPolarClass store(false, dir.file("ZORVANT_polar.dat"));
  // The return value is 1 and then 2, where id and count agree.
  EXPECT_EQ(store.Add(Node(1, 29, 24.0, 8.5, 11, 2015, 4, 21, 14, 5, 0)), 1);
  EXPECT_EQ(store.Add(Node(2, 150, 12.25, 6.125, 24, 2015, 4, 22, 9, 30, 15, 3, true)), 2);
  ASSERT_TRUE(store.SaveToFile());
  EXPECT_FALSE(store.IsModified);
  ExpectSameAsReference(store.FileName, "logbook/polar.dat");

  TPolarClass back(true, store.FileName);
  ASSERT_EQ(back.Count, 2);
  // Loading fills the store but does not count as a change, so a store just read has nothing to
  // save.
  EXPECT_FALSE(back.IsModified);
  EXPECT_EQ(back.HighestId, 2);
  const TPolarRec* a = back.Oldest;
  const TPolarRec* b = a->Newer;
  EXPECT_EQ(PolarLine(*a), PolarLine(*store.Oldest));
  EXPECT_EQ(PolarLine(*b), PolarLine(*store.Newest));
  EXPECT_EQ(b->Data.WindSpeed, 12.25);
  EXPECT_TRUE(b->Flag);
  EXPECT_EQ(back.Newest, b);
  // Both ends of the chain are null: the newest record has no newer one and the oldest no older
  // one.
  EXPECT_EQ(b->Newer, nullptr);
  EXPECT_EQ(a->Older, nullptr);

  ASSERT_TRUE(back.LoadFromFile());  // a second load appends
  // Two records are read again behind the two already there. Polar records are not checked for
  // duplicates, so loading twice without emptying the store doubles them.
  EXPECT_EQ(back.Count, 4);
}

TEST(Polar, EmptyStoreAndMissingFiles) {
  FakeClock clock;
  ScriptedPrompt prompts;
  TempDir dir;
  TPolarClass store(false, dir.file("p.dat"));
  ASSERT_TRUE(store.SaveToFile());
  const std::string text = ReadFile(store.FileName);
  // The leading line break shows that the section starts a line of its own after other text. An
  // empty store still writes its count of 0 and the closing blank line.
  EXPECT_NE(text.find("\r\n[POLAR] 0\r\n\r\n"), std::string::npos);
  TPolarClass back(true, store.FileName);
  EXPECT_EQ(back.Count, 0);

  // A readable file without the section fails silently, while the missing file below also fails
  // but raises a box.
  WriteFile(dir.file("other.dat"), "[TIMESTAMP]\r\n   date=2015-01-01\r\n");
  TPolarClass none(false, dir.file("other.dat"));
  EXPECT_FALSE(none.LoadFromFile());  // no section, no message

  prompts.Expect(prompt::Answer::Ok, "POLAR : Read from disk error !");
  TPolarClass missing(false, dir.file("missing.dat"));
  EXPECT_FALSE(missing.LoadFromFile());

  prompts.Expect(prompt::Answer::Ok, "POLAR : Write to disk error !\r" + dir.file("no/such/folder/p.dat"));
  TPolarClass unwritable(false, dir.file("no/such/folder/p.dat"));
  unwritable.Add(Node(1, 1, 1, 1, 11, 2015, 1, 1, 0, 0, 0));
  EXPECT_FALSE(unwritable.SaveToFile());
  // The record was not stored, so the store must stay marked as modified.
  EXPECT_TRUE(unwritable.IsModified);
}

// The count in the file is not believed: reading ends with the two lines present. The record of 30
// February is dropped, the one of 28 February stays, and the load still returns true.
TEST(Polar, DamagedFilesStopWithOneMessage) {
  ScriptedPrompt prompts;
  TempDir dir;
  // a huge count over two records, and an impossible date in the first
  WriteFile(dir.file("p.dat"),
            "[POLAR] 2000000000\r\n"
            "1 29  2.40000000000000E+0001  8.50000000000000E+0000 11 \"2015-02-30\" \"14:05:00\" 0 0\r\n"
            "2 30  2.40000000000000E+0001  8.50000000000000E+0000 11 \"2015-02-28\" \"14:05:00\" 0 0\r\n\r\n");
  prompts.Expect(prompt::Answer::Ok, "POLAR : unexpected end of file");
  prompts.Expect(prompt::Answer::Ok, "1 record(s) with an invalid date or time skipped");
  TPolarClass store(false, dir.file("p.dat"));
  EXPECT_TRUE(store.LoadFromFile());
  ASSERT_EQ(store.Count, 1);
  EXPECT_EQ(store.Oldest->Id, 2);
  // The save at close keeps the file as read first.
  const std::string read = ReadFile(dir.file("p.dat"));
  prompts.Expect(prompt::Answer::Ok, "p.dat lost records when it was read. \rThe file as read is kept as \r" +
                                         dir.file("p.dat.bak"));
  ASSERT_TRUE(store.SaveToFile());
  EXPECT_EQ(ReadFile(dir.file("p.dat.bak")), read);
  // No box is queued this time. The kept copy must still be the damaged original, not the
  // shortened file of the first save.
  ASSERT_TRUE(store.SaveToFile());  // once
  EXPECT_EQ(ReadFile(dir.file("p.dat.bak")), read);
}

// A value read other than the file holds (a comma decimal, a field left
// over) makes the load lossy like a dropped record; the save does not set
// the program's date format.
TEST(Polar, ChangedValuesCountAsLost) {
  TempDir dir;
  // The first line has a comma in its wind speed, the second a spare 7 at its end. Each record is
  // kept, so Count is 1, but the load is marked as lossy.
  const char* lines[] = {
      "1 29  2,40000000000000E+0001  8.50000000000000E+0000 11 \"2015-02-28\" \"14:05:00\" 0 0",
      "1 29  2.40000000000000E+0001  8.50000000000000E+0000 11 \"2015-02-28\" \"14:05:00\" 0 0 7",
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    WriteFile(dir.file("p.dat"), std::string("[POLAR] 1\r\n") + line + "\r\n\r\n");
    ScriptedPrompt prompts;
    // Other boxes may come first; only the last text, the summary, is compared.
    prompts.AllowAnyMessage(true);
    TPolarClass store(true, dir.file("p.dat"));
    EXPECT_EQ(store.Count, 1);
    EXPECT_TRUE(store.FileLostRecords);
    const std::vector<std::string> said = prompts.MessageTexts();
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back(), "POLAR : 1 record(s) read with damaged values");
  }
  // The format is a global setting, so it is put back for the tests that follow.
  const std::string keep = FormatSettings.ShortDateFormat;
  FormatSettings.ShortDateFormat = "dd/mm/yyyy";
  TPolarClass store(false, dir.file("w.dat"));
  store.Add(Node(1, 1, 1, 1, 11, 2015, 1, 1, 0, 0, 0));
  ASSERT_TRUE(store.SaveToFile());
  EXPECT_EQ(FormatSettings.ShortDateFormat, "dd/mm/yyyy");
  FormatSettings.ShortDateFormat = keep;
}

/*
 * Checks the chart catalogue by writing chart records to a maps.ini in a temporary program folder
 * and reading them back, comparing the raw file text as well as the records. A section is named
 * after the bare file name of the chart, and its MapName key holds the path relative to the chart
 * folder. The group argument of a write selects which keys are touched, and a read returns true
 * only if a usable entry is found and its stored pixel size equals the size passed in. Dialogs are
 * answered by a ScriptedPrompt, whose expected texts must be queued before the call that raises
 * them.
 */
#include "charts/MapCatalogue.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iterator>
#include <memory>
#include <utility>

#include "ChartFolders.h"
#include "Fakes.h"
#include "Reference.h"
#include "ScriptedPrompt.h"
#include "core/Datalib.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "core/TextFile.h"

namespace {

// A program folder and a chart folder of their own for each test.
class Catalogue : public ::testing::Test {
 protected:
  std::string IniPath() const { return program_.file("maps.ini"); }
  std::string IniText() const { return ReadFile(IniPath()); }

  // A described, linearly calibrated chart in ChartDir/north with two frames.
  std::unique_ptr<MapRec> Sample() const {
    auto m = std::make_unique<MapRec>();
    m->MapName = charts_.file("north/a.jpg");
    m->MapSetName = "North Sea";
    // The "=", the ";" and the line break all mean something in an ini file, so this text only
    // survives if the writer encodes it into a single value line.
    m->Description = "First line, with = and ;\r\nsecond line";
    m->Note = "Shallow; keep off";
    m->ChartLabel = "NL 1801";
    m->PublicationYear = "2015";
    m->RevisionDate = "3-2016";
    m->ChartDatumName = "WGS 84";
    m->OverSailorMap = charts_.file("overview.jpg");
    m->NorthMap = charts_.file("north/b.jpg");
    m->SouthMap = "/elsewhere/c.jpg";
    m->scaletype = 0;
    m->xpixels = 4000;
    m->ypixels = 3000;
    m->x0 = 3.9;
    // Needs twelve decimals: a writer with six fixed decimals would store 0.000123 and the exact
    // comparison after reading would fail.
    m->xscale = 0.000123456789;
    m->y0 = 52.55;
    m->yscale = 0.0005;
    m->zoomindex = 5;
    m->vs = 1200;
    m->hs = 1800;
    SubFrameRec& f1 = m->SubFrames[0];
    f1.BorderColour = 65280;
    f1.ChartFile = charts_.file("detail/harbour.jpg");
    f1.UpperLeft.Data.Pos = {"5230.000", 'N', "00415.500", 'E'};
    f1.LowerRight.Data.Pos = {"5225.125", 'N', "00420.000", 'E'};
    // Index 6 is stored under the key subframe7. Slots 2 to 6 stay empty, so the tests notice if
    // frames are packed together instead of keeping their slot.
    SubFrameRec& f7 = m->SubFrames[6];
    f7.BorderColour = 255;
    f7.ChartFile = charts_.file("photo.jpg");
    f7.UpperLeft.Data.Pos = {"5210.000", 'N', "00401.000", 'W'};
    f7.LowerRight.Data.Pos = {"5209.000", 'N', "00402.000", 'W'};
    return m;
  }

  TempDir program_;
  TempDir charts_;
  // Must stay below the two TempDir members: its initialiser uses their paths, and members are
  // built in order of declaration.
  ChartFolders folders_{program_.path(), charts_.path()};
};

TEST_F(Catalogue, WrittenEntryMatchesTheReferenceAndReadsBack) {
  auto m = Sample();
  ASSERT_TRUE(WriteMapCalibration(*m, MapGroupAll));
  // The text is compared with a fixed reference because a mistake made alike in writing and
  // reading would cancel out in the round trip below.
  ExpectTextAsReference(IniText(), "charts/maps_linear.ini");

  ScriptedPrompt prompt;
  auto r = std::make_unique<MapRec>();
  EXPECT_TRUE(ReadMapCalibration(m->MapName, 4000, 3000, *r));
  EXPECT_EQ(r->Calibrated, 1);
  EXPECT_EQ(r->MapName, m->MapName);
  EXPECT_EQ(r->MapSetName, "North Sea");
  EXPECT_EQ(r->Description, m->Description);
  EXPECT_EQ(r->Note, m->Note);
  EXPECT_EQ(r->ChartLabel, "NL 1801");
  EXPECT_EQ(r->PublicationYear, "2015");
  EXPECT_EQ(r->RevisionDate, "3-2016");
  EXPECT_EQ(r->ChartDatumName, "WGS 84");
  EXPECT_EQ(r->OverSailorMap, m->OverSailorMap);
  EXPECT_EQ(r->NorthMap, m->NorthMap);
  EXPECT_EQ(r->SouthMap, charts_.file("c.jpg"));  // outside ChartDir: by its bare name
  EXPECT_EQ(r->WestMap, "");
  // Doubles are compared exactly on purpose: the stored text has to give back the same value, not
  // a near one.
  EXPECT_EQ(r->x0, 3.9);
  EXPECT_EQ(r->xscale, 0.000123456789);
  EXPECT_EQ(r->y0, 52.55);
  EXPECT_EQ(r->yscale, 0.0005);
  EXPECT_EQ(r->zoomindex, 5);
  EXPECT_EQ(r->vs, 1200);
  EXPECT_EQ(r->hs, 1800);
  EXPECT_EQ(r->SubFrames[0].ChartFile, m->SubFrames[0].ChartFile);
  EXPECT_EQ(r->SubFrames[0].BorderColour, 65280);
  EXPECT_EQ(r->SubFrames[0].UpperLeft.Data.Pos.Lat, "5230.000");
  EXPECT_EQ(r->SubFrames[0].LowerRight.Data.Pos.Lat, "5225.125");
  EXPECT_EQ(r->SubFrames[6].UpperLeft.Data.Pos.EW, 'W');
  EXPECT_EQ(r->SubFrames[6].LowerRight.Data.Pos.Lon, "00402.000");
  // Slot 2 had no chart file when written, so it reads back empty although slot 7 after it is
  // filled.
  EXPECT_EQ(r->SubFrames[1].ChartFile, "");

  // Another size: the data are read, the result is false.
  auto other = std::make_unique<MapRec>();
  EXPECT_FALSE(ReadMapCalibration(m->MapName, 4000, 2999, *other));
  // The flag says that a calibration was found; the return value says whether it fits the bitmap.
  // Here the height differs, 2999 against 3000, and the flag is still set.
  EXPECT_EQ(other->Calibrated, 1);
}

// Numbers are written in the shortest text that reads back to the same value.
TEST_F(Catalogue, NumbersAreTheShortestTextOfTheirValue) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.5 / 500, "0.001"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-4.0 / 3, "-1.3333333333333333"},
      {1e-7, "0.0000001"},
      {0, "0"},
  };
  // The cases cover both ends of the rule: 0.1 + 0.2 is not the double nearest to 0.3 and needs 17
  // digits, while 0.5 / 500 needs only "0.001". 1e-7 must come out as plain decimals, without an
  // exponent.
  for (const auto& c : cases) {
    auto m = Sample();
    m->yscale = c.value;
    ASSERT_TRUE(WriteMapCalibration(*m, MapGroupAll));
    // The line breaks are part of the search so that the whole line has to match; without the last
    // one, "yscale=0" would also be found in "yscale=0.001".
    EXPECT_NE(IniText().find("\r\nyscale=" + std::string(c.text) + "\r\n"), std::string::npos) << c.text;
    ScriptedPrompt prompt;
    auto r = std::make_unique<MapRec>();
    ReadMapCalibration(m->MapName, 4000, 3000, *r);
    EXPECT_EQ(r->yscale, c.value) << c.text;
  }
}

TEST_F(Catalogue, FoundByItsFileNameInAnyCase) {
  auto m = Sample();
  ASSERT_TRUE(WriteMapCalibration(*m, MapGroupAll));
  EXPECT_NE(IniText().find("MapName=north/a.jpg\r\n"), std::string::npos);
  EXPECT_NE(IniText().find("[a.jpg]\r\n"), std::string::npos);
  auto r = std::make_unique<MapRec>();
  EXPECT_TRUE(ReadMapCalibration("A.JPG", 4000, 3000, *r));
  // The full path comes from the stored MapName, not from the name asked for, so "A.JPG" still
  // yields north/a.jpg.
  EXPECT_EQ(r->MapName, m->MapName);
  // A path written by the Windows program opens with "/".
  WriteFile(IniPath(), "[b.jpg]\r\nMapName=sub\\dir\\b.jpg\r\nNorthMap=sub\\a.jpg\r\nx0=1\r\n");
  auto w = std::make_unique<MapRec>();
  // False because the section stores no pixel size to match 1 by 1. The record is filled all the
  // same, and x0=1 alone is enough to count as calibrated.
  EXPECT_FALSE(ReadMapCalibration("b.jpg", 1, 1, *w));
  EXPECT_EQ(w->MapName, charts_.file("sub/dir/b.jpg"));
  EXPECT_EQ(w->NorthMap, charts_.file("sub/a.jpg"));
  EXPECT_EQ(w->Calibrated, 1);
  // Keys absent from the section give defaults: zoom index 3 and the set name "Default".
  EXPECT_EQ(w->zoomindex, 3);
  EXPECT_EQ(w->MapSetName, "Default");
}

TEST_F(Catalogue, AnEntryOfAnotherExistingChartWithTheSameNameIsNotUsed) {
  auto m = Sample();
  ASSERT_TRUE(paths::ForceDirectories(charts_.file("north")));
  ASSERT_TRUE(paths::ForceDirectories(charts_.file("south")));
  // Both charts must exist on disk, since the entry is withheld from south/a.jpg only while the
  // chart it names, north/a.jpg, is still there.
  WriteFile(charts_.file("north/a.jpg"), "x");
  WriteFile(charts_.file("south/a.jpg"), "x");
  ASSERT_TRUE(WriteMapCalibration(*m, MapGroupAll));
  auto r = std::make_unique<MapRec>();
  EXPECT_FALSE(ReadMapCalibration(charts_.file("south/a.jpg"), 4000, 3000, *r));
  EXPECT_EQ(r->Calibrated, 0);
  // A withheld entry must not leak its numbers: 3.9 here would place the south chart by the north
  // chart's calibration.
  EXPECT_EQ(r->x0, 0);
  EXPECT_TRUE(ReadMapCalibration(charts_.file("north/a.jpg"), 4000, 3000, *r));
  EXPECT_EQ(r->Calibrated, 1);
  // When the stored chart is gone (moved), the entry still serves.
  ASSERT_TRUE(tf::DeleteFile(charts_.file("north/a.jpg")));
  auto moved = std::make_unique<MapRec>();
  EXPECT_TRUE(ReadMapCalibration(charts_.file("south/a.jpg"), 4000, 3000, *moved));
}

TEST_F(Catalogue, MercatorKeys) {
  auto m = std::make_unique<MapRec>();
  m->MapName = charts_.file("m.jpg");
  m->scaletype = 1;
  m->xpixels = 100;
  m->ypixels = 200;
  m->x0 = 2;
  m->xscale = 0.01;
  m->y0 = 1;
  m->yscale = 1;
  // For scaletype 1 the file keys y0 and yscale carry ReferenceRow and MercatorScale instead of
  // the record's own y0 and yscale, which are set to 1 here to tell them apart.
  m->ReferenceRow = 1100;
  m->MercatorScale = 0.000987654321;
  m->LAT0 = 52;
  ASSERT_TRUE(WriteMapCalibration(*m, MapGroupCalibration));
  EXPECT_EQ(IniText(),
            "[m.jpg]\r\nscaletype=1\r\nxpixels=100\r\nx0=2\r\nxscale=0.01\r\nypixels=200\r\ny0=1100\r\n"
            "LAT0=52\r\nyscale=0.000987654321\r\n");
  // Without MapName the section is not used; with it, it is.
  auto r = std::make_unique<MapRec>();
  EXPECT_FALSE(ReadMapCalibration(m->MapName, 100, 200, *r));
  // Adds MapName to the existing section and leaves the calibration keys written before it in
  // place, so the next read has both.
  ASSERT_TRUE(WriteMapCalibration(*m, MapGroupDescription));
  EXPECT_TRUE(ReadMapCalibration(m->MapName, 100, 200, *r));
  EXPECT_EQ(r->scaletype, 1);
  // The 1100 stored under y0 went to ReferenceRow, so the record's own y0 comes back as 1 and not
  // as 1100.
  EXPECT_EQ(r->y0, 1.0);
  EXPECT_EQ(r->yscale, 1.0);
  EXPECT_EQ(r->ReferenceRow, 1100);
  EXPECT_EQ(r->MercatorScale, 0.000987654321);
  EXPECT_EQ(r->LAT0, 52);
  EXPECT_EQ(r->Calibrated, 1);
}

TEST_F(Catalogue, AllZeroCalibrationReadsUncalibrated) {
  // The size matches, so the read succeeds, but with origin and scales all zero there is no
  // calibration to use.
  WriteFile(IniPath(), "[z.jpg]\r\nMapName=z.jpg\r\nxpixels=10\r\nypixels=20\r\nx0=0\r\ny0=0\r\n");
  auto r = std::make_unique<MapRec>();
  EXPECT_TRUE(ReadMapCalibration("z.jpg", 10, 20, *r));
  EXPECT_EQ(r->Calibrated, 0);
}

TEST_F(Catalogue, OneGroupLeavesEverythingElseAsItWas) {
  // Holds what a careless rewrite would lose: a comment line, a blank line, an unknown key and a
  // second section.
  const std::string before =
      "; charts\r\n[info]\r\nversion=3\r\n\r\n[a.jpg]\r\nMapName=north/a.jpg\r\nzoomindex=3\r\nvs=0\r\nhs=0\r\n"
      "subframe7=255@photo.jpg@5210.000@N@00401.000@W@5209.000@N@00402.000@W\r\n"
      "subframe9=255@x.jpg@5210.000@N@00401.000@W@5209.000@N@00402.000@W\r\nUnknown=kept\r\n\r\n"
      "[other.jpg]\r\nMapName=other.jpg\r\nx0=1\r\n";
  WriteFile(IniPath(), before);
  auto m = Sample();
  // These three values equal the ones in the file, so writing the view group must reproduce it
  // byte for byte. The sample's other fields differ from the file and would show up if they were
  // written.
  m->zoomindex = 3;
  m->vs = 0;
  m->hs = 0;
  ASSERT_TRUE(WriteMapCalibration(*m, MapGroupView));
  EXPECT_EQ(IniText(), before);
  m->hs = 77;
  ASSERT_TRUE(WriteMapCalibration(*m, MapGroupView));
  std::string expected = before;
  expected.replace(expected.find("hs=0"), 4, "hs=77");
  EXPECT_EQ(IniText(), expected);

  // Sub-frames: slot 1 is written, freed slot 7 and slot 9 lose their keys.
  m->SubFrames[6].ChartFile.clear();
  ASSERT_TRUE(WriteMapCalibration(*m, MapGroupSubFrames));
  const std::string after = IniText();
  EXPECT_EQ(after.find("subframe7"), std::string::npos);
  EXPECT_EQ(after.find("subframe9"), std::string::npos);
  // A sub-frame is ten items joined by "@": colour, chart file relative to the chart folder, then
  // latitude, N/S, longitude and E/W for the upper left and again for the lower right corner.
  EXPECT_NE(after.find("subframe1=65280@detail/harbour.jpg@5230.000@N@00415.500@E@5225.125@N@00420.000@E\r\n"),
            std::string::npos);
  EXPECT_NE(after.find("Unknown=kept\r\n"), std::string::npos);
  EXPECT_NE(after.find("[other.jpg]\r\nMapName=other.jpg\r\nx0=1\r\n"), std::string::npos);
}

TEST_F(Catalogue, MissingCatalogueIsReportedOnReadingAndCreatedOnWriting) {
  {
    ScriptedPrompt prompt;
    prompt.Expect(prompt::Answer::Ok, "No maps.ini file found");
    auto r = std::make_unique<MapRec>();
    // Set beforehand to prove that a failed read clears the flag; a reused record would otherwise
    // pass for calibrated.
    r->Calibrated = 1;
    EXPECT_FALSE(ReadMapCalibration("a.jpg", 0, 0, *r));
    EXPECT_EQ(r->Calibrated, 0);
  }
  auto m = Sample();
  EXPECT_TRUE(WriteMapCalibration(*m, MapGroupView));
  // Only the keys of the requested group appear, so this new section has no MapName yet.
  EXPECT_EQ(IniText(), "[a.jpg]\r\nzoomindex=5\r\nvs=1200\r\nhs=1800\r\n");
  auto none = std::make_unique<MapRec>();
  // Without a chart name there is no section to write to, so the write fails.
  EXPECT_FALSE(WriteMapCalibration(*none, MapGroupAll));
}

TEST_F(Catalogue, SubFramesWithOtherThanTenItemsAreSkipped) {
  // The three lines have nine, eleven and ten items. The third has an empty chart file and an
  // empty E/W letter, and empty items count, so it is accepted.
  WriteFile(IniPath(),
            "[a.jpg]\r\nMapName=a.jpg\r\nsubframe1=255@f.jpg@5210.000@N@00401.000@W@5209.000@N@00402.000\r\n"
            "subframe2=255@f.jpg@5210.000@N@00401.000@W@5209.000@N@00402.000@W@x\r\n"
            "subframe3=255@@5210.000@N@00401.000@@5209.000@N@00402.000@W\r\n");
  auto r = std::make_unique<MapRec>();
  // A value set beforehand shows that a skipped line leaves its slot untouched instead of clearing
  // it.
  r->SubFrames[0].ChartFile = "kept";
  EXPECT_TRUE(ReadMapCalibration("a.jpg", 0, 0, *r));
  EXPECT_EQ(r->SubFrames[0].ChartFile, "kept");
  EXPECT_EQ(r->SubFrames[1].ChartFile, "");
  EXPECT_EQ(r->SubFrames[2].ChartFile, "");
  // The empty E/W item of the third line ends up as 'E', while the 'W' given for the other corner
  // is taken over.
  EXPECT_EQ(r->SubFrames[2].UpperLeft.Data.Pos.EW, 'E');
  EXPECT_EQ(r->SubFrames[2].LowerRight.Data.Pos.EW, 'W');
}

TEST_F(Catalogue, TestModeListsTheCalibration) {
  WriteFile(IniPath(), "[a.jpg]\r\nMapName=a.jpg\r\nxpixels=10\r\nypixels=20\r\nx0=1.5\r\nyscale=0.25\r\n");
  TestMode = 1;
  ScriptedPrompt prompt;
  // xpixel and ypixel are the stored size, xp and yp the size passed in. The alert line appears
  // because 20 and 21 differ, which also makes the read return false.
  prompt.Expect(prompt::Answer::Ok,
                "a.jpg\rx0=1.5\ry0=0\rxscale=0\ryscale=0.25\rxpixel=10\rypixel=20\rxp=10\ryp=21\r"
                "<<!! ALERT bitmap size is wrong >>!!");
  auto r = std::make_unique<MapRec>();
  EXPECT_FALSE(ReadMapCalibration("a.jpg", 10, 21, *r));
}

TEST(MapDescriptionLine, FirstLineCut) {
  const std::string seventy(70, 'x');
  // The limit is 65 characters: 70 are cut to 65 and get the dots, while exactly 65 pass
  // unchanged.
  EXPECT_EQ(MapDescriptionLine(seventy), std::string(65, 'x') + " .....");
  EXPECT_EQ(MapDescriptionLine(std::string(65, 'y')), std::string(65, 'y'));
  EXPECT_EQ(MapDescriptionLine("  one\r\ntwo"), "one");
  // The pair "!#" ends the first line just as a real line break does.
  EXPECT_EQ(MapDescriptionLine("one!#two"), "one");
  EXPECT_EQ(MapDescriptionLine(""), "");
}

TEST_F(Catalogue, CheckChartFileCounts) {
  const std::string good = charts_.file("good.cht");
  WriteFile(good,
            "[FILE]\r\nname=good.cht\r\ntype=chartdata\r\nfs=FNT\r\n\r\n[CHARTPOINTS] 2\r\n"
            "1 \"5230.000\" \"N\" \"00415.000\" \"E\" \"A00001\" \"0\" \"\" -1 1 0 1\r\n"
            "2 \"5231.000\" \"N\" \"00416.000\" \"E\" \"A00002\" \"0\" \"\" -1 1 0 1\r\n\r\n"
            "[CHARTLINES] 1\r\n1 \"01\" 2 1 1 2 2 0 0 1\r\n\r\n");
  // A chart file passes only with both points and lines; the files below each lack one of the two,
  // and the last does not exist.
  EXPECT_TRUE(CheckChartFile(good));
  const std::string noPoints = charts_.file("nopoints.cht");
  WriteFile(noPoints, "[CHARTPOINTS] 0\r\n\r\n[CHARTLINES] 1\r\n1 \"01\" 2 1 1 2 2 0 0 1\r\n");
  EXPECT_FALSE(CheckChartFile(noPoints));
  const std::string noLines = charts_.file("nolines.cht");
  WriteFile(noLines, "[CHARTPOINTS] 3\r\n");
  EXPECT_FALSE(CheckChartFile(noLines));
  EXPECT_FALSE(CheckChartFile(charts_.file("missing.cht")));

  TestMode = 1;
  ScriptedPrompt prompt;
  prompt.Expect(prompt::Answer::Ok, "Chart file <" + good + "> checked:\r\rnr of points = 2\rnr of lines  = 1");
  EXPECT_TRUE(CheckChartFile(good));
}

TEST_F(Catalogue, AnUnreadableCatalogueIsLeftAsItWas) {
  // Larger than any text file the reader takes (sparse: no disk is used).
  {
    std::FILE* f = std::fopen(IniPath().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  // Grows the file to 2147483649 bytes. It was created above because truncate needs an existing
  // file.
  ASSERT_EQ(truncate(IniPath().c_str(), (1ll << 31) + 1), 0);
  ScriptedPrompt prompts;
  prompts.Expect(prompt::Answer::Ok, "Cannot read : " + IniPath());
  // A write must first read the catalogue to keep the other sections. If that fails it has to
  // stop, or the file would be replaced by this one entry.
  EXPECT_FALSE(WriteMapCalibration(*Sample(), MapGroupAll));
  // Nothing left pending proves that the message was really shown.
  EXPECT_EQ(prompts.Pending(), 0u);
  struct stat st {};
  ASSERT_EQ(stat(IniPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_size, (1ll << 31) + 1);
  unlink(IniPath().c_str());
}

// Every chart file name keeps its calibration through the catalogue, or is
// refused with the reason (the file would read it back as another name).
TEST_F(Catalogue, EveryChartNameKeepsItsCalibrationOrIsRefusedWithItsReason) {
  ASSERT_TRUE(tf::SaveFileAtomic(IniPath(), "[other.bmp]\r\nMapName=other.bmp\r\n"));
  // These names hold characters with a meaning in ini files, such as brackets, quotes, "=", ";"
  // and "#", along with blanks inside the name and UTF-8 bytes.
  const char* kept[] = {"Chart [2].bmp", "a]b.jpg", "[x].bmp", "\xC3\xB6.bmp", "\"quoted\".bmp", "it's.bmp",
                        "a=b.bmp",       ";semi.bmp", "#hash.bmp", "in blank.bmp", "north/x y.jpg"};
  for (const char* name : kept) {
    SCOPED_TRACE(name);
    EXPECT_EQ(CatalogueNameFault(charts_.file(name)), "");
    auto m = Sample();
    m->MapName = charts_.file(name);
    ASSERT_TRUE(WriteMapCalibration(*m, MapGroupAll));
    m->hs = 77;
    ASSERT_TRUE(WriteMapCalibration(*m, MapGroupView));  // found again, not added
    MapRec back;
    EXPECT_TRUE(ReadMapCalibration(charts_.file(name), 4000, 3000, back));
    EXPECT_EQ(back.MapName, charts_.file(name));
    EXPECT_EQ(back.Calibrated, 1);
    EXPECT_EQ(back.x0, 3.9);
    EXPECT_EQ(back.hs, 77);
    EXPECT_EQ(back.SubFrames[6].ChartFile, charts_.file("photo.jpg"));
  }
  IniFile ini(IniPath());
  // One seeded section plus eleven names makes twelve. A larger number would mean that the second
  // write had missed its section and added another.
  EXPECT_EQ(ini.ReadSections().size(), 1 + std::size(kept));
  const std::string before = IniText();
  // A tab counts as a blank, and " folder/a.bmp" is refused for the blank that opens its relative
  // path, not its file name. A backslash would be read back as "/".
  const std::pair<const char*, const char*> refused[] = {
      {" lead.bmp", "begins or ends with a blank"}, {"trail.bmp ", "begins or ends with a blank"},
      {"tab\t", "begins or ends with a blank"},     {" folder/a.bmp", "begins or ends with a blank"},
      {"two\nlines.bmp", "holds a line break"},    {"back\\slash.bmp", "holds a \"\\\""},
  };
  for (const auto& [name, why] : refused) {
    SCOPED_TRACE(name);
    EXPECT_NE(CatalogueNameFault(charts_.file(name)).find(why), std::string::npos);
    auto m = Sample();
    m->MapName = charts_.file(name);
    // This form returns the reason without a dialog; the one below shows it to the user and
    // returns false.
    EXPECT_EQ(WriteMapCalibrationResult(*m, MapGroupAll), CatalogueWrite::NameRefused);
    ScriptedPrompt prompt;
    prompt.Expect(prompt::Answer::Ok, why);
    EXPECT_FALSE(WriteMapCalibrationOrSay(*m, MapGroupView));
  }
  EXPECT_EQ(IniText(), before);
}

}  // namespace

// Two charts named "a.jpg" in different folders share one section: the
// second asks before it takes the first one's entry.
TEST_F(Catalogue, CalibratingASecondChartOfTheSameNameAsks) {
  ASSERT_TRUE(paths::ForceDirectories(charts_.file("north")));
  ASSERT_TRUE(paths::ForceDirectories(charts_.file("south")));
  WriteFile(charts_.file("north/a.jpg"), "x");
  WriteFile(charts_.file("south/a.jpg"), "x");
  auto first = Sample();
  ASSERT_TRUE(WriteMapCalibration(*first, MapGroupAll));
  const std::string before = IniText();
  auto second = Sample();
  second->MapName = charts_.file("south/a.jpg");
  // Differs from the 3.9 of the first chart, so the final read shows whose calibration was stored.
  second->x0 = 7.5;
  const std::string question = "Calibration of " + charts_.file("north/a.jpg") + " will be replaced by " +
                               charts_.file("south/a.jpg") + ". Continue ?";
  // Even a view-only write has to ask, because its keys would land in the section that belongs to
  // the other chart.
  for (int32_t group : {MapGroupAll, MapGroupView}) {
    ScriptedPrompt prompt;
    prompt.Expect(prompt::Answer::No, question);
    EXPECT_FALSE(WriteMapCalibration(*second, group));
    EXPECT_EQ(IniText(), before);  // byte-identical
  }
  {
    // Paths compare case-sensitively: "A.jpg" beside "a.jpg" is another chart.
    WriteFile(charts_.file("north/A.jpg"), "x");
    // Section names match in any case, so A.jpg finds [a.jpg], but the stored path is not its own
    // and the question is asked.
    auto upper = Sample();
    upper->MapName = charts_.file("north/A.jpg");
    ScriptedPrompt prompt;
    prompt.Expect(prompt::Answer::No, "Calibration of " + charts_.file("north/a.jpg") + " will be replaced by");
    EXPECT_FALSE(WriteMapCalibration(*upper, MapGroupAll));
  }
  {
    ScriptedPrompt prompt;
    prompt.Expect(prompt::Answer::Yes, question);
    EXPECT_TRUE(WriteMapCalibration(*second, MapGroupView));  // the whole entry moves
  }
  EXPECT_NE(IniText().find("MapName=south/a.jpg\r\n"), std::string::npos);
  auto r = std::make_unique<MapRec>();
  EXPECT_TRUE(ReadMapCalibration(charts_.file("south/a.jpg"), 4000, 3000, *r));
  // Only the view group was requested, yet x0 was written too. Otherwise the south chart would
  // have kept the 3.9 of the north chart under its own name.
  EXPECT_EQ(r->x0, 7.5);
  {
    ScriptedPrompt none;  // its own entry: no question
    second->hs = 5;
    EXPECT_TRUE(WriteMapCalibration(*second, MapGroupView));
  }
}

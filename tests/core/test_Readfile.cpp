/*
 * Checks the text readers and the record line formats built around them. A TextIn is filled from a
 * string, and consecutive calls on it share one read position, so the expectations in a test
 * depend on their order. Waypoint and route lines are formatted, compared with their exact text
 * and parsed back into records. Where a reader has something to tell the user, a ScriptedPrompt
 * stands in for the message box and supplies the answer.
 */
#include "core/Readfile.h"

#include <gtest/gtest.h>

#include "Fakes.h"
#include "ScriptedPrompt.h"
#include "core/Unitlib.h"

TEST(ReadToken, BlanksCommentsLineEndsAndSemicolon) {
  TextIn in;
  in.Assign("  abc\tdef # note\r\n# whole line\n12;note rest\nx\n\n\"q\"");
  EXPECT_EQ(ReadToken(in), "abc");
  EXPECT_EQ(ReadToken(in), "def");
  // The comment is skipped, then the next line ends the skipping... the
  // comment line is skipped too and the token comes from the third line.
  EXPECT_EQ(ReadToken(in), ";");
  // The rest of a line after ";" gives no tokens: "note rest" is passed over and reading goes on
  // with the next line.
  EXPECT_EQ(ReadToken(in), "x");
  EXPECT_EQ(ReadToken(in), "");  // empty line
  // An empty token is not the end of the file, so a caller has to ask Exhausted() to tell the two
  // apart.
  EXPECT_FALSE(in.Exhausted());
  EXPECT_EQ(ReadQuoted(in), "q");
  EXPECT_EQ(ReadQuoted(in), "");
  EXPECT_TRUE(in.Exhausted());
}

TEST(ReadToken, LongTokenCutAt255) {
  TextIn in;
  in.Assign(std::string(300, 'a'));
  // The excess is not lost: 300 characters come back as 255 and then, from the next call, the
  // other 45.
  EXPECT_EQ(ReadToken(in).size(), 255u);
  EXPECT_EQ(ReadToken(in).size(), 45u);
}

TEST(ReadQuoted, SpansLines) {
  TextIn in;
  in.Assign("x \"ab\r\ncd\" y");
  EXPECT_EQ(ReadQuoted(in), "ab\r\ncd");
  // Reading goes on right behind the closing quote, so the blank before "y" is still there.
  EXPECT_EQ(ReadDataLine(in), " y");
}

TEST(ReadDataLine, SkipsCommentLinesKeepsEmpty) {
  TextIn in;
  in.Assign("#c\n;d\n\nabc\n");
  EXPECT_EQ(ReadDataLine(in), "");
  EXPECT_EQ(ReadDataLine(in), "abc");
  // At the end of the text the result is the same "" as for the empty line above; Exhausted() is
  // what tells them apart.
  EXPECT_EQ(ReadDataLine(in), "");
  EXPECT_TRUE(in.Exhausted());
}

TEST(ReadNumbers, BadTokensGiveZeroAfterMessage) {
  ScriptedPrompt sp;
  // The position counts from 1 and names the first bad character: the "x" of "12x" is the third.
  sp.Expect(prompt::Answer::Ok, "12x error reading longint at position :3");
  sp.Expect(prompt::Answer::Ok, "q error reading integer at position :1");
  sp.Expect(prompt::Answer::Ok, "error reading double (1.5.5) at position :");
  TextIn in;
  in.Assign("-7 12x q 2.25 1.5.5 +3");
  EXPECT_EQ(ReadLongint(in), -7);
  EXPECT_EQ(ReadLongint(in), 0);
  EXPECT_EQ(ReadInteger(in), 0);
  EXPECT_EQ(ReadDouble(in), 2.25);
  EXPECT_EQ(ReadDouble(in), 0);
  // A bad token is used up by the call that reports it, so later values still line up with their
  // calls.
  EXPECT_EQ(ReadLongint(in), 3);
  EXPECT_EQ(ReadLongint(in), 0);  // end of file: no message
  EXPECT_TRUE(in.Exhausted());
}

TEST(ReadTaggedValue, SpansLinesAndDecodesUtf8) {
  TextIn in;
  // Each line break stays as the file holds it; a line of the value that
  // starts with "#" is text.
  in.Assign("<note>K\xC3\xA4se\n und \xC3\xA9t\xC3\xA9\r\n# two\rthree</note>\n<x>no</y>\n");
  // The two UTF-8 bytes C3 A4 become the single byte E4.
  EXPECT_EQ(ReadTaggedValue(in, "note"), "K\xE4se\n und \xE9t\xE9\r\n# two\rthree");
  EXPECT_EQ(ReadTaggedValue(in, "x"), "no</y>");  // file ends before the closing tag
  TextIn in2;
  in2.Assign("<a>\xE4</a>\nplain\n");
  EXPECT_EQ(ReadTaggedValue(in2, "a"), "\xE4");  // a Latin-1 byte stays
  // The next line, "plain", does not hold the tag, which gives an empty value.
  EXPECT_EQ(ReadTaggedValue(in2, "a"), "");
}

TEST(FileHasTagPair, DirectlyFollowingDataLine) {
  TempDir d;
  WriteFile(d.file("a.xml"), "<root>\n# c\n<day>\n");
  // An empty line counts as a data line and so parts the two tags, while the comment line in a.xml
  // does not.
  WriteFile(d.file("b.xml"), "<root>\n\n<day>\n");
  EXPECT_TRUE(FileHasTagPair(d.file("a.xml"), "root", "day"));
  EXPECT_FALSE(FileHasTagPair(d.file("b.xml"), "root", "day"));
  EXPECT_FALSE(FileHasTagPair(d.file("none.xml"), "root", "day"));
}

TEST(TextRoutines, CharPosAndDeleteChar) {
  // Positions count from 1, which leaves 0 free to mean "not found".
  EXPECT_EQ(CharPos("abc", 'c'), 3);
  EXPECT_EQ(CharPos("abc", 'x'), 0);
  std::string t = "a-b--c";
  DeleteChar(t, '-');
  EXPECT_EQ(t, "abc");
}

TEST(FileHeader, ReadOverDefault) {
  TempDir d;
  WriteFile(d.file("a.WQD"), FileHeaderText("a.WQD", true) + "[CHARTPOINTS] 0\r\n");
  FileSystemRec def;
  def.Name = "default";
  def.Comment = "keep";
  FileSystemRec r = ReadFileSystemHeader(d.file("a.WQD"), def);
  EXPECT_EQ(r.Name, "a.WQD");
  EXPECT_EQ(r.Fs, "FNT");
  // A field the header does not set keeps the value of the default record passed in.
  EXPECT_EQ(r.Comment, "keep");
  EXPECT_TRUE(r.IsChartData);
  EXPECT_EQ(ReadFileSystemHeader(d.file("none"), def).Name, "default");
}

TEST(WaypointLine, FormatAndParse) {
  WaypointLine w;
  w.Number = 3;
  w.Lat = "5230.123";
  w.NS = 'N';
  w.Lon = "00430.500";
  w.EW = 'W';
  w.Name = "HOME";
  w.Icon = '4';
  w.Comment = "SAY \"HI\"";
  w.ChartDatum = 1;
  w.RouteUseCount = 2;
  w.Extra = false;
  w.Upload = true;
  const std::string line = FormatWaypointLine(w);
  // Double quotes delimit the fields, so those inside the comment are written as apostrophes. The
  // round trip is therefore not exact: SAY "HI" comes back as SAY 'HI'.
  EXPECT_EQ(line, "3 \"5230.123\" \"N\" \"00430.500\" \"W\" \"HOME\" \"4\" \"SAY 'HI'\" 1 2 0 1");
  WaypointLine r;
  ASSERT_TRUE(ParseWaypointLine(line, r));
  EXPECT_EQ(r.Number, 3);
  EXPECT_EQ(r.Lat, "5230.123");
  EXPECT_EQ(r.EW, 'W');
  EXPECT_EQ(r.Comment, "SAY 'HI'");
  EXPECT_EQ(r.ChartDatum, 1);  // the datum is kept
  EXPECT_EQ(r.RouteUseCount, 2);
  EXPECT_FALSE(r.Extra);
  EXPECT_TRUE(r.Upload);
  WaypointLine prev = r;
  prev.ChartDatum = 0;
  // The last two flags are missing, so the line is refused, yet the name is already filled in.
  // After a false result the record may be a mix of old and new values.
  EXPECT_FALSE(ParseWaypointLine("4 \"a\" \"N\" \"b\" \"E\" \"X\" \"0\" \"\" 1 2", prev));
  EXPECT_EQ(prev.Name, "X");
  EXPECT_EQ(prev.ChartDatum, 0);  // keeps the previous values
  // A datum that is no number does not refuse the line; it is read as -1.
  ASSERT_TRUE(ParseWaypointLine("4 \"a\" \"N\" \"b\" \"E\" \"X\" \"0\" \"\" x 2 0 0", prev));
  EXPECT_EQ(prev.ChartDatum, -1);
  // Hand edits that shift the quoted fields: a stray quote, a field left out.
  for (const char* edited : {"4 \"a\" \"N\" \"b\" \"E\" \"X\" \"0\" \"TURN \"RIGHT\" AT\" -1 0 0 1",
                             "4 \"a\" \"N\" \"b\" \"E\" \"X\" \"0\" -1 0 0 1"})
    EXPECT_FALSE(ParseWaypointLine(edited, prev)) << edited;
}

TEST(RouteLine, FormsAndRoundTrip) {
  RouteLine r;
  r.Number = 2;
  r.Name = "02";
  r.Points = {5, 7, 9};
  r.Attr = 3;
  r.Flag = true;
  r.Upload = false;
  ASSERT_TRUE(TryTimeDateText("12304515062024", r.When));
  r.DepartArrival = 1;
  r.Speed = 6.5;
  const std::string route = FormatRouteLine(r, false, false);
  // After the name comes the point count 3, then pairs of running index and point number (1 5, 2
  // 7, 3 9), then Attr, Flag and Upload. The tail holds time, date, DepartArrival and the speed
  // with two decimals.
  EXPECT_EQ(route, "2 \"02\" 3 1 5 2 7 3 9 3 1 0 12304515062024 1 6.50");
  RouteLine p;
  ASSERT_TRUE(ParseRouteLine(route, p));
  EXPECT_EQ(p.Form, 3);
  EXPECT_EQ(p.Points, r.Points);
  EXPECT_EQ(p.Attr, 3);
  EXPECT_TRUE(p.Flag);
  EXPECT_FALSE(p.Upload);
  EXPECT_TRUE(p.HasWhen);
  EXPECT_EQ(TimeDateText(p.When), "12304515062024");
  EXPECT_EQ(p.DepartArrival, 1);
  EXPECT_DOUBLE_EQ(p.Speed, 6.5);

  r.NWLat = "5230.000";
  r.NWNS = 'N';
  r.NWLon = "00430.000";
  r.NWEW = 'W';
  r.SELat = "0130.000";
  r.SENS = 'S';
  r.SELon = "00500.000";
  r.SEEW = 'E';
  const std::string line = FormatRouteLine(r, true, true);
  // With both switches on, the two corners take the place of the time tail; the parser tells the
  // forms apart by what follows the upload flag.
  EXPECT_EQ(line, "2 \"02\" 3 1 5 2 7 3 9 3 1 0 5230.000N00430.000W 0130.000S00500.000E");
  ASSERT_TRUE(ParseRouteLine(line, p));
  EXPECT_EQ(p.Form, 2);
  EXPECT_TRUE(p.CornersValid);
  EXPECT_EQ(p.SELat, "0130.000");
  EXPECT_EQ(p.SENS, 'S');
  EXPECT_EQ(p.SELon, "00500.000");
  EXPECT_EQ(FormatRouteLine(r, true, false), "2 \"02\" 3 1 5 2 7 3 9 3 1 0");
  ASSERT_TRUE(ParseRouteLine(FormatRouteLine(r, true, false), p));
  EXPECT_EQ(p.Form, 1);
  // Here the line stops after Attr; in the next one the stray "x" behind the upload flag fits none
  // of the tails. Both are refused.
  EXPECT_FALSE(ParseRouteLine("2 \"02\" 3 1 5 2 7 3 9 3", p));
  EXPECT_FALSE(ParseRouteLine("2 \"02\" 2 1 5 2 7 0 0 1 x", p));
}

TEST(TimeDateText, ImpossibleDatesAreAbsent) {
  TDateTime t = 0;
  // The digits run hhmmss, day, month, year. Refused in turn are day 00, day 32, hour 25 and a
  // text two digits short; a year of two digits is accepted.
  EXPECT_FALSE(TryTimeDateText("120000000000", t));
  EXPECT_FALSE(TryTimeDateText("120000320199", t));
  EXPECT_FALSE(TryTimeDateText("250000010199", t));
  EXPECT_FALSE(TryTimeDateText("1200000101", t));
  EXPECT_TRUE(TryTimeDateText("120000010199", t));
}

TEST(FindSectionLines, Messages) {
  {
    ScriptedPrompt sp;
    sp.Expect(prompt::Answer::Ok, "Waypoints : syntax error, missing [WAYPOINTS] in file!");
    size_t first = 0;
    int32_t n = 0;
    EXPECT_FALSE(FindSectionLines({"[FILE]"}, "[WAYPOINTS]", "Waypoints", first, n));
  }
  {
    ScriptedPrompt sp;
    sp.Expect(prompt::Answer::Ok, "Routes : syntax error in file!");
    size_t first = 0;
    int32_t n = 0;
    // A second number behind the count makes the header line a syntax error.
    EXPECT_FALSE(FindSectionLines({"[ROUTES] 1 2"}, "[ROUTES]", "Routes", first, n));
  }
  {
    ScriptedPrompt sp;
    sp.Expect(prompt::Answer::Ok, "Routes : empty [ROUTES] table!");
    size_t first = 0;
    // Starts at 5 to show that an empty table sets the count to 0. It still counts as found, and
    // first is the index after the header, here equal to the number of lines.
    int32_t n = 5;
    EXPECT_TRUE(FindSectionLines({"x", "[ROUTES] 0"}, "[ROUTES]", "Routes", first, n));
    EXPECT_EQ(n, 0);
    EXPECT_EQ(first, 2u);
  }
  {
    // The tag in a waypoint's quoted name or comment is text, not the section.
    size_t first = 0;
    int32_t n = 0;
    EXPECT_TRUE(
        FindSectionLines({"[WAYPOINTS] 1", R"(1 "5230.000" "N" "00430.000" "E" "[ROUTES] 5" "0" "[ROUTES] 3" -1 1 0 1)",
                          "", "  [ROUTES] 2", "r1", "r2"},
                         "[ROUTES]", "Routes", first, n));
    EXPECT_EQ(n, 2);
    // The real header is at index 3, blanks before it allowed, so its lines begin at 4.
    EXPECT_EQ(first, 4u);
  }
}

TEST(ReadNumbers, FewMessagesPerFile) {
  ScriptedPrompt sp;
  // Eight bad tokens give five messages; the last three become 0 silently.
  for (int i = 0; i < 5; ++i) sp.Answer(prompt::Answer::Ok);
  TextIn in;
  in.Assign("a b c d e f g h");
  for (int i = 0; i < 8; ++i) EXPECT_EQ(ReadLongint(in), 0);
  EXPECT_EQ(sp.Records().size(), 5u);
}

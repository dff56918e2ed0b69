/*
 * Pins down the results of the Unitlib routines for numbers, texts, dates, sails, satellites,
 * positions, courses and NMEA fields, edge cases and odd results included. Most tests loop over a
 * local table of inputs with expected outputs and stream the input into the message, so a failing
 * row can be found. Position texts, packed numbers and degrees are checked one way first, then as
 * round trips and as input to distance and dead reckoning. The C locale, the global FormatSettings
 * and the clock behind FakeClock are shared state, so a test that depends on them sets them
 * itself. Random inputs come from fixed seeds and repeat from run to run.
 */
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Fakes.h"
#include "core/DateTime.h"
#include "core/Unitlib.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// 6378 km over 1.852 km per nautical mile, about 3443.84, so distances computed with it are in
// nautical miles.
const double R = 6378.0 / 1.852;

PositionRec Pos(const std::string& lat, char ns, const std::string& lon, char ew) {
  return PositionRec{lat, ns, lon, ew};
}

// Encodes a date known to exist. The check is an EXPECT because gtest's ASSERT macros return
// without a value and do not compile in a function that returns one.
TDateTime Date(int y, int m, int d) {
  TDateTime t = 0;
  EXPECT_TRUE(dt::TryEncodeDate(y, m, d, t));
  return t;
}

// ---------------------------------------------------------------------------
// Numbers

TEST(Unitlib, FloatAndIntegerTextRules) {
  // These are rules of form, not of value: an empty text and a lone "-" pass both checks, and
  // "1e-5" passes as an integer. A caller must not take a true result as proof that a usable
  // number is present.
  struct Case {
    const char* text;
    bool isFloat;
    bool isInt;
  } cases[] = {
      {"", true, true},      {"1e5", true, true},      {"e5", false, false},    {"5e", false, false},
      {"5e+", false, false}, {"1e-5", true, true},     {"1..2", false, false},  {"1,,2", false, false},
      {"1-2", false, false}, {"-5", true, true},       {"+5", true, true},      {"1.5", true, false},
      {"1,5", true, false},  {"1.234,5", true, false}, {"1e5e2", false, false}, {"  12  ", true, true},
      {"abc", false, false}, {"1 2", false, false},    {"-", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsFloatText(c.text), c.isFloat) << '"' << c.text << '"';
    EXPECT_EQ(IsIntegerText(c.text), c.isInt) << '"' << c.text << '"';
  }
  // The stricter check for a finished entry: the lone minus that IsFloatText and IsIntegerText let
  // through is refused here, with or without blanks around it.
  EXPECT_FALSE(IsNumberEntry("-"));
  EXPECT_FALSE(IsNumberEntry(" - "));
  EXPECT_TRUE(IsNumberEntry("-1"));
}

// Works in place. In "1.234,5" the point before the comma goes and the comma becomes the point,
// giving "1234.5". In "1,234.5" the comma also becomes a point but the later point stays, so true
// does not promise a text with a single point. A refused text such as "x1" is left as it was.
TEST(Unitlib, NormalizeDecimal) {
  struct Case {
    const char* in;
    bool ok;
    const char* out;
  } cases[] = {
      {"1.234,5", true, "1234.5"}, {"3,25", true, "3.25"}, {"1,234.5", true, "1.234.5"}, {"7", true, "7"},
      {"x1", false, "x1"},         {"", true, ""},
  };
  for (const Case& c : cases) {
    std::string t = c.in;
    EXPECT_EQ(NormalizeDecimal(t), c.ok) << c.in;
    EXPECT_EQ(t, c.out) << c.in;
  }
}

// Unreadable text and overflow ("1e999") give 0, so 0 cannot be told from a failure. Halves go to
// the even neighbour: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2 and 1234.5 gives 1234, whereas
// -12.75 goes to the nearer -13.
TEST(Unitlib, TextToFloatAndInt) {
  struct Case {
    const char* text;
    double f;
    int32_t i;
  } cases[] = {
      {"", 0, 0},
      {"  ", 0, 0},
      {"-", 0, 0},
      {".", 0, 0},
      {"abc", 0, 0},
      {"1,234.5", 0, 0},
      {"3,25", 3.25, 3},
      {"1.234,5", 1234.5, 1234},
      {" -12.75 ", -12.75, -13},
      {"+5", 5, 5},
      {"1e3", 1000, 1000},
      {"2.5", 2.5, 2},
      {"3.5", 3.5, 4},
      {"-2.5", -2.5, -2},
      {".5", 0.5, 0},
      {"1e999", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(TextToFloat(c.text), c.f) << '"' << c.text << '"';
    EXPECT_EQ(TextToInt(c.text), c.i) << '"' << c.text << '"';
  }
  // Outside the int32 range the text does not convert.
  EXPECT_EQ(TextToInt("3000000000"), 0);
  EXPECT_EQ(TextToInt("-2147483649"), 0);
  // Both ends of the int32 range still convert; one step below the minimum, as above, already
  // gives 0.
  EXPECT_EQ(TextToInt("2147483647"), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(TextToInt("-2147483648"), std::numeric_limits<int32_t>::min());
}

// Surplus decimals are cut, not rounded: "1.239" with 2 gives "1.23". Missing ones are filled with
// zeros, 0 decimals drops the point as well, and an exponent is written out, so "1.5e-3" with 4
// gives "0.0015". Text that is no number counts as 0.
TEST(Unitlib, FormatDecimals) {
  struct Case {
    const char* text;
    int32_t n;
    const char* out;
  } cases[] = {
      {"1.239", 2, "1.23"},    {"7", 3, "7.000"},     {"x", 1, "0.0"},     {"3.14", 0, "3"},
      {"7", 0, "7"},           {"2,5", 3, "2.500"},   {"-1.5", 1, "-1.5"}, {"1e5", 2, "100000.00"},
      {"1.5e-3", 4, "0.0015"}, {"2,5E2", 1, "250.0"}, {"1E2", 0, "100"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDecimals(c.text, c.n), c.out) << c.text;
}

TEST(Unitlib, NumberTextPadding) {
  // One zero survives where the number needs it: "00.5" becomes "0.5" and "000" becomes "0".
  // StripLeadingZeros below has no such rule and turns "000" into an empty text.
  EXPECT_EQ(NormalizeNumberText("007"), "7");
  EXPECT_EQ(NormalizeNumberText("00.5"), "0.5");
  EXPECT_EQ(NormalizeNumberText("000"), "0");
  EXPECT_EQ(NormalizeNumberText("0,25"), "0.25");
  EXPECT_EQ(NormalizeNumberText("abc"), "0");
  EXPECT_EQ(StripLeadingZeros("000"), "");
  EXPECT_EQ(StripLeadingZeros("0102"), "102");
  EXPECT_EQ(ZeroPad("7", 3), "007");
  // ZeroPad sets a minimum width and never shortens, while PadOrCut below forces the exact length
  // and treats a negative one as 0.
  EXPECT_EQ(ZeroPad("12345", 3), "12345");
  EXPECT_EQ(PadOrCut("ab", 4, '.'), "ab..");
  EXPECT_EQ(PadOrCut("abcdef", 4, '.'), "abcd");
  EXPECT_EQ(PadOrCut("abc", -1, '.'), "");
  // Negative numbers matter because in C++ -3 % 2 is -1, so a comparison of the remainder with 1
  // would miss odd negatives.
  EXPECT_TRUE(IsEven(-4));
  EXPECT_FALSE(IsEven(-3));
}

// Number routines read and write "." whatever the locale.
TEST(Unitlib, NumbersUnderCommaDecimalLocale) {
  // Locale names differ between systems, so several spellings are tried. setlocale returns null
  // for one that is not installed and leaves the current locale alone, which is why the skip below
  // has nothing to restore.
  const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "nl_NL.UTF-8", "de_DE@euro"};
  const char* found = nullptr;
  for (const char* n : names)
    if (std::setlocale(LC_ALL, n)) {
      found = n;
      break;
    }
  if (!found) GTEST_SKIP() << "no comma-decimal locale installed";
  EXPECT_DOUBLE_EQ(TextToFloat("3.25"), 3.25);
  EXPECT_DOUBLE_EQ(TextToFloat("3,25"), 3.25);
  EXPECT_EQ(TextToInt("2.5"), 2);
  EXPECT_EQ(FormatDecimals("1e5", 1), "100000.0");
  EXPECT_DOUBLE_EQ(PosTextToPacked("5230.123"), 52.30123);
  // The mode is passed by reference and may be changed by the call, so it has to be a variable.
  // With 'N', 52.5 degrees becomes 52 degrees 30.000 minutes; with '0', 52.25 becomes "52.15",
  // whole minutes behind the point.
  char mode = 'N';
  EXPECT_EQ(DegreesToPosText(mode, 52.5), "5230.000");
  mode = '0';
  EXPECT_EQ(DegreesToPosText(mode, 52.25), "52.15");
  // The locale belongs to the whole process, so later tests would inherit the decimal comma. The
  // checks above are EXPECTs, which do not return on failure, so this line is reached even then.
  std::setlocale(LC_ALL, "C");
}

// ---------------------------------------------------------------------------
// Texts

TEST(Unitlib, TrimAndClean) {
  // Line ends, backspace and form feed at the start go, runs of blanks shrink to one, and the tab
  // inside stays with one blank on either side.
  std::string t = "\r\n\b\f  a  \t b   c \r\n";
  CleanText(t);
  EXPECT_EQ(t, "a \t b c");
  // Tabs may separate fields, as in AtToTab below, so the trim routines leave them in place, and
  // IsBlank does not count a tab as blank.
  std::string tab = "\tx\t";
  TrimLeft(tab);
  TrimRight(tab);
  EXPECT_EQ(tab, "\tx\t");
  EXPECT_TRUE(IsBlank(" \r\n"));
  EXPECT_FALSE(IsBlank("\t"));
  std::string s = "abc///";
  TrimRightChar(s, '/');
  EXPECT_EQ(s, "abc");
  // Single and double quotes are removed in any mix, but each call works on its own end of the
  // text.
  std::string q = "\"'x'\"";
  StripLeadingQuotes(q);
  EXPECT_EQ(q, "x'\"");
  StripTrailingQuotes(q);
  EXPECT_EQ(q, "x");
  // The pair is no lossless round trip: a tab that was in the text from the start also comes back
  // as '@', so "a@b\tc" ends as "a@b@c".
  std::string a = "a@b\tc";
  AtToTab(a);
  EXPECT_EQ(a, "a\tb\tc");
  TabToAt(a);
  EXPECT_EQ(a, "a@b@c");
  std::string sp = "a\tb";
  TabToSpace(sp);
  EXPECT_EQ(sp, "a b");
  std::string dot = "file.name.txt";
  // The cut is made at the first point, so "file.name.txt" loses ".name" too, not just its
  // extension.
  CutAtDot(dot);
  EXPECT_EQ(dot, "file");
}

// The search goes on behind the inserted text. Without that, replacing "a" by "aa" would find its
// own output again and never end; an empty search text would match everywhere, so it changes
// nothing.
TEST(Unitlib, ReplaceAll) {
  struct Case {
    const char* text;
    const char* find;
    const char* repl;
    const char* out;
  } cases[] = {
      {"a!#b!#", "!#", "\r", "a\rb\r"},
      {"aaa", "a", "aa", "aaaaaa"},  // searched on behind the inserted text
      {"abc", "", "x", "abc"},       // empty search text: unchanged
      {"", "a", "b", ""},
      {"abab", "ab", "", ""},
  };
  for (const Case& c : cases) {
    std::string t = c.text;
    ReplaceAll(t, c.find, c.repl);
    EXPECT_EQ(t, c.out) << c.text << " / " << c.find;
  }
}

TEST(Unitlib, QuotesWordsAndItems) {
  // Quote positions count from 1: the marks stand at 3, 5, 9, 11, 13 and 15, so the last is 15.
  // That leaves 0 free to mean no quote at all.
  const std::string three = "x \"a\" y \"b\" \"c\"";
  EXPECT_EQ(CountQuotes(three), 6);
  EXPECT_EQ(LastQuotePos(three), 15);
  EXPECT_EQ(LastQuotePos("abc"), 0);
  EXPECT_EQ(QuotedItem(2, three), "b");
  EXPECT_EQ(QuotedItem(4, three), "");
  EXPECT_EQ(QuotedItem(0, three), "");
  // With an odd number of quotes even the complete first item "a" reads as empty. An empty result
  // therefore covers an unbalanced text, a number out of range and an item that really is empty.
  EXPECT_EQ(QuotedItem(1, "\"a\" \"b"), "");
  EXPECT_EQ(QuotedItem(1, "\"\""), "");

  // WordItem takes a run of blanks as one separator and a tab as part of the word. WordCount below
  // counts single blanks and tabs, so "a  b" has a count of 3 but just two words that WordItem can
  // return.
  EXPECT_EQ(WordItem(2, "  a   b  "), "b");
  EXPECT_EQ(WordItem(3, "  a   b  "), "");
  EXPECT_EQ(WordItem(1, "a\tb c"), "a\tb");
  EXPECT_EQ(WordCount("a  b"), 3);  // every blank counts
  EXPECT_EQ(WordCount("a\tb"), 2);
  EXPECT_EQ(WordCount(""), 1);

  EXPECT_EQ(ItemAt(5, "a,b", ','), "b");  // beyond the last: the last
  // Item 0 is the whole text with its outer blanks trimmed. Since a number beyond the end repeats
  // the last item, a loop must take its limit from ItemCount and not wait for an empty result.
  EXPECT_EQ(ItemAt(0, " a,b ", ','), "a,b");
  EXPECT_EQ(ItemAt(2, "a,,c", ','), "");
  EXPECT_EQ(ItemAt(3, "a,,c", ','), "c");
  // The empty item behind the last comma counts too.
  EXPECT_EQ(ItemCount(" a,b, ", ','), 3);
}

// Lower case, a leading digit and an underscore are refused; capitals, digits, blanks and '-' are
// accepted behind a first letter. The second check also lets through an empty text and "-A", which
// are not names by the first.
TEST(Unitlib, PointNames) {
  struct Case {
    const char* text;
    bool name;
    bool nameOrEmpty;
  } cases[] = {
      {"", false, true},      {"-A", false, true},   {"a1", false, false},
      {"AB 1-2", true, true}, {"1AB", false, false}, {"A_B", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidName(c.text), c.name) << c.text;
    EXPECT_EQ(IsValidNameOrEmpty(c.text), c.nameOrEmpty) << c.text;
  }
}

// ---------------------------------------------------------------------------
// Dates and times

TEST(Unitlib, DateTexts) {
  // Two-digit years and times without a date are completed from the current date, so the clock has
  // to be fixed before any conversion runs.
  FakeClock clock;  // 2023-03-15 12:00
  EXPECT_EQ(ColonTime("123456"), "12:34:56");
  EXPECT_EQ(ColonTime("1234"), "1234");
  EXPECT_EQ(DashDate("150323"), "15-03-23");
  EXPECT_EQ(DashDate("15032023"), "15-03-2023");
  EXPECT_EQ(DashDate("1503"), "1503");

  // A two-digit year is taken in the current century unless that lies after the clock's year: 23
  // gives 2023, but 99 would be 2099 and so gives 1999.
  EXPECT_EQ(DdmmyyToDate("010199"), Date(1999, 1, 1));
  EXPECT_EQ(DdmmyyToDate("150323"), Date(2023, 3, 15));
  EXPECT_EQ(DdmmyyToDate("010124"), Date(1924, 1, 1));  // after the current year
  EXPECT_EQ(DdmmyyToDate("01010999"), Date(999, 1, 1));
  // An unreadable year gives the fallback date 1 January of year 1, while an unreadable day two
  // lines further on counts as 1 and keeps the month and year.
  EXPECT_EQ(DdmmyyToDate("0101xx"), Date(1, 1, 1));
  EXPECT_EQ(DdmmyyToDate("abc"), Date(1, 1, 1));
  EXPECT_EQ(DdmmyyToDate("xx0399"), Date(1999, 3, 1));
  EXPECT_EQ(IsoDateToDate("2024-02-29"), Date(2024, 2, 29));
  EXPECT_EQ(IsoDateToDate("2024"), Date(1, 1, 1));

  // Works on the text alone, so day 99 and month 99 pass unchecked. The year is written without
  // padding: "01010999" becomes the seven characters "0101999", whereas DateToDdmmyyyy below keeps
  // four digits.
  EXPECT_EQ(ExpandYear("999999"), "99991999");
  EXPECT_EQ(ExpandYear("15032023"), "15032023");
  EXPECT_EQ(ExpandYear("01010999"), "0101999");
  EXPECT_EQ(ExpandYear("150323"), "15032023");

  EXPECT_EQ(DateToDdmmyyyy(Date(999, 3, 5)), "05030999");
  EXPECT_EQ(TimeToHhmmss(ColonTimeToTime("07:08:09")), "070809");
  EXPECT_EQ(HhmmssToTime("123456"), ColonTimeToTime("12:34:56"));
  // A TDateTime counts days with the time as the fraction. 45000 is 15 March 2023, the date of the
  // fake clock, so a time text gets today's date added.
  EXPECT_EQ(dt::DatePart(HhmmssToTime("123456")), 45000.0);
  EXPECT_EQ(HhmmssToTime("12"), 45000.0);  // midnight of today
  EXPECT_EQ(NowUtc(), clock.utc);
}

// Text of the wrong shape falls back quietly in the test above, but well-formed digits that name
// no real date or time throw: month 13, 29 February 2023, hour 25, minute 60.
TEST(Unitlib, ImpossibleDatesAreConversionErrors) {
  FakeClock clock;
  EXPECT_THROW(DdmmyyToDate("311399"), EConvertError);
  EXPECT_THROW(IsoDateToDate("2023-02-29"), EConvertError);
  EXPECT_THROW(HhmmssToTime("250000"), EConvertError);
  EXPECT_THROW(ColonTimeToTime("12:60:00"), EConvertError);
  // The Try forms return false where the others throw and do not touch the output, so a value set
  // beforehand, here 7, survives as the default.
  TDateTime out = 7;
  EXPECT_FALSE(TryDdmmyyToDate("311399", out));
  EXPECT_FALSE(TryHhmmssToTime("-10000", out));
  EXPECT_EQ(out, 7);
}

// A larger unit appears when the duration exceeds it, not when it just reaches it: 86400 s reads
// "24 h ", 3600 s "60 m " and 60 s "60 s". Parts that are zero are left out, so two days and 5 s
// skip hours and minutes. The trailing blank in "24 h " is part of the result.
TEST(Unitlib, DurationText) {
  struct Case {
    int64_t s;
    const char* text;
  } cases[] = {
      {86400 + 3600 + 60 + 1, "1 day 1 h 1 m 1 s"},
      {2 * 86400 + 5, "2 days 5 s"},
      {86400, "24 h "},
      {3600, "60 m "},
      {60, "60 s"},
      {0, ""},
      {125, "2 m 5 s"},
  };
  for (const Case& c : cases) EXPECT_EQ(DurationText(c.s), c.text) << c.s;
}

TEST(Unitlib, FixedFormats) {
  // Different values are put in first, so the checks prove that SetFixedFormats overwrites them
  // and does not merely find them already right.
  FormatSettings.ShortDateFormat = "yyyy-mm-dd";
  FormatSettings.DecimalSeparator = ',';
  SetFixedFormats();
  EXPECT_EQ(FormatSettings.DecimalSeparator, '.');
  EXPECT_EQ(FormatSettings.DateSeparator, '-');
  EXPECT_EQ(FormatSettings.ShortDateFormat, "dd/mm/yyyy");
  EXPECT_EQ(FormatSettings.LongTimeFormat, "h:mm:ss");
  EXPECT_EQ(FormatSettings.ListSeparator, ';');
  EXPECT_EQ(FormatSettings.TimeAMString, "");
}

TEST(Unitlib, FormatDateTimeText) {
  SetFixedFormats();
  TDateTime t = 0;
  ASSERT_TRUE(dt::TryEncodeDateTime(2012, 6, 1, 8, 5, 9, 42, t));
  // "mm" means the month unless it follows an hour, when it means minutes: "dd mm hh:mm" gives "01
  // 06 08:05". A '/' stands for the date separator and prints as '-', and text in single quotes is
  // copied as it stands.
  struct Case {
    const char* format;
    const char* text;
  } cases[] = {
      {"dd/mm/yyyy", "01-06-2012"},   {"yyyy-mm-dd", "2012-06-01"}, {"h:mm:ss", "8:05:09"},
      {"hh:nn:ss", "08:05:09"},       {"d/m/yy", "1-6-12"},         {"HH:MM:SS.zzz", "08:05:09.042"},
      {"dd mm hh:mm", "01 06 08:05"}, {"yyyy'T'", "2012'T'"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDateTimeText(c.format, t), c.text) << c.format;

  // The separators are read at each call, so '/' now prints as '.' and ':' as '|' in the same
  // moment formatted above.
  FormatSettings.DateSeparator = '.';
  FormatSettings.TimeSeparator = '|';
  EXPECT_EQ(FormatDateTimeText("dd/mm/yyyy h:mm", t), "01.06.2012 8|05");
  // Puts '-' and ':' back; the checks below expect them, and the global settings would otherwise
  // carry into later tests.
  SetFixedFormats();
  // The last millisecond before midnight rounds into the next day.
  EXPECT_EQ(FormatDateTimeText("yyyy-mm-dd hh:mm:ss", t - dt::TimePart(t) + 1 - 0.1 / 86400000.0),
            "2012-06-02 00:00:00");
  // A year before 1000 keeps four digits.
  ASSERT_TRUE(dt::TryEncodeDate(987, 3, 4, t));
  EXPECT_EQ(FormatDateTimeText("yyyy-mm-dd", t), "0987-03-04");
}

// ---------------------------------------------------------------------------
// Sails and satellites

TEST(Unitlib, SailNames) {
  // The tens digit picks the mainsail and the units digit the headsail: 36 is mainsail 3, "main 2
  // reefs", plus headsail 6, "140% Genua 50% furled". With a 0 in either place the " + " goes too,
  // and codes outside the table give an empty text.
  struct Case {
    int32_t code;
    const char* text;
  } cases[] = {
      {0, ""},
      {7, "code zero"},
      {9, "spi"},
      {20, "main 1 reef"},
      {11, "main + 105% Genua furl"},
      {21, "main 1 reef + 105% Genua furl"},
      {36, "main 2 reefs + 140% Genua 50% furled"},
      {-1, ""},
      {40, ""},
      {123, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SailSetText(c.code), c.text) << c.code;
  EXPECT_EQ(HeadsailName(10), "");
  EXPECT_EQ(MainsailName(4), "");
  EXPECT_EQ(MainsailName(3), "main 2 reefs");
}

TEST(Unitlib, SatelliteTable) {
  SatelliteTable t;
  // Every slot is filled, so there is none to offer. Slot numbers start at 1, and 0 means that the
  // table is full.
  t.fill(SatelliteRec{1, 2, 3, 4});
  EXPECT_EQ(FreeSatSlot(t), 0);
  ClearSatTable(t);
  EXPECT_EQ(FreeSatSlot(t), 1);
  t[0] = {12, 45, 120, 40};
  t[2] = {7, 10, 20, 30};
  // One field other than zero is enough to occupy a slot, so the next free one is 4. The listings
  // below go by the PRN and skip this slot, yet they keep the real slot numbers 1 and 3.
  t[1].SNR = 5;  // not free, but no PRN
  EXPECT_EQ(FreeSatSlot(t), 4);
  EXPECT_EQ(SatIdsText(t, 0), "\r[1]=12\r[3]=7");
  EXPECT_EQ(SatIdsText(t, 1), "[1]=12, [3]=7");
  EXPECT_EQ(SatIdsText(t, 2), "");
  EXPECT_EQ(SatTableText(t), "\r[1]= id=  12 elev=45 azim=120 SNR=40\r[3]= id=  7 elev=10 azim=20 SNR=30");
}

// ---------------------------------------------------------------------------
// Positions

TEST(Unitlib, PositionTextToNumbers) {
  // Packed form moves the point two places left, so degrees stand before it and minutes behind:
  // "5230.123" becomes 52.30123, which is not 52.30123 degrees. A point is required and so are at
  // least four digits before it, else the result is 0; the range is not checked, as "52300.5"
  // shows.
  struct Case {
    const char* text;
    double packed;
  } cases[] = {
      {"5230.123", 52.30123},
      {"00430.5", 4.305},
      {"52300.5", 523.005},
      {"523.123", 0},
      {"", 0},
      {"abc", 0},
      {"5230,5", 52.305},
      {"5230", 0},
      {"5230.", 52.30},
      {"12345.678", 123.45678},
      {"52.30.1", 0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(PosTextToPacked(c.text), c.packed) << c.text;
  // Well-formed texts of every length read as the number the digits with the
  // point moved read as, to the last bit.
  uint64_t seed = 12345;
  for (int k = 0; k < 20000; ++k) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    // Two or three digits of degrees and 0 to 13 decimals, taken from the higher bits because the
    // low bits of such a generator repeat after short periods. The unsigned product wraps by
    // definition.
    const size_t degrees = 2 + (seed >> 40) % 2, decimals = (seed >> 20) % 14;
    std::string text, moved;
    for (size_t i = 0; i < degrees + 2 + decimals; ++i) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      const char digit = static_cast<char>('0' + (seed >> 33) % 10);
      // The same digits go into both texts with the point in different places: behind the minutes
      // here, behind the degrees in the other. Digits 5230123 give "5230.123" and "52.30123".
      if (i == degrees + 2) text += '.';
      if (i == degrees) moved += '.';
      text += digit;
      moved += digit;
    }
    // Without decimals the loop ends before it reaches the point, and a text without one would
    // read as 0.
    if (decimals == 0) text += '.';
    double expected = 0;
    // from_chars gives the double nearest to the decimal text and ignores the locale, which makes
    // it a fit yardstick for the exact comparison below; EXPECT_DOUBLE_EQ would let a few last
    // places slip.
    std::from_chars(moved.data(), moved.data() + moved.size(), expected);
    EXPECT_EQ(PosTextToPacked(text), expected) << text;
  }
  // Degrees are 52 + 30 / 60 = 52.5, made negative by 'S' or 'W' in either case. Another letter
  // leaves the value positive and is not reported.
  EXPECT_DOUBLE_EQ(PosTextToDegrees("5230.000", 'S'), -52.5);
  EXPECT_DOUBLE_EQ(PosTextToDegrees("5230.000", 's'), -52.5);
  EXPECT_DOUBLE_EQ(PosTextToDegrees("00430.000", 'w'), -4.5);
  EXPECT_DOUBLE_EQ(PosTextToDegrees("5230.000", 'x'), 52.5);
  EXPECT_DOUBLE_EQ(PosTextToRadians("9000.000", 'N'), kPi / 2);
}

TEST(Unitlib, DegreesToPosText) {
  struct Case {
    char mode;
    double x;
    // The degree sign is the single byte B0. The literals below are split behind it because a hex
    // escape takes in all hex digits that follow, and "\xB015" would be one character out of
    // range.
    const char* text;
    // The letter after the call. A negative value turns 'N' into 'S' and 'E' into 'W', and the
    // text then carries no sign; 'x' and '0' stay as they are, and '0' keeps the minus in the
    // text.
    char modeAfter;
  } cases[] = {
      {'N', -33.5, "3330.000", 'S'},
      {'E', 4.5, "00430.000", 'E'},
      {'S', 12.25, "1215.000", 'S'},  // a positive value keeps 'S'
      {'W', -0.5, "00030.000", 'W'},
      {'x', 52.25,
       "52\xB0"
       "15",
       'x'},
      {'0', 52.25, "52.15", '0'},
      {'0', -33.5, "-33.30", '0'},
      // Minutes that round to 60 carry into the degrees.
      {'N', 52 + 59.9997 / 60, "5300.000", 'N'},
      {'E', -(4 + 59.99996 / 60), "00500.000", 'W'},
      {'x', 52.9999,
       "53\xB0"
       "00",
       'x'},
      {'0', 52 + 59.7 / 60, "53.00", '0'},
  };
  for (const Case& c : cases) {
    // A copy, since the call may change it while the table entry is still needed for the messages.
    char mode = c.mode;
    EXPECT_EQ(DegreesToPosText(mode, c.x), c.text) << c.mode << ' ' << c.x;
    EXPECT_EQ(mode, c.modeAfter) << c.mode << ' ' << c.x;
  }
  // Zero counts as not positive here and gets 'S' and 'W'. The dead reckoning table further down
  // expects 'N' and 'E' for a zero, so compare degrees rather than letters near the equator and
  // Greenwich.
  PositionRec zero = LatLonToPosition(0, 0);
  EXPECT_EQ(zero.Lat, "0000.000");
  EXPECT_EQ(zero.Lon, "00000.000");
  EXPECT_EQ(zero.NS, 'S');
  EXPECT_EQ(zero.EW, 'W');
  PositionRec p = LatLonToPosition(-33.5, 151.25);
  EXPECT_EQ(p.Lat, "3330.000");
  EXPECT_EQ(p.NS, 'S');
  EXPECT_EQ(p.Lon, "15115.000");
  EXPECT_EQ(p.EW, 'E');
}

TEST(Unitlib, ValidPositionAndDisplayTexts) {
  // Small letters and two decimals are accepted. The number of digits before the point is fixed,
  // so "530.12" fails although it could be read as a number.
  EXPECT_TRUE(IsValidPosition("5230.12", "00430.12", 'n', 'e'));
  EXPECT_FALSE(IsValidPosition("530.12", "00430.12", 'N', 'E'));
  EXPECT_FALSE(IsValidPosition("5230.12", "00430.12", 'x', 'E'));
  EXPECT_FALSE(IsValidPosition("52a0.123", "00430.123", 'N', 'E'));
  EXPECT_EQ(LatDisplayText("5230.123"), "52\xB0 30.123");
  EXPECT_EQ(LatDisplayText("5230.12"), "52\xB0 30.12");
  // Degrees are split off by position, two digits for latitude and three for longitude, so a text
  // without its point is answered with "invalid" rather than shown wrongly.
  EXPECT_EQ(LatDisplayText("523012"), "invalid");
  EXPECT_EQ(LonDisplayText("00430.123"), "004\xB0 30.123");
  EXPECT_EQ(LonDisplayText("00430.12"), "004\xB0 30.12");
  EXPECT_EQ(LonDisplayText("0043"), "invalid");
}

// ---------------------------------------------------------------------------
// Distance and course

TEST(Unitlib, CourseByDirection) {
  // Due north is 360 and not 0, because 0 is kept for two equal points. Due east along the 10
  // degree parallel is exactly 90, where a great circle would set out at about 89.91, so the
  // course is not the great circle's first bearing.
  const PositionRec o = Pos("1000.000", 'N', "01000.000", 'E');
  struct Case {
    PositionRec to;
    double course;
  } cases[] = {
      {o, 0},
      {Pos("1100.000", 'N', "01000.000", 'E'), 360},
      {Pos("1000.000", 'N', "01100.000", 'E'), 90},
      {Pos("0900.000", 'N', "01000.000", 'E'), 180},
      {Pos("1000.000", 'N', "00900.000", 'E'), 270},
  };
  for (const Case& c : cases) {
    // Neither output can really be -1, so a value the call failed to write shows up.
    double d = -1, course = -1;
    DistanceAndCourse(o, c.to, d, course);
    EXPECT_NEAR(course, c.course, 1e-9) << c.to.Lat << ' ' << c.to.Lon;
  }
  double d = -1, course = -1;
  DistanceAndCourse(o, o, d, course);
  EXPECT_EQ(d, 0);
}

TEST(Unitlib, GreatCircleDistance) {
  struct Case {
    PositionRec from, to;
    // The arc between the points, worked out by hand. From 60 N to 60 N on the opposite meridian
    // the way leads over the pole, 30 + 30 = 60 degrees. The 180 degree rows put the arc cosine at
    // its limit, where a rounding error could push the argument out of range.
    double arcDegrees;
  } cases[] = {
      {Pos("0000.000", 'N', "00000.000", 'E'), Pos("0001.000", 'N', "00000.000", 'E'), 1.0 / 60},
      {Pos("0000.000", 'N', "00000.000", 'E'), Pos("0000.000", 'N', "10000.000", 'E'), 100},
      {Pos("0000.000", 'N', "00000.000", 'E'), Pos("0000.000", 'N', "18000.000", 'E'), 180},
      {Pos("4500.000", 'N', "00000.000", 'E'), Pos("4500.000", 's', "18000.000", 'w'), 180},
      {Pos("0000.000", 'N', "00000.000", 'E'), Pos("9000.000", 'N', "00000.000", 'E'), 90},
      {Pos("6000.000", 'N', "00000.000", 'E'), Pos("6000.000", 'N', "18000.000", 'E'), 60},
  };
  for (const Case& c : cases) {
    double d = -1, course = -1;
    DistanceAndCourse(c.from, c.to, d, course);
    EXPECT_NEAR(d, R * c.arcDegrees * kPi / 180, 1e-6) << c.to.Lat << ' ' << c.to.Lon;
  }
  // With this radius a minute of arc is 1.0018 miles, not 1, so these distances run slightly
  // larger than a count of minutes.
  EXPECT_NEAR(R * kPi / 10800, 1.0018, 1e-4);
}

TEST(Unitlib, CourseAcrossTheDateLine) {
  double d = 0, course = 0;
  // From 179 E to 179 W is 2 degrees or 120 minutes eastward. A plain difference of the longitudes
  // would give 358 degrees the other way and a course of 270.
  DistanceAndCourse(Pos("0000.000", 'N', "17900.000", 'E'), Pos("0000.000", 'N', "17900.000", 'W'), d, course);
  EXPECT_NEAR(course, 90, 1e-9);
  EXPECT_NEAR(d, 120 * R * kPi / 10800, 1e-6);
  DistanceAndCourse(Pos("1000.000", 'N', "17900.000", 'W'), Pos("1100.000", 'N', "17900.000", 'E'), d, course);
  EXPECT_GT(course, 270);
  EXPECT_LT(course, 360);
}

TEST(Unitlib, DeadReckon) {
  // Here 60 miles are exactly one degree, unlike the 1.0018 miles per minute of DistanceAndCourse.
  // Over the pole, 89 N plus 2 degrees is 91, which reflects to 180 - 91 = 89 N, while 10 E turns
  // to 190, or 170 W.
  struct Case {
    PositionRec from;
    double dist, course;
    PositionRec to;
  } cases[] = {
      {Pos("0000.000", 'N', "00000.000", 'E'), 60, 360, Pos("0100.000", 'N', "00000.000", 'E')},
      {Pos("0000.000", 'N', "00000.000", 'E'), 30, 270, Pos("0000.000", 'N', "00030.000", 'W')},
      {Pos("1000.000", 'S', "00000.000", 'E'), 30, 180, Pos("1030.000", 'S', "00000.000", 'E')},
      // Across the date line the longitude folds.
      {Pos("0000.000", 'N', "17930.000", 'E'), 60, 90, Pos("0000.000", 'N', "17930.000", 'W')},
      // Over the pole the latitude reflects and the longitude turns half round.
      {Pos("8900.000", 'N', "01000.000", 'E'), 120, 0, Pos("8900.000", 'N', "17000.000", 'W')},
      {Pos("8900.000", 's', "01000.000", 'w'), 120, 180, Pos("8900.000", 'S', "17000.000", 'E')},
  };
  for (const Case& c : cases) {
    PositionRec p = DeadReckon(c.from, c.dist, c.course);
    EXPECT_EQ(p.Lat, c.to.Lat) << c.from.Lat << ' ' << c.course;
    EXPECT_EQ(p.NS, c.to.NS) << c.from.Lat << ' ' << c.course;
    EXPECT_EQ(p.Lon, c.to.Lon) << c.from.Lat << ' ' << c.course;
    EXPECT_EQ(p.EW, c.to.EW) << c.from.Lat << ' ' << c.course;
  }
  // At the pole the cosine is held at 1e-5: still a valid position.
  PositionRec p = DeadReckon(Pos("9000.000", 'N', "00000.000", 'E'), 60, 90);
  EXPECT_TRUE(IsValidPosition(p.Lat, p.Lon, p.NS, p.EW));
  EXPECT_EQ(p.Lon.size(), 9u);
  EXPECT_LE(std::fabs(PosTextToDegrees(p.Lon, p.EW)), 180);
}

// The degrees a position text reads back as, and the dead reckoning's end,
// worked out without the texts: bit for bit what the texts give.
TEST(Unitlib, PositionTextRoundTripWithoutTheText) {
  // The text is made in a statement of its own because DegreesToPosText may change the mode, and
  // the reading back needs the changed letter. Inside one call the order of the arguments would
  // not be fixed.
  auto viaText = [](double degrees, char mode) {
    const std::string t = DegreesToPosText(mode, degrees);
    return PosTextToDegrees(t, mode);
  };
  // Compares the bits because == calls 0.0 and -0.0 equal and a NaN unequal to itself; here the
  // signed zeros must differ and equal NaNs must match.
  auto same = [](double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); };
  // The small values lie on both sides of half a thousandth of a minute: 0.000008 degrees is
  // 0.00048 minutes and rounds to 0, 0.0000084 is 0.000504 and rounds to 0.001. NaN, infinity and
  // degrees far out of range must agree as well.
  std::vector<double> values = {0.0, -0.0, 1e-9, -1e-9, -0.000008, -0.0000084, 0.0000083334, 90.0, -90.0, 180.0,
                                -180.0, 179.99999999, -179.99999999, 53.2, 4.7, 52.5 + 0.0005 / 60,
                                // Next to a half of a thousandth of a minute, and to 60 minutes.
                                10 + 12.3455 / 60, -(10 + 12.3455 / 60), 5 + 59.9995 / 60, 5 + 59.99949999 / 60,
                                std::nan(""), std::numeric_limits<double>::infinity(), 999.9, 1234.5};
  uint64_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    // The shift leaves 53 bits, as many as a double holds, and the divisor is 2 to the 53rd, so
    // the result lies from 0 up to but not including 1.
    return static_cast<double>(seed >> 11) / 9007199254740992.0;
  };
  for (int k = 0; k < 50000; ++k) values.push_back((next() * 2 - 1) * 180.0);
  // Values on whole thousandths of a minute and on their halves.
  for (int k = 0; k < 20000; ++k) {
    // Whole thousandths from 0 to 59.999, with half a thousandth added for odd k, since that is
    // where two ways of rounding are likeliest to part.
    const double minutes = std::floor(next() * 60000) / 1000 + (k % 2 ? 0.0005 : 0.0);
    values.push_back((k % 3 ? 1 : -1) * (std::floor(next() * 90) + minutes / 60));
  }
  // Counts the mismatches over some 280000 comparisons but prints just the first four, so a broken
  // routine does not flood the output.
  int wrong = 0;
  for (double v : values)
    for (char mode : {'N', 'S', 'E', 'W'})
      if (!same(PosTextRoundTrip(v, mode), viaText(v, mode)) && ++wrong < 5)
        ADD_FAILURE() << std::hexfloat << v << " mode " << mode;
  EXPECT_EQ(wrong, 0);

  for (int k = 0; k < 20000; ++k) {
    // The first round starts at exactly 0/0, which random numbers would hardly hit; the others
    // stay within 89.9 degrees of latitude.
    const double fromLat = k == 0 ? 0.0 : (next() * 2 - 1) * 89.9, fromLon = k == 0 ? 0.0 : (next() * 2 - 1) * 180;
    const PositionRec from = LatLonToPosition(fromLat, fromLon);
    const double distance = next() * 40, course = next() * 360;
    double readLat = 0, readLon = 0, lat = 0, lon = 0;
    // The text holds thousandths of a minute, so the start has to be rounded the same way first.
    // Feeding the raw fromLat and fromLon into DeadReckonDegrees would begin at a slightly
    // different point than DeadReckon does.
    LatLonRoundTrip(fromLat, fromLon, readLat, readLon);
    DeadReckonDegrees(readLat, readLon, distance, course, lat, lon);
    const PositionRec end = DeadReckon(from, distance, course);
    ASSERT_TRUE(same(lat, PosTextToDegrees(end.Lat, end.NS))) << from.Lat << from.NS << ' ' << course;
    ASSERT_TRUE(same(lon, PosTextToDegrees(end.Lon, end.EW))) << from.Lon << from.EW << ' ' << course;
  }
}

TEST(Unitlib, SmallGeometry) {
  EXPECT_DOUBLE_EQ(ArcCosine(0), kPi / 2);
  EXPECT_DOUBLE_EQ(ArcCosine(1), 0);
  EXPECT_NEAR(ArcCosine(0.5), kPi / 3, 1e-12);
  EXPECT_NEAR(ArcCosine(-0.5), -kPi / 3, 1e-12);  // not the arc cosine for x < 0

  EXPECT_DOUBLE_EQ(WaypointArrivalRadius(0), 0.025);
  // The radius has a floor of 0.025: arguments 0 and 2 both end there, and 6 lies above it with
  // 0.03.
  EXPECT_DOUBLE_EQ(WaypointArrivalRadius(2), 0.025);
  EXPECT_DOUBLE_EQ(WaypointArrivalRadius(6), 0.03);

  EXPECT_EQ(AddAngle360(350, 20), 10);
  // Sums above 360 are reduced, but 360 itself stays 360 and a negative sum stays negative, so the
  // result is not always within 0 to 360.
  EXPECT_EQ(AddAngle360(180, 180), 360);
  EXPECT_EQ(AddAngle360(-30, 10), -20);

  // Adds a vector of length a in direction 0 to one of length c in direction b. For 5, 90 and 10
  // the parts are 5 ahead and 10 across, so the length is the root of 125 and the direction 63.43
  // degrees. For 5, 180 and 2 the first one wins, with 3 left in direction 0.
  struct Polar {
    double a, b, c, length, direction;
  } polars[] = {
      {5, 90, 10, std::sqrt(125.0), 90 - std::atan(0.5) * 180 / kPi},
      {5, 270, 10, std::sqrt(125.0), 270 + std::atan(0.5) * 180 / kPi},  // from port
      {5, 0, 10, 15, 0},
      {5, 180, 10, 5, 180},
      {5, 180, 2, 3, 0},
      {0, 225, 10, 10, 225},
  };
  for (const Polar& p : polars) {
    double length = -1, direction = -1;
    AddPolarVectors(p.a, p.b, p.c, length, direction);
    EXPECT_NEAR(length, p.length, 1e-9) << p.b;
    EXPECT_NEAR(direction, p.direction, 1e-9) << p.b;
  }
}

TEST(Unitlib, RegionCodeAndClip) {
  // Code 0 is inside, border included, as (0, 10) shows. Row by row from below y = 0 to above y =
  // 10, and left to right, the codes are 6 4 1, 7 0 2 and 8 5 3.
  struct Case {
    double x, y;
    int32_t code;
  } cases[] = {
      {5, 5, 0},  {-1, -1, 6}, {5, -1, 4}, {11, -1, 1}, {-1, 5, 7},
      {11, 5, 2}, {-1, 11, 8}, {5, 11, 5}, {11, 11, 3}, {0, 10, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(RegionCode(c.x, c.y, 0, 0, 10, 10), c.code) << c.x << ',' << c.y;

  // The crossings of a line with the lower, upper, left and right border. T lies on y = 10 but
  // beyond x = 10, so that the corner codes have a real choice to make.
  const ClipPoint B{3, 0}, T{12, 10}, L{0, 4}, Rt{10, 8};
  // Side codes take their own crossing unchecked, so 5 returns T with x = 12. A corner code tries
  // the lower or upper crossing first: 3 finds T past the right border and takes Rt, while 8 lies
  // on the left and accepts T. Code 0 leaves x and y as they were.
  struct Clip {
    int32_t code;
    double x, y;
  } clips[] = {
      {4, 3, 0}, {5, 12, 10}, {7, 0, 4}, {2, 10, 8}, {1, 3, 0}, {3, 10, 8}, {6, 3, 0}, {8, 12, 10}, {0, -7, -7},
  };
  for (const Clip& c : clips) {
    double x = -7, y = -7;
    ClipToRegion(c.code, B, T, L, Rt, 0, 0, 10, 10, x, y);
    EXPECT_EQ(x, c.x) << c.code;
    EXPECT_EQ(y, c.y) << c.code;
  }
  double x = 0, y = 0;
  // With B at x = -2 the lower crossing is left of the region, so corner 6 falls back on the left
  // crossing (0, 4).
  ClipToRegion(6, ClipPoint{-2, 0}, T, L, Rt, 0, 0, 10, 10, x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 4);
}

// ---------------------------------------------------------------------------
// NMEA fields

TEST(Unitlib, NmeaFields) {
  const std::string gll = "$GPGLL,A,N*7C";
  // Fields count from 1 and the sentence name is the first. Number 0 gives the trimmed sentence
  // with its checksum, and a number beyond the end repeats the last field, so loops need
  // NmeaFieldCount. Inner empty fields keep their place, and a leading tab stays in field 1.
  struct Case {
    int32_t k;
    const char* sentence;
    const char* field;
  } cases[] = {
      {1, "$GPGLL,A,N*7C", "$GPGLL"},
      {2, "$GPGLL,A,N*7C", "A"},
      {3, "$GPGLL,A,N*7C", "N"},
      {9, "$GPGLL,A,N*7C", "N"},
      {0, " $GPGLL,A,N*7C\r\n", "$GPGLL,A,N*7C"},
      {2, "$A,,B", ""},
      {2, "$X,A*3C,B", "A*3C"},  // the checksum is cut from the last field only
      {2, "\t$X,A\r\n", "A"},
      {1, "\t$X,A\r\n", "\t$X"},
      {1, "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NmeaField(c.k, c.sentence), c.field) << c.k << ' ' << c.sentence;
  // Split once, the same fields as one by one.
  for (const Case& c : cases) {
    const std::vector<std::string> all = NmeaFields(c.sentence);
    EXPECT_EQ(static_cast<int32_t>(all.size()), NmeaFieldCount(c.sentence)) << c.sentence;
    for (size_t k = 1; k <= all.size(); ++k)
      EXPECT_EQ(all[k - 1], NmeaField(static_cast<int32_t>(k), c.sentence)) << k << ' ' << c.sentence;
  }
  EXPECT_EQ(NmeaFieldCount(""), 1);
  EXPECT_EQ(NmeaFieldCount(gll), 3);
  // A comma behind the '*' still separates, and the line end adds no field. An empty sentence
  // counts as one empty field, as above.
  EXPECT_EQ(NmeaFieldCount("a,b*1,2\r\n"), 3);
}

}  // namespace

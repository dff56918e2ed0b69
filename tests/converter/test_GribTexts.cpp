// Inventory texts: time ranges, dates, levels, scanning modes, row lists, octets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoder/GribTexts.h"

using namespace grib;

namespace {
struct CapturedErrors {
  std::string text;
};

// A PDS of the given length with a reference date and time unit hours.
std::vector<uint8_t> MakePds(size_t len = 28) {
  // The date is 31 December 2008, 18 h: century 21 and year 8 give (21 - 1) x 100 + 8. It sits at
  // the end of a year so that a few hours carry into day, month and year. Only the low length
  // octet is set, so len must stay below 256.
  std::vector<uint8_t> p(len, 0);
  p[2] = static_cast<uint8_t>(len);
  p[12] = 8;   // year of century
  p[13] = 12;  // month
  p[14] = 31;  // day
  p[15] = 18;  // hour
  p[17] = 1;   // hours
  p[24] = 21;  // century
  return p;
}
Bytes B(const std::vector<uint8_t>& v) { return Bytes{v.data(), v.size()}; }
}  // namespace

TEST(GribTexts, TimeRanges) {
  struct Case {
    int tri, p1, p2, unit;
    const char* text;
  } cases[] = {
      {0, 6, 0, 1, "6hr fcst:"},
      {0, 0, 0, 1, "anl:"},
      {0, 360, 0, 0, "6hr fcst:"},
      {0, 90, 0, 0, "90min fcst:"},
      {0, 2, 0, 11, "12hr fcst:"},
      {0, 6, 0, 255, "6 fcst:"},
      {0, 3, 0, 99, "3?? fcst:"},
      {10, 1, 2, 1, "258hr fcst:"},
      {10, 0, 0, 1, "anl:"},
      {2, 0, 6, 1, "valid 0-6hr:"},
      {3, 0, 6, 1, "0-6hr ave:"},
      {4, 6, 12, 1, "6-12hr acc:"},
      {5, 6, 12, 1, "6-12hr diff:"},
      {6, 6, 12, 1, "-6 to -12 hr ave:"},
      {7, 6, 12, 1, "-6 to 12 hr ave:"},
      {11, 0, 0, 1, "time?:"},
      {11, 3, 0, 1, "init fcst 3hr:"},
      {113, 6, 12, 1, "6hr fcst:ave@12hr:"},
      {123, 6, 12, 1, "anl:start@6hr:ave@12hr:"},
      {124, 0, 12, 1, "anl:acc@12hr:"},
      {51, 1, 6, 1, "0-6hr product:same-hour,ave@1yr:"},
      {129, 6, 30, 1, "6-30hr fcst acc:ave@24hr:"},
      {99, 0, 0, 1, "time?:"},
  };
  for (const Case& c : cases) EXPECT_EQ(TimeRangeText(c.tri, c.p1, c.p2, c.unit), c.text) << c.tri << " " << c.p1;
}

TEST(GribTexts, DatesAndVerificationTimes) {
  GribContext ctx;
  auto pds = MakePds();
  // The third argument chooses between a two-digit and a four-digit year; the last one adds the
  // forecast time.
  EXPECT_EQ(PdsDateText(ctx, B(pds), 0, false), "08123118");
  EXPECT_EQ(PdsDateText(ctx, B(pds), 1, false), "2008123118");
  pds[18] = 12;  // P1: 12 hours
  // 18 h + 12 h = 30 h, which is 6 h on the next day and so carries through to 1 January 2009.
  EXPECT_EQ(PdsDateText(ctx, B(pds), 1, true), "2009010106");

  struct Case {
    // Units as the rows show them: 1 hours, 2 days, 3 months, 5 decades, 11 six hours, 254
    // seconds. Thus 7200 of unit 254 is 2 h and 2 of unit 11 is 12 h. Negative amounts step back,
    // through 29 February in a leap year and across New Year.
    int y, m, d, h, amount, unit;
    int ey, em, ed, eh;
  } cases[] = {
      {2008, 2, 28, 0, 24, 1, 2008, 2, 29, 0}, {2007, 2, 28, 0, 24, 1, 2007, 3, 1, 0},
      {2008, 3, 1, 0, -1, 2, 2008, 2, 29, 0},  {2009, 1, 1, 3, -6, 1, 2008, 12, 31, 21},
      {2008, 11, 15, 0, 3, 3, 2009, 2, 15, 0}, {2008, 2, 15, 0, -3, 3, 2007, 11, 15, 0},
      {2000, 1, 1, 0, 2, 5, 2020, 1, 1, 0},    {2008, 1, 1, 0, 7200, 254, 2008, 1, 1, 2},
      {2008, 1, 1, 0, 2, 11, 2008, 1, 1, 12},  {2008, 12, 31, 0, 1, 2, 2009, 1, 1, 0},
  };
  for (const Case& c : cases) {
    // AddForecastTime changes its arguments in place, so each row works on copies and the table
    // stays intact for the failure message.
    int32_t y = c.y, m = c.m, d = c.d, h = c.h;
    ASSERT_EQ(AddForecastTime(ctx, y, m, d, h, c.amount, c.unit), 0);
    EXPECT_EQ((std::vector<int32_t>{y, m, d, h}), (std::vector<int32_t>{c.ey, c.em, c.ed, c.eh}))
        << c.y << "-" << c.m << "-" << c.d << " +" << c.amount << " unit " << c.unit;
  }
  // 2000 is divisible by 400 and is a leap year; 1900 is divisible by 100 but not by 400.
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(2024));
}

TEST(GribTexts, DateProblemsAreNotedAtMostFiveTimes) {
  GribContext ctx;
  ErrorFile ef;
  std::string path = ::testing::TempDir() + "date_err.txt";
  ASSERT_TRUE(ef.Open(path));
  ctx.errorFile = &ef;
  auto pds = MakePds();
  pds[13] = 13;  // month 13
  pds[18] = 6;
  // Month 13 cannot be added to, so the date comes back unshifted: the hour stays 18 although P1
  // is 6. Seven calls leave only five notes.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(PdsDateText(ctx, B(pds), 1, true), "2008133118");
  pds[13] = 1;
  pds[17] = 77;  // unknown unit
  // An unknown unit also leaves the date as it was. Its note has its own wording and still appears
  // after the five date notes.
  EXPECT_EQ(PdsDateText(ctx, B(pds), 1, true), "2008013118");
  // Closing the file puts the notes on disk before the second handle reads them.
  ef.Close();
  FILE* f = std::fopen(path.c_str(), "rb");
  std::string text(4096, '\0');
  // Shrinks the buffer to the number of bytes really read, otherwise the trailing zeros would
  // spoil the comparison.
  text.resize(std::fread(text.data(), 1, text.size(), f));
  std::fclose(f);
  std::string expected;
  for (int i = 0; i < 5; ++i) expected += "PDS_date: problem\r\n";
  expected += "add_time: undefined time unit 77\r\n";
  EXPECT_EQ(text, expected);
}

TEST(GribTexts, Levels) {
  struct Case {
    // Layers pack two octets into value: for type 101, 50 x 256 + 100 gives 500-1000 mb in steps
    // of 10 mb, and type 108 gives 1.00-0.50 in hundredths. Type 117 uses the top bit as a sign,
    // so 0x8102 is -258. Type 126 has a text for centre 7 but none for centre 98, and verbosity 2
    // selects the longer wording.
    int type, value, centre, verbosity;
    const char* text;
  } cases[] = {
      {1, 0, 7, 0, "sfc"},
      {100, 500, 7, 0, "500 mb"},
      {105, 10, 7, 0, "10 m above gnd"},
      {101, 50 * 256 + 100, 7, 0, "500-1000 mb"},
      {20, 27315, 7, 0, "T=273.150000K"},
      {20, 27315, 7, 2, "temp=273.150000K"},
      {107, 9950, 7, 0, "sigma=0.9950"},
      {108, 100 * 256 + 50, 7, 0, "sigma 1.00-0.50"},
      {113, 300, 7, 0, "300K"},
      {113, 300, 7, 2, "pot-temp=300K"},
      {117, 0x8000 | 0x0100 | 2, 7, 0, "-258 pv units"},
      {126, 12345, 7, 0, "123.45 mb"},
      {126, 12345, 98, 0, ""},
      {235, 155, 7, 0, "15.5C ocean isotherm level"},
      {235, 150, 7, 0, "15C ocean isotherm level"},
      {212, 0, 7, 0, "low cld bot"},
      {250, 0, 7, 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(GribLevelText(c.type, c.value, c.centre, c.verbosity), c.text) << c.type;
}

TEST(GribTexts, ScanModesRowsAndOctets) {
  // Indexes are one less than the octet numbers: index 16 holds the wind flag and index 27 the
  // scan flag. Mode 1 reports the winds alone, mode 2 the scan directions as well.
  std::vector<uint8_t> gds(40, 0);
  gds[2] = 40;
  gds[5] = 0;      // lat/lon
  gds[16] = 0x08;  // winds in grid direction
  gds[27] = 0x40;  // rows south to north
  EXPECT_EQ(ScanModeText(B(gds), 1), "winds in grid direction:");
  EXPECT_EQ(ScanModeText(B(gds), 2), " scan: WE:SN winds(grid) ");
  gds[5] = 50;
  // Grid type 50 gives no text although both flag octets are still set. An empty section must give
  // none either.
  EXPECT_EQ(ScanModeText(B(gds), 1), "");
  EXPECT_EQ(ScanModeText(Bytes{}, 1), "");

  // 17 row lengths at octet 33 (NV 0, PV 33).
  std::vector<uint8_t> thin(32 + 34, 0);
  thin[2] = static_cast<uint8_t>(thin.size());
  // Octet 33 counted from 1 is index 32, where the list starts. It takes two octets per row, hence
  // 34 for the 17 rows.
  thin[4] = 33;
  thin[8] = 0;
  thin[9] = 17;
  // Writes the low octet of each big-endian pair, so the row lengths run from 1 to 17. That is two
  // more than fit on one line of 15, which makes the text wrap.
  for (int i = 0; i < 17; ++i) thin[32 + 2 * i + 1] = static_cast<uint8_t>(i + 1);
  GribContext ctx;
  EXPECT_EQ(ThinnedRowsText(ctx, B(thin)),
            "       1    2    3    4    5    6    7    8    9   10   11   12   13   14   15\n"
            "      16   17\n");

  auto pds = MakePds();
  EXPECT_EQ(PdsBytesText(B(std::vector<uint8_t>{0, 0, 3}), true, true, 0), ":PDS=000003:PDS10= 0 0 3");
  std::string diag = PdsBytesText(B(pds), true, false, 2);
  // The third octet, 1c, is the length 28 in hex.
  EXPECT_EQ(diag.substr(0, 35), "  PDS(1..28)=\n       1:  00  00  1c");
  // The line starting at octet 21 has its fifth number at octet 25, the century: 15 hex is 21.
  EXPECT_NE(diag.find("\n      21:  00  00  00  00  15"), std::string::npos);
  std::string dec = PdsBytesText(B(pds), false, true, 2);
  EXPECT_EQ(dec.back(), '\n');
  EXPECT_EQ(GdsBytesText(Bytes{}, true, true, 0), "");
}

TEST(GribTexts, EnsembleAndEcmwfPiecesStayInsideThePds) {
  GribContext ctx;
  auto pds = MakePds(45);
  pds[4] = 7;
  pds[40] = 1;
  pds[41] = 3;  // positive perturbation
  pds[42] = 4;
  pds[43] = 2;  // weighted mean
  // Octet 42 holds the kind, 3 for a positive perturbation, and octet 43 its number, so the text
  // starts with ens+4.
  EXPECT_EQ(EnsembleText(ctx, B(pds), 0), "ens+4:weighted mean:");
  EXPECT_EQ(EnsembleText(ctx, B(pds), 2), "ens_perturbation=+4 weighted mean ");
  // Octet 61 is far beyond the 45 octets here, so the member count is left out and the rest of the
  // text still appears.
  pds[41] = 5;  // ensemble: member count in octet 61 lies outside
  EXPECT_EQ(EnsembleText(ctx, B(pds), 2), "weighted mean ");
  auto shortPds = MakePds(44);
  shortPds[4] = 7;
  shortPds[40] = 1;
  // With 44 octets there is no ensemble text at all, although octet 41 is set.
  EXPECT_EQ(EnsembleText(ctx, B(shortPds), 0), "");

  auto ec = MakePds(52);
  ec[4] = 98;
  ec[40] = 16;
  ec[41] = 1;
  ec[42] = 11;
  // The stream number is big-endian: 4 x 256 + 11 = 1035. The version in the next four octets is
  // plain text, and the member again takes two octets.
  ec[43] = 0x04;
  ec[44] = 0x0B;  // stream 1035
  ec[45] = '0';
  ec[46] = '0';
  ec[47] = '0';
  ec[48] = '1';
  ec[49] = 0;
  ec[50] = 7;  // member 7
  // The two strings go before and after each piece. At verbosity 0 only the member number appears;
  // level 2 spells out class, type, stream and version too.
  EXPECT_EQ(EcmwfExtensionText(B(ec), "", ":", 0), "Ensem_mem=7:");
  EXPECT_EQ(EcmwfExtensionText(B(ec), "", " ", 2),
            "ECext=16 class=operations type=Perturbed forecasts stream=ensemble forecasts Version=0001 Ensem_mem=7 ");
  // A zero in octet 41 switches the text off, even with the other fields filled in and at
  // verbosity 2.
  ec[40] = 0;
  EXPECT_EQ(EcmwfExtensionText(B(ec), "", ":", 2), "");
}

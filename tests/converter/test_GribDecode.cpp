// The file loop: records found and checked, dumps in every form, inventories,
// summary lists, and bad input of every kind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "GribTestSupport.h"
#include "decoder/GribDecode.h"

using namespace grib;
using namespace gribtest;

namespace {
// Holds one decode run for a test: a private folder, the decoder, its error file and the inventory
// lines it emits. A test constructs it with an input path, sets options through All() or opt(),
// calls Run() once and then reads the results. The decoder's context keeps a pointer to ef and a
// callback that captures this, so an object must stay where it was built: a copy would go on
// writing into the first one. dir is declared first and so destroyed last, after the members that
// work with files in it.
struct DecodeRun {
  TempDir dir;
  GribDecoder d;
  ErrorFile ef;
  std::vector<std::string> memo;
  std::string message;
  // No test expects -99, so a result that was never filled in cannot pass for a real one.
  int32_t result = -99;

  // The error file is opened before the decoder gets its address. Input and dump names are only
  // defaults here, which tests replace through opt() before Run().
  explicit DecodeRun(const std::string& input) {
    ef.Open(dir / "error.txt");
    d.ctx.errorFile = &ef;
    d.ctx.memo = [this](const std::string& s) { memo.push_back(s); };
    d.ctx.options.InputFileName = input;
    d.ctx.options.DumpFileName = dir / "dump";
  }
  ConverterOptions& opt() { return d.ctx.options; }
  // "-d all" with the given output form.
  DecodeRun& All(int32_t output) {
    opt().DecodeMode = DecodeAll;
    opt().OutputType = output;
    return *this;
  }
  // Closes the error file after decoding, so that Errors() reads its complete text. Call Errors()
  // only after this.
  int32_t Run() {
    result = DecodeGribFile(d, message);
    ef.Close();
    return result;
  }
  std::string Errors() { return ReadFile(dir / "error.txt"); }
  // Reads whatever name the options hold at the time of the call, so a test that redirects the
  // dump still gets the right file.
  std::string Dump() { return ReadFile(opt().DumpFileName); }
  std::string Memo() {
    std::string s;
    for (const std::string& l : memo) s += l + "\n";
    return s;
  }
};

// Compares two sets of records point by point. The tolerance is relative to the peer's value, with
// 1e-9 added so that a peer value of zero still leaves some room: for 100.3 it is about 6.0e-4.
// The ASSERT macros leave only this function, so the calling test runs on after a mismatch.
void ExpectValuesNear(const std::vector<std::vector<double>>& ours, const std::vector<std::vector<double>>& peer,
                      const std::string& what) {
  ASSERT_EQ(ours.size(), peer.size()) << what;
  for (size_t r = 0; r < ours.size(); ++r) {
    // The lengths must agree before the inner loop, which indexes both rows with one counter.
    ASSERT_EQ(ours[r].size(), peer[r].size()) << what << " record " << r + 1;
    for (size_t i = 0; i < ours[r].size(); ++i) {
      double a = ours[r][i], b = peer[r][i];
      ASSERT_LE(std::fabs(a - b), 6e-6 * std::fabs(b) + 1e-9) << what << " record " << r + 1 << " point " << i;
    }
  }
}

// A minimal record: 4 x 1 lat/lon grid, 8-bit values 1 2 3 4.
std::string MinimalRecord() {
  std::string pds(28, '\0');
  pds[2] = 28;
  pds[3] = 2;
  pds[4] = 7;
  pds[5] = 81;
  // The top bit of this flag byte announces that a GDS follows the PDS.
  pds[7] = static_cast<char>(0x80);
  pds[8] = 33;
  pds[9] = 1;
  // Level type 1 is the surface, and the bytes from 12 on give the date 24-06-01 12 h; the
  // inventory shows them as kpds6=1, sfc and d=24060112.
  pds[12] = 24;
  pds[13] = 6;
  pds[14] = 1;
  pds[15] = 12;
  pds[17] = 1;
  pds[24] = 21;
  std::string gds(32, '\0');
  gds[2] = 32;
  // 255 means that the GDS carries no list of row lengths.
  gds[4] = static_cast<char>(255);
  gds[7] = 4;
  gds[9] = 1;
  std::string bds(11, '\0');
  // With reference value and both scales left at zero, the packed bytes 1 2 3 4 are the decoded
  // values themselves.
  bds[10] = 8;
  bds += std::string{1, 2, 3, 4};
  bds[2] = static_cast<char>(bds.size());
  bds[7] = 0;
  std::string body = pds + gds + bds + "7777";
  std::string rec = "GRIB" + std::string(3, '\0') + std::string(1, 1) + body;
  size_t len = rec.size();
  // The total length is a 24-bit big-endian number, so it can be written only once all sections
  // are joined.
  rec[4] = static_cast<char>(len >> 16);
  rec[5] = static_cast<char>(len >> 8);
  rec[6] = static_cast<char>(len);
  return rec;
}
}  // namespace

// Checks one quiet text run three ways: against the peer's values within a tolerance, against the
// stored reference exactly, and through the summary lists gathered on the way.
TEST(GribDecode, WindTextDumpMatchesPeerAndReference) {
  DecodeRun run(Data("wind.grb"));
  run.All(OutputText).opt().Quiet = true;
  ASSERT_EQ(run.Run(), 0);
  EXPECT_EQ(run.message, "no errors");
  const std::string dump = run.Dump();
  std::vector<std::pair<long, long>> dims;
  auto ours = ParseTextDump(dump, &dims);
  ExpectValuesNear(ours, ParseValueListing(ReadFile(Data("wind.values.txt"))), "wind");
  // A fatal check, since dims[0] is read right after it.
  ASSERT_EQ(dims.size(), 6u);
  EXPECT_EQ(dims[0], (std::pair<long, long>{4, 3}));
  EXPECT_EQ(dump.substr(0, 11), "4 3\r\n5\r\n0\r\n");
  ExpectReference(dump, "wind.text.ref");

  const GridSummary& s = run.d.summary;
  EXPECT_EQ(s.RecordCount, 6);
  EXPECT_EQ(s.ConstantGrid, 1);
  EXPECT_EQ(s.DataTypes, (std::vector<std::string>{"u wind [m/s]", "v wind [m/s]"}));
  ASSERT_EQ(s.RecordKeys.size(), 6u);
  // A key joins forecast time, grid size, first and last latitude, first and last longitude, date
  // and field name with @. Here 52 to 50 in 3 rows and 2 to 5 in 4 columns.
  EXPECT_EQ(s.RecordKeys[0], "anl:@4@3@52.000000@50.000000@2.000000@5.000000@2024060112@u wind [m/s]");
  EXPECT_EQ(s.RecordKeys[3], "6hr fcst:@4@3@52.000000@50.000000@2.000000@5.000000@2024060112@v wind [m/s]");
  // Quiet keeps the inventory lines from the memo even though all records were decoded.
  EXPECT_TRUE(run.memo.empty());
}

// With this option the date in the key is the time the forecast is valid for: 2024-06-01 12 h plus
// 12 hours gives 2024060200. The summary is filled without a dump being asked for.
TEST(GribDecode, VerificationTimesInKeys) {
  DecodeRun run(Data("wind.grb"));
  run.opt().VerificationTime = true;
  ASSERT_EQ(run.Run(), 0);
  EXPECT_EQ(run.d.summary.RecordKeys[5],
            "12hr fcst:@4@3@52.000000@50.000000@2.000000@5.000000@2024060200@v wind [m/s]");
}

// Each case gets a fresh run, so no option or file carries over. After the table, the raw and IEEE
// forms are also checked on their own terms, without a stored reference.
TEST(GribDecode, EveryDumpFormByteForByte) {
  struct Case {
    int32_t output, header;
    bool blocks;
    const char* ref;
  } cases[] = {
      {OutputText, HeaderNone, false, "wind.text-nh.ref"}, {OutputBin, HeaderSimple, false, "wind.bin.ref"},
      {OutputBin, HeaderSimple, true, "wind.bin-H.ref"},   {OutputBin, HeaderNone, true, "wind.bin-nh-H.ref"},
      {OutputIeee, HeaderSimple, false, "wind.ieee.ref"},  {OutputIeee, HeaderSimple, true, "wind.ieee-H.ref"},
      {OutputIeee, HeaderDwd, false, "wind.ieee-dwd.ref"}, {OutputIeee, HeaderNone, false, "wind.ieee-nh.ref"},
      {OutputGrib, HeaderDwd, false, "wind.dwdgrib.ref"},
  };
  for (const Case& c : cases) {
    DecodeRun run(Data("wind.grb"));
    run.All(c.output).opt().HeaderType = c.header;
    run.opt().SectionBlocks = c.blocks;
    ASSERT_EQ(run.Run(), 0) << c.ref;
    ExpectReference(run.Dump(), c.ref);
  }
  // The raw form without dwd headers is the input itself.
  DecodeRun raw(Data("wind.grb"));
  raw.All(OutputGrib);
  ASSERT_EQ(raw.Run(), 0);
  EXPECT_TRUE(raw.Dump() == ReadFile(Data("wind.grb")));
  // Big-endian IEEE values read back as the text values.
  DecodeRun ieee(Data("wind.grb"));
  ieee.All(OutputIeee).opt().HeaderType = HeaderNone;
  ASSERT_EQ(ieee.Run(), 0);
  const std::string b = ieee.Dump();
  // 6 records of 12 points at 4 bytes each are 288 bytes, which leaves no room for any header
  // between the records.
  ASSERT_EQ(b.size(), 6u * 12 * 4);
  // Putting the number together by shifts gives the same result on hosts of either byte order.
  // Each char is cast to uint8_t first, since a signed char of 0x80 or more would otherwise spread
  // its sign into the upper bits.
  uint32_t bits = (uint32_t(uint8_t(b[0])) << 24) | (uint32_t(uint8_t(b[1])) << 16) | (uint32_t(uint8_t(b[2])) << 8) |
                  uint8_t(b[3]);
  float first;
  std::memcpy(&first, &bits, 4);
  EXPECT_EQ(first, 5.0f);
}

// Collects the inventories of all runs in one string and compares it with a single reference, so
// the order of the verbosities and of the files is part of what is checked.
TEST(GribDecode, InventoriesOfEveryVerbosity) {
  std::string all;
  for (int v : {-1, 0, 1, 2}) {
    DecodeRun run(Data("wind.grb"));
    run.opt().Verbosity = v;
    run.opt().PrintPds = run.opt().PrintGds = true;
    run.opt().PrintPds10 = v == 2;
    ASSERT_EQ(run.Run(), 0);
    all += "verbosity " + std::to_string(v) + "\n" + run.Memo();
  }
  for (const char* f : {"reduced_gg.grib", "CMC_reg_WIND_ISBL_300_ps60km_2010052400_P012.grib", "bitmap.grb",
                        "spherical_pressure_level.grib1"}) {
    DecodeRun run(Data(f));
    run.opt().Verbosity = 2;
    // The result is not checked here; what counts is the inventory text that the run produced.
    run.Run();
    all += std::string(f) + "\n" + run.Memo();
  }
  ExpectReference(all, "inventories.ref");
  DecodeRun regular(Data("wind.grb"));
  regular.Run();
  ASSERT_EQ(regular.memo.size(), 6u);
  // The second field is the byte position where the record starts, so the two records before this
  // one take up 216 bytes.
  EXPECT_EQ(regular.memo[2],
            "3:216:d=24060112:UGRD:kpds5=33:kpds6=105:kpds7=10:TR=0:P1=6:P2=0:TimeU=1:10 m above gnd:6hr fcst:NAve=0");
}

TEST(GribDecode, BitmapConstantAndWidePackingMatchPeer) {
  for (const char* f : {"bitmap.grb", "wide.grb", "fields_with_missing_values.grib"}) {
    DecodeRun run(Data(f));
    run.All(OutputText);
    ASSERT_EQ(run.Run(), 0) << f;
    // The file with missing values takes its listing from the ecCodes tool, if installed, which
    // prints missing points as 9.999e20 just as the dump does. The others read a stored listing
    // named after the part before the dot: bitmap.grb goes with bitmap.values.txt.
    std::string listing = std::string(f) == "fields_with_missing_values.grib"
                              ? (HaveEcCodes() ? RunCommand("grib_get_data -m 9.999e20 -F '%.9g' " + Data(f)) : "")
                              : ReadFile(Data(std::string(f).substr(0, std::string(f).find('.')) + ".values.txt"));
    // Without a listing only the comparison is skipped; the result of the run has been checked by
    // then.
    if (listing.empty()) continue;
    ExpectValuesNear(ParseTextDump(run.Dump()), ParseValueListing(listing), f);
  }
  // Missing points read 9.999e+20 in the dump.
  DecodeRun bm(Data("bitmap.grb"));
  bm.All(OutputText);
  ASSERT_EQ(bm.Run(), 0);
  EXPECT_EQ(bm.Dump(), "4 2\r\n1.5\r\n9.999e+20\r\n2.5\r\n3.5\r\n9.999e+20\r\n9.999e+20\r\n-4.5\r\n100.3\r\n");

  // 0 bits per value: the reference with the decimal scale applied (R 2.75, D 2).
  DecodeRun c(Data("constant.grb"));
  c.All(OutputText).opt().Verbosity = 2;
  ASSERT_EQ(c.Run(), 0);
  // With 0 bits there is nothing to unpack, so each of the 3 x 2 points is 2.75 / 10^2 = 0.0275.
  // The inventory below prints the reference before scaling, 2.75, beside the scaled minimum and
  // maximum.
  EXPECT_EQ(c.Dump(), "3 2\r\n0.0275\r\n0.0275\r\n0.0275\r\n0.0275\r\n0.0275\r\n0.0275\r\n");
  EXPECT_NE(c.Memo().find("  min/max data 0.0275 0.0275  num bits 0  BDS_Ref 2.75  DecScale 2 BinScale"),
            std::string::npos);
}

// Covers three files that are not plain grids: rows of unequal length, spherical coefficients with
// complex packing, and a file that mixes GRIB editions.
TEST(GribDecode, ThinnedComplexAndMixedEditionFiles) {
  DecodeRun thin(Data("reduced_gg.grib"));
  thin.All(OutputText);
  ASSERT_EQ(thin.Run(), 0);
  std::vector<std::pair<long, long>> dims;
  auto values = ParseTextDump(thin.Dump(), &dims);
  ASSERT_EQ(dims.size(), 1u);
  EXPECT_EQ(dims[0].second, 1);
  // Rows of different lengths have no common nx, so it reads -1 and the dump gives the whole field
  // as one row of nxny points.
  EXPECT_EQ(thin.d.nx, -1);
  EXPECT_EQ(static_cast<long>(thin.d.nxny), dims[0].first);
  if (HaveEcCodes())
    ExpectValuesNear(values,
                     ParseValueListing(RunCommand("grib_get_data -m 9.999e20 -F '%.9g' " + Data("reduced_gg.grib"))),
                     "thinned");

  DecodeRun sh(Data("spherical_pressure_level.grib1"));
  sh.All(OutputText);
  // Complex packed coefficients do not fail this run: it ends with 0 and only the error file tells
  // that they were not decoded.
  ASSERT_EQ(sh.Run(), 0);
  EXPECT_NE(sh.Errors().find("*** Complex packing not supported by teglar ***\r\n"), std::string::npos);
  EXPECT_NE(sh.Errors().find("*** Cannot decode complex packed fields n="), std::string::npos);

  DecodeRun mixed(Data("t_on_different_level_types.grib"));
  mixed.All(OutputText);
  ASSERT_EQ(mixed.Run(), 0);
  // The edition 2 record of this file is passed over and not counted.
  EXPECT_EQ(mixed.d.summary.RecordCount, 1);
}

TEST(GribDecode, CorruptRecordStopsTheRunAndThePositionFindsTheGoodOne) {
  DecodeRun bad(Data("era5-levels-corrupted.grib"));
  bad.All(OutputText);
  EXPECT_EQ(bad.Run(), 8);
  EXPECT_EQ(bad.message, "sections run past the end of the record");
  EXPECT_EQ(bad.Errors(), "record 1: sections run past the end of the record\r\n");

  DecodeRun good(Data("era5-levels-corrupted.grib"));
  // Reading starts at the given byte rather than at the start of the file, so the corrupt record
  // that stopped the first run is never met.
  good.opt().DecodeMode = DecodePosition;
  good.opt().OutputType = OutputText;
  good.opt().SelectedRecord = 1;
  good.opt().BytePosition = 22068;
  EXPECT_EQ(good.Run(), 0);
  EXPECT_EQ(ParseTextDump(good.Dump()).size(), 1u);
}

TEST(GribDecode, EveryCorpusFileDecodesAndMatchesPeer) {
  const char* files[] = {"CMC_reg_WIND_ISBL_300_ps60km_2010052400_P012.grib",
                         "era5-levels-corrupted.grib",
                         "fields_with_missing_values.grib",
                         "lambert_grid.grib",
                         "reduced_gg.grib",
                         "regular_latlon_surface.grib1",
                         "regular_ll_sfc.grib",
                         "rotated_ll.grib1",
                         "scanning_mode_64.grib",
                         "single_gridpoint.grib",
                         "spherical_pressure_level.grib1",
                         "t_on_different_level_types.grib",
                         "tp_on_different_grid_resolutions.grib",
                         "uv_on_different_levels.grib"};
  // One absent or empty corpus file is enough to skip the whole test.
  if (ReadFile(Corpus(files[0])).empty()) GTEST_SKIP() << "no corpus";
  for (const char* f : files) {
    for (int v : {0, 1, 2}) {
      DecodeRun run(Corpus(f));
      run.All(OutputText).opt().Verbosity = v;
      run.opt().PrintPds = run.opt().PrintGds = run.opt().PrintGds10 = true;
      int32_t r = run.Run();
      const std::string name = f;
      EXPECT_EQ(r, name == "era5-levels-corrupted.grib" ? 8 : 0) << f;
      // A successful run must have produced inventory lines; a failed one may have none.
      EXPECT_FALSE(run.memo.empty() && r == 0) << f;
      // Values are compared at verbosity 0 only, and not for the corrupt file, whose result is 8,
      // nor for the spherical one, whose coefficients are not decoded.
      if (v != 0 || r != 0 || !HaveEcCodes() || name == "spherical_pressure_level.grib1") continue;
      auto peer = ParseValueListing(RunCommand("grib_get_data -m 9.999e20 -F '%.9g' " + Corpus(f) + " 2>/dev/null"));
      if (name == "t_on_different_level_types.grib") peer.resize(1);  // the second record is edition 2
      ExpectValuesNear(ParseTextDump(run.Dump()), peer, f);
    }
  }
  DecodeRun grid(Corpus("tp_on_different_grid_resolutions.grib"));
  grid.Run();
  // Records on different grids clear the flag, which the wind file with its single grid leaves at
  // 1.
  EXPECT_EQ(grid.d.summary.ConstantGrid, 0);
}

TEST(GribDecode, ScanningEdgeCases) {
  TempDir dir;
  const std::string rec = MinimalRecord();
  // Writes the bytes to the one input file, overwriting the last case, and decodes them in a new
  // run. The caller owns the run handed back and deletes it after its checks.
  auto decode = [&](const std::string& bytes, DecodeRun*& out) {
    WriteFile(dir / "in.grb", bytes);
    out = new DecodeRun(dir / "in.grb");
    out->All(OutputText);
    return out->Run();
  };
  DecodeRun* r = nullptr;

  // A file without one GRIB edition 1 record ends as a failure with its
  // reason, as a one-record run does, and leaves no dump.
  for (const std::string& bytes : {std::string(), std::string(5000, 'x'), std::string("GRIB\0\0\x40\x02", 8)}) {
    SCOPED_TRACE(bytes.size());
    EXPECT_EQ(decode(bytes, r), 8);
    const std::string reason =
        "no GRIB edition 1 record in " + (dir / "in.grb") + " (another GRIB edition, or no GRIB file at all)";
    EXPECT_EQ(r->message, reason);
    // Only the end of the error file is compared, as other notes may come before the reason; the 2
    // stands for the closing \r\n.
    EXPECT_EQ(r->Errors().substr(r->Errors().size() - reason.size() - 2), reason + "\r\n");
    EXPECT_EQ(r->d.summary.RecordCount, 0);
    EXPECT_FALSE(std::filesystem::exists(r->opt().DumpFileName));
    delete r;
  }

  // 99 windows of foreign bytes pass silently, 100 give one note.
  EXPECT_EQ(decode(std::string(98 * 988 + 100, 'x') + rec, r), 0);
  EXPECT_EQ(r->Errors(), "");
  EXPECT_EQ(r->Dump(), "4 1\r\n1\r\n2\r\n3\r\n4\r\n");
  delete r;
  EXPECT_EQ(decode(std::string(100 * 988 + 100, 'x') + rec + std::string(200 * 988, 'y'), r), 0);
  // One note belongs to the stretch before the record and one to that after it, so 200 windows of
  // foreign bytes give no more notes than 100 do.
  EXPECT_EQ(r->Errors(), "found unidentified data \r\nfound unidentified data \r\n");
  EXPECT_EQ(r->d.summary.RecordCount, 1);
  delete r;

  // Edition 2 headers, and headers whose length is too small, are no records.
  std::string ed2 = rec;
  ed2[7] = 2;
  std::string tiny = rec;
  tiny[4] = tiny[5] = 0;
  tiny[6] = 20;
  std::string zero = rec;
  zero[4] = zero[5] = zero[6] = 0;
  // The good record comes last, so it is found only if scanning goes on correctly past each of the
  // three rejected headers.
  EXPECT_EQ(decode(ed2 + tiny + zero + rec, r), 0);
  EXPECT_EQ(r->d.summary.RecordCount, 1);
  delete r;

  // A record without its "7777" stops the run; the failed run leaves no dump.
  std::string noEnd = rec;
  noEnd.replace(noEnd.size() - 4, 4, "777x");
  EXPECT_EQ(decode(rec + noEnd + rec, r), 8);
  EXPECT_EQ(r->message, "missing end section 7777");
  // The four bytes found in place of the end section are printed in hex: "777x" is 37 37 37 78.
  EXPECT_EQ(r->Errors(), "\r\n\r\n    missing end section\r\n37 37 37 78\r\n");
  EXPECT_EQ(r->Dump(), "");
  delete r;

  // A record longer than its sections only warns.
  std::string longer = rec;
  // The length becomes 91 while the sections still end at 87. The "7777" is thus accepted where
  // the sections end, not at the end of the declared length.
  longer[6] = static_cast<char>(longer[6] + 4);
  longer += "pad!";
  EXPECT_EQ(decode(longer, r), 0);
  EXPECT_EQ(r->Errors(), "Len of grib message is inconsistent.\r\n");
  delete r;

  // Cut at the end of the file.
  EXPECT_EQ(decode(rec + rec.substr(0, 60), r), 8);
  EXPECT_EQ(r->message, "error, could not read to end of record");
  EXPECT_EQ(r->Errors(), "error, could not read to end of record 2\r\n");
  delete r;

  // A BDS whose length runs past the record.
  std::string over = rec;
  // Sets the BDS length to 100, although only 19 bytes of the record are left from there, the end
  // section included.
  over[8 + 28 + 32 + 2] = 100;
  EXPECT_EQ(decode(over, r), 8);
  EXPECT_EQ(r->Errors(), "record 1: sections run past the end of the record\r\n");
  delete r;

  // A GDS that promises more points than the packed data hold: result 15, one row.
  std::string more = rec;
  // nx becomes 5, but the data give (15 - 11) * 8 / 8 = 4 values. The count from the data wins, so
  // the dump has a row of 4, and unlike the runs that end with 8 this one keeps its dump.
  more[8 + 28 + 7] = 5;
  EXPECT_EQ(decode(more, r), 15);
  EXPECT_EQ(r->message, "a record's values do not fit its grid: complex packing is not decoded");
  EXPECT_EQ(
      r->Errors(),
      "grib header at record 1: two values of nxny 5 4\r\n   LEN 15 DataStart 11 UnusedBits 0 #Bits 8 nxny 5\r\n");
  EXPECT_EQ(r->Dump(), "4 1\r\n1\r\n2\r\n3\r\n4\r\n");
  delete r;

  // A huge grid is a memory problem, not an allocation.
  std::string huge = rec;
  // 0xFEFE is 65278 in both directions, over four thousand million points. 0xFFFF would not do
  // here, since it marks a thinned grid.
  huge[8 + 28 + 6] = huge[8 + 28 + 7] = huge[8 + 28 + 8] = huge[8 + 28 + 9] = static_cast<char>(0xFE);
  EXPECT_EQ(decode(huge, r), 8);
  EXPECT_EQ(r->message, "memory problems");
  delete r;

  // Thinned grid without a row list: no points, then the count check.
  std::string thin = rec;
  thin[8 + 28 + 6] = thin[8 + 28 + 7] = static_cast<char>(0xFF);
  EXPECT_EQ(decode(thin, r), 15);
  delete r;
}

TEST(GribDecode, RecordSelectionAndFailures) {
  TempDir dir;
  const std::string rec = MinimalRecord();
  WriteFile(dir / "three.grb", rec + rec + rec);

  DecodeRun third(dir / "three.grb");
  third.opt().DecodeMode = DecodeRecord;
  third.opt().OutputType = OutputText;
  third.opt().SelectedRecord = 3;
  EXPECT_EQ(third.Run(), 0);
  EXPECT_EQ(third.d.summary.RecordCount, 3);
  EXPECT_EQ(third.d.summary.ConstantGrid, 0);  // record 1 never seen: reference 0 x 0
  // Records 1 and 2 are counted but not listed, so the only line starts with record 3 at byte 2 *
  // 87 = 174.
  EXPECT_EQ(third.Memo(), std::string("3:") + std::to_string(2 * rec.size()) +
                              ":d=24060112:UGRD:kpds5=33:kpds6=1:kpds7=0:TR=0:P1=0:P2=0:TimeU=1:sfc:anl:NAve=0\n");

  DecodeRun beyond(dir / "three.grb");
  beyond.opt().DecodeMode = DecodeRecord;
  beyond.opt().OutputType = OutputText;
  // The file has three records. Asking for the one just after the last and asking for one further
  // on end with the same result but different messages, hence the separate run for record 4.
  beyond.opt().SelectedRecord = 5;
  EXPECT_EQ(beyond.Run(), 8);
  EXPECT_EQ(beyond.message, "ran out of data or bad file");

  DecodeRun fourth(dir / "three.grb");
  fourth.opt().DecodeMode = DecodeRecord;
  fourth.opt().OutputType = OutputText;
  fourth.opt().SelectedRecord = 4;
  EXPECT_EQ(fourth.Run(), 8);
  EXPECT_EQ(fourth.message, "missing GRIB record(s)");

  DecodeRun missing(dir / "none.grb");
  EXPECT_EQ(missing.Run(), 7);
  EXPECT_EQ(missing.message, "could not open file: " + (dir / "none.grb"));

  DecodeRun noDump(dir / "three.grb");
  noDump.All(OutputText).opt().DumpFileName = dir / "no/such/folder/dump";
  EXPECT_EQ(noDump.Run(), 8);
  EXPECT_EQ(noDump.message, "could not open dump file: the folder does not exist");
  EXPECT_EQ(noDump.Errors(), "could not open dump file: the folder does not exist\r\n");

  // A folder in the dump's place (refused for root too).
  std::filesystem::create_directory(dir / "folder.dat");
  DecodeRun folder(dir / "three.grb");
  folder.All(OutputText).opt().DumpFileName = dir / "folder.dat";
  EXPECT_EQ(folder.Run(), 8);
  EXPECT_EQ(folder.message, "could not open dump file: no access (a folder has its name)");

  // A full disk is a failure, not a success.
  DecodeRun full(dir / "three.grb");
  // The device can be opened but refuses every write, so the failure shows up while writing, not
  // when the dump is opened.
  full.All(OutputText).opt().DumpFileName = "/dev/full";
  EXPECT_EQ(full.Run(), 8);
  EXPECT_EQ(full.message, "error writing /dev/full: the disk is full");
  EXPECT_EQ(full.Errors(), "error writing /dev/full: the disk is full\r\n");

  // Append mode adds to the dump.
  DecodeRun first(dir / "three.grb");
  first.All(OutputText).opt().DumpFileName = dir / "appended";
  first.Run();
  const size_t once = first.Dump().size();
  DecodeRun again(dir / "three.grb");
  again.All(OutputText).opt().DumpFileName = dir / "appended";
  // The first run must have finished by now, as this one adds to the file it left behind.
  again.opt().Append = true;
  again.Run();
  EXPECT_EQ(ReadFile(dir / "appended").size(), 2 * once);
}

// Calls GribGridSize directly with hand-made sections, one grid type after another. The same bds
// is changed step by step and never reset, so the order of the calls matters.
TEST(GribDecode, GridSizeByRepresentation) {
  GribContext ctx;
  ErrorFile ef;
  TempDir dir;
  ef.Open(dir / "e.txt");
  ctx.errorFile = &ef;
  // Makes a 64-byte GDS of the given type, with nx and ny as 16-bit big-endian numbers.
  auto gds = [](int type, int nx, int ny) {
    std::vector<uint8_t> g(64, 0);
    g[2] = 64;
    g[4] = 33;  // PV: row list at octet 33
    g[5] = static_cast<uint8_t>(type);
    g[6] = static_cast<uint8_t>(nx >> 8);
    g[7] = static_cast<uint8_t>(nx);
    g[8] = static_cast<uint8_t>(ny >> 8);
    g[9] = static_cast<uint8_t>(ny);
    return g;
  };
  std::vector<uint8_t> bds(31, 0);
  bds[2] = 31;
  bds[10] = 16;  // 16 bits: (31 - 15) * 8 / 16 + 1 = 9 coefficients
  int32_t nx, ny;
  int64_t nxny;
  auto g = gds(0, 65535, 3);
  // Octet 33 is index 32, and each row length takes two bytes, so these are the low bytes of the
  // three entries. An nx of 65535 makes the function add them up: 4 + 5 + 6 = 15.
  g[33] = 4;
  g[35] = 5;
  g[37] = 6;  // rows 4, 5, 6
  GribGridSize(ctx, Bytes{g.data(), g.size()}, Bytes{bds.data(), bds.size()}, nx, ny, nxny);
  EXPECT_EQ(std::vector<int64_t>({nx, ny, nxny}), std::vector<int64_t>({-1, 3, 15}));
  g[4] = 255;  // no row list
  GribGridSize(ctx, Bytes{g.data(), g.size()}, Bytes{bds.data(), bds.size()}, nx, ny, nxny);
  EXPECT_EQ(nxny, 0);
  g = gds(50, 20, 20);
  GribGridSize(ctx, Bytes{g.data(), g.size()}, Bytes{bds.data(), bds.size()}, nx, ny, nxny);
  // The 20 x 20 in the GDS plays no part for this type; the count comes from the length of the
  // data section.
  EXPECT_EQ(std::vector<int64_t>({nx, ny, nxny}), std::vector<int64_t>({9, 1, 9}));
  bds[10] = 0;  // no division by zero
  GribGridSize(ctx, Bytes{g.data(), g.size()}, Bytes{bds.data(), bds.size()}, nx, ny, nxny);
  // The packed part contributes nothing, which leaves the 1 that the formula adds.
  EXPECT_EQ(nxny, 1);
  // This flag bit marks complex packing, for which no dimensions can be given.
  bds[3] = 0x40;
  GribGridSize(ctx, Bytes{g.data(), g.size()}, Bytes{bds.data(), bds.size()}, nx, ny, nxny);
  EXPECT_EQ(std::vector<int64_t>({nx, ny}), std::vector<int64_t>({-1, -1}));
  g = gds(192, 0, 0);
  g[12] = 10;  // nd 10
  g[15] = 3;   // ni 3
  GribGridSize(ctx, Bytes{g.data(), g.size()}, Bytes{bds.data(), bds.size()}, nx, ny, nxny);
  // The count is nd * (ni + 1)^2 = 10 * 4^2 = 160. bds still has the complex flag and 0 bits, so
  // this size rests on the GDS alone.
  EXPECT_EQ(std::vector<int64_t>({nx, ny, nxny}), std::vector<int64_t>({160, 1, 160}));
  g = gds(3, 65535, 65535);  // 64-bit product
  GribGridSize(ctx, Bytes{g.data(), g.size()}, Bytes{bds.data(), bds.size()}, nx, ny, nxny);
  // 65535 * 65535 is 4294836225, beyond what 32 bits with a sign can hold. For this type 65535 is
  // a plain size, not the mark of a thinned grid, and the product is not cut to MaxGridPoints
  // here.
  EXPECT_EQ(nxny, int64_t{65535} * 65535);
  ef.Close();
  EXPECT_EQ(ReadFile(dir / "e.txt"),
            "inconsistent harmonic BDS\r\n*** Complex packing not supported by teglar ***\r\n");
}

namespace {
// A record of nx x ny points, 0 bits per value: every point is the reference
// value 2.5 (IBM float 41 28 00 00).
std::string ConstantRecord(int nx, int ny) {
  std::string rec = MinimalRecord();
  const size_t gds = 8 + 28, bds = gds + 32;
  rec[gds + 6] = static_cast<char>(nx >> 8);
  rec[gds + 7] = static_cast<char>(nx);
  rec[gds + 8] = static_cast<char>(ny >> 8);
  rec[gds + 9] = static_cast<char>(ny);
  rec.erase(bds + 11, 4);  // no packed data
  rec[bds + 2] = 11;
  // 0x41 stands for a factor of 16 and 0x28 for the fraction 40/256, so the value is 16 * 0.15625
  // = 2.5.
  rec[bds + 6] = 0x41;
  rec[bds + 7] = 0x28;
  rec[bds + 10] = 0;
  // Writing the low byte is enough, because 83 fits in it and the two upper length bytes are
  // already zero.
  rec[6] = static_cast<char>(rec.size());
  return rec;
}
}  // namespace

// A constant field is written from its one value; a grid beyond 2^24 points
// (the largest the forecast store takes, or one whose size overflows) is
// refused as a memory problem before any value is written.
TEST(GribDecode, ConstantFieldsAndTheGridLimit) {
  TempDir dir;
  struct Case {
    int nx, ny;
    int32_t output;
    // Sends the dump to /dev/null, so that a field of 2^24 points needs no disk space.
    bool toNull;
    int32_t result;
    const char* message;
  };
  // Zorvant's forecast store takes at most 2^24 nodes a record.
  EXPECT_EQ(MaxGridPoints, int64_t{1} << 24);
  const Case cases[] = {
      {3, 2, OutputText, false, 0, "no errors"},
      {3, 2, OutputBin, false, 0, "no errors"},
      {4096, 4096, OutputBin, true, 0, "no errors"},  // exactly 2^24 points
      {4096, 4097, OutputText, true, 8, "memory problems"},
      {8192, 8192, OutputText, false, 8, "memory problems"},  // 2^26 points from 83 bytes
      {16384, 16384, OutputIeee, true, 8, "memory problems"},  // 2^28 points from 83 bytes
      {65534, 65534, OutputText, true, 8, "memory problems"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.nx) + " x " + std::to_string(c.ny));
    WriteFile(dir / "c.grb", ConstantRecord(c.nx, c.ny));
    DecodeRun run(dir / "c.grb");
    run.All(c.output);
    if (c.toNull) run.opt().DumpFileName = "/dev/null";
    EXPECT_EQ(run.Run(), c.result);
    EXPECT_EQ(run.message, c.message);
    EXPECT_EQ(run.Errors(), c.result == 0 ? "" : std::string(c.message) + "\r\n");
    if (c.toNull) {
      // A refused dump is taken back only where it is a file of its own.
      EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
      // Nothing can be read back from the null device, so the checks of the dump's content are
      // left out.
      continue;
    }
    if (c.result != 0) {
      EXPECT_EQ(run.Dump(), "");
    } else if (c.output == OutputText) {
      EXPECT_EQ(run.Dump(), "3 2\r\n2.5\r\n2.5\r\n2.5\r\n2.5\r\n2.5\r\n2.5\r\n");
    } else {
      const std::string dump = run.Dump();
      // Four bytes stand before and four after the 6 values of 4 bytes, 32 in all. The value read
      // below is the last one, at offset 4 + 5 * 4 = 24.
      ASSERT_EQ(dump.size(), 4u + 6 * 4 + 4);
      float v = 0;
      std::memcpy(&v, dump.data() + 4 + 5 * 4, 4);
      EXPECT_EQ(v, 2.5f);
    }
  }

  // A 1 x 1 grid whose 10 MB data section holds 84 M one-bit values: the
  // count taken from the data is held to the same limit.
  {
    std::string rec = ConstantRecord(1, 1);
    const size_t bds = 8 + 28 + 32, data = 10u << 20;
    rec.insert(bds + 11, std::string(data, '\x55'));
    // 10485771 still fits the 24-bit length field, as does the whole record at 10485843 bytes.
    const size_t bdsLength = 11 + data;
    rec[bds] = static_cast<char>(bdsLength >> 16);
    rec[bds + 1] = static_cast<char>(bdsLength >> 8);
    rec[bds + 2] = static_cast<char>(bdsLength);
    // One bit per value turns the 10485760 data bytes into 83886080 values, far above 2^24, while
    // the grid still claims a single point. A check of the grid size alone would let this through.
    rec[bds + 10] = 1;
    rec[4] = static_cast<char>(rec.size() >> 16);
    rec[5] = static_cast<char>(rec.size() >> 8);
    rec[6] = static_cast<char>(rec.size());
    WriteFile(dir / "big.grb", rec);
    DecodeRun run(dir / "big.grb");
    run.All(OutputText);
    EXPECT_EQ(run.Run(), 8);
    EXPECT_EQ(run.message, "memory problems");
    EXPECT_EQ(run.Dump(), "");
    const std::string errors = run.Errors();
    EXPECT_NE(errors.find("two values of nxny 1 " + std::to_string(int64_t{data} * 8)), std::string::npos) << errors;
    EXPECT_TRUE(errors.ends_with("memory problems\r\n")) << errors;
  }

  // The diagnostic inventory's min/max of a constant field.
  WriteFile(dir / "c.grb", ConstantRecord(3, 2));
  DecodeRun diag(dir / "c.grb");
  diag.opt().DecodeMode = DecodeInventory;
  diag.opt().Verbosity = 2;
  EXPECT_EQ(diag.Run(), 0);
  EXPECT_NE(diag.Memo().find("  min/max data 2.5 2.5  num bits 0"), std::string::npos) << diag.Memo();
}

// Triangular grids from 24-bit fields: the size is computed without
// overflow and marked beyond the limit.
TEST(GribDecode, TriangularGridSizeIsOverflowChecked) {
  GribContext ctx;
  std::vector<uint8_t> bds(11, 0);
  bds[2] = 11;
  struct Case {
    // Both numbers are 24-bit big-endian, and the top bit of the first byte is a sign: 0x80 0 5 is
    // -5.
    uint8_t nd[3], ni[3];
    int64_t nxny;
  };
  const Case cases[] = {
      {{0, 0, 10}, {0, 0, 3}, 160},
      {{0x7F, 0xFF, 0xFF}, {0x7F, 0xFF, 0xFF}, MaxGridPoints + 1},  // (2^23)^2 * (2^23 - 1)
      {{0, 0, 1}, {0, 0x10, 0}, MaxGridPoints + 1},                 // 4097^2
      {{0, 0, 1}, {0, 0x0F, 0xFF}, MaxGridPoints},                  // 4096^2
      {{0x80, 0, 5}, {0, 0, 3}, MaxGridPoints + 1},                 // nd -5
      {{0, 0, 0}, {0x7F, 0xFF, 0xFF}, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> g(32, 0);
    g[2] = 32;
    g[5] = 192;
    std::memcpy(&g[10], c.nd, 3);
    std::memcpy(&g[13], c.ni, 3);
    int32_t nx = 0, ny = 0;
    int64_t nxny = 0;
    GribGridSize(ctx, Bytes{g.data(), g.size()}, Bytes{bds.data(), bds.size()}, nx, ny, nxny);
    EXPECT_EQ(nxny, c.nxny);
    // A size beyond the limit sets nx to -1; otherwise the whole field is one row, so nx equals
    // the count and ny is 1.
    EXPECT_EQ(nx, c.nxny > MaxGridPoints ? -1 : c.nxny);
    EXPECT_EQ(ny, 1);
  }
}

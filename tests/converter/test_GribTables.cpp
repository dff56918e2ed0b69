// Parameter tables: the choice per record, the once-per-run notes and "gribtab".
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "LineEndRule.h"
#include "decoder/AeolyxIni.h"
#include "decoder/GribTables.h"
#include "decoder/TextLines.h"

using namespace grib;

namespace {
// Indexes start at 0 while GRIB octets start at 1, so p[8] is octet 9. The default process 81
// matters: for centre 7 the process number helps to choose between the operational and the
// reanalysis table.
std::vector<uint8_t> Pds(int centre, int version, int param, int sub = 0, int process = 81) {
  std::vector<uint8_t> p(28, 0);
  p[2] = 28;
  p[3] = static_cast<uint8_t>(version);
  p[4] = static_cast<uint8_t>(centre);
  p[5] = static_cast<uint8_t>(process);
  p[8] = static_cast<uint8_t>(param);
  p[25] = static_cast<uint8_t>(sub);
  return p;
}
// Hands over the vector's own pointer and size. A temporary such as Pds(...) lives until the end
// of the full expression, so the result may be passed straight to a call but must not be kept in a
// variable.
Bytes B(const std::vector<uint8_t>& v) { return Bytes{v.data(), v.size()}; }

// Reads in binary so that CR LF pairs reach the comparison unchanged. A file that cannot be opened
// gives an empty string.
std::string ReadAll(const std::string& path) {
  std::string s;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
  }
  return s;
}

// Ties a context to an error file of its own, so each test sees only its own notes. ctx keeps a
// pointer to the member ef; a copied or moved object would still point at the old one.
struct TableRun {
  GribContext ctx;
  ErrorFile ef;
  std::string path;
  explicit TableRun(const std::string& name) : path(::testing::TempDir() + name) {
    ef.Open(path);
    ctx.errorFile = &ef;
  }
  std::string Errors() {
    // The file is closed before it is read so that buffered notes are on disk. Call this last,
    // after all the lookups whose notes should be in the text.
    ef.Close();
    return ReadAll(path);
  }
};

// Points GRIBTAB at a file of this process for the test's duration: tests
// run side by side share the temporary folder.
struct GribtabFile {
  // The object must exist before the first table lookup of the test, since the lookup finds the
  // file through the environment variable.
  std::string path;
  explicit GribtabFile(const std::string& text)
      : path(::testing::TempDir() + "gribtab_test_" + std::to_string(::getpid())) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    setenv("GRIBTAB", path.c_str(), 1);
  }
  ~GribtabFile() {
    // The variable is removed, not set back to an earlier value, so later tests in this process
    // start without a user table.
    unsetenv("GRIBTAB");
    std::remove(path.c_str());
  }
};
}  // namespace

TEST(GribTables, TellingRows) {
  // Tables are reached through functions, so each row stores a function pointer and the entry
  // number n. Rows without a parameter still have a name made of "var" and the number, such as
  // var255, and a description.
  struct Case {
    const ParameterTable& (*table)();
    int n;
    const char *name, *description;
  } cases[] = {
      {Table_ncep_opn, 1, "PRES", "Pressure [Pa]"},
      {Table_ncep_opn, 11, "TMP", "Temp. [K]"},
      {Table_ncep_opn, 33, "UGRD", "u wind [m/s]"},
      {Table_ncep_opn, 34, "VGRD", "v wind [m/s]"},
      {Table_ncep_opn, 61, "APCP", "Total precipitation [kg/m^2]"},
      {Table_ncep_opn, 255, "var255", "undefined"},
      {Table_ncep_rean, 10, "HVAR", "Variance of height [m^2]"},
      {Table_ncep_rean, 33, "UGRD", "u wind [m/s]"},
      {Table_ncep_128, 33, "UGRD", "u wind [m/s]"},
      {Table_ncep_128, 0, "var0", "undefined"},
      {Table_ecmwf_128, 165, "10U", "10 metre U wind component [m s**-1]"},
      {Table_ecmwf_128, 255, "var255", "Indicates a missing value"},
      {Table_ecmwf_128, 0, "var0", "undefined"},
      {Table_dwd_2, 33, "U", "u-component (zonal) of wind [m/s]"},
      {Table_dwd_2, 34, "V", "v-component (merdional) of wind [m/s]"},
      {Table_cptec_254, 33, "uvel", "ZONAL WIND (U) [m/s]"},
      {Table_cptec_254, 34, "vvel", "MERIDIONAL WIND (V) [m/s]"},
  };
  for (const Case& c : cases) {
    // STREQ compares the characters; the entries hold C strings, for which EXPECT_EQ would compare
    // addresses.
    EXPECT_STREQ(c.table().entries[c.n].name, c.name) << c.n;
    EXPECT_STREQ(c.table().entries[c.n].description, c.description) << c.n;
  }
}

TEST(GribTables, SelectionAndNotes) {
  TableRun run("tables_err.txt");
  GribContext& ctx = run.ctx;
  // Comparing addresses works because each table function returns a reference to the same object
  // on each call. In this and the next row only the process number differs, 81 against 80, and
  // that alone switches the table.
  EXPECT_EQ(&SelectParameterTable(ctx, B(Pds(7, 2, 33, 0, 81))), &Table_ncep_opn());
  EXPECT_EQ(&SelectParameterTable(ctx, B(Pds(7, 2, 33, 0, 80))), &Table_ncep_rean());
  EXPECT_EQ(&SelectParameterTable(ctx, B(Pds(7, 1, 33, 0, 180))), &Table_ncep_rean());
  // Subcentre 1 leads to the reanalysis table even with the default process 81, which gave the
  // operational table above.
  EXPECT_EQ(&SelectParameterTable(ctx, B(Pds(7, 3, 33, 1))), &Table_ncep_rean());
  // For centre 7 the table version matters too: 129 has a table of its own, while 132 shares the
  // reanalysis table.
  EXPECT_EQ(&SelectParameterTable(ctx, B(Pds(7, 129, 200))), &Table_ncep_129());
  EXPECT_EQ(&SelectParameterTable(ctx, B(Pds(7, 132, 10))), &Table_ncep_rean());
  EXPECT_EQ(&SelectParameterTable(ctx, B(Pds(98, 128, 165))), &Table_ecmwf_128());
  EXPECT_EQ(&SelectParameterTable(ctx, B(Pds(146, 203, 1))), &Table_dwd_203());
  EXPECT_EQ(&SelectParameterTable(ctx, B(Pds(46, 254, 33))), &Table_cptec_254());
  EXPECT_EQ(&SelectParameterTable(ctx, B(Pds(85, 2, 11))), &Table_ncep_opn());  // no warning
  // Centre 85 has no table 9, so the operational table stands in and a note is written. The next
  // record, parameter 200 of table 2, gets the same table and adds no further note.
  EXPECT_EQ(&SelectParameterTable(ctx, B(Pds(85, 9, 11))), &Table_ncep_opn());
  EXPECT_EQ(&SelectParameterTable(ctx, B(Pds(85, 2, 200))), &Table_ncep_opn());
  // The name and description calls choose the table themselves from the same PDS, so they need no
  // earlier selection.
  EXPECT_EQ(ParameterShortName(ctx, B(Pds(98, 128, 165))), "10U");
  EXPECT_EQ(ParameterDescription(ctx, B(Pds(7, 2, 34))), "v wind [m/s]");
  // The reanalysis table was chosen four times above, yet its note appears once. The order of the
  // notes follows the order of the calls.
  EXPECT_EQ(run.Errors(),
            "Using NCEP reanalysis table, see -ncep_opn, -ncep_rean options\r\n"
            "\r\nUndefined parameter table (center 85-0 table 9), using NCEP-opn\r\n");

  GribContext opn;
  // Process 80 led to the reanalysis table under the default options. Choices 3 and 1 both
  // override that and give the operational table.
  opn.options.NcepTableChoice = 3;
  EXPECT_EQ(&SelectParameterTable(opn, B(Pds(7, 2, 33, 0, 80))), &Table_ncep_opn());
  opn.options.NcepTableChoice = 1;
  EXPECT_EQ(&SelectParameterTable(opn, B(Pds(7, 2, 33, 0, 80))), &Table_ncep_opn());
}

TEST(GribTables, UserTableWithWildcardBlock) {
  GribtabFile tab("-1:-1:-1:-1\r\n33:UU:my u wind [m/s]\r\n33x\r\n300:XX:out of range\r\n");
  // The file's header has -1 in all its fields and so matches any centre, subcentre and table.
  // Below it stand one good row, one row without a colon and one with a number beyond the 256
  // entries.
  TableRun run("gribtab_err.txt");
  const ParameterTable& t = SelectParameterTable(run.ctx, B(Pds(85, 2, 33)));
  EXPECT_STREQ(t.entries[33].name, "UU");
  EXPECT_STREQ(t.entries[33].description, "my u wind [m/s]");
  // Entries that the block does not mention are filled with a default name and description, not
  // left empty.
  EXPECT_STREQ(t.entries[34].name, "var34");
  EXPECT_STREQ(t.entries[34].description, "undefined");
  // Another centre is served from the same block without a reread.
  EXPECT_EQ(&SelectParameterTable(run.ctx, B(Pds(60, 5, 33))), &t);
  // Only the row without a colon is noted; the row numbered 300 is dropped silently.
  EXPECT_EQ(run.Errors(), "illegal gribtab line:33x\r\n");
}

TEST(GribTables, UserTableBlocksAndBadHeaders) {
  // The line is 408 characters long, of which the 8 of "34:LONG:" come before the description.
  std::string longLine = "34:LONG:" + std::string(400, 'x') + "\n";
  GribtabFile tab("-1:85\n-1:85:0:2\n33:A85:first\n33:B85:second\n" + longLine + "-1:86:-1:-1\n33:U86:u\n");
  TableRun run("gribtab_err2.txt");
  // The first header lacks two fields and is skipped with a note; the second matches centre 85,
  // subcentre 0, table 2 exactly. Of the two rows for entry 33 the later one wins.
  EXPECT_EQ(LoadUserParameterTable(run.ctx, 85, 0, 2), 1);
  EXPECT_STREQ(run.ctx.user.table.entries[33].name, "B85");
  // A line is cut to 299 characters, so 299 - 8 = 291 of the 400 remain. The 109 left over are not
  // taken for a line of their own: no note about them appears below.
  EXPECT_EQ(std::string(run.ctx.user.table.entries[34].description).size(), 299u - 8u);
  // Subcentre 4 and table 9 match through the two -1 fields of the block for centre 86.
  EXPECT_EQ(LoadUserParameterTable(run.ctx, 86, 4, 9), 1);
  EXPECT_STREQ(run.ctx.user.table.entries[33].name, "U86");
  // Entry 34 held the long text of centre 85; a new block must not inherit rows from the one
  // before it.
  EXPECT_STREQ(run.ctx.user.table.entries[34].name, "var34");
  // No block fits centre 87, so the result is 0, but the state is 1 and not the 3 that a file
  // which cannot be opened gives.
  EXPECT_EQ(LoadUserParameterTable(run.ctx, 87, 0, 2), 0);
  EXPECT_EQ(run.ctx.user.state, 1);
  // Each of the three loads meets the bad header again, so the note comes three times; it is not
  // held to once per run.
  EXPECT_EQ(run.Errors(), std::string("illegal gribtab center/subcenter/ptable line: -1:85\r\n") +
                              "illegal gribtab center/subcenter/ptable line: -1:85\r\n" +
                              "illegal gribtab center/subcenter/ptable line: -1:85\r\n");
}

TEST(GribTables, NoUserFile) {
  // Set by hand because GribtabFile would create the file, and here the path must fail to open.
  setenv("GRIBTAB", "/nonexistent/gribtab", 1);
  GribContext ctx;
  EXPECT_EQ(LoadUserParameterTable(ctx, 85, 0, 2), 0);
  EXPECT_EQ(ctx.user.state, 3);
  unsetenv("GRIBTAB");
}

// The converter's readers take the line ends Zorvant's readers take: the
// same table of cases runs against both programs.
TEST(GribTables, ReadersTakeEveryLineEnd) {
  const std::string path = ::testing::TempDir() + "lines_test.txt";
  // Opening with "wb" empties the file first, so each case replaces the text of the one before.
  // Binary mode keeps the line ends exactly as given.
  auto write = [&path](const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  };
  // The gribtab reader, line by line.
  lineend::ExpectRule([&](const std::string& text) {
    write(text);
    std::vector<std::string> lines;
    FILE* f = std::fopen(path.c_str(), "rb");
    std::string line;
    while (ReadTextLine(f, line)) lines.push_back(line);
    std::fclose(f);
    return lines;
  });
  // The summary INI file's reader: what it read comes back one line each.
  lineend::ExpectRule([&](const std::string& text) {
    write(text);
    aeolyx::IniText ini;
    ini.Load(path);
    std::vector<std::string> lines;
    const std::string all = ini.Text();
    // Text() ends its lines with CR LF whatever the file used, so cutting there gives back the
    // lines as read. Stepping by 2 skips the pair, and a blank line comes out as an empty string.
    for (size_t at = 0, crlf; (crlf = all.find("\r\n", at)) != std::string::npos; at = crlf + 2)
      lines.push_back(all.substr(at, crlf - at));
    return lines;
  });
  lineend::ExpectRule([](const std::string& text) { return SplitLines(text); });
  std::remove(path.c_str());

  // A gribtab and a summary saved with lone CRs.
  GribtabFile tab("-1:-1:-1:-1\r33:UU:my u wind [m/s]\r34:VV:my v wind [m/s]\r");
  TableRun run("gribtab_cr_err.txt");
  // Header and rows are separated by CR alone. If CR did not end a line, the whole file would be
  // one header line and no row would be found.
  const ParameterTable& t = SelectParameterTable(run.ctx, B(Pds(85, 2, 33)));
  EXPECT_STREQ(t.entries[33].name, "UU");
  EXPECT_STREQ(t.entries[33].description, "my u wind [m/s]");
  EXPECT_STREQ(t.entries[34].description, "my v wind [m/s]");
  EXPECT_EQ(run.Errors(), "");
  write("[grib]\rconst=1\rnrec=2\r[zorvant]\rkept=yes\r");
  aeolyx::IniText ini;
  ini.Load(path);
  EXPECT_EQ(ini.ReadString("grib", "nrec", ""), "2");
  // The value was read before the section goes. Afterwards the other section must be intact, and a
  // lookup in the erased one must return the default, here "none".
  ini.EraseSection("grib");
  EXPECT_EQ(ini.ReadString("zorvant", "kept", ""), "yes");
  EXPECT_EQ(ini.ReadString("grib", "nrec", "none"), "none");

  // Headers as Zorvant's reader finds them: a comment after the header, a
  // doubled bracket, a name with a bracket of its own.
  const struct {
    // In some of these headers the first closing bracket ends the name, in others it belongs to
    // the name. A rule that always took the first or always the last bracket would fail one row or
    // another.
    const char* header;
    const char* name;
  } headers[] = {{"[download] ; named [2024]", "download"},
                 {"[download]]", "download"},
                 {"  [ download ]\t# x", "download"},
                 {"[chart].png]", "chart].png"},
                 {"[chart [1].png]", "chart [1].png"}};
  for (const auto& h : headers) {
    SCOPED_TRACE(h.header);
    write(std::string(h.header) + "\r\ngribfile=Atlantic.wind.grb.bz2\r\n[grib]\r\nnrec=1\r\n");
    aeolyx::IniText summary;
    summary.Load(path);
    EXPECT_EQ(summary.ReadString(h.name, "gribfile", ""), "Atlantic.wind.grb.bz2");
    summary.EraseSection("grib");
    // Erasing [grib] must leave the other header exactly as it was typed, comment and doubled
    // bracket included, and not rebuild it from the parsed name.
    EXPECT_EQ(summary.Text(), std::string(h.header) + "\r\ngribfile=Atlantic.wind.grb.bz2\r\n");
  }
  std::remove(path.c_str());
}

// A gribtab or summary saved by an editor that starts the file with a UTF-8
// byte-order mark reads as without it, as Zorvant's INI reader reads it.
TEST(GribTables, AByteOrderMarkIsNotPartOfTheFirstLine) {
  const char* const kBom = "\xEF\xBB\xBF";
  for (const char* end : {"\n", "\r\n", "\r"}) {
    // PrintToString shows the control characters as escapes; printed raw, a CR would spoil the
    // failure message.
    SCOPED_TRACE(testing::PrintToString(std::string(end)));
    const std::string e = end;
    // The inner parentheses build a std::string first, since two character pointers cannot be
    // added. The header asks for centre 78, subcentre 98 and table 128, which the PDS below
    // supplies in a different argument order.
    GribtabFile tab(kBom + ("-1:78:98:128" + e + "167:T2:my 2 m temperature [K]" + e));
    TableRun run("gribtab_bom_err.txt");
    // Read twice: the second table asked for rewinds the file.
    for (int pass = 0; pass < 2; ++pass) {
      const ParameterTable& t = SelectParameterTable(run.ctx, B(Pds(78, 128, 167, 98)));
      EXPECT_STREQ(t.entries[167].name, "T2");
      EXPECT_STREQ(t.entries[167].description, "my 2 m temperature [K]");
      // Table 172 has no block here, so asking for it makes the next pass look up table 128
      // afresh, with the mark again at the start of the file.
      SelectParameterTable(run.ctx, B(Pds(78, 172, 167, 98)));
    }

    const std::string path = ::testing::TempDir() + "bom_test.INI";
    FILE* f = std::fopen(path.c_str(), "wb");
    const std::string text = kBom + ("[grib]" + e + "nrec=9" + e + "[mine]" + e + "kept=yes" + e);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    aeolyx::IniText ini;
    ini.Load(path);
    EXPECT_EQ(ini.ReadString("grib", "nrec", ""), "9");
    // With the section erased and written anew, it lands at the end after a blank line. [mine] is
    // then the first line, and the text must neither begin with the mark nor keep the old line
    // ends.
    ini.EraseSection("grib");
    ini.WriteString("grib", "nrec", "2");
    EXPECT_EQ(ini.Text(), "[mine]\r\nkept=yes\r\n\r\n[grib]\r\nnrec=2\r\n");
    std::remove(path.c_str());
  }
}

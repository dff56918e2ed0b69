/*
 * Finds the parameter table that fits a record and reads the parameter's name and description from
 * it. The choice goes by the centre, sub-centre, process and table version in the PDS: first the
 * NCEP rules, then the built-in rows, then the user's file, and at last the NCEP opn table. The
 * context carries the state between records: the open user file, the section last searched for,
 * and flags that keep the notes from being repeated.
 */
#include "decoder/GribTables.h"

#include <charconv>
#include <cstdlib>
#include <vector>

#include "decoder/GribFormat.h"
#include "decoder/TextLines.h"

namespace grib {

const BuiltInTableRow BuiltInParameterTables[] = {
    {7, -1, 128, Table_ncep_128},   {7, -1, 129, Table_ncep_129},   {7, -1, 130, Table_ncep_130},
    {7, -1, 131, Table_ncep_131},   {7, -1, 132, Table_ncep_rean},  {98, -1, 128, Table_ecmwf_128},
    {98, -1, 129, Table_ecmwf_129}, {98, -1, 130, Table_ecmwf_130}, {98, -1, 131, Table_ecmwf_131},
    {98, -1, 140, Table_ecmwf_140}, {98, -1, 150, Table_ecmwf_150}, {98, -1, 151, Table_ecmwf_151},
    {98, -1, 160, Table_ecmwf_160}, {98, -1, 170, Table_ecmwf_170}, {98, -1, 172, Table_ecmwf_172},
    {98, -1, 180, Table_ecmwf_180}, {98, -1, 190, Table_ecmwf_190}, {78, 146, 2, Table_dwd_2},
    {78, 146, 201, Table_dwd_201},  {78, 146, 202, Table_dwd_202},  {78, 146, 203, Table_dwd_203},
    {78, 146, 204, Table_dwd_204},  {78, 146, 205, Table_dwd_205},  {46, -1, 254, Table_cptec_254},
};
const int BuiltInParameterTableCount =
    static_cast<int>(sizeof BuiltInParameterTables / sizeof BuiltInParameterTables[0]);

// A table is always returned, so callers need no test for failure. The built-in rows come before
// the user file, which therefore cannot replace them or the NCEP versions up to 3.
const ParameterTable& SelectParameterTable(GribContext& ctx, Bytes pds) {
  const int32_t version = pds.Octet(4), centre = pds.Octet(5), process = pds.Octet(6);
  const int32_t subCentre = pds.Octet(26);
  if (centre == 7 && version <= 3) {
    if (subCentre == 1) return Table_ncep_rean();
    // For these records the octets do not settle which table was meant, so the option decides: 3
    // and 2 choose silently, while 1 (opn) and other values (reanalysis) also write the note, once
    // per context.
    if (subCentre == 0 && (process == 80 || process == 180) && (version == 1 || version == 2)) {
      switch (ctx.options.NcepTableChoice) {
        case 3: return Table_ncep_opn();
        case 2: return Table_ncep_rean();
        default: {
          const bool opn = ctx.options.NcepTableChoice == 1;
          if (!ctx.ncepNoteWritten) {
            ctx.ncepNoteWritten = true;
            ctx.Error(std::string("Using NCEP ") + (opn ? "opn" : "reanalysis") +
                      " table, see -ncep_opn, -ncep_rean options\n");
          }
          return opn ? Table_ncep_opn() : Table_ncep_rean();
        }
      }
    }
    return Table_ncep_opn();
  }
  for (int i = 0; i < BuiltInParameterTableCount; ++i) {
    const BuiltInTableRow& row = BuiltInParameterTables[i];
    // An altCentre of -1 never matches, because centre comes from an octet and is 0 to 255.
    if ((row.centre == centre || row.altCentre == centre) && row.version == version) return row.table();
  }
  if (LoadUserParameterTable(ctx, centre, subCentre, version) == 1) return ctx.user.table;
  // The fallback is reported once per context, and not for parameters below 128 in versions up to
  // 3, which are the internationally shared ones.
  if ((version > 3 || pds.Octet(9) >= 128) && !ctx.undefinedTableWritten) {
    ctx.undefinedTableWritten = true;
    ctx.Error("\nUndefined parameter table (center " + fmt::Int(centre) + "-" + fmt::Int(subCentre) + " table " +
              fmt::Int(version) + "), using NCEP-opn\n");
  }
  return Table_ncep_opn();
}

// Octet 9 indexes the 256 entries directly; a PDS too short to have it reads as parameter 0.
std::string ParameterShortName(GribContext& ctx, Bytes pds) {
  return SelectParameterTable(ctx, pds).entries[pds.Octet(9)].name;
}

std::string ParameterDescription(GribContext& ctx, Bytes pds) {
  return SelectParameterTable(ctx, pds).entries[pds.Octet(9)].description;
}

namespace {
constexpr size_t kMaxLine = 299;

// One line of at most 299 characters (the rest of a longer line is dropped),
// without its line end; false at the end of the file.
bool ReadLine(std::FILE* f, std::string& line) { return ReadTextLine(f, line, kMaxLine); }

// Leading integer as "%d" reads it (blanks skipped); false when none.
bool LeadingInt(const std::string& s, size_t& pos, int32_t& v) {
  while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
  // from_chars accepts no plus sign, so it is stepped over here. On failure pos goes back to this
  // place, after the blanks.
  size_t start = pos;
  if (pos < s.size() && s[pos] == '+') ++pos;
  auto r = std::from_chars(s.data() + pos, s.data() + s.size(), v);
  if (r.ec != std::errc()) {
    pos = start;
    return false;
  }
  pos = static_cast<size_t>(r.ptr - s.data());
  return true;
}

bool IsHeader(const std::string& line) {
  size_t pos = 0;
  int32_t v = 0;
  return LeadingInt(line, pos, v) && v == -1;
}

// "-1:centre:sub-centre:version"; false without four fields.
bool ParseHeader(const std::string& line, int32_t f[4]) {
  // Each further number must follow its colon, with no blank before the colon: "-1:98:0:128" gives
  // f = {-1, 98, 0, 128}. Text after the fourth number is ignored.
  size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (pos >= line.size() || line[pos] != ':') return false;
      ++pos;
    }
    if (!LeadingInt(line, pos, f[i])) return false;
  }
  return true;
}

// A stored -1 is a wildcard that fits any number asked for.
bool Matches(int32_t stored, int32_t asked) { return stored == -1 || stored == asked; }
}  // namespace

// Returns 1 when ctx.user holds the section asked for, else 0. State 0 means loaded, 1 searched
// without success, 3 file not opened (not tried again), and 4 asks for a new search.
int32_t LoadUserParameterTable(GribContext& ctx, int32_t centre, int32_t subCentre, int32_t version) {
  UserTableState& u = ctx.user;
  if (u.state == 4) {
    for (auto& s : u.names) s.clear();
    for (auto& s : u.descriptions) s.clear();
    u.state = 2;
  }
  if (u.state == 3) return 0;
  // Repeated records are answered from the last search, found or not. After a success the key is
  // that of the header, wildcards included, so one section can serve several sub-centres without
  // reading the file again.
  if (Matches(u.centre, centre) && Matches(u.subCentre, subCentre) && Matches(u.version, version)) {
    if (u.state == 0) return 1;
    if (u.state == 1) return 0;
  }
  if (u.file) {
    std::rewind(u.file);
  } else {
    const char* name = std::getenv("GRIBTAB");
    if (!name) name = std::getenv("gribtab");
    if (!name) name = "gribtab";
    u.file = std::fopen(name, "r");
    if (!u.file) {
      u.state = 3;
      return 0;
    }
  }
  SkipByteOrderMark(u.file);
  // The key is set before the search so that a failure is remembered too.
  u.centre = centre;
  u.subCentre = subCentre;
  u.version = version;
  std::string line;
  while (ReadLine(u.file, line)) {
    if (!IsHeader(line)) continue;
    int32_t f[4];
    if (!ParseHeader(line, f)) {
      ctx.Error("illegal gribtab center/subcenter/ptable line: " + line + "\n");
      continue;
    }
    // The first section that fits wins; the lines of other sections are passed over as
    // non-headers.
    if (!(Matches(f[1], centre) && Matches(f[2], subCentre) && Matches(f[3], version))) continue;
    u.centre = f[1];
    u.subCentre = f[2];
    u.version = f[3];
    for (auto& s : u.names) s.clear();
    for (auto& s : u.descriptions) s.clear();
    while (ReadLine(u.file, line)) {
      if (IsHeader(line)) break;
      size_t c1 = line.find(':');
      size_t c2 = c1 == std::string::npos ? c1 : line.find(':', c1 + 1);
      size_t pos = 0;
      int32_t n = 0;
      if (c2 == std::string::npos || !LeadingInt(line, pos, n)) {
        ctx.Error("illegal gribtab line:" + line + "\n");
        continue;
      }
      if (n < 0 || n > 255) continue;
      // "11:TMP:Temp. [K]" sets name 11 to "TMP" and its description to "Temp. [K]". Later colons
      // belong to the description, and a repeated number overwrites the earlier line.
      u.names[static_cast<size_t>(n)] = line.substr(c1 + 1, c2 - c1 - 1);
      u.descriptions[static_cast<size_t>(n)] = line.substr(c2 + 1);
    }
    for (size_t i = 0; i < 256; ++i) {
      if (u.names[i].empty() && u.descriptions[i].empty()) {
        u.names[i] = "var" + fmt::Int(static_cast<int64_t>(i));
        u.descriptions[i] = "undefined";
      }
      // The entries point into the strings, so they are set after the names are final; changing a
      // string later could leave its entry dangling.
      u.entries[i] = {u.names[i].c_str(), u.descriptions[i].c_str()};
    }
    u.state = 0;
    return 1;
  }
  u.state = 1;
  return 0;
}

}  // namespace grib

/*
 * Keeps chart calibrations in maps.ini in the program folder, one section per image, named by the
 * bare file name. Reading finds the section, checks that it belongs to the asked image, fills a
 * MapRec and reports whether the stored pixel size fits. Writing loads the file into memory,
 * changes the keys of one group or of the whole entry, and saves only if no key was refused. Both
 * directions share the helpers at the top, which come in pairs: ToStored with FromStored,
 * LinesToStored with StoredToLines, so a change to one half needs the same change in the other.
 * The rest checks names before they become section names, shortens descriptions and tests chart
 * data files for content.
 */
#include "charts/MapCatalogue.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <vector>

#include "core/Datalib.h"
#include "core/Filelib.h"
#include "core/IniFile.h"
#include "core/NumText.h"
#include "core/Paths.h"
#include "core/Readfile.h"
#include "core/TextFile.h"
#include "core/Unitlib.h"
#include "core/UserPrompt.h"

const char* const MapCatalogueFileName = "maps.ini";

namespace {

std::string CataloguePath() { return paths::ProgramDir() + MapCatalogueFileName; }

std::string Upper(std::string s) {
  // toupper takes only unsigned char values or EOF, so a byte above 127 must lose its sign first.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The file name of a path written with "/" or "\".
std::string BareName(const std::string& path) {
  size_t p = path.find_last_of("/\\");
  // A path ending in a separator gives an empty name, which the writer turns into NotSaved.
  return p == std::string::npos ? path : path.substr(p + 1);
}

std::string Slashed(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::string ChartFolder() { return ChartDir.empty() ? std::string() : paths::WithSlash(ChartDir); }

// A stored relative path made absolute (empty stays empty).
std::string FromStored(const std::string& value) {
  // Without this test an absent neighbour chart would come back as the chart folder itself and no
  // longer look empty.
  if (value.empty()) return value;
  return ChartFolder() + Slashed(value);
}

std::string ToStored(const std::string& path) {
  if (path.empty()) return path;
  return RelativeFileName(ChartFolder(), path);
}

// The shortest text that reads back to the same value (about 330 characters
// at most, for 5e-324).
std::string Num(double v) {
  char buf[512];
  // Fixed format keeps exponents out of the file: 0.00001 is not written as 1e-05. NaN and
  // infinities are stored as 0.
  const auto r = std::to_chars(buf, buf + sizeof buf, std::isfinite(v) ? v : 0.0, std::chars_format::fixed);
  const std::string s = r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0");
  return s == "-0" ? "0" : s;
}
std::string Int(int32_t v) { return num::FormatInt(v); }

// Puts a text with line breaks on a single line: "A", CR LF, "B" becomes "A!#B". Only the pair CR
// LF is replaced; a lone CR or LF passes through.
std::string LinesToStored(std::string text) {
  ReplaceAll(text, "\r\n", "!#");
  return text;
}

std::string StoredToLines(std::string text) {
  ReplaceAll(text, "!#", "\r\n");
  return text;
}

// Empty items are kept so that positions stay fixed: "a@@b" gives three items, a trailing
// separator gives an empty last one, and an empty text gives one empty item.
std::vector<std::string> SplitAt(const std::string& text, char sep) {
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    size_t p = text.find(sep, start);
    if (p == std::string::npos) {
      items.push_back(text.substr(start));
      return items;
    }
    items.push_back(text.substr(start, p - start));
    start = p + 1;
  }
}

std::string SubFrameKey(int32_t slot) { return "subframe" + Int(slot); }

// Joins ten items with "@": colour, chart file, then latitude, N/S, longitude and E/W for the
// upper left and the lower right corner. ReadMapCalibration picks them by position and skips a
// value without exactly ten, so both must change together.
std::string SubFrameText(const SubFrameRec& f) {
  const PositionRec& ul = f.UpperLeft.Data.Pos;
  const PositionRec& lr = f.LowerRight.Data.Pos;
  auto ch = [](char c) { return std::string(1, c); };
  return Int(f.BorderColour) + "@" + ToStored(f.ChartFile) + "@" + ul.Lat + "@" + ch(ul.NS) + "@" + ul.Lon + "@" +
         ch(ul.EW) + "@" + lr.Lat + "@" + ch(lr.NS) + "@" + lr.Lon + "@" + ch(lr.EW);
}

char FirstOr(const std::string& item, char fallback) { return item.empty() ? fallback : item[0]; }

// True when the stored entry may describe the image: always for a bare image
// name; for a path, unless the entry names another chart file that exists.
// A chart path made absolute, "/" as separator.
std::string FullChartPath(const std::string& path) {
  std::string p = Slashed(path);
  // Only a leading "/" counts as absolute. With the chart folder /c/, "x/a.png" becomes
  // "/c/x/a.png" while "/d/a.png" stays; an empty path stays empty.
  if (!p.empty() && p.front() != '/') p = ChartFolder() + p;
  return p;
}

// Paths compare case-sensitively: two charts may differ in case only.
bool EntryIsForImage(const std::string& imageName, const std::string& storedFull) {
  if (imageName.find_first_of("/\\") == std::string::npos) return true;
  if (FullChartPath(imageName) == storedFull) return true;
  // An entry whose own file is gone is accepted for a chart of the same name, so a chart moved to
  // another folder still finds its calibration.
  return !tf::FileExists(storedFull);
}

bool BlankAround(const std::string& s) {
  // The empty test must come first, since front and back are undefined on an empty string.
  return !s.empty() && (s.front() == ' ' || s.front() == '\t' || s.back() == ' ' || s.back() == '\t');
}

}  // namespace

// Returns an empty string when the name can be kept, otherwise the whole sentence to show the
// user. The first matching reason wins.
std::string CatalogueNameFault(const std::string& path) {
  const std::string name = BareName(path), stored = ToStored(path);
  std::string why;
  // A backslash in the stored path is refused because FromStored turns it into "/", so the entry
  // would read back as another path.
  if (path.find_first_of("\r\n") != std::string::npos) why = "holds a line break";
  else if (name != paths::ExtractFileName(path) || stored.find('\\') != std::string::npos) why = "holds a \"\\\"";
  else if (BlankAround(name) || BlankAround(stored)) why = "begins or ends with a blank";
  if (why.empty()) return why;
  return "The chart " + stored + " cannot be used: its calibration cannot be kept in " + MapCatalogueFileName +
         " for a file name that " + why + ". Rename the file.";
}

// True only when an entry is found and its pixel size equals width x height. With a wrong size the
// record is filled all the same and Calibrated is set from its numbers; when no entry fits,
// nothing but Calibrated is changed.
bool ReadMapCalibration(const std::string& imageName, int32_t width, int32_t height, MapRec& map) {
  map.Calibrated = 0;
  const std::string path = CataloguePath();
  if (!tf::FileExists(path)) {
    prompt::Info("No maps.ini file found");
    return false;
  }
  IniFile ini(path);
  const std::string section = BareName(imageName);
  const std::string stored = ini.ReadString(section, "MapName", "");
  // The section must name its own file in MapName. Case is ignored here, but the path comparison
  // in EntryIsForImage respects it.
  if (stored.empty() || Upper(BareName(stored)) != Upper(section)) return false;
  if (!EntryIsForImage(imageName, FromStored(stored))) return false;

  auto text = [&](const char* key, const char* def = "") { return ini.ReadString(section, key, def); };
  map.MapName = FromStored(stored);
  map.scaletype = TextToInt(text("scaletype", "0"));
  map.MapSetName = text("mapset", "Default");
  map.Description = StoredToLines(text("Description"));
  map.Note = StoredToLines(text("Note"));
  map.ChartLabel = text("ChartLabel");
  map.PublicationYear = text("PublicationYear");
  map.RevisionDate = text("RevisionDate");
  map.ChartDatumName = text("ChartDatum");
  map.OverSailorMap = FromStored(text("OverSailorMap"));
  map.NorthMap = FromStored(text("NorthMap"));
  map.SouthMap = FromStored(text("SouthMap"));
  map.WestMap = FromStored(text("WestMap"));
  map.EastMap = FromStored(text("EastMap"));
  map.zoomindex = TextToInt(text("zoomindex", "3"));
  map.xpixels = TextToInt(text("xpixels", "0"));
  map.ypixels = TextToInt(text("ypixels", "0"));
  map.x0 = TextToFloat(text("x0", "0"));
  map.xscale = TextToFloat(text("xscale", "0"));
  // The keys y0 and yscale hold different things by scaletype, so that must be read first. Any
  // scaletype other than 0 and 1 leaves the vertical fields as the caller passed them.
  if (map.scaletype == 0) {
    map.y0 = TextToFloat(text("y0", "0"));
    map.yscale = TextToFloat(text("yscale", "0"));
    map.MercatorScale = 0;
    map.LAT0 = 0;
    map.ReferenceRow = 0;
  } else if (map.scaletype == 1) {
    // For this type the file's y0 is the reference row and its yscale the Mercator scale. The 1.0
    // put in the record's y0 also makes the test for Calibrated below succeed.
    map.y0 = 1.0;
    map.yscale = 1.0;
    map.ReferenceRow = TextToInt(text("y0", "0"));
    map.MercatorScale = TextToFloat(text("yscale", "0"));
    map.LAT0 = TextToFloat(text("LAT0", "0"));
  }
  map.vs = TextToInt(text("vs", "0"));
  map.hs = TextToInt(text("hs", "0"));

  const bool sizeOk = map.xpixels == width && map.ypixels == height;
  if (TestMode == 1) {
    prompt::Info(section + "\r" + "x0=" + Num(map.x0) + "\r" + "y0=" + Num(map.y0) + "\r" +
                 "xscale=" + Num(map.xscale) + "\r" + "yscale=" + Num(map.yscale) + "\r" +
                 "xpixel=" + Int(map.xpixels) + "\r" + "ypixel=" + Int(map.ypixels) + "\r" + "xp=" + Int(width) + "\r" +
                 "yp=" + Int(height) + "\r" + (sizeOk ? "" : "<<!! ALERT bitmap size is wrong >>!!"));
  }
  map.Calibrated = (map.x0 != 0 || map.y0 != 0 || map.xscale != 0 || map.yscale != 0) ? 1 : 0;

  for (int32_t i = 1; i <= SubFrameCount; ++i) {
    const std::string value = ini.ReadString(section, SubFrameKey(i), "");
    if (value.empty()) continue;
    const std::vector<std::string> items = SplitAt(value, '@');
    // A missing or malformed value leaves the caller's slot untouched. Keys count from 1 and the
    // array from 0: subframe1 fills SubFrames[0].
    if (items.size() != 10) continue;
    SubFrameRec& f = map.SubFrames[static_cast<size_t>(i - 1)];
    f.BorderColour = TextToInt(items[0]);
    f.ChartFile = FromStored(items[1]);
    f.UpperLeft.Data.Pos.Lat = items[2];
    f.UpperLeft.Data.Pos.NS = FirstOr(items[3], 'N');
    f.UpperLeft.Data.Pos.Lon = items[4];
    f.UpperLeft.Data.Pos.EW = FirstOr(items[5], 'E');
    f.LowerRight.Data.Pos.Lat = items[6];
    f.LowerRight.Data.Pos.NS = FirstOr(items[7], 'N');
    f.LowerRight.Data.Pos.Lon = items[8];
    f.LowerRight.Data.Pos.EW = FirstOr(items[9], 'E');
  }
  return sizeOk;
}

// Declined, refused and failed writes all come back as false; use WriteMapCalibrationResult to
// tell them apart.
bool WriteMapCalibration(const MapRec& map, int32_t group) {
  return WriteMapCalibrationResult(map, group) == CatalogueWrite::Written;
}

// group selects what is written: 1 the names and descriptions, 2 the scale and size, 3 the zoom
// and scroll values, 4 the subframes, 0 everything. Other keys of the entry keep their values,
// unless another chart's entry is replaced.
CatalogueWrite WriteMapCalibrationResult(const MapRec& source, int32_t group) {
  // Copied before any prompt opens, so a later change to source does not reach the entry.
  const MapRec map = source;
  const std::string section = BareName(map.MapName);
  if (section.empty()) return CatalogueWrite::NotSaved;
  if (!CatalogueNameFault(map.MapName).empty()) return CatalogueWrite::NameRefused;
  IniFile ini;
  // A catalogue that exists but cannot be read is not replaced by one entry.
  if (!ini.Load(CataloguePath())) {
    prompt::Error("Cannot read : " + CataloguePath());
    return CatalogueWrite::Unreadable;
  }
  // The catalogue keys its entries by file name: a chart of the same name in
  // another folder that still exists loses its entry only when the user says so.
  const std::string stored = ini.ReadString(section, "MapName", "");
  if (!stored.empty()) {
    // With the chart folder /c/, the charts /c/x/a.png and /c/y/a.png share the section a.png.
    // Saving the second finds the first here and asks; an entry for the same path, or for a file
    // that is gone, is overwritten without a question.
    const std::string other = FromStored(stored);
    const std::string mine = FullChartPath(map.MapName);
    if (other != mine && tf::FileExists(other)) {
      if (!prompt::AskYesNoDestructive("Calibration of " + other + " will be replaced by " + mine + ". Continue ?"))
        return CatalogueWrite::Declined;
      // The whole entry becomes this chart's, not a mix of the two.
      ini.EraseSection(section);
      // The erased section has lost its MapName too. Writing group 2 alone would leave an entry
      // that ReadMapCalibration rejects.
      group = 0;
    }
  }
  bool refused = false;
  auto put = [&](const char* key, const std::string& value) {
    if (!ini.WriteString(section, key, value)) refused = true;
  };
  if (group == 0 || group == 1) {
    // Only groups 0 and 1 write this key, so groups 2 to 4 count on an entry that already has it.
    put("MapName", ToStored(map.MapName));
    put("Mapset", map.MapSetName);
    put("Description", LinesToStored(map.Description));
    put("Note", LinesToStored(map.Note));
    put("ChartLabel", map.ChartLabel);
    put("PublicationYear", map.PublicationYear);
    put("RevisionDate", map.RevisionDate);
    put("ChartDatum", map.ChartDatumName);
    put("OverSailorMap", ToStored(map.OverSailorMap));
    put("NorthMap", ToStored(map.NorthMap));
    put("SouthMap", ToStored(map.SouthMap));
    put("WestMap", ToStored(map.WestMap));
    put("EastMap", ToStored(map.EastMap));
  }
  if (group == 0 || group == 2) {
    put("scaletype", Int(map.scaletype));
    put("xpixels", Int(map.xpixels));
    put("x0", Num(map.x0));
    put("xscale", Num(map.xscale));
    if (map.scaletype == 0) {
      put("ypixels", Int(map.ypixels));
      put("y0", Num(map.y0));
      put("yscale", Num(map.yscale));
    } else if (map.scaletype == 1) {
      put("ypixels", Int(map.ypixels));
      // Stored as a whole number under y0, matching the TextToInt in the read; yscale likewise
      // carries MercatorScale here.
      put("y0", Int(map.ReferenceRow));
      put("LAT0", Num(map.LAT0));
      put("yscale", Num(map.MercatorScale));
    }
  }
  if (group == 0 || group == 3) {
    put("zoomindex", Int(map.zoomindex));
    put("vs", Int(map.vs));
    put("hs", Int(map.hs));
  }
  if (group == 0 || group == 4) {
    for (int32_t i = 1; i <= SubFrameCount; ++i) {
      const SubFrameRec& f = map.SubFrames[static_cast<size_t>(i - 1)];
      if (!f.ChartFile.empty()) {
        if (!ini.WriteString(section, SubFrameKey(i), SubFrameText(f))) refused = true;
      } else {
        // An empty ChartFile marks an unused slot. Its key is deleted, or a removed subframe would
        // return at the next read.
        ini.DeleteKey(section, SubFrameKey(i));
      }
    }
  }
  // A refused key (a section name the file cannot hold) writes nothing.
  return !refused && ini.Save() ? CatalogueWrite::Written : CatalogueWrite::NotSaved;
}

bool WriteMapCalibrationOrSay(const MapRec& map, int32_t group) {
  const CatalogueWrite written = WriteMapCalibrationResult(map, group);
  // An unreadable catalogue was said already; the user's No needs nothing.
  if (written == CatalogueWrite::NotSaved) prompt::Error("Error writing maps.ini to disk !");
  if (written == CatalogueWrite::NameRefused) prompt::Error(CatalogueNameFault(map.MapName));
  return written == CatalogueWrite::Written;
}

// Copies the fields of group 1 except MapName, so the target keeps its own file, scale and
// subframes. A new descriptive field belongs here as well as in the read and the write.
void CopyMapDescription(const MapRec& from, MapRec& to) {
  to.MapSetName = from.MapSetName;
  to.Description = from.Description;
  to.Note = from.Note;
  to.ChartLabel = from.ChartLabel;
  to.PublicationYear = from.PublicationYear;
  to.RevisionDate = from.RevisionDate;
  to.ChartDatumName = from.ChartDatumName;
  to.OverSailorMap = from.OverSailorMap;
  to.NorthMap = from.NorthMap;
  to.SouthMap = from.SouthMap;
  to.WestMap = from.WestMap;
  to.EastMap = from.EastMap;
}

// Makes a one-line preview, cut at the first line break in either form, CR LF or the stored "!#".
// A line of 70 bytes is shortened to its first 65 plus " .....".
std::string MapDescriptionLine(const std::string& text) {
  std::string s = text;
  TrimLeft(s);
  TrimRight(s);
  if (size_t p = s.find("\r\n"); p != std::string::npos) s.resize(p);
  if (size_t p = s.find("!#"); p != std::string::npos) s.resize(p);
  if (s.size() > 65) s = s.substr(0, 65) + " .....";
  return s;
}

namespace {
// Returns the number that follows the first token containing tag. A file that cannot be opened and
// a missing tag both give 0, the same as a stored count of 0.
int32_t CountAfterTag(const std::string& fileName, const std::string& tag) {
  TextIn in;
  if (!in.Open(fileName)) return 0;
  while (!in.AtEnd()) {
    if (ReadToken(in).find(tag) != std::string::npos) return ReadLongint(in);
  }
  return 0;
}
}  // namespace

bool CheckChartFile(const std::string& fileName) {
  if (!tf::FileExists(fileName)) return false;
  // Each count opens the file anew and searches from the start, so the two tags may stand in
  // either order.
  const int32_t points = CountAfterTag(fileName, "[CHARTPOINTS]");
  const int32_t lines = CountAfterTag(fileName, "[CHARTLINES]");
  if (TestMode == 1) {
    prompt::Info("Chart file <" + fileName + "> checked:" + "\r\r" + "nr of points = " + Int(points) + "\r" +
                 "nr of lines  = " + Int(lines));
  }
  return points != 0 && lines != 0;
}

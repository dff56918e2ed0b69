/*
 * Reads GPX and KML files with expat and adds their points, routes and track segments to the
 * stores in memory. For waypoints or routes ImportGpx parses twice: the first pass only counts and
 * gathers, so that the store bound is checked and the matcher prepared before the second pass adds
 * anything. The expat callbacks share one GpxState: a start tag opens a point, route, segment or
 * text, character data fills it, and the end tag hands it on. ImportKml parses once, gathers the
 * coordinate blocks and imports them after the same bound check. ImportRun and KmlRun carry the
 * matching state through a whole file.
 */
#include "GPXimport.h"

#include <expat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "Codepage.h"
#include "Datalib.h"
#include "NumText.h"
#include "PointMatch.h"
#include "RecordRules.h"
#include "ServerMerge.h"
#include "TextFile.h"
#include "Unitlib.h"
#include "UserPrompt.h"
#include "dd_route.h"
#include "dd_waypoint.h"

namespace {
constexpr uint64_t kMaxImportBytes = 1ull << 30;
// XML 1.0 does not allow this character in a document, so it cannot occur in a namespace or an
// element name and the first one found is the separator.
constexpr char kNsSep = '\x01';
// Characters of a name read: the name a long name gives is worked out from
// them.
constexpr size_t kNameKept = 64;
// Given to the matcher and used in the counting pass to tell which names fit; both must work with
// the same width.
constexpr size_t kNameWidth = 6;

// What one import of a file works with: the matched points, the routes the
// store held before, the numbers new points start above.
struct ImportRun {
  // Without a route store Routes stays empty, and ImportGpxRouteIn then skips its check for routes
  // held before.
  ImportRun(TWayPointClass& points, const TRouteClass* routes) : Points(points, kNameWidth) {
    if (routes) Routes.emplace(*routes);
  }
  PointMatch Points;
  std::optional<KnownRoutes> Routes;
  rules::RefusedRecords RefusedWords;
};

// Declared here because GpxEnd calls it, while its body needs the waypoint import further down.
void ImportGpxRouteIn(const GpxRoute& e, ImportRun& run);

// Element names as "namespace\x01local" split into the local name, kept only
// for elements of the format's own namespaces (or none).
std::string LocalName(const XML_Char* name, const char* const* namespaces) {
  const char* sep = std::strchr(name, kNsSep);
  // An element without a namespace is taken by its plain name.
  if (!sep) return name;
  // The namespaces are compared as prefixes, so GPX 1.0 and 1.1, which differ only after the
  // prefix, are both read.
  const std::string ns(name, static_cast<size_t>(sep - name));
  for (const char* const* p = namespaces; *p; ++p)
    if (ns.rfind(*p, 0) == 0) return sep + 1;
  // The empty name matches no element the readers look for, but GpxStart still pushes it, which
  // keeps the stack in step with the end tags.
  return {};
}

const char* const kGpxNamespaces[] = {"http://www.topografix.com/GPX/1/", nullptr};
const char* const kKmlNamespaces[] = {"http://www.opengis.net/kml/", "http://earth.google.com/kml/", nullptr};

// Stored text: Windows-1252, '"' as "'", no control characters.
std::string StoreText(const std::string& utf8) {
  // Converted first: from here on one byte is one character, so the loop can test bytes and later
  // length limits count characters.
  std::string t = cp::Utf8ToWin1252(utf8);
  std::string out;
  for (char c : t) {
    if (static_cast<unsigned char>(c) < 32) continue;
    out += c == '"' ? '\'' : c;
  }
  return out;
}

// Reads a number with blanks around it and an optional plus sign. Empty text, text that is no
// number and infinite values give false; out must not be used then.
bool NumberText(const std::string& text, double& out) {
  std::string t = text;
  TrimLeft(t);
  TrimRight(t);
  if (t.empty() || !NormalizeDecimal(t)) return false;
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  return num::ParseDouble(t, out) && std::isfinite(out);
}

// Both limits are inclusive. A NaN fails too, since every comparison with it is false.
bool LatLonOk(double lat, double lon) { return std::fabs(lat) <= 90 && std::fabs(lon) <= 180; }

// NS and EW need their letters before the calls, because DegreesToPosText takes them as arguments.
PositionRec PositionOf(double lat, double lon) {
  PositionRec p;
  p.NS = 'N';
  p.EW = 'E';
  p.Lat = DegreesToPosText(p.NS, lat);
  p.Lon = DegreesToPosText(p.EW, lon);
  return p;
}

// Feeds a file to a parser in blocks; false on a read or parse error.
bool ParseFile(XML_Parser parser, const std::string& fileName) {
  std::string content;
  if (!tf::ReadWholeFile(fileName, content, kMaxImportBytes)) return false;
  constexpr size_t kBlock = 1 << 20;
  size_t at = 0;
  do {
    // The last block carries the final flag: 2.5 MiB go in as 1, 1 and 0.5 MiB, the third one
    // final. The loop runs at least once, so an empty file also gets its final call, which expat
    // answers with an error.
    const size_t n = std::min(kBlock, content.size() - at);
    const bool last = at + n >= content.size();
    if (XML_Parse(parser, content.data() + at, static_cast<int>(n), last ? 1 : 0) == XML_STATUS_ERROR) return false;
    at += n;
  } while (at < content.size());
  return true;
}

// Marks the import file as open for as long as the object lives, so that each return of an import
// clears the flag. The name stays set afterwards.
struct FileOpenFlag {
  explicit FileOpenFlag(const std::string& name) {
    GpxImportFile.Name = name;
    GpxImportFile.Open = true;
  }
  ~FileOpenFlag() { GpxImportFile.Open = false; }
};

// ---------------------------------------------------------------------------
// GPX reader

struct GpxState {
  // Lets the entity handler stop the parse; set only while ParseGpx runs.
  XML_Parser parser = nullptr;
  // The kinds to be stored. The counters below go up whether a kind is wanted or not.
  bool wantWpt = false, wantRte = false, wantTrk = false;
  int32_t wpts = 0, rtes = 0, segs = 0;
  int64_t rtepts = 0;
  std::vector<std::string> stack;  // local names, "" for foreign elements
  GpxPoint point;
  bool inPoint = false;
  // The element that opened the point. Only its direct children give texts, and only its end tag
  // closes the point.
  std::string pointTag;
  GpxRoute route;
  bool inRoute = false;
  std::vector<GpxPoint> segment;
  bool inSegment = false;
  std::string text;
  bool collecting = false;
  bool inExtensions = false;
  // A text of which only the first keep characters are stored (0: all).
  size_t keep = 0;
  // Counts characters, not bytes.
  size_t kept = 0;
  // Whether the character begun last is being stored; kept here so that it holds from one piece of
  // text to the next.
  bool storing = false;
  bool keptWhole = false;
  // The counting pass: the stored names that fit the 6 characters.
  std::set<std::string>* shortNames = nullptr;
  // The counting pass: the points of the kinds to be imported.
  std::vector<GpxPoint>* expected = nullptr;
  bool expectWpt = false, expectRte = false;
  // Null in the counting pass, which is what keeps GpxEnd from adding waypoints and routes there.
  ImportRun* run = nullptr;
};

void ReadLatLon(GpxPoint& p, const XML_Char** attrs) {
  bool hasLat = false, hasLon = false;
  double lat = 0, lon = 0;
  // Expat gives names and values in turn, ended by a null. A missing, unreadable or out of range
  // value leaves HasLatLon false, though Lat and Lon are still set.
  for (int i = 0; attrs[i]; i += 2) {
    if (std::strcmp(attrs[i], "lat") == 0) hasLat = NumberText(attrs[i + 1], lat);
    if (std::strcmp(attrs[i], "lon") == 0) hasLon = NumberText(attrs[i + 1], lon);
  }
  p.HasLatLon = hasLat && hasLon && LatLonOk(lat, lon);
  p.Lat = lat;
  p.Lon = lon;
}

// Keeps track of where the parse stands. The name is pushed before anything is decided, so that
// every end tag pops its own entry. Points count only in their place: a wpt outside routes and
// segments, an rtept in a route, a trkpt in a segment.
void XMLCALL GpxStart(void* data, const XML_Char* name, const XML_Char** attrs) {
  auto& s = *static_cast<GpxState*>(data);
  const std::string local = LocalName(name, kGpxNamespaces);
  const std::string parent = s.stack.empty() ? std::string() : s.stack.back();
  s.stack.push_back(local);
  if (local == "trkseg") {
    s.inSegment = true;
    s.segment.clear();
  } else if (local == "rte" && !s.inSegment) {
    s.inRoute = true;
    s.route = GpxRoute{};
  } else if ((local == "wpt" && !s.inRoute && !s.inSegment) || (local == "rtept" && s.inRoute) ||
             (local == "trkpt" && s.inSegment)) {
    s.inPoint = true;
    s.pointTag = local;
    s.point = GpxPoint{};
    ReadLatLon(s.point, attrs);
  } else if (local == "extensions" && s.inRoute && !s.inPoint) {
    s.inExtensions = true;
  } else if (s.inPoint && parent == s.pointTag &&
             (local == "name" || local == "cmt" || local == "sym" || local == "symb" || local == "time" ||
              local == "course" || local == "speed")) {
    s.collecting = true;
    s.text.clear();
    // A name keeps 64 characters and a comment 22; the other texts are collected in full.
    s.keep = local == "name" ? kNameKept : local == "cmt" ? 22 : 0;
    s.kept = 0;
    s.storing = false;
    s.keptWhole = false;
  } else if (s.inExtensions && std::strstr(name, "zorvant")) {
    // The raw name is searched because LocalName gives an empty text for a foreign namespace. A
    // match in the namespace part counts as well.
    s.collecting = true;
    s.text.clear();
    s.keep = 0;
  }
}

// Closes what GpxStart opened. A collected text goes into its field first and returns; otherwise
// the end tag finishes a point, the extensions, a route or a segment.
void XMLCALL GpxEnd(void* data, const XML_Char* name) {
  auto& s = *static_cast<GpxState*>(data);
  const std::string local = LocalName(name, kGpxNamespaces);
  if (!s.stack.empty()) s.stack.pop_back();
  if (s.collecting) {
    s.collecting = false;
    GpxPoint& p = s.point;
    const std::string t = StoreText(s.text);
    if (s.inExtensions && !s.inPoint) {
      s.route.HasPlanner = true;
      s.route.Planner = t;
    } else if (local == "name") {
      p.HasName = true;
      p.Name = t;
      if (s.keptWhole && !p.Name.empty()) p.Name.pop_back();  // the stand-in: only the cut is kept
      // A name that was cut is passed over. Of the others, those whose stored form has 1 to 6
      // characters are gathered, and ImportGpx reserves them before the second pass.
      if (s.shortNames && !s.keptWhole) {
        const std::string whole = rules::StoredName(p.Name);
        if (!whole.empty() && whole.size() <= kNameWidth) s.shortNames->insert(whole);
      }
    } else if (local == "cmt") {
      p.HasCmt = true;
      p.Cmt = t;
    } else if (local == "sym") {
      p.HasSym = true;
      p.Sym = t;
    } else if (local == "symb") {
      p.HasSymb = true;
      p.Symb = t;
    } else if (local == "time") {
      p.HasTime = true;
      p.Time = t;
    } else if (local == "course") {
      p.HasCourse = true;
      p.Course = t;
    } else if (local == "speed") {
      p.HasSpeed = true;
      p.Speed = t;
    }
    return;
  }
  if (s.inPoint && local == s.pointTag) {
    s.inPoint = false;
    // Wanted points are gathered in file order for PointMatch::Expect, with the same conditions
    // that later decide what is imported.
    if (s.expected && ((local == "wpt" && s.expectWpt) || (local == "rtept" && s.expectRte)))
      s.expected->push_back(s.point);
    if (local == "wpt") {
      ++s.wpts;
      // A waypoint is imported as soon as it closes, while route points wait in the route until
      // its end tag.
      if (s.wantWpt && s.run) ImportGpxWaypoint(s.point, s.run->Points);
    } else if (local == "rtept") {
      ++s.rtepts;
      if (s.wantRte) s.route.Points.push_back(s.point);
    } else {
      s.segment.push_back(s.point);
    }
  } else if (local == "extensions" && s.inExtensions) {
    s.inExtensions = false;
  } else if (local == "rte" && s.inRoute) {
    s.inRoute = false;
    ++s.rtes;
    // ImportGpxRouteIn uses CurrentRoutes without a check of its own, so the test is needed here.
    if (s.wantRte && s.run && CurrentRoutes) ImportGpxRouteIn(s.route, *s.run);
  } else if (local == "trkseg" && s.inSegment) {
    s.inSegment = false;
    ++s.segs;
    if (s.wantTrk) ImportGpxTrackSegment(s.segment);
    s.segment.clear();
  }
}

// Appends to a text of which keep characters are stored: control characters
// (dropped by StoreText) and leading blanks (trimmed) are not collected; past
// keep characters only the first non-blank that follows is, as a stand-in
// that stops the trimming at the end. The stored text is the one the whole
// text gives.
void AppendKeptText(GpxState& s, const char* text, size_t len) {
  // With keep at 64, a name of 70 letters gives 64 letters and one '.', and the loop ends at
  // letter 65.
  for (size_t i = 0; i < len && !s.keptWhole; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 32 || (c == ' ' && s.text.empty())) continue;
    // These bytes follow the decision made for the first byte, so a character counts once and is
    // not cut in half.
    if ((c & 0xC0) == 0x80) {  // the rest of a UTF-8 character
      if (s.storing) s.text += static_cast<char>(c);
      continue;
    }
    s.storing = s.kept < s.keep;
    if (s.storing) {
      s.text += static_cast<char>(c);
      ++s.kept;
    } else if (c != ' ') {
      // Blanks past the limit do not get here, so a text followed by nothing but blanks is not
      // taken as cut. One ASCII character is used because it stays one byte in StoreText and can
      // be removed with one pop_back.
      s.text += '.';
      s.keptWhole = true;
    }
  }
}

void XMLCALL GpxText(void* data, const XML_Char* text, int len) {
  auto& s = *static_cast<GpxState*>(data);
  // Expat may give one text in several calls, so each call appends. The text has no closing zero;
  // only len tells its end.
  if (!s.collecting) return;
  if (s.keep > 0) AppendKeptText(s, text, static_cast<size_t>(len));
  else s.text.append(text, static_cast<size_t>(len));
}

// The route extension as this program writes it: inside a comment.
void XMLCALL GpxComment(void* data, const XML_Char* text) {
  auto& s = *static_cast<GpxState*>(data);
  if (!s.inExtensions) return;
  const std::string c = text;
  const size_t a = c.find("<zorvant>");
  const size_t b = c.find("</zorvant>");
  // Both tags must be there and in this order, or the length below would be wrong.
  if (a == std::string::npos || b == std::string::npos || b < a) return;
  s.route.HasPlanner = true;
  // 9 is the length of the opening tag. For "<zorvant>1 2</zorvant>" a is 0 and b is 12, so 3
  // characters from position 9 are taken: "1 2".
  s.route.Planner = StoreText(c.substr(a + 9, b - a - 9));
}

// ---------------------------------------------------------------------------
// KML reader

struct KmlState {
  XML_Parser parser = nullptr;
  int32_t mode = 0;
  bool collecting = false;
  std::string text;
  // The blocks read, imported once the whole file is counted.
  std::vector<std::string> blocks;
  int64_t points = 0;
};

// The words of a block that can give a point: those with a comma.
int64_t KmlPointWords(const std::string& block) {
  // "4.5,52.1,0 4.6,52.2 x" gives 2. Words that are refused later or that meet a point already
  // held count too, so the figure is an upper limit for the points added.
  int64_t n = 0;
  bool inWord = false, comma = false;
  for (const char c : block) {
    const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    if (blank) {
      if (inWord && comma) ++n;
      inWord = comma = false;
    } else {
      inWord = true;
      comma = comma || c == ',';
    }
  }
  // The last word has no blank after it and is counted here.
  return n + (inWord && comma ? 1 : 0);
}

void XMLCALL KmlStart(void* data, const XML_Char* name, const XML_Char**) {
  auto& s = *static_cast<KmlState*>(data);
  // The element around it plays no part: the coordinates of points, lines and areas are all read
  // alike.
  if (LocalName(name, kKmlNamespaces) == "coordinates") {
    s.collecting = true;
    s.text.clear();
  }
}

void XMLCALL KmlEnd(void* data, const XML_Char* name) {
  auto& s = *static_cast<KmlState*>(data);
  if (s.collecting && LocalName(name, kKmlNamespaces) == "coordinates") {
    s.collecting = false;
    s.points += KmlPointWords(s.text);
    s.blocks.push_back(std::move(s.text));
    // A moved-from string has no defined content, so it is cleared before the next block.
    s.text.clear();
  }
}

void XMLCALL KmlText(void* data, const XML_Char* text, int len) {
  auto& s = *static_cast<KmlState*>(data);
  if (s.collecting) s.text.append(text, static_cast<size_t>(len));
}

// Owns the parser and frees it on every way out. Names come with their namespace, as LocalName
// expects, and external parameter entities are not read.
struct ParserHolder {
  ParserHolder() : p(XML_ParserCreateNS(nullptr, kNsSep)) {
    XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
  }
  ~ParserHolder() { XML_ParserFree(p); }
  XML_Parser p;
};

}  // namespace

// ---------------------------------------------------------------------------

void GpxTimeToStamp(const std::string& time, std::string& timeText, std::string& dateText) {
  // The shortest full form, "2024-05-01T12:34:56Z", has 20 characters. Shorter times and fields
  // that give no valid date and time are marked with "999999".
  if (time.size() < 20) {
    timeText = dateText = "999999";
    return;
  }
  if (time[10] != 'T') return;
  auto field = [&](size_t at, size_t n, int& v) {
    int32_t x = 0;
    if (!num::ParseInt32(time.substr(at, n), x)) return false;
    v = x;
    return true;
  };
  int y, mo, d, h, mi, s;
  if (!field(0, 4, y) || !field(5, 2, mo) || !field(8, 2, d) || !field(11, 2, h) || !field(14, 2, mi) ||
      !field(17, 2, s)) {
    timeText = dateText = "999999";
    return;
  }
  TDateTime v = 0;
  if (!dt::TryEncodeDateTime(y, mo, d, h, mi, s, 0, v)) {
    timeText = dateText = "999999";
    return;
  }
  // A zone offset after the seconds (and any fraction) is taken off.
  size_t i = 19;
  if (i < time.size() && time[i] == '.')
    for (++i; i < time.size() && time[i] >= '0' && time[i] <= '9'; ++i) {}
  // "2024-05-01T01:30:00+02:00" has an offset of 120 / 1440 days. Taken off, this gives 30 April
  // 23:30:00, so the time is "233000" and the date "30042024". A closing 'Z' matches neither sign
  // and changes nothing.
  if (i + 6 <= time.size() && (time[i] == '+' || time[i] == '-') && time[i + 3] == ':') {
    int oh = 0, om = 0;
    if (field(i + 1, 2, oh) && field(i + 4, 2, om)) {
      const double offset = (oh * 60 + om) / 1440.0;
      v += time[i] == '+' ? -offset : offset;
    }
  }
  int ms;
  // The offset is a fraction of a day and not exact in binary; half a millisecond more keeps the
  // result from falling into the second before.
  dt::DecodeDateTime(v + 0.5 / 86400000.0, y, mo, d, h, mi, s, ms);
  auto two = [](int x) { return (x < 10 ? "0" : "") + num::FormatInt(x); };
  timeText = two(h) + two(mi) + two(s);
  dateText = two(d) + two(mo) + ZeroPad(num::FormatInt(y), 4);
}

namespace {
// The waypoint an element gives, its name whole.
TWayPointRec GpxWaypointRec(const GpxPoint& e) {
  TWayPointRec w;
  ClearWaypoint(w);
  if (e.HasLatLon) w.Data.Pos = PositionOf(e.Lat, e.Lon);
  w.Data.Name = e.HasName ? e.Name : std::string();
  w.Data.Comment = e.HasCmt ? e.Cmt : std::string();
  // symb wins when both are given. Only an integer text that starts with a digit sets the icon, by
  // its first digit: "12" gives '1', "Flag" and "-3" give '0'.
  if (e.HasSymb || e.HasSym) {
    std::string v = e.HasSymb ? e.Symb : e.Sym;
    for (char& c : v) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    w.Data.Icon = '0';
    if (!v.empty() && IsIntegerText(v) && v[0] >= '0' && v[0] <= '9') w.Data.Icon = v[0];
  }
  TrimLeft(w.Data.Name);
  TrimRight(w.Data.Name);
  TrimLeft(w.Data.Comment);
  TrimRight(w.Data.Comment);
  if (w.Data.Comment.size() > 22) w.Data.Comment.resize(22);
  // A point without a usable position gets empty texts, whatever ClearWaypoint has set.
  if (!e.HasLatLon) w.Data.Pos = PositionRec{"", 'N', "", 'E'};
  return w;
}
}  // namespace

// Gives the number of the point the matcher settled on, or -1 when it took none; ImportGpxRouteIn
// then leaves that route point out.
int32_t ImportGpxWaypoint(const GpxPoint& e, PointMatch& match) {
  const PointMatch::Result taken = match.Take(GpxWaypointRec(e));
  return taken.Point ? taken.Point->Number : -1;
}

int32_t ImportGpxWaypoint(const GpxPoint& e) {
  if (!CurrentWaypoints) return -1;
  // A matcher for this one point: nothing was reserved or expected beforehand, as ImportGpx does
  // for a whole file.
  PointMatch match(*CurrentWaypoints, kNameWidth);
  return ImportGpxWaypoint(e, match);
}

namespace {
// Builds a route from the element and adds it unless it is empty or known. CurrentRoutes must
// exist; both callers check it.
void ImportGpxRouteIn(const GpxRoute& e, ImportRun& run) {
  TRouteRec r;
  ClearRoute(r);
  r.Number = CurrentRoutes->MaxNumber() + 1;
  r.Upload = true;
  r.Points = std::make_unique<TIntList>();
  r.Name = RouteNumberName(r.Number);
  bool planned = false;
  // The words of the planner text are the depart or arrival number, the planned time and the
  // speed. The speed is read only when the time is valid, and a speed of 0 becomes the default.
  if (e.HasPlanner) {
    const std::string w1 = WordItem(1, e.Planner);
    std::string w2 = WordItem(2, e.Planner);
    if (!w1.empty() && IsIntegerText(w1)) r.DepartArrival = TextToInt(w1);
    TDateTime when = 0;
    if (NormalizeDecimal(w2) && TryTimeDateText(w2, when)) {
      planned = true;
      r.When = when;
      r.Speed = TextToFloat(WordItem(3, e.Planner));
      if (r.Speed == 0) r.Speed = DefaultRouteSpeed;
    }
  }
  // The route refers to the points the match took for its route points.
  for (const GpxPoint& p : e.Points) {
    const int32_t n = ImportGpxWaypoint(p, run.Points);
    // The next key follows the last one, so a point left out makes no gap in the route.
    if (n != -1) r.Points->Add(r.Points->MaxKey() + 1, n);
  }
  // A route of one point is kept: the exports write such routes, and the
  // data file and the ASCII exchange keep them. A route the store held
  // before (the same points, and the same planned second when the file
  // gives one) is not added again.
  if (r.Points->Count > 0 && !(run.Routes && run.Routes->Has(r, planned))) CurrentRoutes->Add(r);
}
}  // namespace

void ImportGpxRoute(const GpxRoute& e) {
  if (!CurrentRoutes || !CurrentWaypoints) return;
  ImportRun run(*CurrentWaypoints, CurrentRoutes.get());
  ImportGpxRouteIn(e, run);
}

// Fills the fields the element has and leaves the others as the caller set them. The result is
// whether a time was given; the segment import drops points without one.
bool ParseGpxTrackPoint(TTrackPointRec& point, const GpxPoint& e) {
  if (!CurrentTrack) return false;
  point.Id = CurrentTrack->NextId();
  if (e.HasLatLon) point.Pos = PositionOf(e.Lat, e.Lon);
  if (e.HasTime) GpxTimeToStamp(e.Time, point.TimeText, point.DateText);
  if (e.HasCourse) point.Cog = TextToFloat(e.Course);
  if (e.HasSpeed) point.Sog = TextToFloat(e.Speed) * 1.9438444924406047517;
  return e.HasTime;
}

void ImportGpxTrackSegment(const std::vector<GpxPoint>& points) {
  if (!CurrentTrack) return;
  for (const GpxPoint& e : points) {
    // Points without a valid position are left out, and the rest of the segment goes on.
    if (!e.HasLatLon) continue;
    TTrackPointRec p;
    ClearTrackPoint(p);
    if (ParseGpxTrackPoint(p, e)) CurrentTrack->Add(p);
  }
}

// Number of pieces of at most n words when each piece begins with the last word of the one before.
// With n = 20, 20 words give 1, 21 and 39 give 2, and 40 give 3. n must be at least 2, as the
// division is by n - 1.
int32_t KmlPieceCount(int32_t words, int32_t n) {
  if (words <= 0) return 0;
  if (words <= n) return 1;
  return 1 + (words - n + (n - 2)) / (n - 1);
}

namespace {
// One KML import: the routes the store held before, the numbers new points
// start above, the words refused.
struct KmlRun {
  KmlRun(const TWayPointClass& points, const TRouteClass& lines) : Floor(NewWaypointNumber(points) - 1), Known(lines) {}
  // Taken before the import adds anything; new points are numbered above both this and the highest
  // number in the store.
  int32_t Floor;
  KnownRoutes Known;
  rules::RefusedRecords Refused;
};

// Turns one coordinate block into points and one or more routes or lines. A long block is split
// into pieces that share their end word, so the line stays unbroken.
void ImportKmlCoordinatesIn(const std::string& block, int32_t mode, TWayPointClass* points, TRouteClass* lines,
                            KmlRun& run) {
  std::string text = block;
  for (char& c : text)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  const std::vector<std::string> words = SplitWords(text);
  const int32_t w = static_cast<int32_t>(words.size());
  int32_t n = mode == 0 ? MaxRoutePoints : 20;
  // A smaller length would make KmlPieceCount divide by zero or less.
  if (n < 2) n = 20;
  const int32_t pieces = KmlPieceCount(w, n);
  for (int32_t k = 0; k < pieces; ++k) {
    // Places count from 1. With n = 20, 45 words give 1 to 20, 20 to 39 and 39 to 45.
    const int32_t first = 1 + k * (n - 1);
    const int32_t last = std::min(w, n + k * (n - 1));
    TRouteRec r;
    ClearRoute(r);
    r.Points = std::make_unique<TIntList>();
    for (int32_t slot = first; slot <= last; ++slot) {
      const std::string& word = words[static_cast<size_t>(slot - 1)];
      // KML puts the longitude first, then the latitude; a height after a second comma is ignored.
      const size_t c1 = word.find(',');
      if (c1 == std::string::npos) {
        run.Refused.Add(word);
        continue;
      }
      const size_t c2 = word.find(',', c1 + 1);
      double lon = 0, lat = 0;
      if (!NumberText(word.substr(0, c1), lon) ||
          !NumberText(word.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1), lat) ||
          !LatLonOk(lat, lon)) {
        run.Refused.Add(word);
        continue;
      }
      TWayPointRec p;
      ClearWaypoint(p);
      p.Data.ChartDatum = 1;
      p.Data.Pos = PositionOf(lat, lon);
      int32_t number;
      // A point already at this position is used again. The end word shared by two pieces thus
      // leads to the same point.
      if (TWayPointRec* found = points->FindByPosition(p)) {
        number = found->Number;
      } else {
        p.Number = std::max(points->MaxNumber(), run.Floor) + 1;
        std::string name = mode == 0 ? "Z" + num::FormatInt(p.Number) : DefaultPointName(p.Number);
        // When "Z12" is taken, the new point is called "ZZ12".
        if (points->FindByName(name)) name = (mode == 0 ? "Z" : "A") + name;
        p.Data.Name = name;
        p.Data.Comment = "imported from KML";
        rules::ApplyWaypointRule(p, mode == 1, points);  // a sound position: kept
        number = points->Add(p)->Number;
      }
      // The key is the place within the piece, so a refused word leaves its key unused.
      r.Points->Add(slot - first + 1, number);
    }
    // A chart line needs two points, while a route of one is kept. Points added for a piece that
    // is skipped stay in the store.
    if (r.Points->Count == 0 || (mode == 1 && r.Points->Count < 2)) continue;
    if (run.Known.Has(r, false)) continue;  // brought before
    // Numbered only after the checks, so a skipped piece uses up no number.
    r.Number = lines->MaxNumber() + 1;
    r.Name = RouteNumberName(r.Number);
    lines->Add(r);
  }
}

// Mode 0 works on the waypoints and routes, any other mode on the chart points and lines. Either
// result is null when its store does not exist.
TWayPointClass* KmlPoints(int32_t mode) { return mode == 0 ? CurrentWaypoints.get() : ChartPoints.get(); }
TRouteClass* KmlLines(int32_t mode) { return mode == 0 ? CurrentRoutes.get() : ChartLines.get(); }
}  // namespace

void ImportKmlCoordinates(const std::string& block, int32_t mode) {
  TWayPointClass* points = KmlPoints(mode);
  TRouteClass* lines = KmlLines(mode);
  if (!points || !lines) return;
  KmlRun run(*points, *lines);
  ImportKmlCoordinatesIn(block, mode, points, lines, run);
}

namespace {
// One parse of a GPX file; with no kind wanted it only counts.
void ParseGpx(const std::string& fileName, GpxState& s) {
  ParserHolder holder;
  s.parser = holder.p;
  XML_SetUserData(holder.p, &s);
  XML_SetElementHandler(holder.p, GpxStart, GpxEnd);
  XML_SetCharacterDataHandler(holder.p, GpxText);
  XML_SetCommentHandler(holder.p, GpxComment);
  // Declared entities end the parse: only the predefined ones are read.
  XML_SetEntityDeclHandler(holder.p, [](void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                        const XML_Char*, const XML_Char*, const XML_Char*) {
    // XML_FALSE makes the stop final: XML_Parse reports an error and ParseFile ends. Entity
    // declarations stand before the root element, so no point has been read by then.
    XML_StopParser(static_cast<GpxState*>(data)->parser, XML_FALSE);
  });
  // The result is not used: when a parse breaks off, what the callbacks delivered up to there
  // remains.
  ParseFile(holder.p, fileName);
  // The parser is freed when holder goes out of scope, so the pointer must not outlast it.
  s.parser = nullptr;
}
}  // namespace

namespace {
// "names replaced : n" and the first of them, "whole -> stored".
std::string RenamedText(const PointMatch& match) {
  const std::vector<std::string>& renamed = match.Renamed();
  std::string text = "names replaced         : " + num::FormatInt(static_cast<int32_t>(renamed.size()));
  constexpr size_t kShown = 10;
  // Of 12 names the first 10 are listed, followed by "..."; the count in the heading is the full
  // 12.
  for (size_t i = 0; i < renamed.size() && i < kShown; ++i) text += "\r  " + renamed[i];
  if (renamed.size() > kShown) text += "\r  ...";
  return text;
}
}  // namespace

void ImportGpx(const std::string& fileName, bool waypoints, bool routes, bool track) {
  if (!tf::FileExists(fileName)) return;
  FileOpenFlag open(fileName);
  std::optional<ImportRun> run;
  // Without a waypoint store there is no run, so waypoints and routes are only counted. Track
  // segments do not depend on it.
  if (CurrentWaypoints) run.emplace(*CurrentWaypoints, CurrentRoutes.get());
  // The store bound of the KML import, checked before anything is added.
  if (waypoints || routes) {
    GpxState count;
    std::set<std::string> shortNames;
    std::vector<GpxPoint> expected;
    count.shortNames = &shortNames;
    count.expected = &expected;
    count.expectWpt = waypoints;
    count.expectRte = routes;
    ParseGpx(fileName, count);
    const int64_t incoming = (waypoints ? count.wpts : 0) + (routes ? count.rtepts : 0);
    const int64_t held = CurrentWaypoints ? CurrentWaypoints->Count : 0;
    // Each wanted point counts as new, even one that the matcher would find in the store, so the
    // bound holds in the worst case.
    if (held + incoming > KmlMaxPoints) {
      prompt::Error("IMPORT GPX file:\r\r" + num::FormatInt(incoming) + " points, more than the " +
                    num::FormatInt(KmlMaxPoints - held) + " the store has room for.\rNothing imported.");
      return;
    }
    if (run) {
      // The matcher learns the names and points of the whole file before the second pass takes the
      // first of them.
      for (const std::string& name : shortNames) run->Points.Reserve(name);
      for (const GpxPoint& e : expected) run->Points.Expect(GpxWaypointRec(e));
    }
  }
  GpxState s;
  s.wantWpt = waypoints;
  s.wantRte = routes;
  s.wantTrk = track;
  s.run = run ? &*run : nullptr;
  ParseGpx(fileName, s);
  const std::string replaced = run ? RenamedText(run->Points) : "names replaced         : 0";
  if (TestMode != 0) {
    std::string msg = "IMPORT GPX file with <?xml parser:\r\r";
    if (waypoints) msg += "nr of waypoint records : " + num::FormatInt(s.wpts);
    if (routes) msg += "\rnr of route records    : " + num::FormatInt(s.rtes);
    if (track) msg += "\rnr or track segments   : " + num::FormatInt(s.segs);
    if (waypoints || routes) msg += "\r" + replaced;
    prompt::ShowMessage(msg);
  } else if (run && !run->Points.Renamed().empty()) {
    prompt::Info("IMPORT GPX file:\r\r" + replaced +
                 "\r(a point of that name lies elsewhere; the imported point got a new name)");
  }
  if (run && run->Points.Refused().Count() > 0)
    prompt::Info("IMPORT GPX file:\r\r" + run->Points.Refused().Text("waypoints"));
}

void ImportKml(const std::string& fileName, int32_t mode) {
  if (!tf::FileExists(fileName)) return;
  FileOpenFlag open(fileName);
  ParserHolder holder;
  KmlState s;
  s.mode = mode;
  XML_SetUserData(holder.p, &s);
  XML_SetElementHandler(holder.p, KmlStart, KmlEnd);
  XML_SetCharacterDataHandler(holder.p, KmlText);
  s.parser = holder.p;
  // Declared entities end the parse: only the predefined ones are read.
  XML_SetEntityDeclHandler(holder.p, [](void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                        const XML_Char*, const XML_Char*, const XML_Char*) {
    XML_StopParser(static_cast<KmlState*>(data)->parser, XML_FALSE);
  });
  ParseFile(holder.p, fileName);
  TWayPointClass* points = KmlPoints(mode);
  TRouteClass* lines = KmlLines(mode);
  const int64_t held = points ? points->Count : 0;
  if (held + s.points > KmlMaxPoints) {
    prompt::Error("IMPORT KML file:\r\r" + num::FormatInt(s.points) + " points, more than the " +
                  num::FormatInt(KmlMaxPoints - held) + " the store has room for.\rNothing imported.");
    return;
  }
  if (points && lines) {
    KmlRun run(*points, *lines);
    // One run serves all blocks, so the numbering floor and the list of refused words hold for the
    // whole file.
    for (const std::string& block : s.blocks) ImportKmlCoordinatesIn(block, mode, points, lines, run);
    if (run.Refused.Count() > 0) prompt::Info("IMPORT KML file:\r\r" + run.Refused.Text("coordinates"));
  }
  const int32_t blocks = static_cast<int32_t>(s.blocks.size());
  if (TestMode != 0)
    prompt::Info("IMPORT KML file with <?xml parser:\r\rnr of <coordinates> records: " + num::FormatInt(blocks) +
                 "\r" + "\r" + "data not stored yet, use: File -> Save" + "\r" + "from main menu");
}

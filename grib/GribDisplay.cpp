/*
 * Turns GRIB records into the texts and chart points that the dialogs show. For one record,
 * GribRecordDisplay gathers the labels and has GribMemoText write a line per node. For one
 * position, GribForecastAt finds the nearest node of each record that has values, makes a row and,
 * where the wind is known, chart points, then sorts the result by valid time. Both routes take
 * speed, direction and force from WindFromUV, and both treat a value that is too large or not a
 * number as missing.
 */
#include "grib/GribDisplay.h"

#include <cmath>
#include <map>
#include <tuple>

#include "core/Clock.h"
#include "core/NumText.h"
#include "core/Paths.h"
#include "core/Unitlib.h"

namespace {

const char* const kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

constexpr double kMissing = 1e10;

std::string LatDisplay(double lat) {
  char mode = 'N';
  return LatDisplayText(DegreesToPosText(mode, lat));
}

std::string LonDisplay(double lon) {
  char mode = 'E';
  return LonDisplayText(DegreesToPosText(mode, lon));
}

// Gives the last two digits with a leading zero: 7 becomes "07".
std::string Two(int v) {
  return std::string(1, static_cast<char>('0' + v / 10 % 10)) + static_cast<char>('0' + v % 10);
}

// The cut of a description before "[m/s]".
std::string WithoutUnit(const std::string& name) {
  // The blank before the unit stays: "u [m/s]" becomes "u ".
  const size_t p = name.find("[m/s]");
  return p == std::string::npos ? name : name.substr(0, p);
}

// Node positions as texts: one per row and one per column.
struct GridTexts {
  std::vector<std::string> Rows;
  std::vector<std::string> Columns;
};

// Used as a divisor below, so a record without a positive nx counts as one column.
int32_t Columns(const TGRIBRec& rec) { return rec.nx > 0 ? rec.nx : 1; }

// Relies on a regular grid, where latitude depends only on the row and longitude only on the
// column. The row count rounds up, so a short last row still gets its text: 10 nodes with nx 4
// give (10 + 3) / 4 = 3 rows. Node keys start at 1, so the third row begins at key 2 * 4 + 1 = 9.
GridTexts TextsOf(const TGRIBRec& rec, size_t nodes, bool eastBlanks) {
  GridTexts t;
  const int32_t nx = Columns(rec);
  const size_t rows = (nodes + static_cast<size_t>(nx) - 1) / static_cast<size_t>(nx);
  for (size_t r = 0; r < rows; ++r) {
    double lat, lon;
    GribNodePosition(rec, static_cast<int32_t>(r) * nx + 1, lat, lon);
    t.Rows.push_back(GribLatText(lat));
  }
  // The second test stops at the last node when the record holds less than one full row.
  for (int32_t c = 0; c < nx && static_cast<size_t>(c) < nodes; ++c) {
    double lat, lon;
    GribNodePosition(rec, c + 1, lat, lon);
    std::string text = GribLonText(lon);
    if (eastBlanks && lon >= 0) text += "  ";
    t.Columns.push_back(text);
  }
  return t;
}

}  // namespace

std::string GribLatText(double lat) { return LatDisplay(lat) + (lat >= 0 ? " N" : " S"); }

std::string GribLonText(double lon) { return LonDisplay(lon) + (lon >= 0 ? " E" : " W"); }

std::string GribDayText(TDateTime when, bool withYear) {
  // Times are fractions of a day, so a whole minute may be stored slightly below its value and
  // would decode as the minute before. Rounding comes before decoding so that a carry past
  // midnight also moves the day and weekday.
  when = std::round(when * 24 * 60) / (24 * 60);
  int y, m, d, h, mi, s, ms;
  dt::DecodeDateTime(when, y, m, d, h, mi, s, ms);
  const int dow = dt::DayOfWeek(when);
  // DayOfWeek counts from 1 for Sunday. Adding 7 and 12 before the remainder keeps the index in
  // range for a 0 as well.
  std::string t = std::string(kDays[(dow - 1 + 7) % 7]) + " " + num::FormatInt(d) + " " + kMonths[(m - 1 + 12) % 12] +
                  " " + Two(h) + ":" + Two(mi);
  if (withYear) t += " " + num::FormatInt(y);
  return t;
}

// Equal time and equal text give false both ways, the strict order that sorting needs.
bool GribForecastBefore(TDateTime ta, const std::string& a, TDateTime tb, const std::string& b) {
  return ta != tb ? ta < tb : a < b;
}

// when is written only on success, so callers test the result before using it.
bool GribValidTime(const TGRIBRec& rec, TDateTime& when) {
  TDateTime base = 0;
  if (!GribBaseDateTime(rec.basedate, base)) return false;
  when = base + ForecastOffset(rec.forecast, base);
  return true;
}

TDateTime GribOrderTime(const TGRIBRec& rec) {
  TDateTime when = 0;
  // Records without a usable base date still sort among themselves by length of forecast.
  return GribValidTime(rec, when) ? when : ForecastOffset(rec.forecast, 0);
}

std::string GribShownFileName(const TGRIBClass& grib) {
  const std::string& name = grib.GribFileName() == "unknown .grb" ? grib.DumpFileName() : grib.GribFileName();
  return paths::ExtractFileName(name);
}

std::string GribValueText(double v) {
  // Written as a negated <= so that NaN, which fails every comparison, is also shown as missing.
  if (!(std::fabs(v) <= kMissing)) return "n.a.n.";
  return num::FormatFixed(v, 2);
}

void GribColumnLabels(const std::string& name1, const std::string& name2, bool knots, std::string& label10,
                      std::string& label11, std::string& label12) {
  // With knots the unit in the descriptions no longer fits the scaled values, so it is cut.
  if (knots) {
    label10 = WithoutUnit(name1);
    label11 = WithoutUnit(name2);
    label12 = "wind";
  } else {
    label10 = name1;
    label11 = name2;
    label12 = "wind [m/s]";
  }
}

namespace {

void AppendValue(std::string& out, double v) {
  // The same rule as in GribValueText; the two must change together.
  if (!(std::fabs(v) <= kMissing)) out += "n.a.n.";
  else out += num::FormatFixed(v, 2);
}

void AppendNodeLine(std::string& out, const std::string& latText, const std::string& lonText, const GribValue& node,
                    bool knots) {
  double speed, direction;
  int32_t force;
  // Works on the unscaled components, so the force does not depend on the chosen unit. The factor
  // is applied only when numbers are written: 10 m/s appears as 19.44 knots.
  WindFromUV(&node, speed, direction, force);
  const double f = knots ? GribKnotsPerMs : 1.0;
  out += latText;
  out += '\t';
  out += lonText;
  out += '\t';
  AppendValue(out, node.X * f);
  out += '\t';
  AppendValue(out, node.Y * f);
  out += "\t\t";
  // Without a speed, direction and force mean nothing. The placeholders fill the same three
  // columns, so the tabs still line up.
  if (!(std::fabs(speed) <= kMissing)) {
    out += "n.a.n.\tn.a.n.\tx";
    return;
  }
  AppendValue(out, speed * f);
  out += '\t';
  out += num::FormatFixed(direction, 1);
  // The degree sign as a single Latin-1 byte, so this text is not UTF-8.
  out += " \xB0\t";
  out += num::FormatInt(force);
}

}  // namespace

std::string GribNodeLine(const std::string& latText, const std::string& lonText, const GribValue& node, bool knots) {
  std::string line;
  AppendNodeLine(line, latText, lonText, node, knots);
  return line;
}

std::string GribMemoText(const TGRIBRec& rec, bool knots) {
  if (!rec.values || rec.values->empty()) return "";
  const std::vector<GribValue>& nodes = *rec.values;
  // Positions are worked out once per row and column: 5000 nodes with nx 100 take 150 calls
  // instead of 5000.
  const GridTexts texts = TextsOf(rec, nodes.size(), true);
  const size_t nx = static_cast<size_t>(Columns(rec));
  std::string memo;
  // An estimate of the line length that saves regrowing the string, not a limit.
  memo.reserve(nodes.size() * 64);
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (i) memo += '\n';
    // With nx 4, index 9 is row 2 and column 1, both counted from 0.
    AppendNodeLine(memo, texts.Rows[i / nx], texts.Columns[i % nx], nodes[i], knots);
  }
  return memo;
}

GribRecordView GribRecordDisplay(const TGRIBRec& rec, bool knots) {
  GribRecordView v;
  TDateTime when = 0;
  // Without a valid time the hint stays empty and the label ends in "=".
  if (GribValidTime(rec, when)) v.ForecastHint = GribDayText(when);
  v.ForecastLabel = rec.forecast + "=" + v.ForecastHint;
  v.Label1 = "nx=" + num::FormatInt(rec.nx);
  v.Label2 = "ny=" + num::FormatInt(rec.ny);
  GribColumnLabels(rec.name1, rec.name2, knots, v.Label10, v.Label11, v.Label12);
  v.Label3 = "date=" + num::FormatInt(rec.basedate);
  v.Label5 = "LAT1=" + GribLatText(rec.lat1);
  v.Label6 = "LON1=" + GribLonText(GribLonFolded(rec.lon1));  // as the charts place them
  v.Label7 = "LAT2=" + GribLatText(rec.lat2);
  v.Label8 = "LON2=" + GribLonText(GribLonFolded(rec.lon2));
  v.YearLabel = "Year : " + GribBaseYearText(rec.basedate);
  v.DateLabel = "Date : " + GribBaseDayText(rec.basedate, true);
  v.TimeLabel = "Time : " + GribBaseHourText(rec.basedate);
  v.Memo = GribMemoText(rec, knots);
  return v;
}

int32_t GribNearestNode(const TGRIBRec& rec, double lat, double lon) {
  if (!rec.values || rec.values->empty()) return 0;
  const size_t n = rec.values->size();
  const int32_t nx = Columns(rec);
  const size_t rows = (n + static_cast<size_t>(nx) - 1) / static_cast<size_t>(nx);
  // Positions as the navigation texts, one per row and one per column.
  std::vector<PositionRec> rowPos(rows), colPos(static_cast<size_t>(nx));
  // Only the latitude of a row position and the longitude of a column position are used below.
  for (size_t r = 0; r < rows; ++r) {
    double la, lo;
    GribNodePosition(rec, static_cast<int32_t>(r) * nx + 1, la, lo);
    rowPos[r] = LatLonToPosition(la, lo);
  }
  for (int32_t c = 0; c < nx; ++c) {
    double la, lo;
    GribNodePosition(rec, c + 1, la, lo);
    colPos[static_cast<size_t>(c)] = LatLonToPosition(la, lo);
  }
  const PositionRec asked = LatLonToPosition(lat, GribLonFolded(lon));
  int32_t best = 0;
  double bestDistance = 0;
  PositionRec node;
  for (size_t i = 0; i < n; ++i) {
    const PositionRec& r = rowPos[i / static_cast<size_t>(nx)];
    const PositionRec& c = colPos[i % static_cast<size_t>(nx)];
    node.Lat = r.Lat;
    node.NS = r.NS;
    node.Lon = c.Lon;
    node.EW = c.EW;
    double distance, course;
    DistanceAndCourse(node, asked, distance, course);
    // best == 0 means no node yet, so the first is always taken; the strict < then keeps the
    // earlier of two equal distances.
    if (best == 0 || distance < bestDistance) {
      best = static_cast<int32_t>(i) + 1;
      bestDistance = distance;
    }
  }
  return best;
}

GribPositionForecast GribForecastAt(const TGRIBClass& grib, double lat, double lon,
                                    const std::function<void(int64_t)>& progress) {
  // One line per record with values, in the order of the sorted list.
  struct Line {
    TDateTime order;
    // Points into grib's record, so the store must not change during the call, progress included.
    const std::string* forecast;
    std::string row;
    bool charted;
    GribChartPoint knots, beaufort, direction;
  };
  std::vector<Line> lines;
  // Records on one grid share the search: the same grid gives the same node.
  using GridKey = std::tuple<int32_t, int32_t, double, double, double, double, size_t>;
  std::map<GridKey, int32_t> nearest;
  int64_t counted = 0;
  int64_t lastReport = clk::MonotonicMs();
  for (const TGRIBRec& rec : grib.Records()) {
    if (!rec.values || rec.values->empty()) continue;
    const std::vector<GribValue>& nodes = *rec.values;
    // The node count is part of the key because records with the same corners may hold different
    // numbers of values, and a shared node must exist in each.
    const GridKey key{rec.nx, rec.ny, rec.lat1, rec.lat2, rec.lon1, rec.lon2, nodes.size()};
    auto found = nearest.find(key);
    if (found == nearest.end()) found = nearest.emplace(key, GribNearestNode(rec, lat, lon)).first;
    counted += static_cast<int64_t>(nodes.size());
    if (progress) {
      const int64_t now = clk::MonotonicMs();
      if (now - lastReport >= 50) {
        lastReport = now;
        progress(counted);
      }
    }

    // Never 0 here, since records without values were skipped, so k - 1 is a valid index.
    const int32_t k = found->second;
    const GribValue& node = nodes[static_cast<size_t>(k - 1)];
    Line& line = lines.emplace_back();
    line.order = GribOrderTime(rec);
    line.forecast = &rec.forecast;
    line.row = rec.forecast + "  ";
    TDateTime base = 0, when = 0;
    if (GribValidTime(rec, when)) line.row += GribDayText(when);
    double nodeLat, nodeLon;
    GribNodePosition(rec, k, nodeLat, nodeLon);
    line.row += "\t" + GribLatText(nodeLat) + "\t" + GribLonText(nodeLon) + "\t";
    double speed, direction;
    int32_t force;
    WindFromUV(&node, speed, direction, force);
    // A base of 0 makes x the forecast time counted from day 0, as in GribOrderTime.
    if (!GribBaseDateTime(rec.basedate, base)) base = 0;
    const double x = ForecastOffset(rec.forecast, base);
    line.charted = std::fabs(speed) <= kMissing;
    if (!line.charted) {
      // No point on any chart: a calm would be a value the file does not give.
      line.row += "n.a.n.\tn.a.n.\tn.a.n.\tx";
    } else {
      const double knots = speed * GribKnotsPerMs;
      line.row += num::FormatFixed(speed, 2) + "\t" + num::FormatFixed(knots, 2) + "\t" +
                  num::FormatFixed(direction, 1) + " \xB0\t" + num::FormatInt(force);
      line.knots = {x, knots};
      line.beaufort = {x, static_cast<double>(force)};
      line.direction = {x, direction};
    }
  }
  // Reports the full count even when the walk took less than 50 ms.
  if (progress) progress(counted);
  // The chart's line runs forward in time, whatever the order of the file.
  std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
    // The sort is stable, so records equal in time and text keep the order of the store.
    return GribForecastBefore(a.order, *a.forecast, b.order, *b.forecast);
  });
  GribPositionForecast out;
  for (Line& line : lines) {
    out.Rows.push_back(std::move(line.row));
    out.RowTimes.push_back(line.order);
    // The row stays but gets no points. The three chart lists remain equally long, yet may be
    // shorter than Rows, so their indexes do not match row numbers.
    if (!line.charted) continue;
    out.Knots.push_back(line.knots);
    out.Beaufort.push_back(line.beaufort);
    out.Direction.push_back(line.direction);
  }
  return out;
}

std::string GribPositionCaption(double lat, double lon) {
  return " LAT:" + LatDisplay(lat) + (lat > 0 ? " N" : " S") + "   LON:" + LonDisplay(lon) + (lon > 0 ? " E" : " W");
}

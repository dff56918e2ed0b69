// What the two GRIB dialogs show, built without a window: the node lines of
// one forecast time, and the wind at the node nearest to a position for
// every forecast time with its chart points.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "grib/dd_grib.h"

// Latitude display text and hemisphere ("52° 30.000 N"; N/E for values >= 0).
std::string GribLatText(double lat);
std::string GribLonText(double lon);
// "Sat 1 Jun 18:00" (English names); with the year "Sat 1 Jun 18:00 2024";
// to the nearest minute ("Sat 1 Jun 18:30" for a forecast in minutes).
std::string GribDayText(TDateTime when, bool withYear = false);
// The order of the sorted forecast lists and of the position chart: by
// valid time (GribOrderTime), then as text; the padded hour texts
// ("006hr fcst:") keep their order, and minutes fall in between.
bool GribForecastBefore(TDateTime ta, const std::string& a, TDateTime tb, const std::string& b);
// The base date-time plus the record's forecast time; false for a basedate
// that is no date.
bool GribValidTime(const TGRIBRec& rec, TDateTime& when);
// The valid time a record is ordered by; with a basedate that is no date,
// its forecast time after day 0.
TDateTime GribOrderTime(const TGRIBRec& rec);
// The file name part of the store's GRIB file, or of its dump when the GRIB
// file is unknown.
std::string GribShownFileName(const TGRIBClass& grib);
// Two decimals; "n.a.n." above 1e10 in magnitude.
std::string GribValueText(double v);

constexpr double GribKnotsPerMs = 3.6 / 1.852;

// The labels and the node lines of one record in the details dialog.
struct GribRecordView {
  std::string ForecastLabel;  // forecast + "=" + valid time
  std::string ForecastHint;
  std::string Label1, Label2, Label3;
  std::string Label5, Label6, Label7, Label8;
  std::string Label10, Label11, Label12;
  std::string YearLabel, DateLabel, TimeLabel;
  std::string Memo;  // one line per node, "\n" between lines
};

// The column captions for the two component descriptions in m/s or knots.
void GribColumnLabels(const std::string& name1, const std::string& name2, bool knots, std::string& label10,
                      std::string& label11, std::string& label12);
// One node line: position, u, v, speed, direction and force.
std::string GribNodeLine(const std::string& latText, const std::string& lonText, const GribValue& node, bool knots);
// Every node of the record, built as one text.
std::string GribMemoText(const TGRIBRec& rec, bool knots);
GribRecordView GribRecordDisplay(const TGRIBRec& rec, bool knots);

// The key (from 1) of the node nearest to lat, lon: the first node found
// when two are equally near; 0 for a record without nodes.
int32_t GribNearestNode(const TGRIBRec& rec, double lat, double lon);

struct GribChartPoint {
  double X = 0;  // days of forecast
  double Y = 0;
};

// The position forecast: one list row per record with values, and the
// points of the knots, Beaufort and direction charts.
struct GribPositionForecast {
  std::vector<std::string> Rows;    // in valid-time order, as the chart points
  std::vector<TDateTime> RowTimes;  // the GribOrderTime of each row
  std::vector<GribChartPoint> Knots;
  std::vector<GribChartPoint> Beaufort;
  std::vector<GribChartPoint> Direction;
};

// Walks the records oldest first and gives them in valid-time order; records
// on the same grid share one nearest-node search. progress (may be empty)
// gets the number of nodes counted so far, at most every 50 ms.
GribPositionForecast GribForecastAt(const TGRIBClass& grib, double lat, double lon,
                                    const std::function<void(int64_t)>& progress = {});
// " LAT:52° 30.000 N   LON:004° 10.000 E" (S for 0 and below, W likewise).
std::string GribPositionCaption(double lat, double lon);

// What the chart point and chart line editor computes without a window: new
// names, use counts, slot edits, the chart datum shift, the clean-up of
// unused points and the clipboard text.
#pragma once

#include <cstdint>
#include <string>

#include "records/WaypointRules.h"

class TWayPointClass;
class TRouteClass;
struct TRouteRec;
struct TWayPointRec;

// The refusal of a chart point name that the chart file would rename.
inline constexpr const char* kChartNameFault = "A chart point name begins with A !";

// A name the chart file keeps: DefaultPointName(number), or of the next
// number that no point bears as number or name.
std::string NewChartPointName(TWayPointClass& points, int32_t number);
// The number and name of a new line: highest number + 1 as two digits at
// least; while a line has that name, that line's number + 1.
void NewChartLineName(TRouteClass& lines, int32_t& number, std::string& name);
// Every point's use count: the number of line slots that refer to it.
void RecountChartPointUse(TWayPointClass& points, TRouteClass& lines);
// Slot 1..20 refers to a point number (a new entry for an empty slot).
void SetChartLineSlot(TRouteRec& line, int32_t slot, int32_t number);
// Slot emptied: its entry goes and every later slot moves one key down.
void EmptyChartLineSlot(TRouteRec& line, int32_t slot);
// The entries ordered by slot and numbered 1..n.
void StoreChartLineSlots(TRouteRec& line);
// Points whose datum is not set or ED50 move by -0.00075 degrees of latitude
// and -0.00165 degrees of longitude and become WGS84. Returns the number moved.
int32_t ConvertChartDatum(TWayPointClass& points);
// Deletes every point that no line refers to; returns how many.
int32_t CleanUpChartPoints(TWayPointClass& points, TRouteClass& lines);
// The "Clipboard" text: the sorted points, then the lines four rows each.
std::string ChartClipboardText(TWayPointClass& points, TRouteClass& lines);

// The first fault of the point fields for "Store" (degrees, minutes, at
// most 90 00.000 / 180 00.000, a valid name free in points but for
// originalName and beginning with "A" as the chart file keeps it, a valid
// comment); empty when all pass.
std::string ChartPointStoreFault(WaypointFields& fields, TWayPointClass* points, const std::string& originalName);
// Writes checked fields into the node (through the store's index): name and
// comment upper-cased, position, an icon and datum only when given, picture
// cleared.
void StoreChartPointFields(TWayPointClass& points, TWayPointRec* node, const WaypointFields& fields);

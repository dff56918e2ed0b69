// The raster chart's mouse tools without a window: the edge bands that open
// neighbour charts, the drag that pans, the order of the left-button steps,
// the sub-frame under a position and the position texts of a click.
#pragma once

#include <cstdint>
#include <string>

#include "core/MapRec.h"
#include "core/Unitlib.h"

// The outer bands of the view: a click there opens the neighbour chart.
enum class EdgeBand { None, West, East, North, South };
EdgeBand ClickEdgeBand(int32_t width, int32_t height, int32_t x, int32_t y);

// A scroll position after a drag from down to move on one axis of the view.
int32_t DragScrollPosition(int32_t position, int32_t maximum, int32_t down, int32_t move, int32_t viewSize);

// A click's position: N when the latitude is above 0, else S; E when the
// longitude is above 0, else W.
PositionRec ClickPosition(double lat, double lon);
// A corner's position: S or W only for a negative value (0 gives N or E).
PositionRec CornerPosition(double lat, double lon);
// Display texts with the hemisphere of the click rule ("52° 30.000 N").
std::string LatitudeLabel(double lat);
std::string LongitudeLabel(double lon);

// The first sub-frame slot (1..250) with a chart file whose rectangle holds
// the position; 0 when none.
int32_t SubFrameAt(const MapRec& map, double lat, double lon);
// The first slot with no chart file; 0 when all are taken.
int32_t FreeSubFrameSlot(const MapRec& map);

// "distance = ... nm \rcourse   = ... ° true bearing".
std::string RangeMessage(double distance, double course);

// The steps of a left click, in their order.
enum LeftStep : uint32_t {
  StepFrameUL = 1u << 0,
  StepFrameLR = 1u << 1,
  StepCalibrationUL = 1u << 2,
  StepCalibrationLR = 1u << 3,
  StepRange1 = 1u << 4,
  StepRange2 = 1u << 5,
  StepDigitise = 1u << 6,
  StepMoveWaypoint = 1u << 7,
  StepNewWaypoint = 1u << 8,
  StepGribForecast = 1u << 9,
  StepOpenSubFrame = 1u << 10,
  StepCalibrate = 1u << 11,
};

// What the window does for each step; the runner clears the step's flag
// before it calls the action.
class LeftClickTools {
 public:
  virtual ~LeftClickTools() = default;
  virtual void PickFrameUL() = 0;
  virtual void PickFrameLR() = 0;
  virtual void PickCalibrationUL() = 0;
  virtual void PickCalibrationLR() = 0;
  virtual void PickRange1() = 0;
  virtual void PickRange2() = 0;
  virtual void Digitise() = 0;
  virtual bool WaypointSelected() = 0;
  // "Move" holds a waypoint to move.
  virtual bool MoveHeld() = 0;
  virtual void MoveWaypoint() = 0;
  virtual void AddWaypoint() = 0;
  virtual void GribForecast() = 0;
  // The range's second pick button hidden and neither "Digitize" nor "Setup"
  // shown in the tool panel.
  virtual bool SubFramesOpen() = 0;
  virtual void OpenSubFrame(int32_t slot) = 0;
  virtual bool LinearScale() = 0;
  // After a calibration that Calibrate accepted and group 0 was written.
  virtual void Calibrated() = 0;
};

// Runs the left-button steps on a click in their order (more than one may
// act) and returns the steps that acted. buttonDown is cleared by a step
// that takes the click. A sub-frame opens only when no earlier step acted;
// the chart is marked calibrated only when Calibrate accepts the points;
// refused points count as not entered.
uint32_t RunLeftClick(MapRec& map, LeftClickTools& tools, bool& buttonDown);

// The boat's live navigation values, written from received sentences and read
// by the charts, the AIS windows and the proximity alarm. It lives as the
// NavState field of the chart record CurrentMap (MapRec.h).
#pragma once

#include <array>
#include <cstdint>

#include "DateTime.h"

// The values that a sentence gives, each with its own given flag and time.
enum NavValue : uint8_t {
  nvPosition,
  nvDepth,
  nvWaterTemp,
  nvWindDirTrue,
  nvWindAngle,
  nvWindAngleRel,
  nvWindAngleTrue,
  nvWindSpeedRel,
  nvWindSpeedTrue,
  nvBoatSpeed,
  nvSpeedWater,
  nvBoatCourse,
  nvCourseGround,
  nvHeadingMag,
  nvHeadingTrue,
  nvCount
};

struct NavStateRec {
  uint8_t PositionValid = 0;
  uint8_t GpsWindowOpen = 0;
  TDateTime SimArrival = 0;
  double VectorHours = 0.25;  // length of the dead-reckoning vector
  double LatDeg = 0;          // north positive
  double LonDeg = 0;          // east positive
  double Depth = 0;           // metres
  double WaterTemp = 0;       // degrees Celsius
  int32_t DepthRef = 0;       // -1 keel, 0 transducer, 1 waterline
  double WindDirTrue = 0;
  double WindAngle = 0;     // 0..180 off the bow, as received
  double WindAngleRel = 0;  // 0..360 clockwise from the bow
  double WindAngleTrue = 0;
  double WindSpeedRel = 0;
  double WindSpeedTrue = 0;
  int32_t WindRef = 0;   // 0 relative, 1 true
  int32_t WindSide = 1;  // -1 port, 1 starboard
  int32_t WindUnit = 1;  // 0 m/s, 1 knots, 2 km/h
  double BoatSpeed = 0;  // knots
  double SpeedWater = 0;
  double SpareValue = 0;
  double BoatCourse = 0;  // degrees
  double CourseGround = 0;
  double HeadingMag = 0;
  double HeadingTrue = 0;
  // One bit per NavValue: given since the reset, and still current.
  uint32_t Given = 0;
  uint32_t Current = 0;
  // When each value was last given (monotonic milliseconds).
  std::array<int64_t, nvCount> GivenAtMs{};
};

// Every value back to its start; GpsWindowOpen is kept when keepWindow is set.
void ResetNavState(NavStateRec& state, bool keepWindow);

// A value was given now: it is current until the feed is lost or it expires.
void NavGiven(NavStateRec& state, NavValue value);
// Every value at once (the simulation and the test-mode samples give them all).
void NavGivenAll(NavStateRec& state);
bool NavIsGiven(const NavStateRec& state, NavValue value);
bool NavIsCurrent(const NavStateRec& state, NavValue value);

// The last fix is a position to show as the boat's one now.
bool NavPositionCurrent(const NavStateRec& state);

// The feed went away (device lost, no data at a cable check): no value is
// current until it is given again.
void NavFeedLost(NavStateRec& state);

// How long a value stays current while the feed talks without giving it again.
constexpr int64_t kFixCurrentMs = 10000;

// The feed talks: each value (the fix, and every instrument's own) stops being
// current once its last given time is older than kFixCurrentMs. Returns true
// when the fix just stopped being current.
bool NavExpireFix(NavStateRec& state, int64_t nowMs);

// The boat's live navigation values, written from received sentences and read
// by the charts, the AIS windows and the proximity alarm. It lives as the
// NavState field of the chart record CurrentMap (MapRec.h).
#pragma once

#include <cstdint>

#include "DateTime.h"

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
};

// Every value back to its start; GpsWindowOpen is kept when keepWindow is set.
void ResetNavState(NavStateRec& state, bool keepWindow);

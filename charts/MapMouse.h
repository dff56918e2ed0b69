// The chart window's mouse steps: the press, move, release and double click
// on the chart, the right button's pop-up, the picks of the Setup, Range and
// Frames pages and the sub-frames they open, as members of TMapForm.
#pragma once

#include "charts/MapTools.h"
#include "charts/map.h"

// The window's side of the left-button steps.
class MapClickTools : public LeftClickTools {
 public:
  MapClickTools(TMapForm& f, PixelPair pixel) : f_(f), pixel_(pixel) {}
  void PickFrameUL() override;
  void PickFrameLR() override;
  void PickCalibrationUL() override;
  void PickCalibrationLR() override;
  void PickRange1() override;
  void PickRange2() override;
  void Digitise() override;
  bool WaypointSelected() override;
  bool MoveHeld() override;
  void MoveWaypoint() override;
  void AddWaypoint() override;
  void GribForecast() override;
  bool SubFramesOpen() override;
  void OpenSubFrame(int32_t slot) override;
  bool LinearScale() override;
  void Calibrated() override;

 private:
  void Calibration(bool upperLeft);
  TMapForm& f_;
  PixelPair pixel_;
};

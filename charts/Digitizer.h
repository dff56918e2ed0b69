// The raster chart's digitiser: clicked points on a calibrated chart become
// chart points, joined into lines of at most 15 points. It works on
// CurrentMap and the stores DigitizedPoints and DigitizedLines; the chart
// window shows what each step returns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/MapRec.h"

constexpr int32_t MaxDigitisedLinePoints = 15;

extern const char* const DigitiserHelpText;

// What one step asks the window to show.
struct DigitiserResult {
  bool PointAdded = false;
  std::string PointLine;  // latitude display text, TAB, longitude display text
  PixelPair Pixel;        // the red cross
  bool LineFromLast = false;
  PixelPair LastPixel;  // the red line from here to Pixel
  bool LineFinished = false;
  std::string LineName;       // the finished line's name
  bool Stopped = false;       // digitising switched off
  bool LimitMessage = false;  // "Input stopped, max 15 points per line."
  std::string OnePointLine;   // a line of one point, refused: its name
};

// The start-number field check: Ok (value set), NotInteger, NotPositive.
enum class StartNumberCheck { Ok, NotInteger, NotPositive };
StartNumberCheck CheckStartNumber(const std::string& text, int32_t& value);

class TDigitizer {
 public:
  explicit TDigitizer(MapRec& map) : map_(map) {}

  // "Start": a line being collected is finished first, as Escape does.
  DigitiserResult Start();
  // A left click at the bitmap pixel while Calibrated and Digitising are 1.
  DigitiserResult Step(PixelPair pixel);
  // Escape while digitising.
  DigitiserResult Escape();
  // Before a chart change or the close: a line being collected is finished;
  // digitising stays on and the next click opens a new line.
  DigitiserResult FinishOpenLine();
  // Empties the lists (the calibration restart recreates the stores).
  void Clear();

  const std::vector<std::string>& PointLines() const { return pointLines_; }
  const std::vector<std::string>& LineNames() const { return lineNames_; }

  // The close step: "digitize.cht" written in one save of points and lines,
  // unrenumbered. False when the save failed (nothing written counts as
  // success). Nothing to write leaves the file alone.
  static bool SaveDigitised(const std::string& path);
  // True when the merge question is due: a line chart is open, lines were
  // digitised and both start fields still read their defaults.
  static bool MergeWanted(const std::string& pointStartText, const std::string& lineStartText);
  // Adds the digitised points (named by number, commented) and lines (named
  // by number) to ChartPoints and ChartLines.
  static void MergeIntoLineChart();

 private:
  void FinishLine(DigitiserResult& r);
  MapRec& map_;
  std::vector<std::string> pointLines_;
  std::vector<std::string> lineNames_;
};

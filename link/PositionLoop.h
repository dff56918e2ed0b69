// The sentence loop of the live GPS window: received text is kept as lines,
// and every complete line is classified, parsed and dispatched once. The
// navigation state, the track, the AIS store and the main window are updated
// here; what the window shows is gathered in PositionDisplay. Plain C++ (no
// Qt), so tests and the bench drive it without a window.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "core/NavState.h"
#include "core/Unitlib.h"
#include "link/AisInterpreter.h"
#include "link/LineBuffer.h"

// One bar of the satellite panel.
struct SatBarText {
  int32_t Position = 0;  // SNR, 0..100
  std::string Label;
  std::string Hint;
};

// The texts of the window's fields and labels (Windows-1252 bytes).
struct PositionDisplay {
  std::string Lat, NS, Lon, EW;  // LATPosEdit, NSPosEdit, LONPosEdit, EWPosEdit
  std::string Course;            // PosCourseEdit
  // The value the course text was made from (course over ground, or the
  // magnetic or true heading): the text ages with it.
  NavValue CourseFrom = nvCourseGround;
  std::string Speed;             // PosSpeedEdit: the speed over ground
  std::string Depth;             // PosDepthEdit
  std::string Wind;              // WindSpeedEdit
  // Navigation panel.
  std::string UtcLabel, DateLabel, FixLabel, DopLabel, DopHint;
  std::string FromWpLabel, ToWpLabel, ArrivalLabel, XteLabel, SideLabel, BearingLabel, RangeLabel, TimeToGoLabel;
  std::array<SatBarText, 12> Bars{};
  // Hint of the status lamp ("no status" until the AIS engine reports).
  std::string LampHint = "no status";
  // The last problem met by the loop (shown in the status, never in a box).
  std::string StatusText;
};

// The date of the live fixes: the GPS's last date (RMC, ZDA), carried over
// midnight by the fixes' time of day. Until the GPS gives one the computer's
// UTC date stands in, and the points kept so are marked computer-dated.
struct GpsDateRec {
  std::string Date;  // the GPS's date, "ddmmyyyy"; "" none yet
  std::string Time;  // "hhmmss" of the fix it belongs to
  // A date from the GPS (ignored when not valid).
  void Given(const std::string& date, const std::string& time);
  // The date of a fix at that time; computerDated tells the stand-in.
  std::string DateOf(const std::string& time, bool& computerDated);
};

class PositionLoop {
 public:
  static constexpr int32_t kMaxLines = 850;         // buffer reset beyond this
  static constexpr int32_t kSimulationPeriod = 30;  // Timer1 ticks per simulation step

  PositionLoop();

  // --- state of the window the loop belongs to
  LineBuffer Buffer;
  int32_t LastParsedLine = 1;  // index of the last line handled; 1 after a reset
  bool Simulating = false;
  std::string UtcTime;  // "hhmmss"
  std::string UtcDate;  // "ddmmyy" or "ddmmyyyy"; "999999" unknown
  GpsDateRec GpsDate;   // the date the track's fixes take
  SatelliteTable SatTable{};
  SatelliteTable GsaTable{};
  // Multi-part VDM sentences; the slots live across ticks.
  VdmAssembler Vdm;
  int32_t Timer1Counter = 0;  // simulation tick counter, 1..31
  PositionDisplay Display;

  // --- what the window tells the loop
  bool NavPanelVisible = false;
  bool ShowProgress = false;  // test mode and the window not minimised

  // --- hooks the window sets (all optional)
  // The buffer reset dropped the handled lines: the window shows what is left.
  std::function<void()> OnBufferTrimmed;
  // Progress of a tick: count of lines at its start, then each line.
  std::function<void(int32_t count)> OnTickStart;
  std::function<void(int32_t position, const std::string& text)> OnLineShown;
  // One step of the route simulation (every 30 s while simulating).
  std::function<void()> OnSimulationStep;

  // The received cluster, exactly as it came.
  void Receive(const std::string& cluster);
  // One tick of Timer1: the sentence loop, or the simulation counter while
  // simulating. False when the tick was skipped because a tick still runs.
  bool Tick();
  // Handles every complete line not handled yet; then, when the buffer holds
  // more than kMaxLines lines, drops the handled ones (the unfinished line
  // stays). The number of lines handled.
  int32_t RunSentences();
  // One line of the buffer (its index is for the log and LastParsedLine).
  void HandleLine(int32_t index, int32_t lineCount, const std::string& line);
  // Decodes a complete AIS payload into AisTargets. True when stored.
  bool HandleAisPayload(const std::string& payload);
  // The port was opened: a line cut by the close is ended and never handled,
  // and received text up to the first line end is dropped unless it starts
  // a sentence.
  void PortOpened();
  // Clears the buffer and puts a note line in it; LastParsedLine := 1.
  void ResetBuffer(const std::string& note);
  // Back to the state of a new window (time and date from the UTC clock).
  void Reset();
  bool Running() const { return running_; }

 private:
  // Handlers by kind.
  void OnVTG(const std::string& line);
  void OnGGA(const std::string& line);
  void OnRMC(const std::string& line);
  void OnGLL(const std::string& line);
  void OnRMB(const std::string& line);
  void OnBWC(const std::string& line);
  void OnZTG(const std::string& line);
  void OnZDA(const std::string& line);
  void OnXTE(const std::string& line);
  void OnVDM(const std::string& line);
  void OnPNMLS(const std::string& line);
  void OnGSA(const std::string& line);
  void OnGSV(const std::string& line);
  void OnHDM(const std::string& line);
  void OnHDT(const std::string& line);
  void OnDPT(const std::string& line);
  void OnDBT(const std::string& line);
  void OnMWD(const std::string& line);
  void OnMTW(const std::string& line);
  void OnMWV(const std::string& line);
  void OnVHW(const std::string& line);
  void OnVWR(const std::string& line);

  struct HandlerRec {
    int32_t Kind;
    void (PositionLoop::*Handle)(const std::string& line);
  };
  static const HandlerRec kHandlers[];

  // A valid position: fields, track point, message to the main window.
  void ShowPosition(const std::string& lat, char ns, const std::string& lon, char ew);
  void OfferTrackPoint(const std::string& lat, char ns, const std::string& lon, char ew);
  void ShowUtc();
  void ShowDate();
  // The course field from a valid value, with the value it ages with.
  void ShowCourse(const std::string& value, const std::string& suffix, NavValue from);
  void ShowWaypoint(const std::string& lat, const std::string& lon, const std::string& id);
  void TakeTime(const std::string& time);

  bool running_ = false;
  bool skipLeading_ = false;
  int32_t cutLine_ = -1;  // index of a line cut by a port close
};

// Decodes a complete AIS payload into report (reset here) and stores it in
// AisTargets, created when missing and bound to logFile: the target with the
// same MMSI is updated, or a new one added above the highest number. False
// when the payload does not decode; corrupt tells a character outside the
// armour.
bool StoreAisPayload(const std::string& payload, const std::string& logFile, AISRec& report, bool& corrupt);

// Offers a valid live position to the track store while the GPS link records
// the track, dated by gps. The date it took ("" when not tracking).
std::string OfferLiveTrackPoint(const std::string& time, GpsDateRec& gps, const std::string& lat, char ns,
                                const std::string& lon, char ew);

// The degree sign (byte 176).
extern const char* const kDegree;

// The AIS port of the main window without its window: received clusters are
// kept as lines, and every complete line is classified and handled once by
// the main window's rules (AIS reports into AisTargets, relayed GPS sentences
// into the navigation state and the track), and the proximity alarm. Plain
// C++ (no Qt).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "link/AisInterpreter.h"
#include "link/LineBuffer.h"
#include "link/PositionLoop.h"

class AisPortLoop {
 public:
  static constexpr int32_t kMaxLines = 850;  // buffer reset beyond this

  LineBuffer Buffer;           // AISTerminal's text
  int32_t LastParsedLine = 1;  // index of the last line handled; 1 after a reset
  std::string UtcTime;         // "hhmmss" of the last GLL or RMC
  std::string UtcDate;         // "ddmmyy" of the last RMC; "" unknown
  GpsDateRec GpsDate;          // the date the track's fixes take
  VdmAssembler Vdm;
  // StatusBar3 panels 1 (connection state) and 3 (last sentence).
  std::string Panel1 = "not checked";
  std::string Panel3 = "none";

  // After the buffer reset: the handled lines are gone, the port stays open
  // and the unfinished line is kept (the window shows what is left).
  std::function<void()> OnBufferTrimmed;
  // A valid own position from GLL or RMC: the proximity check.
  std::function<void()> OnPosition;

  // A received cluster: appended as it came unless it is blank. True when
  // taken (the link has data).
  bool Receive(const std::string& cluster);
  // Clears the buffer with the line "COM<n> set for AIS".
  void ResetTerminal(int32_t port);
  // One tick of AISParserTimer. False when skipped because a tick still runs.
  bool Tick();
  // Handles every complete line not handled yet; the number handled.
  int32_t RunSentences();
  void HandleLine(int32_t index, const std::string& line);
  // Decodes a complete payload into AisTargets (log "ZORVANT_AIS.log"). A
  // payload with a character outside the armour is reported in panel 3.
  bool HandleVDM(const std::string& payload);
  bool Running() const { return running_; }
  // The port is gone (lost, disconnected, no data): what it relayed into the
  // navigation state is no longer current while the GPS window is closed.
  void FeedGone();

 private:
  void OnVDM(const std::string& line);
  void OnNMLS(const std::string& line);
  bool running_ = false;
  bool fedNav_ = false;  // relayed a value into the navigation state
};

// The alarm sound: the wave file when one is given, otherwise the beep.
void PlayAISAlarm(const std::string& soundFile);
// Sounds the alarm once for every target closer than the AIS link's range
// while the alarm is on and the own position is valid. The number sounded.
int32_t CheckAISProximity(const std::string& soundFile);

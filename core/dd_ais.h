// The AIS target store: one node per vessel or aid to navigation heard, the
// merging of later reports, expiry of silent targets, the AIS log
// "ZORVANT_AIS.log", the target description text and the texts of the coded
// AIS fields.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "DateTime.h"
#include "StoreGeneration.h"
#include "Unitlib.h"

// One target's decoded data.
struct AISRec {
  PositionRec Pos{"", 'N', "", 'E'};
  int32_t MMSI = 0;
  uint8_t MessageId = 0;
  // Layout of a static report: 0 standard, 2 aid to navigation; 1 when a
  // static report was too short for its layout (nothing static taken).
  uint8_t StaticKind = 0;
  uint8_t ShipType = 0;
  uint8_t AtoNType = 0;
  uint8_t NavStatus = 0;
  uint8_t LightStatus = 1;
  uint8_t RaconStatus = 1;
  uint8_t PositionStatus = 0;
  int32_t IMO = -1;
  int32_t Length = 0;
  double Beam = 0;
  double Draught = 0;
  double RateOfTurn = 0;
  double SOG = 0;
  double COG = 0;
  double Heading = 0;
  uint8_t PosAccuracy = 0;
  uint8_t PosDevice = 0;
  std::string ETA;
  std::string Date;
  std::string Time;
  std::string Timestamp = "0";
  std::string DmaUtc;
  std::string Destination;
  std::string CallSign;
  std::string ShipName;
  // Monotonic time at which the target's own reports last gave Pos: a
  // position ages by the reports that give one, not by any report.
  int64_t PosGivenMs = 0;
};

// A node of the store.
struct TAISRec {
  int32_t Number = 0;
  AISRec Report;
  TDateTime LastUpdate = 0;  // local time of the last add or merge
  int64_t LastUpdateMs = 0;  // the same moment on the monotonic clock
  bool Flag = false;
  int32_t Value = 0;
  TAISRec* Newer = nullptr;
  TAISRec* Older = nullptr;
};

void ClearAisRec(AISRec& rec);
void ClearTAisRec(TAISRec& rec);

class TAISClass {
 public:
  // The callers never ask for a load; loadNow is kept for the call form.
  TAISClass(bool loadNow, const std::string& fileName);
  ~TAISClass();
  TAISClass(const TAISClass&) = delete;
  TAISClass& operator=(const TAISClass&) = delete;

  TAISRec* Newest = nullptr;
  std::string FileName;
  TAISRec* Oldest = nullptr;
  int32_t Count = 0;
  // Set by every change; its generation is the store's.
  TChangeFlag Modified;

  // Appends a copy at the newest end, stamped now; returns the new node.
  TAISRec* Add(const TAISRec& rec);
  uint64_t Generation() const { return Modified.Generation(); }
  // Removes the node with that number; returns its older neighbour.
  TAISRec* Delete(int32_t number);
  void Clear();
  TAISRec* FindByMmsi(int32_t mmsi) const;
  TAISRec* FindByNumber(int32_t number) const;
  // First node from the newest with a valid position closer than 0.05 nm.
  TAISRec* FindNear(const PositionRec& pos) const;
  int32_t MaxNumber() const;
  // Stamps a node now, after a report was merged into it.
  void Touch(TAISRec& node);
  // Removes every node not updated for 16 whole minutes (monotonic clock)
  // and empties the position that no report gave for as long; true when any
  // node was removed or lost its position.
  bool ExpireOld();
  // Writes the AIS log to FileName; false when there is no file name or the
  // save failed.
  bool SaveToFile();
  // The log's text as SaveToFile writes it.
  std::string LogText() const;

 private:
  TAISRec* Unlink(TAISRec* node);
  std::map<int32_t, std::vector<TAISRec*>> byNumber_;          // oldest first per number
  std::unordered_map<int32_t, std::vector<TAISRec*>> byMmsi_;  // oldest first per MMSI
};

// Merges a new report into the stored data of the same MMSI.
void MergeAisReport(AISRec& stored, const AISRec& report);
// Test mode: four simulated targets added to AisTargets when it exists.
void AddTestTargets();
// Multi-line description, lines separated by a carriage return.
std::string AisTargetText(const AISRec& rec);

std::string AtoNTypeText(int32_t code);
std::string LightStatusText(int32_t code);
std::string RaconStatusText(int32_t code);
std::string PositionStatusText(int32_t status, const std::string& timestamp, int32_t atonType);
std::string HeadingText(double heading);
std::string RateOfTurnText(double rate);
std::string NavStatusText(int32_t code);
std::string PosAccuracyText(int32_t code);
std::string PosDeviceText(int32_t code);
std::string ShipTypeText(int32_t type);

extern std::unique_ptr<TAISClass> AisTargets;
extern std::unique_ptr<TAISClass> SecondAisTargets;

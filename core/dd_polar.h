// The boat's polar data: observations of apparent wind angle, wind speed,
// boat speed, moment and sail plan, kept in "ZORVANT_polar.dat".
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "DateTime.h"
#include "RecordList.h"

// Sail plan code: main sail * 10 + head sail; 11 is the reset value.
constexpr int32_t DefaultSailPlan = 11;
inline int32_t SailPlanMain(int32_t plan) { return plan / 10; }
inline int32_t SailPlanHead(int32_t plan) { return plan % 10; }

struct PolarRec {
  int32_t WindAngle = 0;  // apparent, whole degrees
  double WindSpeed = 0;   // knots
  double BoatSpeed = 0;   // knots
  TDateTime Time = 0;
  int32_t SailPlan = DefaultSailPlan;
};

struct TPolarRec {
  int32_t Id = 0;
  PolarRec Data;
  bool Flag = false;
  int32_t Value = 0;
  TPolarRec* Newer = nullptr;
  TPolarRec* Older = nullptr;
};

void InitPolarData(PolarRec& rec);    // zeros, sail plan 11, time now
void InitPolarNode(TPolarRec& node);  // id 0, data reset, flag false, value 0

class TPolarClass : public TRecordList<TPolarRec> {
 public:
  TPolarClass(bool loadNow, const std::string& fileName);
  // The last load of FileName lost records: the file as read is kept before
  // it is written over (KeepFileAsRead).
  bool FileLostRecords = false;

  // Adds a copy at the newest end; returns the new highest id.
  int32_t Add(const TPolarRec& node);
  // True when a "[POLAR]" section was found; the records are appended.
  bool LoadFromFile();
  // Writes the whole file atomically; false (old file kept, error shown)
  // when it cannot be written.
  bool SaveToFile();
  // The file's content as SaveToFile writes it, stamped with now.
  std::string FileText(TDateTime now) const;
};

// One record line of the polar file.
std::string PolarLine(const TPolarRec& node);

extern std::unique_ptr<TPolarClass> PolarRecords;

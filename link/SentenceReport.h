// Report texts of sample sentences: the block of a classified sentence by
// kind, shared by the built-in self-test and the sentence test tool, and the
// tool's report of a line, a sentence or a Garmin frame in hex. Plain C++
// (no Qt).
#pragma once

#include <cstdint>
#include <string>

#include "core/ConnectRec.h"
#include "core/Unitlib.h"
#include "core/dd_ais.h"

// The records of one run, apart from the program's live state.
struct SelfTestState {
  AISRec Ais;
  StatusRec Status;
  SatelliteTable GsaTable{};
  SatelliteTable GsvTable{};
  std::string RouteText;  // route transfer text, kept from one RTE to the next
};

// The self-test's labels, or the tool's (labelled value per line, times as
// hh:mm:ss, destinations matched against the project's waypoints).
enum class ReportLabels { SelfTest, SentenceTool };

// The block of a sentence of a known kind (1..25): its id and values.
// deviceType is the type the parsers get; the tool passes the chosen type
// and the block gives the GPS link's type to the kinds that take it.
std::string SentenceBlock(int32_t kind, const std::string& sentence, int32_t deviceType, ReportLabels labels,
                          SelfTestState& state);

// The tool's report of one sample line for the chosen device type. A Garmin
// frame in hex with a known packet id is decoded and updates the GPS link's
// Garmin record; anything else is classified as a sentence.
std::string SentenceToolReport(const std::string& line, int32_t chosenType, SelfTestState& state);

// AIS message decoder: VDM payloads of message types 1-5, 18 and 24 into an
// AISRec, and the assembly of multi-part VDM sentences. Plain C++ (no Qt).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/dd_ais.h"

// One assembly slot: parts received, total parts, a spare, the joined payload.
struct SlotRec {
  int32_t Received = 0;
  int32_t Total = 0;
  int32_t Spare = 0;
  std::string Payload;
  int64_t StartedMs = 0;  // monotonic time of part 1
};

// Decodes a whole armoured payload into rec (reset by the caller). 1 when
// decoded, 0 otherwise; MessageId is set whenever the payload is valid.
// corrupt is set when the payload holds a character outside the armour.
int32_t DecodeAisPayload(const std::string& payload, AISRec& rec, bool& corrupt);
int32_t DecodeAisPayload(const std::string& payload, AISRec& rec);
// DecodeAisPayload of field 6 of a single VDM sentence.
int32_t DecodeVdm(const std::string& sentence, AISRec& rec);
// First character of field 5 when 'A' or 'B', else '?'.
char VdmChannel(const std::string& sentence);
// "0" + digit for 0..9, the plain number otherwise.
std::string TwoDigits(int32_t value);
// UTC "hh:mm:00" of the communication state of types 1, 2 and 4 when its
// slot time-out is 1; empty otherwise.
std::string AisEtaText(std::string_view bits);

// The decoders of the single message types, on the bit text of a payload.
int32_t DecodePositionReport(std::string_view bits, AISRec& rec);  // 1, 2, 3
int32_t DecodeBaseStation(std::string_view bits, AISRec& rec);     // 4
int32_t DecodeStaticVoyage(std::string_view bits, AISRec& rec);    // 5
int32_t DecodeClassBPosition(std::string_view bits, AISRec& rec);  // 18
int32_t DecodeClassBStatic(std::string_view bits, AISRec& rec);    // 24

// The assembly of multi-part VDM sentences that the receiving loops share.
// Ten slots by sequential message id 0..9; slots live across timer ticks.
class VdmAssembler {
 public:
  enum class Outcome {
    Rejected,    // not a usable VDM sentence or a part out of order
    Incomplete,  // a part taken, the message not yet complete
    Complete,    // payload holds a whole message
  };
  // Takes one VDM sentence. On Complete, payload is the joined payload and
  // channel the sentence's channel for a single-part message ('?' for a
  // multi-part one, which does not change the link's channel).
  Outcome Add(const std::string& sentence, std::string& payload, char& channel);
  // Drops slots whose first part came more than 10 s ago.
  void DropStale();
  void Clear();
  const std::array<SlotRec, 10>& Slots() const { return slots_; }

 private:
  std::array<SlotRec, 10> slots_;
};

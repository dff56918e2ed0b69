// NMEA 0183 sentence classifier and checksum. Plain C++ (no Qt): every line
// that arrives on a serial port passes through ClassifySentence first.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// Kind of a received line: -1 not a sentence, 0 a sentence of no known kind,
// 1..25 the kinds the program understands.
enum SentenceKind : int32_t {
  skNoSentence = -1,
  skUnknown = 0,
  skWPL = 1,
  skRTE = 2,
  skVTG = 3,
  skGGA = 4,
  skRMC = 5,
  skGLL = 6,
  skRMB = 7,
  skBWC = 8,
  skZTG = 9,
  skZDA = 10,
  skXTE = 11,
  skVDM = 12,
  skPNMLS = 13,
  skGSA = 14,
  skGSV = 15,
  skHDM = 16,
  skHDT = 17,
  skDPT = 18,
  skDBT = 19,
  skMWD = 20,
  skMTW = 21,
  skMWV = 22,
  skVHW = 23,
  skVWR = 24,
  skVWT = 25,
};

// What the checksum of a line says.
enum ChecksumState : int32_t {
  csNoMarker = 0,  // no '*' in the line
  csMarker = 1,    // '*' with fewer than two characters behind it
  csWrong = 2,     // two characters behind '*' that differ from the computed sum
  csOk = 3,        // the two characters behind '*' are the computed sum
};

// One row of the sentence table. Lengths count every character of the line
// as stored in a line buffer ('$' or '!' first, no CR or LF).
struct SentenceKindRec {
  SentenceKind Kind;
  const char* Match;     // text looked for in the line
  const char* IdText;    // text of SentenceIdText
  int32_t StrictPos;     // 0-based place where Match must first occur (QL880)
  int32_t StrictLength;  // QL880: exact length when StrictExact, else minimum
  bool StrictExact;
  int32_t LooseMinLength;  // other devices: minimum length
  bool Proprietary;        // "$P..." sentence: only the proprietary branch
};

// The sentence table in the order the tests are run; the last test that
// passes decides the kind.
std::span<const SentenceKindRec> SentenceKindTable();

// Classifies a line for a device type (1 QL880 strict; 2..6 loose; any other
// number: kind 0) and reports its checksum state. Gives the default beep in
// test mode for a line with a matching checksum.
SentenceKind ClassifySentence(const std::string& line, int32_t deviceType, int32_t& checksumState);

// "NNN" for 0, the id for 1..25 ("NMLS" for 13), "ERR" otherwise.
std::string SentenceIdText(int32_t kind);

// Two upper-case hex digits: the XOR of all bytes of the body (the text
// between '$' or '!' and '*'); "" for an empty body.
std::string NmeaChecksum(const std::string& body);

// "No Checksum marker found", "Checksum marker found", "Checksum=wrong",
// "Checksum=ok" for 0..3; "" otherwise.
std::string ChecksumStateText(int32_t state);

// The windows that take classified lines, and which checksum states each
// accepts for which kinds.
enum class SentenceReceiver {
  LiveGps,        // live GPS window
  AisPort,        // AIS port of the main window
  ReceiveWindow,  // receive window (waypoints and routes from the GPS)
};

struct ChecksumRuleRec {
  SentenceReceiver Receiver;
  int32_t FirstKind;  // kinds FirstKind..LastKind
  int32_t LastKind;
  uint32_t AcceptedStates;  // bit n set: checksum state n accepted
};

std::span<const ChecksumRuleRec> ChecksumRuleTable();

// True when the receiver handles the kind at all.
bool ReceiverHandlesKind(SentenceReceiver receiver, int32_t kind);
// True when the receiver handles the kind and takes a line of that checksum
// state; a checksum written in lower case that matches counts as good. Every
// window that takes classified lines asks this.
bool ReceiverAcceptsChecksum(SentenceReceiver receiver, int32_t kind, int32_t checksumState, const std::string& line);

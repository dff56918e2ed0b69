#include "link/Interpreter.h"

#include "core/Datalib.h"
#include "core/System.h"

namespace {

// Rows in the order of the loose walk. On the QL880 every id must start at one
// fixed place, so at most one row can pass there and the order of the walk
// does not change its result.
constexpr SentenceKindRec kSentences[] = {
    //  kind    match    id text strict pos, length, exact, loose min, proprietary
    // The shortest complete RTE ("$GPRTE,1,1,c,0*hh": a route id and no
    // point, as a route of 0, 5, 10 ... points ends) has 17 characters.
    {skRTE, "RTE", "RTE", 3, 53, true, 17, false},
    {skWPL, "WPL", "WPL", 3, 62, true, 12, false},
    {skRMC, "RMC", "RMC", 3, 16, false, 16, false},
    {skGGA, "GGA", "GGA", 3, 12, false, 12, false},
    {skVTG, "VTG", "VTG", 3, 13, false, 13, false},
    {skGLL, "GLL", "GLL", 3, 11, false, 11, false},
    {skRMB, "RMB", "RMB", 3, 19, false, 19, false},
    {skBWC, "BWC", "BWC", 3, 25, false, 25, false},
    {skZTG, "ZTG", "ZTG", 3, 9, false, 9, false},
    {skZDA, "ZDA", "ZDA", 3, 12, false, 12, false},
    {skXTE, "XTE", "XTE", 3, 15, false, 15, false},
    // The shortest complete VDM ("!AIVDM,1,1,,A,x,0*hh") has 20 characters; the
    // last part of a multi-part message and short messages are well below 43.
    {skVDM, "VDM", "VDM", 3, 20, false, 20, false},
    {skGSA, "GSA", "GSA", 3, 15, false, 15, false},
    {skGSV, "GSV", "GSV", 3, 15, false, 15, false},
    {skHDM, "HDM", "HDM", 3, 10, false, 10, false},
    {skHDT, "HDT", "HDT", 3, 10, false, 10, false},
    {skDPT, "DPT", "DPT", 3, 10, false, 10, false},
    {skDBT, "DBT", "DBT", 3, 15, false, 15, false},
    {skMWD, "MWD", "MWD", 3, 15, false, 15, false},
    {skMTW, "MTW", "MTW", 3, 10, false, 10, false},
    {skMWV, "MWV", "MWV", 3, 15, false, 15, false},
    {skVHW, "VHW", "VHW", 3, 15, false, 15, false},
    {skVWR, "VWR", "VWR", 3, 15, false, 15, false},
    {skVWT, "VWT", "VWT", 3, 15, false, 15, false},
    {skPNMLS, "PNMLS", "NMLS", 1, 10, false, 10, true},
};

constexpr uint32_t StateBit(int32_t s) { return 1u << s; }
// A checksum that is there and wrong marks a corrupted line: no receiver takes
// it where it would set a value. Lines without a checksum, or with a marker
// and no digits, are taken where the receiver takes them.
constexpr uint32_t kNotWrong = StateBit(csNoMarker) | StateBit(csMarker) | StateBit(csOk);
constexpr uint32_t kMarkerNotWrong = StateBit(csMarker) | StateBit(csOk);
constexpr uint32_t kOkOnly = StateBit(csOk);
constexpr uint32_t kAnyState = kNotWrong | StateBit(csWrong);

constexpr ChecksumRuleRec kChecksumRules[] = {
    {SentenceReceiver::LiveGps, skVTG, skBWC, kMarkerNotWrong},
    {SentenceReceiver::LiveGps, skHDM, skVWR, kMarkerNotWrong},
    {SentenceReceiver::LiveGps, skGSA, skGSV, kOkOnly},
    {SentenceReceiver::LiveGps, skZTG, skPNMLS, kNotWrong},
    {SentenceReceiver::AisPort, skVTG, skVTG, kNotWrong},
    {SentenceReceiver::AisPort, skRMC, skGLL, kNotWrong},
    {SentenceReceiver::AisPort, skVDM, skPNMLS, kNotWrong},
    {SentenceReceiver::AisPort, skHDM, skVWT, kNotWrong},
    {SentenceReceiver::ReceiveWindow, skWPL, skGLL, kOkOnly},
    // Shown by their id only.
    {SentenceReceiver::ReceiveWindow, skRMB, skXTE, kAnyState},
};

constexpr const char* kChecksumTexts[] = {
    "No Checksum marker found",
    "Checksum marker found",
    "Checksum=wrong",
    "Checksum=ok",
};

constexpr int32_t kStrictDevice = 1;
constexpr int32_t kFirstLooseDevice = 2;
constexpr int32_t kLastLooseDevice = 6;

bool StrictPasses(const SentenceKindRec& r, const std::string& line) {
  if (line.find(r.Match) != static_cast<size_t>(r.StrictPos)) return false;
  const size_t want = static_cast<size_t>(r.StrictLength);
  return r.StrictExact ? line.size() == want : line.size() >= want;
}

// The first occurrence of the match lies before the first comma.
bool LoosePasses(const SentenceKindRec& r, const std::string& line, size_t comma) {
  return line.find(r.Match) < comma && line.size() >= static_cast<size_t>(r.LooseMinLength);
}

constexpr char kHex[] = "0123456789ABCDEF";

unsigned char XorOf(const std::string& text, size_t from, size_t to) {
  unsigned char sum = 0;
  for (size_t i = from; i < to; ++i) sum ^= static_cast<unsigned char>(text[i]);
  return sum;
}

const ChecksumRuleRec* FindRule(SentenceReceiver receiver, int32_t kind) {
  for (const auto& r : kChecksumRules)
    if (r.Receiver == receiver && kind >= r.FirstKind && kind <= r.LastKind) return &r;
  return nullptr;
}

// The two characters behind the first '*' are the line's checksum, read
// without regard to the case of the letters a to f.
bool ChecksumMatchesIgnoringCase(const std::string& line) {
  const size_t star = line.find('*');
  if (star == std::string::npos || star < 2 || line.size() - star - 1 < 2) return false;
  const unsigned char sum = XorOf(line, 1, star);
  const auto upper = [](char c) { return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c; };
  return upper(line[star + 1]) == kHex[sum >> 4] && upper(line[star + 2]) == kHex[sum & 0xF];
}

}  // namespace

std::span<const SentenceKindRec> SentenceKindTable() { return kSentences; }
std::span<const ChecksumRuleRec> ChecksumRuleTable() { return kChecksumRules; }

std::string NmeaChecksum(const std::string& body) {
  if (body.empty()) return {};
  const unsigned char sum = XorOf(body, 0, body.size());
  return {kHex[sum >> 4], kHex[sum & 0xF]};
}

SentenceKind ClassifySentence(const std::string& line, int32_t deviceType, int32_t& checksumState) {
  checksumState = csNoMarker;
  const size_t comma = line.find(',');
  if (comma == std::string::npos || (line[0] != '$' && line[0] != '!')) return skNoSentence;

  const size_t star = line.find('*');
  if (star != std::string::npos) {
    checksumState = csMarker;
    if (line.size() - star - 1 >= 2) {
      checksumState = csWrong;
      // The computed digits are upper case: a received lower-case sum never matches.
      const unsigned char sum = XorOf(line, 1, star);
      const char digits[2] = {kHex[sum >> 4], kHex[sum & 0xF]};
      if (star > 1 && line[star + 1] == digits[0] && line[star + 2] == digits[1]) {
        checksumState = csOk;
        if (TestMode != 0) sys::Beep();
      }
    }
  }

  SentenceKind kind = skUnknown;
  if (deviceType == kStrictDevice) {
    for (const auto& r : kSentences)
      if (StrictPasses(r, line)) kind = r.Kind;
  } else if (deviceType >= kFirstLooseDevice && deviceType <= kLastLooseDevice) {
    const bool proprietary = line.size() > 1 && line[1] == 'P';
    for (const auto& r : kSentences)
      if (r.Proprietary == proprietary && LoosePasses(r, line, comma)) kind = r.Kind;
  }
  return kind;
}

std::string SentenceIdText(int32_t kind) {
  if (kind == skUnknown) return "NNN";
  for (const auto& r : kSentences)
    if (r.Kind == kind) return r.IdText;
  return "ERR";
}

std::string ChecksumStateText(int32_t state) {
  if (state < 0 || state >= static_cast<int32_t>(std::size(kChecksumTexts))) return {};
  return kChecksumTexts[state];
}

bool ReceiverHandlesKind(SentenceReceiver receiver, int32_t kind) { return FindRule(receiver, kind) != nullptr; }

bool ReceiverAcceptsChecksum(SentenceReceiver receiver, int32_t kind, int32_t checksumState, const std::string& line) {
  const ChecksumRuleRec* r = FindRule(receiver, kind);
  if (r == nullptr || checksumState < 0 || checksumState > csOk) return false;
  // A device that writes its checksum in lower case sends good lines.
  if (checksumState == csWrong && ChecksumMatchesIgnoringCase(line)) checksumState = csOk;
  return (r->AcceptedStates & StateBit(checksumState)) != 0;
}

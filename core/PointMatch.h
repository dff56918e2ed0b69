// Which stored point an incoming point is. One rule for every door that
// brings points in a batch (the GPX, KML and ASCII imports, the GPS
// receive, the server import and the data comparison):
// - a stored point at the same place (nearer than kSamePlaceNm, the nearest
//   first) whose name is the incoming whole name or a name that whole name
//   gives in the door's width (or, for an incoming name that fits the width,
//   a longer stored name that gives it, or the name the exports write for
//   the point: CutNamesOf, in the width or whole, as a GPS that holds names
//   whole is sent "BUOY-1" for a second "BUOY"; last, such a name with "-"
//   and a number though the point bears it alone now), and that no other
//   point of the same batch took;
// - otherwise the incoming point is added under a new number and the first
//   name its whole name gives that no point bears.
// Routes of the batch refer to the points Take returned. Plain C++.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "RecordRules.h"
#include "ServerMerge.h"

class TWayPointClass;
struct TWayPointRec;

// Two positions are one place below this distance in nautical miles.
inline constexpr double kSamePlaceNm = 0.05;

class PointMatch {
 public:
  // width: the characters of a name the door's format or device holds (6
  // for the files and the GPS); 0 for a door that keeps names whole.
  // adds false: Take only finds (a look-up over a batch imported before).
  // wholeKey: a whole name as the door carries it (the identity when null):
  // names that meet under it were written apart. cutKey: the same for a
  // name in the width.
  PointMatch(TWayPointClass& store, size_t width, bool adds = true,
             std::string (*wholeKey)(const std::string&) = nullptr,
             std::string (*cutKey)(const std::string&) = nullptr);

  // A whole name of this batch that fits the width: no longer name of the
  // batch takes it by a cut.
  void Reserve(const std::string& wholeName);

  // A point the batch will bring (before any Take): a stored point at its
  // exact place under a name its whole name gives is kept for it, so that
  // no other point of the batch takes it by nearness.
  void Expect(TWayPointRec incoming);

  struct Result {
    TWayPointRec* Point = nullptr;  // null: the stored rule refused it
    bool Added = false;
    // Added under another name than the first its whole name gives (a point
    // of that name lies elsewhere).
    bool Renamed = false;
  };
  // `incoming` with its name as it came (any length) and its data as read;
  // its number is not used. It goes through the stored rule first.
  Result Take(TWayPointRec incoming);

  // The first name `whole` gives in the width: the whole name when it fits,
  // else its cut that keeps its last word or number whole.
  static std::string FirstName(const std::string& whole, size_t width);
  // True when the stored name `stored` is one the whole name gives in the
  // width (or, for a whole name that fits, one whose cut it is).
  static bool NameGives(const std::string& whole, const std::string& stored, size_t width);

  // "whole -> stored" of the points added under a new name, in their order.
  const std::vector<std::string>& Renamed() const { return renamed_; }
  // The stored names of the points the batch found in the store before it.
  const std::vector<std::string>& Kept() const { return kept_; }
  // One line of a closing box: the count, what, and the first entries.
  static std::string ListText(const std::vector<std::string>& entries, const std::string& what);
  const rules::RefusedRecords& Refused() const { return refused_; }
  int32_t AddedCount() const { return added_; }

 private:
  using Cell = std::pair<int64_t, int64_t>;
  void Place(TWayPointRec* point);
  TWayPointRec* Nearest(const TWayPointRec& incoming, const std::string& whole, const std::string& key);
  // True when `whole` is the name the store's exports or the GPS upload
  // write for a stored point, in the width or whole.
  bool Written(const TWayPointRec* point, const std::string& whole) const;
  // True when the stored point may be the incoming whole name: a name that
  // name gives, or the name the exports write for the point.
  bool Gives(const std::string& whole, const TWayPointRec* point);
  // True when `whole` is the stored point's name (or a name it gives) with
  // "-" and a number: the name it went out under as a repeated name.
  bool Repeats(const std::string& whole, const TWayPointRec* point) const;
  std::string NewName(const std::string& whole);
  // The incoming point through the stored rule and its batch key; false
  // when the rule refuses it.
  bool Normalise(TWayPointRec& incoming, std::string& whole, std::string& key);

  TWayPointClass& store_;
  size_t width_;
  bool adds_;
  int32_t floor_;
  std::map<int64_t, std::map<int64_t, std::vector<TWayPointRec*>>> grid_;
  std::set<std::string> reserved_;
  // Each point of the batch (whole name and exact place) and the stored
  // point it took; a stored point is one batch point's.
  std::unordered_map<std::string, TWayPointRec*> byKey_;
  std::unordered_map<const TWayPointRec*, std::string> claimedBy_, expectedBy_;
  std::unordered_map<std::string, int32_t> nextK_;
  std::unordered_map<const TWayPointRec*, std::string> writtenNames_, wholeWrittenNames_;
  UnnamedPoints unnamed_;
  std::vector<std::string> renamed_, kept_;
  std::set<const TWayPointRec*> added_points_;
  rules::RefusedRecords refused_;
  int32_t added_ = 0;
};

#include "PointMatch.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "NumText.h"
#include "Unitlib.h"
#include "dd_route.h"
#include "dd_waypoint.h"

namespace {

// Grid cells of 0.01 degrees: a place and its neighbours within
// kSamePlaceNm lie in the cells around its own.
constexpr double kCellDeg = 0.01;
constexpr int64_t kLonCells = 36000;

bool PlaceOk(const PositionRec& p) { return rules::PositionFault(p).empty(); }

int64_t CellOf(double deg) { return static_cast<int64_t>(std::floor(deg / kCellDeg)); }

std::string PlaceText(const PositionRec& p) { return p.Lat + p.NS + p.Lon + p.EW; }

// The k of a name that ends in "-" and a number (k - 1), or 0.
int32_t SuffixK(const std::string& name) {
  const size_t dash = name.rfind('-');
  if (dash == std::string::npos || dash + 1 >= name.size()) return 0;
  int32_t n = 0;
  if (!rules::AllDigits(name.substr(dash + 1)) || !num::ParseInt32(name.substr(dash + 1), n) || n < 1 ||
      n == std::numeric_limits<int32_t>::max())
    return 0;
  return n + 1;
}

// True when `name` is one of the names CutCandidate gives `whole`.
bool IsCandidate(const std::string& whole, const std::string& name, size_t width) {
  if (rules::CutCandidate(whole, width, 0) == name || rules::CutCandidate(whole, width, 1) == name) return true;
  const int32_t k = SuffixK(name);
  return k >= 2 && rules::CutCandidate(whole, width, k) == name;
}

}  // namespace

PointMatch::PointMatch(TWayPointClass& store, size_t width, bool adds, std::string (*wholeKey)(const std::string&),
                       std::string (*cutKey)(const std::string&))
    : store_(store), width_(width), adds_(adds), floor_(NewWaypointNumber(store) - 1), unnamed_(store) {
  for (TWayPointRec* p = store.Newest; p; p = p->Older) Place(p);
  // What the exports and the GPS upload wrote for the longer names and for a
  // name an older point bears too, taken before the batch adds: in the width,
  // and whole as the door carries it (a GPS that holds names whole), where
  // that is not the name.
  if (width > 0) writtenNames_ = CutNamesOf(store, width, true, cutKey);
  if (cutKey)
    for (auto& [point, name] : writtenNames_) name = cutKey(name);
  for (auto& [point, name] : CutNamesOf(store, kWholeNameWidth, true, wholeKey))
    if (std::string carried = wholeKey ? wholeKey(name) : name; carried != point->Data.Name)
      wholeWrittenNames_.emplace(point, std::move(carried));
}

bool PointMatch::Written(const TWayPointRec* point, const std::string& whole) const {
  const auto in = [&](const std::unordered_map<const TWayPointRec*, std::string>& names) {
    const auto it = names.find(point);
    return it != names.end() && it->second == whole;
  };
  return !whole.empty() && (in(writtenNames_) || in(wholeWrittenNames_));
}

bool PointMatch::Gives(const std::string& whole, const TWayPointRec* point) {
  return NameGives(whole, point->Data.Name, width_) || Written(point, whole);
}

bool PointMatch::Repeats(const std::string& whole, const TWayPointRec* point) const {
  const int32_t k = SuffixK(whole);
  if (k < 2) return false;
  const std::string& stored = point->Data.Name;
  if (width_ > 0 && rules::CutCandidate(stored, width_, k) == whole) return true;
  const std::string base = whole.substr(0, whole.rfind('-'));
  return !base.empty() && NameGives(base, stored, width_);
}

void PointMatch::Reserve(const std::string& wholeName) {
  const std::string whole = rules::StoredName(wholeName);
  if (!whole.empty() && (width_ == 0 || whole.size() <= width_)) reserved_.insert(whole);
}

std::string PointMatch::FirstName(const std::string& whole, size_t width) { return rules::FirstCutName(whole, width); }

bool PointMatch::NameGives(const std::string& whole, const std::string& stored, size_t width) {
  if (stored == whole) return true;
  if (width == 0 || stored.empty() || whole.empty()) return false;
  if (stored.size() <= width && IsCandidate(whole, stored, width)) return true;
  // A name of the width's door: a longer stored name written there as it.
  return whole.size() <= width && stored.size() > width && IsCandidate(stored, whole, width);
}

void PointMatch::Place(TWayPointRec* point) {
  if (!PlaceOk(point->Data.Pos)) return;
  const double lat = PosTextToDegrees(point->Data.Pos.Lat, point->Data.Pos.NS);
  const double lon = PosTextToDegrees(point->Data.Pos.Lon, point->Data.Pos.EW);
  grid_[CellOf(lat)][((CellOf(lon) % kLonCells) + kLonCells) % kLonCells].push_back(point);
}

TWayPointRec* PointMatch::Nearest(const TWayPointRec& incoming, const std::string& whole, const std::string& key) {
  const PositionRec& pos = incoming.Data.Pos;
  if (!PlaceOk(pos)) return nullptr;
  const double lat = PosTextToDegrees(pos.Lat, pos.NS);
  const double lon = PosTextToDegrees(pos.Lon, pos.EW);
  const double cosLat = std::cos(std::min(89.999, std::fabs(lat)) * 3.14159265358979323846 / 180.0);
  // Cells of longitude the distance spans at this latitude (all near a pole).
  const double spanDeg = kSamePlaceNm / 60.0 / cosLat;
  const int64_t reach = spanDeg >= 180 ? kLonCells : static_cast<int64_t>(std::ceil(spanDeg / kCellDeg));
  const int64_t lonCell = CellOf(lon);
  // Rank 0: the whole name itself, or the name the exports write for the
  // stored one; rank 1: another name the whole name gives; rank 2: the
  // stored name repeated with "-" and a number, as it went out when an older
  // point bore it (a point since deleted or unmarked). The nearest of the
  // best rank wins.
  TWayPointRec* best[3] = {nullptr, nullptr, nullptr};
  double bestDistance[3] = {kSamePlaceNm, kSamePlaceNm, kSamePlaceNm};
  auto consider = [&](const std::vector<TWayPointRec*>& points) {
    for (TWayPointRec* p : points) {
      const std::string& name = p->Data.Name;
      const bool gives = Gives(whole, p);
      if (!gives && !Repeats(whole, p)) continue;
      if (auto c = claimedBy_.find(p); c != claimedBy_.end() && c->second != key) continue;
      if (auto e = expectedBy_.find(p); e != expectedBy_.end() && e->second != key) continue;
      const int rank = name == whole || Written(p, whole) ? 0 : gives ? 1 : 2;
      double d = 0, course = 0;
      DistanceAndCourse(pos, p->Data.Pos, d, course);
      if (std::isfinite(d) && d < bestDistance[rank]) {
        best[rank] = p;
        bestDistance[rank] = d;
      }
    }
  };
  for (int64_t la = CellOf(lat) - 1; la <= CellOf(lat) + 1; ++la) {
    auto band = grid_.find(la);
    if (band == grid_.end()) continue;
    if (2 * reach + 1 >= kLonCells) {
      for (auto& [cell, points] : band->second) consider(points);
      continue;
    }
    for (int64_t lo = lonCell - reach; lo <= lonCell + reach; ++lo) {
      auto at = band->second.find(((lo % kLonCells) + kLonCells) % kLonCells);
      if (at != band->second.end()) consider(at->second);
    }
  }
  return best[0] ? best[0] : best[1] ? best[1] : best[2];
}

std::string PointMatch::NewName(const std::string& whole) {
  auto free = [&](const std::string& name) {
    if (name.empty() || !store_.NameIsFree(name)) return false;
    // A name of the batch that fits is that point's, not a cut one's.
    return !(width_ > 0 && whole.size() > width_ && name != whole && reserved_.count(name));
  };
  const std::string first = FirstName(whole, width_);
  if (free(first)) return first;
  if (width_ == 0) {
    for (int32_t n = 1;; ++n)
      if (const std::string name = whole + "-" + num::FormatInt(n); free(name)) return name;
  }
  for (int32_t k = 0; k <= 1; ++k)
    if (const std::string name = rules::CutCandidate(whole, width_, k); free(name)) return name;
  int32_t& k = nextK_[whole];
  for (k = std::max(k, 2);; ++k)
    if (const std::string name = rules::CutCandidate(whole, width_, k); free(name)) return name;
}

bool PointMatch::Normalise(TWayPointRec& incoming, std::string& whole, std::string& key) {
  whole = rules::StoredName(incoming.Data.Name);
  incoming.Newer = incoming.Older = nullptr;
  incoming.Number = std::max(store_.MaxNumber(), floor_) + 1;
  incoming.Data.Name = whole;
  if (!rules::ApplyWaypointRule(incoming, store_.IsChartData, &store_)) return false;
  // A point of the batch: its whole name and place (a nameless one: its
  // data too, as the nameless points are told apart).
  const WayPointRec& d = incoming.Data;
  key = whole + '\x01' + PlaceText(d.Pos) +
        (whole.empty() ? '\x01' + d.Comment + d.Icon + num::FormatInt(d.ChartDatum) + d.Picture : "");
  return true;
}

void PointMatch::Expect(TWayPointRec incoming) {
  std::string whole, key;
  if (!Normalise(incoming, whole, key) || whole.empty()) return;
  const std::string place = PlaceText(incoming.Data.Pos);
  const double lat = PosTextToDegrees(incoming.Data.Pos.Lat, incoming.Data.Pos.NS);
  const double lon = PosTextToDegrees(incoming.Data.Pos.Lon, incoming.Data.Pos.EW);
  auto band = grid_.find(CellOf(lat));
  if (band == grid_.end()) return;
  auto cell = band->second.find(((CellOf(lon) % kLonCells) + kLonCells) % kLonCells);
  if (cell == band->second.end()) return;
  TWayPointRec* given = nullptr;
  for (TWayPointRec* p : cell->second) {
    if (PlaceText(p->Data.Pos) != place || expectedBy_.count(p) || !Gives(whole, p)) continue;
    if (p->Data.Name == whole || Written(p, whole)) {
      expectedBy_[p] = key;
      return;
    }
    if (!given) given = p;
  }
  if (given) expectedBy_[given] = key;
}

PointMatch::Result PointMatch::Take(TWayPointRec incoming) {
  std::string whole, key;
  if (!Normalise(incoming, whole, key)) {
    refused_.Add(rules::RefusedLabel(incoming));
    return {};
  }
  if (auto at = byKey_.find(key); at != byKey_.end()) return {at->second, false, false};
  auto take = [&](TWayPointRec* point, bool added, bool renamed) {
    byKey_[key] = point;
    claimedBy_[point] = key;
    if (!added && !added_points_.count(point)) kept_.push_back(point->Data.Name);
    return Result{point, added, renamed};
  };
  if (whole.empty()) {
    // A nameless point is the one an earlier import made of it there.
    if (const TWayPointRec* same = unnamed_.Find(incoming); same && !claimedBy_.count(same))
      return take(const_cast<TWayPointRec*>(same), false, false);
  } else if (TWayPointRec* found = Nearest(incoming, whole, key)) {
    return take(found, false, false);
  }
  if (!adds_) return {};
  bool renamed = false;
  if (!whole.empty()) {
    incoming.Data.Name = NewName(whole);
    renamed = incoming.Data.Name != FirstName(whole, width_);
    if (renamed) renamed_.push_back(whole + " -> " + incoming.Data.Name);
  }
  TWayPointRec* added = store_.Add(incoming);
  ++added_;
  added_points_.insert(added);
  Place(added);
  if (whole.empty()) unnamed_.Add(added);
  return take(added, true, renamed);
}

std::string PointMatch::ListText(const std::vector<std::string>& entries, const std::string& what) {
  constexpr size_t kShown = 10;
  std::string text = num::FormatInt(static_cast<int32_t>(entries.size())) + " waypoint" +
                     (entries.size() == 1 ? "" : "s") + what + ": ";
  for (size_t i = 0; i < entries.size() && i < kShown; ++i) text += (i == 0 ? "" : ", ") + entries[i];
  if (entries.size() > kShown) text += ", ...";
  return text;
}

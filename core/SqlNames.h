// The names the server's waypoint table gives the points: one rule for the
// SQL script and for every statement that names a point (a waypoint's
// upload, a route's list of names), and for reading those names back.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

class TIntList;
struct TWayPointRec;
class TWayPointClass;

// The width of the name column of table waypoint.
inline constexpr size_t kSqlNameWidth = 20;

// A name as the default collation of a latin1 table compares it
// (latin1_swedish_ci): case folded, the accented letters to their base
// letter except that A-ring, A-diaeresis (with AE) and O-diaeresis are
// letters of their own and U-diaeresis is Y; trailing blanks dropped.
std::string SqlLatin1NameKey(const std::string& name);
// The same for a utf8mb4 table (utf8mb4_general_ci): every accented letter
// folds to its base letter, sharp s to S; AE, eth, o-slash and thorn stay
// letters of their own.
std::string SqlUtf8NameKey(const std::string& name);
// True when a server's unique name key may hold the two names as one: they
// meet under either key.
bool SqlNamesMeet(const std::string& a, const std::string& b);

// The server names of every point of a store, worked out at once: the
// stored name when it fits the column and meets no older point's, else the
// first cut name no other point took (rules::UniqueCutNames over all points
// from the oldest, so that the name does not hang on which points a door
// sends).
class SqlPointNames {
 public:
  explicit SqlPointNames(const TWayPointClass& store);
  // The store with one point under another name (an edited point; a point
  // the store does not hold is taken as its newest).
  SqlPointNames(const TWayPointClass& store, const TWayPointRec& point);
  // The server name of a point of the store.
  std::string Of(const TWayPointRec* point) const;
  // The server name of the point of that number ("" when the store holds
  // none).
  std::string Of(int32_t number) const;
  // The number of the point the server name names (0 when none).
  int32_t NumberOf(const std::string& serverName) const;
  // "@" + the server names of the listed points, each followed by "@"
  // (missing points left out, empty when none); the number of entries.
  int32_t ListText(const TIntList* list, std::string& text) const;

 private:
  void Fill(const TWayPointClass& store, const TWayPointRec* point);
  std::unordered_map<const TWayPointRec*, std::string> byNode_;
  std::unordered_map<int32_t, std::string> byNumber_;
  std::unordered_map<std::string, int32_t> byName_;
};

// The server name of one point (as SqlPointNames gives it; the point's own
// name cut to the column without a store).
std::string SqlPointName(const TWayPointClass* store, const TWayPointRec& point);
// The point a name read from the server names: the point of that stored
// name, else the point whose server name it is (the names kept for the
// store's generation); null when none.
TWayPointRec* FindBySqlName(TWayPointClass& store, const std::string& name);
// True when a server row is a point's own row with that point's data: the
// store holds no point of the row's name, and it is the point's server
// name (names as the store had them before the rows came).
bool SqlRowOfPoint(TWayPointClass& store, const SqlPointNames& names, const TWayPointRec& row);

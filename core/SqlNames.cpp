/*
 * Works out which names a server's collations hold as equal, and from that the server name of each
 * waypoint. Names are folded byte by byte through tables into keys; Fill passes the key functions
 * to rules::UniqueCutNames and indexes the result by node, number and server name. The lookups
 * only read these maps, so a SqlPointNames is a snapshot that does not follow later changes of the
 * store. FindBySqlName keeps one such snapshot per thread and builds it again when the store's
 * generation differs.
 */
#include "SqlNames.h"

#include <array>
#include <optional>
#include <vector>

#include "Dynrec.h"
#include "RecordRules.h"
#include "dd_waypoint.h"

namespace {

using FoldTable = std::array<unsigned char, 256>;

// Each text is one class of Windows-1252 bytes the collation compares equal
// (a..z with A..Z besides); a byte of no class is only itself.
FoldTable MakeFold(std::initializer_list<const char*> classes) {
  FoldTable t{};
  // ASCII letters fold to upper case first: 'b' (98) becomes 'B' (66), other bytes stay
  // themselves.
  for (int c = 0; c < 256; ++c)
    t[static_cast<size_t>(c)] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  // The first byte of a class is the one the rest map to. It gets no entry here and relies on
  // mapping to itself from the loop above, so a class must not begin with a lower-case ASCII
  // letter.
  for (const char* cls : classes)
    for (const char* c = cls + 1; *c; ++c) t[static_cast<unsigned char>(*c)] = static_cast<unsigned char>(cls[0]);
  return t;
}

// As the server's latin1_swedish_ci and utf8mb4_general_ci compare them,
// measured on MariaDB 10.11 for every byte.
const FoldTable& Latin1Fold() {
  static const FoldTable t = MakeFold({
      "A\xC0\xC1\xC2\xC3\xE0\xE1\xE2\xE3",
      "C\xC7\xE7",
      "D\xD0\xF0",
      "E\xC8\xC9\xCA\xCB\xE8\xE9\xEA\xEB",
      "I\xCC\xCD\xCE\xCF\xEC\xED\xEE\xEF",
      "N\xD1\xF1",
      "O\xD2\xD3\xD4\xD5\xF2\xF3\xF4\xF5",
      "U\xD9\xDA\xDB\xF9\xFA\xFB",
      "Y\xDC\xDD\xFC\xFD",
      "[\xC5\xE5",
      "\\\xC4\xC6\xE4\xE6",
      "]\xD6\xF6",
      "\xD8\xF8",
      "\xDE\xFE",
  });
  return t;
}

const FoldTable& Utf8Fold() {
  static const FoldTable t = MakeFold({
      "A\xC0\xC1\xC2\xC3\xC4\xC5\xE0\xE1\xE2\xE3\xE4\xE5",
      "C\xC7\xE7",
      "E\xC8\xC9\xCA\xCB\xE8\xE9\xEA\xEB",
      "I\xCC\xCD\xCE\xCF\xEC\xED\xEE\xEF",
      "N\xD1\xF1",
      "O\xD2\xD3\xD4\xD5\xD6\xF2\xF3\xF4\xF5\xF6",
      "S\x8A\x9A\xDF",
      "U\xD9\xDA\xDB\xDC\xF9\xFA\xFB\xFC",
      "Y\x9F\xDD\xFD\xFF",
      "Z\x8E\x9E",
      "\x8C\x9C",
      "\xC6\xE6",
      "\xD0\xF0",
      "\xD8\xF8",
      "\xDE\xFE",
  });
  return t;
}

// Both collations pad with blanks: trailing blanks do not count.
std::string FoldedKey(const std::string& name, const FoldTable& fold) {
  std::string key = name;
  while (!key.empty() && key.back() == ' ') key.pop_back();
  // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
  // "Caf\xE9 " ends as "CAFE", and a name of blanks only as an empty key.
  for (char& c : key) c = static_cast<char>(fold[static_cast<unsigned char>(c)]);
  return key;
}

}  // namespace

std::string SqlLatin1NameKey(const std::string& name) { return FoldedKey(name, Latin1Fold()); }

std::string SqlUtf8NameKey(const std::string& name) { return FoldedKey(name, Utf8Fold()); }

bool SqlNamesMeet(const std::string& a, const std::string& b) {
  // Neither key covers the other: "\xC5" and "A" meet only under the utf8mb4 key, "\xDC" and "Y"
  // only under the latin1 one.
  return SqlLatin1NameKey(a) == SqlLatin1NameKey(b) || SqlUtf8NameKey(a) == SqlUtf8NameKey(b);
}

SqlPointNames::SqlPointNames(const TWayPointClass& store) { Fill(store, nullptr); }

SqlPointNames::SqlPointNames(const TWayPointClass& store, const TWayPointRec& point) { Fill(store, &point); }

void SqlPointNames::Fill(const TWayPointClass& store, const TWayPointRec* point) {
  // The three lists run in parallel: index i is the same point in each of them and in cut below.
  // Walking from Oldest matters, as the older point has the first claim to a name.
  std::vector<const TWayPointRec*> nodes;
  std::vector<int32_t> numbers;
  std::vector<std::string> names;
  bool held = false;
  for (const TWayPointRec* p = store.Oldest; p; p = p->Newer) {
    // Matched by number and not by address, so point may be an edited copy outside the store.
    const bool edited = point && p->Number == point->Number;
    held = held || edited;
    nodes.push_back(p);
    numbers.push_back(p->Number);
    names.push_back(edited ? point->Data.Name : p->Data.Name);
  }
  if (point && !held) {
    // The null node keeps the lists aligned. Such a point is found by number and by name, but not
    // by node.
    nodes.push_back(nullptr);
    numbers.push_back(point->Number);
    names.push_back(point->Data.Name);
  }
  const std::vector<std::string> cut =
      rules::UniqueCutNames(names, kSqlNameWidth, {SqlLatin1NameKey, SqlUtf8NameKey}, false);
  for (size_t i = 0; i < numbers.size(); ++i) {
    // A name that has no cut (an empty one) goes as it is.
    const std::string& name = cut[i].empty() ? names[i] : cut[i];
    if (nodes[i]) byNode_.emplace(nodes[i], name);
    byNumber_.emplace(numbers[i], name);
    // emplace keeps an entry that is already there, so the older point wins should a number or a
    // name come twice.
    byName_.emplace(name, numbers[i]);
  }
}

std::string SqlPointNames::Of(const TWayPointRec* point) const {
  const auto it = byNode_.find(point);
  return it == byNode_.end() ? std::string() : it->second;
}

std::string SqlPointNames::Of(int32_t number) const {
  const auto it = byNumber_.find(number);
  return it == byNumber_.end() ? std::string() : it->second;
}

int32_t SqlPointNames::NumberOf(const std::string& serverName) const {
  const auto it = byName_.find(serverName);
  return it == byName_.end() ? 0 : it->second;
}

int32_t SqlPointNames::ListText(const TIntList* list, std::string& text) const {
  text.clear();
  int32_t n = 0;
  for (const IntListNode* p = list ? list->Oldest : nullptr; p; p = p->Newer) {
    const auto it = byNumber_.find(p->Value);
    if (it == byNumber_.end()) continue;
    // Neighbours share one "@": the names "A" and "B" give "@A@B@". A number listed twice is
    // written and counted twice.
    text += (text.empty() ? "@" : "") + it->second + "@";
    ++n;
  }
  return n;
}

std::string SqlPointName(const TWayPointClass* store, const TWayPointRec& point) {
  // Names the whole store to answer for one point; for many points, keep one SqlPointNames and ask
  // that.
  if (store) return SqlPointNames(*store, point).Of(point.Number);
  const std::string cut = rules::UniqueCutNames({point.Data.Name}, kSqlNameWidth, nullptr, false).front();
  return cut.empty() ? point.Data.Name : cut;
}

TWayPointRec* FindBySqlName(TWayPointClass& store, const std::string& name) {
  // The stored name goes first: a point really called this wins over one that only has it as its
  // server name.
  if (TWayPointRec* w = store.FindByName(name)) return w;
  // Worked out once a generation of the store: a batch of rows asks often.
  static thread_local uint64_t generation = 0;
  static thread_local std::optional<SqlPointNames> names;
  // Generations are not repeated between stores, so the number alone also tells that another store
  // was passed.
  if (!names || generation != store.Generation()) {
    names.emplace(store);
    generation = store.Generation();
  }
  const int32_t number = names->NumberOf(name);
  return number ? store.FindByNumber(number) : nullptr;
}

bool SqlRowOfPoint(TWayPointClass& store, const SqlPointNames& names, const TWayPointRec& row) {
  if (store.FindByName(row.Data.Name)) return false;
  const int32_t number = names.NumberOf(row.Data.Name);
  const TWayPointRec* mine = number ? store.FindByNumber(number) : nullptr;
  if (!mine) return false;
  // The comparison runs on a copy that carries the point's stored name, so the cut made for the
  // server cannot count as a difference in the data.
  TWayPointRec same = row;
  same.Data.Name = mine->Data.Name;
  return SameWaypointData(mine, &same);
}

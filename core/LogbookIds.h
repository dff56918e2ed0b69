// The Ids of a logbook load: a record read with Id 0 or with an Id that
// another record of the store or of the file has is given a new Id after
// the load, and so is the record of the file that had that Id first, so
// that no record is shown with another one's Id.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "Readfile.h"

template <class Rec>
class LoadedIds {
 public:
  explicit LoadedIds(const Rec* newest) {
    for (const Rec* p = newest; p; p = p->Older) holders_[p->Id] = nullptr;
  }
  // Before the record is added: false, with its Id 0, when it is to be given
  // a new one.
  bool Keep(int32_t& id) {
    if (id <= 0) {
      id = 0;
      return false;
    }
    const auto it = holders_.find(id);
    if (it == holders_.end()) return true;
    if (it->second) it->second->Id = 0;
    it->second = nullptr;
    id = 0;
    return false;
  }
  // Adds the record read to list: Taken, or NewId when its Id is to be
  // given anew.
  template <class List>
  SectionRecord Add(List& list, Rec& rec) {
    const bool kept = Keep(rec.Id);
    list.Add(rec);
    if (!kept) return SectionRecord::NewId;
    holders_[rec.Id] = list.Newest;
    return SectionRecord::Taken;
  }
  // After the load: each record left with Id 0 gets the next free one.
  template <class List>
  static void GiveNewIds(List& list) {
    for (Rec* p = list.Oldest; p; p = p->Newer)
      if (p->Id == 0) p->Id = ++list.HighestId;
  }

 private:
  std::unordered_map<int32_t, Rec*> holders_;
};

// A list of records linked newest to oldest through Newer/Older, with the
// count, the highest id and the modified flag beside it. The list owns its
// nodes.
#pragma once

#include <cstdint>
#include <string>

template <class Rec>
class TRecordList {
 public:
  TRecordList(const TRecordList&) = delete;
  TRecordList& operator=(const TRecordList&) = delete;

  Rec* Newest = nullptr;
  std::string FileName;
  Rec* Oldest = nullptr;
  int32_t Count = 0;
  int32_t HighestId = 0;
  bool IsModified = false;

  int32_t MaxId() const { return HighestId; }

  void Clear() {
    Rec* p = Oldest;
    while (p) {
      Rec* next = p->Newer;
      delete p;
      p = next;
    }
    Newest = Oldest = nullptr;
    Count = 0;
    HighestId = 0;
    IsModified = true;
  }

 protected:
  explicit TRecordList(const std::string& fileName) : FileName(fileName) {}
  ~TRecordList() { Clear(); }

  // While one lives, the records linked in are a load, not an edit: the
  // modified flag ends as it was before.
  class Loading {
   public:
    explicit Loading(TRecordList& list) : list_(list), was_(list.IsModified) {}
    ~Loading() { list_.IsModified = was_; }
    Loading(const Loading&) = delete;
    Loading& operator=(const Loading&) = delete;

   private:
    TRecordList& list_;
    bool was_;
  };

  // Puts a new node at the newest end: an edit, unless a Loading lives.
  void LinkNewest(Rec* n) {
    n->Newer = nullptr;
    n->Older = Newest;
    if (Newest) Newest->Newer = n;
    Newest = n;
    if (!Oldest) Oldest = n;
    ++Count;
    if (Count == 1 || n->Id > HighestId) HighestId = n->Id;
    IsModified = true;
  }
};

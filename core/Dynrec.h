// Two small ordered lists: integer pairs (route points, the notes of a
// logbook day) and key/x/y values with their bounds (GRIB grid values).
#pragma once

#include <cstdint>
#include <memory>

class TextIn;
namespace tf {
class TextWriter;
}

struct IntListNode {
  int32_t Key = 0;
  int32_t Value = 0;
  IntListNode* Newer = nullptr;
  IntListNode* Older = nullptr;
};

// Doubly linked list of (key, value). Walking from Oldest along Newer gives
// insertion order; searches walk from Newest along Older.
class TIntList {
 public:
  TIntList() = default;
  ~TIntList() { FreeNodes(); }
  TIntList(const TIntList&) = delete;
  TIntList& operator=(const TIntList&) = delete;

  IntListNode* Newest = nullptr;
  IntListNode* Oldest = nullptr;
  int32_t Count = 0;

  // New node at the newest end; returns the new MaxKey.
  int32_t Add(int32_t key, int32_t value);
  // Removes the newest node with that key; returns its older neighbour (nullptr
  // when there is none or the key is absent).
  IntListNode* Delete(int32_t key);
  // Deletes every node, newest first.
  void Clear();
  void FreeNodes();
  IntListNode* FindKey(int32_t key) const;
  IntListNode* FindValue(int32_t value) const;
  bool HasValue(int32_t value) const { return FindValue(value) != nullptr; }
  // Highest key; 0 when empty or when no key is positive.
  int32_t MaxKey() const { return maxKey_; }

  // The count, then " key value" per node in insertion order; with p > 0 a
  // line break after every p pairs.
  void WriteToText(tf::TextWriter& out, int32_t pairsPerLine) const;
  // A count and that many (key, value) pairs read with ReadLongint. Stops at
  // the end of the file.
  void ReadFromText(TextIn& in);

 private:
  void RecomputeMax();
  int32_t maxKey_ = 0;
};

// Frees the list in target and replaces it with a copy of source (nullptr
// when source is nullptr). source may be the list in target.
void CopyIntList(const TIntList* source, std::unique_ptr<TIntList>& target);
// False when both are nullptr; true when only one is, when the counts differ,
// or when the pairs, compared from the newest ends, differ.
bool IntListsDiffer(const TIntList* a, const TIntList* b);

struct DepListNode {
  int32_t Key = 0;
  double X = 0;
  double Y = 0;
  DepListNode* Prev = nullptr;  // toward Head
  DepListNode* Next = nullptr;  // toward Tail
};

// List of (key, x, y): sorted by x with duplicates of x refused, or in
// append mode with every add at the front. Keeps the bounds of the values
// added since the list was last empty.
class TDepList {
 public:
  TDepList() = default;
  ~TDepList() { FreeNodes(); }
  TDepList(const TDepList&) = delete;
  TDepList& operator=(const TDepList&) = delete;

  DepListNode* Head = nullptr;
  DepListNode* Tail = nullptr;
  int32_t Count = 0;
  double MinX = 0;
  double MinY = 0;
  double MaxX = 0;
  double MaxY = 0;
  bool AppendMode = false;

  // Returns the new MaxKey.
  int32_t AddSorted(int32_t key, double x, double y);
  int32_t AddFront(int32_t key, double x, double y);
  DepListNode* FindKey(int32_t key) const;
  int32_t MaxKey() const { return maxKey_; }
  // Frees all nodes; bounds and mode stay.
  void FreeNodes();

 private:
  friend void CopyDepList(const TDepList* source, std::unique_ptr<TDepList>& target);
  void Widen(double x, double y);
  void NoteKey(int32_t key);
  int32_t maxKey_ = 0;
};

// Frees the list in target and replaces it with a copy of source (nullptr
// when source is nullptr): same mode, same bounds, same order; in sorted mode
// the copy's keys are renumbered 1, 2, 3, ... from Head.
void CopyDepList(const TDepList* source, std::unique_ptr<TDepList>& target);

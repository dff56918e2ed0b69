/*
 * Implements two doubly linked lists that own their nodes and cache the highest key, which the add
 * methods return. TIntList keeps insertion order and searches from the newest end, so among equal
 * keys the latest is found. TDepList is filled in rising x through AddSorted or at the front
 * through AddFront, and both widen its bounds. The copy functions finish a new list before they
 * replace the target, so the source may be the very list being replaced.
 */
#include "Dynrec.h"

#include <algorithm>
#include <cmath>

#include "NumText.h"
#include "Readfile.h"
#include "TextFile.h"

// ---------------------------------------------------------------------------
// TIntList

void TIntList::RecomputeMax() {
  // Starting at 0 means that negative keys never become the maximum.
  int32_t m = 0;
  for (IntListNode* p = Newest; p; p = p->Older) m = std::max(m, p->Key);
  maxKey_ = m;
}

int32_t TIntList::Add(int32_t key, int32_t value) {
  auto* n = new IntListNode;
  n->Key = key;
  n->Value = value;
  n->Older = Newest;
  if (Newest) Newest->Newer = n;
  Newest = n;
  if (!Oldest) Oldest = n;
  ++Count;
  maxKey_ = std::max(maxKey_, key);
  return maxKey_;
}

IntListNode* TIntList::Delete(int32_t key) {
  IntListNode* p = FindKey(key);
  if (!p) return nullptr;
  IntListNode* older = p->Older;
  if (p->Newer) p->Newer->Older = p->Older;
  else Newest = p->Older;
  if (p->Older) p->Older->Newer = p->Newer;
  else Oldest = p->Newer;
  --Count;
  // Read before the node is freed. Only the loss of a highest key needs the full rescan, which
  // also finds a second node with the same key.
  const bool wasMax = p->Key >= maxKey_;
  delete p;
  if (wasMax) RecomputeMax();
  return older;
}

void TIntList::Clear() { FreeNodes(); }

void TIntList::FreeNodes() {
  IntListNode* p = Newest;
  while (p) {
    IntListNode* older = p->Older;
    delete p;
    p = older;
  }
  Newest = Oldest = nullptr;
  Count = 0;
  maxKey_ = 0;
}

IntListNode* TIntList::FindKey(int32_t key) const {
  for (IntListNode* p = Newest; p; p = p->Older)
    if (p->Key == key) return p;
  return nullptr;
}

IntListNode* TIntList::FindValue(int32_t value) const {
  for (IntListNode* p = Newest; p; p = p->Older)
    if (p->Value == value) return p;
  return nullptr;
}

void TIntList::WriteToText(tf::TextWriter& out, int32_t pairsPerLine) const {
  out.Write(num::FormatInt(Count));
  int32_t onLine = 0;
  for (IntListNode* p = Oldest; p; p = p->Newer) {
    out.Write(" " + num::FormatInt(p->Key) + " " + num::FormatInt(p->Value));
    if (pairsPerLine > 0 && ++onLine == pairsPerLine) {
      out.Write("\r\n");
      onLine = 0;
    }
  }
}

void TIntList::ReadFromText(TextIn& in) {
  const int32_t n = ReadLongint(in);
  // A pair cut off by the end of the input is dropped whole, and new pairs go behind those already
  // in the list. A count of 0 or less reads none.
  for (int32_t i = 0; i < n && !in.Exhausted(); ++i) {
    const int32_t key = ReadLongint(in);
    if (in.Exhausted()) break;
    const int32_t value = ReadLongint(in);
    if (in.Exhausted()) break;
    Add(key, value);
  }
}

void CopyIntList(const TIntList* source, std::unique_ptr<TIntList>& target) {
  std::unique_ptr<TIntList> copy;
  if (source) {
    copy = std::make_unique<TIntList>();
    for (IntListNode* p = source->Oldest; p; p = p->Newer) copy->Add(p->Key, p->Value);
  }
  target = std::move(copy);
}

bool IntListsDiffer(const TIntList* a, const TIntList* b) {
  if (!a && !b) return false;
  if (!a || !b) return true;
  if (a->Count != b->Count) return true;
  const IntListNode* p = a->Newest;
  const IntListNode* q = b->Newest;
  for (; p && q; p = p->Older, q = q->Older)
    if (p->Key != q->Key || p->Value != q->Value) return true;
  // The pairs matched so far; both walks must also end together.
  return p != q;
}

// ---------------------------------------------------------------------------
// TDepList

void TDepList::Widen(double x, double y) {
  // Count must still be the old one here: at 0 the first value sets the bounds afresh, which also
  // discards those left by FreeNodes.
  if (Count == 0) {
    MinX = MaxX = x;
    MinY = MaxY = y;
    return;
  }
  MinX = std::min(MinX, x);
  MaxX = std::max(MaxX, x);
  MinY = std::min(MinY, y);
  MaxY = std::max(MaxY, y);
}

void TDepList::NoteKey(int32_t key) { maxKey_ = std::max(maxKey_, key); }

int32_t TDepList::AddSorted(int32_t key, double x, double y) {
  Widen(x, y);
  // Sorted input arrives in rising x: try the tail first, the result is the
  // same as the walk from Head.
  DepListNode* at = nullptr;
  if (Tail && Tail->X < x) {
    at = nullptr;
  } else {
    at = Head;
    while (at && at->X < x) at = at->Next;
  }
  // In a sorted list at is the first node with X >= x, so this one comparison finds an equal x.
  // With 1, 2 and 4 in the list, 3 stops at 4 and is linked before it.
  if (at && !AppendMode && std::fabs(at->X - x) <= 1e-16) return maxKey_;
  auto* n = new DepListNode;
  n->Key = key;
  n->X = x;
  n->Y = y;
  if (!at) {
    n->Prev = Tail;
    if (Tail) Tail->Next = n;
    Tail = n;
    if (!Head) Head = n;
  } else {
    n->Next = at;
    n->Prev = at->Prev;
    if (at->Prev) at->Prev->Next = n;
    else Head = n;
    at->Prev = n;
  }
  ++Count;
  NoteKey(key);
  return maxKey_;
}

int32_t TDepList::AddFront(int32_t key, double x, double y) {
  Widen(x, y);
  auto* n = new DepListNode;
  n->Key = key;
  n->X = x;
  n->Y = y;
  n->Next = Head;
  if (Head) Head->Prev = n;
  Head = n;
  if (!Tail) Tail = n;
  ++Count;
  NoteKey(key);
  return maxKey_;
}

DepListNode* TDepList::FindKey(int32_t key) const {
  for (DepListNode* p = Head; p; p = p->Next)
    if (p->Key == key) return p;
  return nullptr;
}

void TDepList::FreeNodes() {
  DepListNode* p = Head;
  while (p) {
    DepListNode* next = p->Next;
    delete p;
    p = next;
  }
  Head = Tail = nullptr;
  Count = 0;
  maxKey_ = 0;
}

void CopyDepList(const TDepList* source, std::unique_ptr<TDepList>& target) {
  std::unique_ptr<TDepList> copy;
  if (source) {
    copy = std::make_unique<TDepList>();
    copy->AppendMode = source->AppendMode;
    // Walking from Tail hands over the values in reverse, so AddFront restores the order, and in
    // sorted mode AddSorted stops at Head at once.
    for (DepListNode* p = source->Tail; p; p = p->Prev) {
      if (copy->AppendMode) copy->AddFront(p->Key, p->X, p->Y);
      else copy->AddSorted(p->Key, p->X, p->Y);
    }
    if (!copy->AppendMode) {
      int32_t k = 0;
      for (DepListNode* p = copy->Head; p; p = p->Next) p->Key = ++k;
      copy->maxKey_ = std::max(0, k);
    }
    // The adds above saw only the nodes still held; the source's own bounds may be wider, or
    // remain from a list that has been emptied.
    copy->MinX = source->MinX;
    copy->MinY = source->MinY;
    copy->MaxX = source->MaxX;
    copy->MaxY = source->MaxY;
  }
  target = std::move(copy);
}

/*
 * Exercises two linked lists: TIntList, which keeps integer pairs in the order they were added,
 * and TDepList, which keeps points sorted by X together with their bounds. Both are then copied
 * through a unique_ptr that the copy function fills, replaces or empties, and TIntList also goes
 * through text and back.
 */
#include "core/Dynrec.h"

#include <gtest/gtest.h>

#include "ScriptedPrompt.h"
#include "core/Readfile.h"
#include "core/TextFile.h"

namespace {
// Walks from the oldest node to the newest, so comparing two results checks the order as well as
// the pairs.
std::vector<std::pair<int, int>> Pairs(const TIntList& l) {
  std::vector<std::pair<int, int>> v;
  for (IntListNode* p = l.Oldest; p; p = p->Newer) v.emplace_back(p->Key, p->Value);
  return v;
}
}  // namespace

TEST(IntList, AddDeleteFindAndMaxKey) {
  TIntList l;
  EXPECT_EQ(l.Add(-3, 1), 0);  // no positive key
  EXPECT_EQ(l.Add(-1, 2), 0);
  EXPECT_EQ(l.MaxKey(), 0);
  l.Add(5, 10);
  l.Add(2, 20);
  l.Add(5, 30);  // duplicate key: the newest wins
  EXPECT_EQ(l.MaxKey(), 5);
  EXPECT_EQ(l.FindKey(5)->Value, 30);
  EXPECT_EQ(l.FindValue(20)->Key, 2);
  EXPECT_TRUE(l.HasValue(10));
  EXPECT_FALSE(l.HasValue(99));
  // Removes the newest node with key 5 (value 30) and returns its older neighbour (2, 20); the
  // earlier node (5, 10) becomes visible again.
  IntListNode* older = l.Delete(5);
  ASSERT_NE(older, nullptr);
  EXPECT_EQ(older->Key, 2);
  EXPECT_EQ(l.FindKey(5)->Value, 10);
  EXPECT_EQ(l.MaxKey(), 5);
  l.Delete(5);
  EXPECT_EQ(l.MaxKey(), 2);
  // A null result means either that the key is absent, as here, or that the deleted node was the
  // oldest, as below; Count tells them apart.
  EXPECT_EQ(l.Delete(77), nullptr);
  EXPECT_EQ(l.Count, 3);
  EXPECT_EQ(l.Delete(-3), nullptr);  // the oldest has no older neighbour
  l.Clear();
  EXPECT_EQ(l.Count, 0);
  EXPECT_EQ(l.Newest, nullptr);
  EXPECT_EQ(l.Oldest, nullptr);
  EXPECT_EQ(l.MaxKey(), 0);
}

TEST(IntList, OnlyNodeDeleted) {
  TIntList l;
  l.Add(1, 1);
  EXPECT_EQ(l.Delete(1), nullptr);
  EXPECT_EQ(l.Newest, nullptr);
  EXPECT_EQ(l.Oldest, nullptr);
  EXPECT_EQ(l.Count, 0);
}

TEST(IntList, WriteAndReadText) {
  TIntList l;
  tf::TextWriter w;
  l.WriteToText(w, 0);
  EXPECT_EQ(w.Content(), "0");
  l.Add(1, 5);
  l.Add(2, 7);
  l.Add(3, 9);
  w.Clear();
  // The 2 asks for a line break after every second pair; the leading 3 is the number of pairs.
  l.WriteToText(w, 2);
  EXPECT_EQ(w.Content(), "3 1 5 2 7\r\n 3 9");
  TextIn in;
  in.Assign(w.Content());
  TIntList r;
  r.ReadFromText(in);
  EXPECT_EQ(Pairs(r), Pairs(l));
}

TEST(IntList, ReadFromShortTextStopsAtEnd) {
  ScriptedPrompt sp;
  TextIn in;
  // The count promises a million pairs, but the text holds one pair and a key without a value,
  // which is dropped.
  in.Assign("1000000 1 5 2");
  TIntList r;
  r.ReadFromText(in);
  EXPECT_EQ(r.Count, 1);
}

TEST(IntList, CopyAndDiffer) {
  TIntList a;
  a.Add(1, 5);
  a.Add(2, 7);
  std::unique_ptr<TIntList> v = std::make_unique<TIntList>();
  v->Add(9, 9);
  CopyIntList(&a, v);
  ASSERT_TRUE(v);
  EXPECT_EQ(Pairs(*v), Pairs(a));
  EXPECT_FALSE(IntListsDiffer(&a, v.get()));
  // Source and target are the same object, so the old list must not be released before it has been
  // copied.
  CopyIntList(v.get(), v);  // onto itself
  ASSERT_TRUE(v);
  EXPECT_EQ(Pairs(*v), Pairs(a));
  TIntList b;
  b.Add(2, 7);
  b.Add(1, 5);
  EXPECT_TRUE(IntListsDiffer(&a, &b));  // same pairs, other order
  EXPECT_FALSE(IntListsDiffer(nullptr, nullptr));
  EXPECT_TRUE(IntListsDiffer(&a, nullptr));
  CopyIntList(nullptr, v);
  EXPECT_FALSE(v);
}

TEST(DepList, SortedRefusesDuplicatesButWidensBounds) {
  TDepList d;
  d.AddSorted(1, 5.0, 1.0);
  d.AddSorted(2, 3.0, 2.0);
  // X = 5.0 exists already, so no node is added, yet Y = 9.0 still raises MaxY.
  d.AddSorted(3, 5.0, 9.0);
  ASSERT_EQ(d.Count, 2);
  EXPECT_EQ(d.Head->X, 3.0);
  EXPECT_EQ(d.Tail->X, 5.0);
  EXPECT_EQ(d.MaxY, 9.0);
  EXPECT_EQ(d.MaxKey(), 2);
  d.AddSorted(4, 4.0, 0.0);
  EXPECT_EQ(d.Head->Next->X, 4.0);
  EXPECT_EQ(d.FindKey(4)->X, 4.0);
  d.FreeNodes();
  EXPECT_EQ(d.MaxY, 9.0);  // bounds stay until the next add
  // The first add to an empty list starts the bounds afresh; otherwise MinX would still be 3.0.
  d.AddSorted(1, 7.0, 8.0);
  EXPECT_EQ(d.MinX, 7.0);
  EXPECT_EQ(d.MaxX, 7.0);
  EXPECT_EQ(d.MinY, 8.0);
  EXPECT_EQ(d.MaxY, 8.0);
}

TEST(DepList, AppendModeKeepsEqualXNewestFirst) {
  TDepList d;
  d.AppendMode = true;
  d.AddSorted(1, 5.0, 1.0);
  d.AddSorted(2, 5.0, 2.0);
  ASSERT_EQ(d.Count, 2);
  EXPECT_EQ(d.Head->Key, 2);
  d.AddFront(3, 1.0, 1.0);
  EXPECT_EQ(d.Head->Key, 3);
}

TEST(DepList, CopyKeepsOrderModeAndBounds) {
  TDepList s;
  s.AddSorted(7, 2.0, 1.0);
  s.AddSorted(8, 1.0, 3.0);
  s.AddSorted(9, 2.0, -5.0);  // refused, widens MinY
  std::unique_ptr<TDepList> c;
  CopyDepList(&s, c);
  ASSERT_TRUE(c);
  ASSERT_EQ(c->Count, 2);
  EXPECT_EQ(c->Head->X, 1.0);
  // A sorted copy is renumbered from the head: keys 8 and 7 become 1 and 2.
  EXPECT_EQ(c->Head->Key, 1);
  EXPECT_EQ(c->Tail->Key, 2);
  EXPECT_EQ(c->MaxKey(), 2);
  // The nodes hold only Y = 3.0 and 1.0, so this bound must be taken over, not recomputed.
  EXPECT_EQ(c->MinY, -5.0);
  TDepList a;
  a.AppendMode = true;
  a.AddFront(1, 1, 1);
  a.AddFront(2, 1, 2);
  a.AddFront(3, 0, 3);
  std::unique_ptr<TDepList> ac;
  CopyDepList(&a, ac);
  ASSERT_EQ(ac->Count, 3);
  // In append mode the keys run downwards from the head, 3 to 1, unlike the sorted copy above.
  EXPECT_EQ(ac->Head->Key, 3);
  EXPECT_EQ(ac->Tail->Key, 1);
  CopyDepList(ac.get(), ac);  // onto itself
  ASSERT_TRUE(ac);
  EXPECT_EQ(ac->Count, 3);
  CopyDepList(nullptr, ac);
  EXPECT_FALSE(ac);
}

#include <gtest/gtest.h>

#include <vector>

#include "core/support/containers.h"

namespace {

TEST(SupportContainers, GrowthRuleFromEmpty) {
  TList0 list;
  std::vector<int> capacities;
  int dummy = 0;
  for (int i = 0; i < 30; ++i) {
    list.Add(&dummy);
    if (capacities.empty() || capacities.back() != list.Capacity()) capacities.push_back(list.Capacity());
  }
  EXPECT_EQ(capacities, (std::vector<int>{5, 11, 18, 27, 38}));
  EXPECT_EQ(list.Count(), 30);
}

TEST(SupportContainers, AddCountAndPackTable) {
  struct Case {
    int initial;
    int add;
    int capacity;
  };
  const Case cases[] = {
      {0, 1, 5}, {0, 10, 14}, {4, 4, 4}, {4, 5, 14}, {100, 101, 230}, {0, 0, 0},
  };
  for (const Case& c : cases) {
    TWideString s(c.initial);
    s.AddCount(c.add);
    EXPECT_EQ(s.Capacity(), c.capacity) << c.initial << "+" << c.add;
    EXPECT_EQ(s.Count(), c.add);
    s.Pack();
    EXPECT_EQ(s.Capacity(), c.add);
  }
}

TEST(SupportContainers, IndexBeyondCountIsRefused) {
  TList0 list;
  int a = 1, b = 2;
  list.Add(&a);
  list.Add(&b);
  EXPECT_EQ(list.Item(1), &b);
  for (int i : {2, -1, 1000}) {
    EXPECT_THROW(list.Item(i), TAssertionFailure) << i;
    EXPECT_THROW(list.SetItem(i, &a), TAssertionFailure) << i;
  }
  try {
    list.Item(list.Count());
    FAIL();
  } catch (const TAssertionFailure& e) {
    EXPECT_EQ(e.Unit(), kUnitConst);
    EXPECT_STREQ(e.what(), "Assertion failure (units/UConst)");
  }
  // A count set beyond the storage is refused at the access, never read.
  list.SetCount(50);
  EXPECT_THROW(list.Item(20), TAssertionFailure);
  EXPECT_THROW(list.AddCount(-1), TAssertionFailure);
  EXPECT_THROW(list.AddCount(std::numeric_limits<int>::max()), TAssertionFailure);
}

TEST(SupportContainers, CapacityBelowCountLowersCount) {
  TList0 list;
  int a = 0;
  for (int i = 0; i < 8; ++i) list.Add(&a);
  list.SetCapacity(3);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Item(2), &a);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 0);
}

TEST(SupportContainers, WideStringBuildsText) {
  TWideString s(1000);
  s.Append(QStringLiteral("ab"));
  s.Append(QString());
  s.Append(u'c');
  EXPECT_EQ(s.LastChar(), u'c');
  EXPECT_EQ(s.GetText(), QStringLiteral("abc"));
  EXPECT_EQ(s.Capacity(), 3);
  s.Append(QStringLiteral("\u0416d"));  // appending goes on after GetText
  EXPECT_EQ(s.GetText(), QStringLiteral("abc\u0416d"));
  TWideString empty;
  EXPECT_THROW(empty.LastChar(), TAssertionFailure);
  EXPECT_EQ(empty.GetText(), QString());
}

TEST(SupportContainers, AddingAfterACountBeyondTheStorageStaysWithinIt) {
  // SetCount takes any count; what is appended after it still lands in the storage,
  // and the characters skipped over are NULs.
  TWideString s(2);
  s.Append(QStringLiteral("ab"));
  s.SetCount(40);
  s.Append(QStringLiteral("xyz"));
  EXPECT_EQ(s.Count(), 43);
  EXPECT_GE(s.Capacity(), s.Count());
  EXPECT_EQ(s.LastChar(), u'z');
  EXPECT_EQ(s.GetText(), QStringLiteral("ab") + QString(38, QChar()) + QStringLiteral("xyz"));
  s.SetCount(60);
  s.Append(u'!');
  EXPECT_GE(s.Capacity(), s.Count());
  EXPECT_EQ(s.LastChar(), u'!');

  TList0 list;
  int a = 0;
  list.SetCount(20);
  list.Add(&a);
  EXPECT_GE(list.Capacity(), list.Count());
  EXPECT_EQ(list.Item(20), &a);
  EXPECT_EQ(list.Item(3), nullptr);
}

TEST(SupportContainers, RemoveAtAndIndexOf) {
  TList0 list;
  int v[4] = {0, 1, 2, 3};
  for (int& x : v) list.Add(&x);
  list.RemoveAt(1);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Item(0), &v[0]);
  EXPECT_EQ(list.Item(1), &v[2]);
  EXPECT_EQ(list.Item(2), &v[3]);
  EXPECT_EQ(list.IndexOf(&v[3]), 2);
  EXPECT_EQ(list.IndexOf(&v[1]), -1);
  EXPECT_THROW(list.RemoveAt(3), TAssertionFailure);
}

struct Tracked {
  explicit Tracked(int& live) : live_(live) { ++live_; }
  ~Tracked() { --live_; }
  int& live_;
};

TEST(SupportContainers, PlainListLeavesItemsAliveOwningListFreesThem) {
  int live = 0;
  Tracked kept(live);
  {
    TList0 list;
    list.Add(&kept);
  }
  EXPECT_EQ(live, 1);

  {
    TOwningList<Tracked> owned;
    for (int i = 0; i < 7; ++i) owned.Add(new Tracked(live));
    EXPECT_EQ(live, 8);
    owned.Delete(0);
    EXPECT_EQ(live, 7);
    Tracked* taken = owned.Take(0);
    EXPECT_EQ(owned.Count(), 5);
    delete taken;
    EXPECT_EQ(live, 6);
    owned.Clear();
    EXPECT_EQ(live, 1);
    owned.Add(new Tracked(live));
    owned.Add(new Tracked(live));
    EXPECT_EQ(owned[1], owned.Item(1));
  }
  EXPECT_EQ(live, 1);
}

}  // namespace

/*
 * Drives a doubly linked chain of nodes through walking, splicing, unlinking and its destroy
 * operations, and checks both the links and the number of nodes freed. MakeChain builds numbered
 * nodes, a test changes the chain, and Ids reads it back from the first node. The nodes share one
 * counter of live objects, which the fixture expects to be zero after each test, so a test has to
 * free whatever it builds.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "core/doc/chain_link.h"
#include "core/support/assertion.h"

namespace {

// A node that knows its number and counts the nodes alive, so that every destroy
// operation can be checked for what it frees and what it leaves.
struct TNode : TChainLink {
  explicit TNode(int id) : Id(id) { ++alive; }
  ~TNode() override { --alive; }
  int Id;
  // Never reset between tests, so a node leaked by one test also makes TearDown fail in the tests
  // that run after it.
  static int alive;
};
int TNode::alive = 0;

// The cast is unchecked and holds only because the chains here are built from TNode objects alone.
// The pointer must not be null.
int IdOf(const TChainLink* n) { return static_cast<const TNode*>(n)->Id; }

// Nodes first..first+count-1 joined in order; returns them.
std::vector<TNode*> MakeChain(int count, int first = 0) {
  // Plain pointers that free nothing: the caller ends the chain through DestroyChain or delete,
  // after which the entries dangle. MakeChain(3, 10) gives the ids 10, 11 and 12.
  std::vector<TNode*> nodes;
  for (int i = 0; i < count; ++i) {
    nodes.push_back(new TNode(first + i));
    if (i > 0) TChainLink::InsertChainAfter(nodes[i - 1], nodes[i]);
  }
  return nodes;
}

// The ids from the first node of n's chain to its last, checking both links.
std::vector<int> Ids(TChainLink* n) {
  std::vector<int> ids;
  TChainLink* prev = nullptr;
  // prev trails p by one node and starts as null, so the first pass also checks that the chain
  // really begins there.
  for (TChainLink* p = n->First(); p != nullptr; prev = p, p = p->Next()) {
    EXPECT_EQ(p->Prev(), prev) << "broken Prev link at " << IdOf(p);
    ids.push_back(IdOf(p));
  }
  return ids;
}

class DocChainLink : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(TNode::alive, 0) << "nodes leaked or freed twice"; }
};

TEST_F(DocChainLink, WalkMovesAtMostStepsAndReportsTheMovesMade) {
  struct TCase {
    int from, steps, expectNode, expectMoves;
  };
  // A positive count moves towards the first node, a negative one towards the last, and the moves
  // made keep that sign. From node 1, INT_MIN reaches node 4 and reports -3. The extreme counts
  // matter because -INT_MIN does not fit in an int.
  const TCase cases[] = {
      {0, 1, 0, 0},          // first node: no previous node
      {4, -1, 4, 0},         // last node: no next node
      {2, 1, 1, 1},          {2, -1, 3, -1},    {2, 0, 2, 0},
      {2, 2, 0, 2},          {2, 5, 0, 2},      // stops at the first node
      {2, -5, 4, -2},        // stops at the last node
      {3, INT_MAX, 0, 3},    {1, INT_MIN, 4, -3},
      {0, INT_MIN, 4, -4},   {4, INT_MAX, 0, 4},
  };
  auto nodes = MakeChain(5);
  for (const TCase& c : cases) {
    // Walk takes the count by reference and overwrites it, so it needs a copy that can be changed.
    int steps = c.steps;
    TChainLink* end = nodes[c.from]->Walk(steps);
    EXPECT_EQ(IdOf(end), c.expectNode) << "from " << c.from << " steps " << c.steps;
    EXPECT_EQ(steps, c.expectMoves) << "from " << c.from << " steps " << c.steps;
  }
  nodes[0]->DestroyChain();
}

TEST_F(DocChainLink, LoneNodeIsAChainOfItsOwn) {
  TNode* n = new TNode(7);
  EXPECT_EQ(n->Prev(), nullptr);
  EXPECT_EQ(n->Next(), nullptr);
  int steps = INT_MAX;
  EXPECT_EQ(n->Walk(steps), n);
  EXPECT_EQ(steps, 0);
  EXPECT_EQ(n->First(), n);
  EXPECT_EQ(n->Last(), n);
  delete n;
}

TEST_F(DocChainLink, InsertChainAfterSplicesTheWholeChainOfTheNodeGiven) {
  struct TCase {
    const char* what;
    int anchor;  // index in the chain 0..3
    int given;   // index in the spliced chain 10..12
    std::vector<int> expect;
  };
  // Whichever node is given, its chain goes in whole and in order: giving node 11 still places 10
  // first, right behind the anchor.
  const TCase cases[] = {
      {"after the middle, given the middle node", 1, 1, {0, 1, 10, 11, 12, 2, 3}},
      {"after the last, given the first node", 3, 0, {0, 1, 2, 3, 10, 11, 12}},
      {"after the first, given the last node", 0, 2, {0, 10, 11, 12, 1, 2, 3}},
  };
  for (const TCase& c : cases) {
    auto a = MakeChain(4);
    auto b = MakeChain(3, 10);
    TChainLink::InsertChainAfter(a[c.anchor], b[c.given]);
    EXPECT_EQ(Ids(a[0]), c.expect) << c.what;
    a[0]->DestroyChain();
  }
}

TEST_F(DocChainLink, InsertChainAfterRefusesToCloseARing) {
  auto a = MakeChain(4);
  for (int anchor = 0; anchor < 4; ++anchor) {
    for (int given = 0; given < 4; ++given) {
      // Covers the 16 pairs, a node spliced after itself included. The same chain serves for all
      // of them, so the refusal has to come before any link is changed.
      EXPECT_THROW(TChainLink::InsertChainAfter(a[anchor], a[given]), TAssertionFailure)
          << anchor << " into its own chain at " << given;
    }
  }
  EXPECT_EQ(Ids(a[0]), (std::vector<int>{0, 1, 2, 3})) << "a refused splice changed nothing";
  EXPECT_THROW(TChainLink::InsertChainAfter(nullptr, a[0]), TAssertionFailure);
  EXPECT_THROW(TChainLink::InsertChainAfter(a[0], nullptr), TAssertionFailure);
  a[0]->DestroyChain();
}

TEST_F(DocChainLink, UnlinkAndDestroyOneNodeKeepTheRestJoined) {
  struct TCase {
    int node;
    bool destroy;  // delete instead of Unlink
    std::vector<int> rest;
  };
  const TCase cases[] = {
      {0, false, {1, 2, 3}}, {2, false, {0, 1, 3}}, {3, false, {0, 1, 2}},
      {0, true, {1, 2, 3}},  {1, true, {0, 2, 3}},  {3, true, {0, 1, 2}},
  };
  for (const TCase& c : cases) {
    auto a = MakeChain(4);
    // Any node but the removed one will do to reach the rest; node 0 is taken unless it is the one
    // that goes.
    TChainLink* survivor = a[c.node == 0 ? 1 : 0];
    if (c.destroy) {
      delete a[c.node];
    } else {
      a[c.node]->Unlink();
      EXPECT_EQ(a[c.node]->Prev(), nullptr);
      EXPECT_EQ(a[c.node]->Next(), nullptr);
      // An unlinked node is no longer reached by the survivor's DestroyChain, so it has to be
      // deleted by itself.
      delete a[c.node];
    }
    EXPECT_EQ(Ids(survivor), c.rest) << "node " << c.node;
    survivor->DestroyChain();
  }
}

TEST_F(DocChainLink, DestroyBeforeAfterAndChainFreeExactlyTheirPart) {
  for (int at = 0; at < 5; ++at) {
    auto a = MakeChain(5);
    a[at]->DestroyBefore();
    // The node called on survives along with those after it: at 3, nodes 0 to 2 go and 2 remain,
    // then DestroyAfter frees node 4 and leaves 1.
    EXPECT_EQ(TNode::alive, 5 - at);
    EXPECT_EQ(a[at]->Prev(), nullptr);
    a[at]->DestroyAfter();
    EXPECT_EQ(TNode::alive, 1);
    EXPECT_EQ(a[at]->Next(), nullptr);
    delete a[at];

    auto b = MakeChain(5);
    b[at]->DestroyChain();
    EXPECT_EQ(TNode::alive, 0) << "DestroyChain from node " << at;
  }
}

TEST_F(DocChainLink, AMillionNodesAreWalkedAndFreedWithoutRecursion) {
  const int n = 1000000;
  TNode* first = new TNode(0);
  TNode* last = first;
  for (int i = 1; i < n; ++i) {
    auto* node = new TNode(i);
    TChainLink::InsertChainAfter(last, node);
    last = node;
  }
  // Asks for more moves than there are nodes, so the walk ends at the last one after 999999 moves,
  // reported as a negative count.
  int steps = INT_MIN;
  EXPECT_EQ(first->Walk(steps), last);
  EXPECT_EQ(steps, -(n - 1));
  last->DestroyChain();
}

}  // namespace

#pragma once

// A node of a doubly linked chain. A new node is a chain of its own. For adjacent
// nodes A and B, A.Next() is B exactly when B.Prev() is A.
//
// Nodes live on the heap: destroying one takes it out of its chain first, so the rest
// of the chain stays intact and joined; DestroyChain frees a whole chain from any of
// its nodes. No operation here recurses, so chains of any length are safe.
class TChainLink {
 public:
  TChainLink() = default;
  // Unlink, then free.
  virtual ~TChainLink();
  TChainLink(const TChainLink&) = delete;
  TChainLink& operator=(const TChainLink&) = delete;

  TChainLink* Prev() const { return prev_; }
  TChainLink* Next() const { return next_; }

  // Moves at most |steps| links: toward Prev when steps > 0, toward Next when
  // steps < 0. Stops early at the end of the chain or where the next move would lead
  // back to this node. Returns the node reached and sets `steps` to the signed number
  // of moves made (positive toward Prev). Walk(1) on a first node returns the node
  // with steps 0; INT_MAX walks to the first node, INT_MIN to the last.
  TChainLink* Walk(int& steps);
  const TChainLink* Walk(int& steps) const;
  // First and last node of the chain holding this node.
  TChainLink* First();
  TChainLink* Last();

  // Splices the whole chain holding `node` in after `anchor`: its last node takes
  // anchor's old Next, its first node becomes anchor's Next. Both must be non-null and
  // `anchor` must not lie in node's chain (that would close a ring): a programming
  // error, TAssertionFailure(kUnitConst).
  static void InsertChainAfter(TChainLink* anchor, TChainLink* node);

  // Joins the neighbours to each other and leaves this node a chain of its own.
  void Unlink();

  // Destroys the nodes before (after) this one, nearest first, until there are none.
  void DestroyBefore();
  void DestroyAfter();
  // Destroys every node of the chain, this one last. This node must not be used
  // afterwards; every node must have been made with new.
  void DestroyChain();

 private:
  TChainLink* prev_ = nullptr;
  TChainLink* next_ = nullptr;
};

#pragma once

#include <QString>
#include <QVector>

#include "core/support/assertion.h"

// Growable arrays. Count is the number of items in use; the slots from Count up to
// the capacity are spare room. AddCount grows the capacity by a quarter plus the
// request plus 4, so that adding one item at a time from empty gives capacities
// 5, 11, 18, 27, 38 ... Index and size errors are programming errors and throw
// TAssertionFailure(kUnitConst).
class TItemArray {
 public:
  TItemArray() = default;
  virtual ~TItemArray() = default;
  TItemArray(const TItemArray&) = delete;
  TItemArray& operator=(const TItemArray&) = delete;

  virtual int Capacity() const = 0;
  // Sets the storage to exactly n slots (n >= 0); new slots are empty. A capacity
  // below Count lowers Count with it, so that no item lies beyond the storage.
  virtual void SetCapacity(int n) = 0;
  // Count 0, then capacity 0.
  virtual void Clear();

  int Count() const { return count_; }
  // Makes room for n (>= 0) more items and counts them. Count + n beyond the 32-bit
  // range is a programming error.
  void AddCount(int n);
  // Capacity becomes Count.
  void Pack();
  // Sets Count as it is given (0 or more). Accesses still check the storage, so a
  // count above the capacity is refused at the access, never read beyond it.
  void SetCount(int n);

 protected:
  // Derived constructors that take an initial capacity call SetCapacity themselves
  // (a virtual call does not reach them from here).
  int count_ = 0;
};

// A text builder: appends into a buffer that grows by the rule above.
class TWideString : public TItemArray {
 public:
  TWideString() = default;
  explicit TWideString(int initialCapacity);

  int Capacity() const override { return int(buffer_.size()); }
  void SetCapacity(int n) override;

  void Append(const QString& s);
  void Append(QChar c);
  // Packs and returns exactly the characters appended. Appending may go on.
  QString GetText();
  // The last character appended; asking it of an empty builder is a programming
  // error (kUnitConst).
  QChar LastChar() const;

 private:
  QString buffer_;
};

// Slots of object references that the array does not own.
class TObjectArray : public TItemArray {
 public:
  TObjectArray() = default;
  explicit TObjectArray(int initialCapacity);

  int Capacity() const override { return int(items_.size()); }
  void SetCapacity(int n) override;

  // 0 <= i < Count, else TAssertionFailure(kUnitConst).
  void* Item(int i) const;
  void SetItem(int i, void* item);
  // Index of the first slot holding item, -1 when none.
  int IndexOf(const void* item) const;
  // Removes slot i (0 <= i < Count); the slots after it move down by one.
  void RemoveAt(int i);

 private:
  QVector<void*> items_;
};

// A list of references; it never frees what it refers to.
class TList0 : public TObjectArray {
 public:
  TList0() = default;
  ~TList0() override;

  // AddCount(1), then the item goes into the last slot.
  void Add(void* item);
};

// A list that owns its items: Add takes ownership, the destructor and Clear delete
// every item. The channel tables, the history list and the progress windows derive
// from it.
template <class T>
class TOwningList : public TList0 {
 public:
  TOwningList() = default;
  ~TOwningList() override { DeleteItems(); }

  T* Item(int i) const { return static_cast<T*>(TList0::Item(i)); }
  T* operator[](int i) const { return Item(i); }
  void Add(T* item) { TList0::Add(item); }

  // Removes item i from the list and hands it to the caller.
  T* Take(int i) {
    T* item = Item(i);
    RemoveAt(i);
    return item;
  }
  // Deletes item i and removes its slot.
  void Delete(int i) { delete Take(i); }
  // Deletes every item, then Count 0 and capacity 0.
  void Clear() override {
    DeleteItems();
    TList0::Clear();
  }

 private:
  void DeleteItems() {
    for (int i = 0; i < Count() && i < Capacity(); ++i) {
      delete Item(i);
      SetItem(i, nullptr);
    }
  }
};

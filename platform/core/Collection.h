#pragma once
// Collections: an owned, ordered list of items of one class (the columns of
// a list report, the fields of a label). Items know their collection; the
// collection knows its owner, so the stream writes it as a property of that
// owner.

#include "core/Component.h"
#include <functional>
#include <vector>

namespace vz {

class TCollection;

enum TCollectionNotification { cnAdded, cnExtracting, cnDeleting };

class TCollectionItem : public TPersistent {
public:
  // Joins Collection (when given) at its end.
  explicit TCollectionItem(TCollection* Collection);
  ~TCollectionItem() override;  // leaves its collection
  TCollectionItem(const TCollectionItem&) = delete;
  TCollectionItem& operator=(const TCollectionItem&) = delete;

  TCollection* Collection() const { return FCollection; }
  // Moves the item to the end of Value (nullptr: the item has no collection
  // and the caller owns it).
  void SetCollection(TCollection* Value);
  int Index() const;  // -1 without a collection
  void SetIndex(int Value);
  int ID() const { return FID; }  // unique within the collection, never reused
  // The name shown for the item; the class name unless overridden.
  virtual QString DisplayName() const;
  TPersistent* GetOwner() const override;  // the collection
  QString ClassName() const override { return QStringLiteral("TCollectionItem"); }

protected:
  // Tells the collection that this item (AllItems: every item) changed.
  void Changed(bool AllItems);

private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
  int FID = 0;
};

class TCollection : public TPersistent {
public:
  // Creates one item inside the given collection (the item joins it).
  using TItemFactory = std::function<TCollectionItem*(TCollection*)>;
  TCollection(TItemFactory Factory, TPersistent* Owner = nullptr);
  ~TCollection() override;  // frees the items
  TCollection(const TCollection&) = delete;
  TCollection& operator=(const TCollection&) = delete;

  TCollectionItem* Add();
  TCollectionItem* Insert(int Index);
  int Count() const { return int(FItems.size()); }
  // Raises EListError outside 0..Count-1.
  TCollectionItem* Items(int Index) const;
  void SetItems(int Index, const TCollectionItem* Value);  // Items(Index)->Assign(Value)
  void Delete(int Index);                                  // frees the item
  void Clear();
  // Gives the item up without freeing it; the caller owns it.
  void Extract(TCollectionItem* Item);
  TCollectionItem* FindItemID(int ID) const;
  void Exchange(int Index1, int Index2);

  // Replaces the items by copies of Source's (each new item Assign's the
  // source item); raises EAssignError for a Source that is not a collection.
  void Assign(const TPersistent* Source) override;
  TPersistent* GetOwner() const override { return FOwner; }
  TPersistent* Owner() const { return GetOwner(); }
  QString ClassName() const override { return QStringLiteral("TCollection"); }

  // Update notices are held back until the outermost EndUpdate, which then
  // sends Update(nullptr).
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

protected:
  // An item (nullptr: all items) changed; default does nothing.
  virtual void Update(TCollectionItem* Item);
  // Before an item leaves, after it joined.
  virtual void Notify(TCollectionItem* Item, TCollectionNotification Action);

private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* Item, int Index);
  void RemoveItem(TCollectionItem* Item);
  void Changed(TCollectionItem* Item);
  TItemFactory FFactory;
  TPersistent* FOwner;
  std::vector<TCollectionItem*> FItems;
  int FNextID = 0;
  int FUpdateCount = 0;
  bool FPendingUpdate = false;
  int FInsertAt = -1;  // where the next joining item goes (Insert)
};

// A collection of items of class T (T derives from TCollectionItem and has a
// constructor taking the collection).
template <class T>
class TCollectionOf : public TCollection {
public:
  explicit TCollectionOf(TPersistent* Owner = nullptr)
      : TCollection([](TCollection* C) -> TCollectionItem* { return new T(C); }, Owner) {}
  T* Add() { return static_cast<T*>(TCollection::Add()); }
  T* Insert(int Index) { return static_cast<T*>(TCollection::Insert(Index)); }
  T* Items(int Index) const { return static_cast<T*>(TCollection::Items(Index)); }
};

}  // namespace vz

/*
 * Keeps an ordered list of owned items in FItems, with each member pointing back through
 * FCollection. Items join in InsertItem and leave in RemoveItem, which change both sides together;
 * the collection's destructor unlinks them by hand instead. Insertions, removals and moves report
 * to Changed, which calls Update at once or, between BeginUpdate and EndUpdate, leaves a single
 * Update(nullptr) for the outermost EndUpdate.
 */
#include "core/Collection.h"
#include "core/Exceptions.h"

#include <algorithm>

namespace vz {

// ---- TCollectionItem ------------------------------------------------------------------

TCollectionItem::TCollectionItem(TCollection* Collection) { SetCollection(Collection); }

TCollectionItem::~TCollectionItem() {
  // A dying collection clears FCollection first, so this call is skipped then. Exceptions stop
  // here because one leaving a destructor would end the program.
  if (FCollection) {
    try {
      FCollection->RemoveItem(this);
    } catch (...) {}
  }
}

void TCollectionItem::SetCollection(TCollection* Value) {
  if (Value == FCollection) return;
  if (FCollection) FCollection->RemoveItem(this);
  if (Value) Value->InsertItem(this, -1);
}

int TCollectionItem::Index() const {
  if (!FCollection) return -1;
  auto& L = FCollection->FItems;
  auto It = std::find(L.begin(), L.end(), this);
  return It == L.end() ? -1 : int(It - L.begin());
}

void TCollectionItem::SetIndex(int Value) {
  const int Cur = Index();
  if (Cur < 0 || Value == Cur) return;
  auto& L = FCollection->FItems;
  // The range is that of the list before the erase: with four items, moving the first to 9 gives
  // 3, which is the end of the three left, so it becomes the last.
  Value = std::clamp(Value, 0, int(L.size()) - 1);
  L.erase(L.begin() + Cur);
  L.insert(L.begin() + Value, this);
  Changed(true);
}

QString TCollectionItem::DisplayName() const { return ClassName(); }

TPersistent* TCollectionItem::GetOwner() const { return FCollection; }

void TCollectionItem::Changed(bool AllItems) {
  if (FCollection) FCollection->Changed(AllItems ? nullptr : this);
}

// ---- TCollection ------------------------------------------------------------------------

TCollection::TCollection(TItemFactory Factory, TPersistent* Owner)
    : FFactory(std::move(Factory)), FOwner(Owner) {}

TCollection::~TCollection() {
  FUpdateCount = 1;  // no update notices while dying
  while (!FItems.empty()) {
    TCollectionItem* Last = FItems.back();
    FItems.pop_back();
    Last->FCollection = nullptr;
    delete Last;
  }
}

void TCollection::InsertItem(TCollectionItem* Item, int Index) {
  // Insert sets FInsertAt while the factory runs, so an item attaching itself with -1 lands there;
  // a position still negative, or past the end, appends.
  const int At = Index >= 0 ? Index : FInsertAt;
  if (At >= 0 && At <= Count()) FItems.insert(FItems.begin() + At, Item);
  else FItems.push_back(Item);
  Item->FCollection = this;
  Item->FID = FNextID++;
  Notify(Item, cnAdded);
  Changed(nullptr);
}

void TCollection::RemoveItem(TCollectionItem* Item) {
  auto It = std::find(FItems.begin(), FItems.end(), Item);
  if (It == FItems.end()) return;
  Notify(Item, cnExtracting);
  // The first iterator is not kept across Notify, since a change to FItems during that call would
  // leave it invalid.
  It = std::find(FItems.begin(), FItems.end(), Item);
  if (It != FItems.end()) FItems.erase(It);
  Item->FCollection = nullptr;
  Changed(nullptr);
}

void TCollection::Changed(TCollectionItem* Item) {
  if (FUpdateCount > 0) {
    FPendingUpdate = true;
    return;
  }
  Update(Item);
}

TCollectionItem* TCollection::Add() { return Insert(Count()); }

TCollectionItem* TCollection::Insert(int Index) {
  if (Index < 0 || Index > Count())
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
  if (!FFactory) throw EListError(QStringLiteral("The collection has no item class"));
  FInsertAt = Index;
  TCollectionItem* Item = nullptr;
  try {
    Item = FFactory(this);
  } catch (...) {
    FInsertAt = -1;
    throw;
  }
  FInsertAt = -1;
  // The factory may return an item that did not attach itself here; it is taken out of any other
  // collection and inserted, so both kinds of factory give the same result.
  if (Item && Item->FCollection != this) {
    Item->SetCollection(nullptr);
    InsertItem(Item, Index);
  }
  return Item;
}

TCollectionItem* TCollection::Items(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
  return FItems[size_t(Index)];
}

void TCollection::SetItems(int Index, const TCollectionItem* Value) { Items(Index)->Assign(Value); }

void TCollection::Delete(int Index) {
  TCollectionItem* Item = Items(Index);
  // Two notices result: cnDeleting here, then cnExtracting from RemoveItem when the destructor
  // runs.
  Notify(Item, cnDeleting);
  delete Item;  // leaves the collection in its destructor
}

void TCollection::Clear() {
  if (FItems.empty()) return;
  BeginUpdate();
  while (!FItems.empty()) Delete(Count() - 1);
  EndUpdate();
}

void TCollection::Extract(TCollectionItem* Item) {
  // Ends the membership without deleting, so freeing the item is then up to the caller.
  if (Item && Item->FCollection == this) RemoveItem(Item);
}

TCollectionItem* TCollection::FindItemID(int ID) const {
  for (TCollectionItem* I : FItems)
    if (I->FID == ID) return I;
  return nullptr;
}

void TCollection::Exchange(int Index1, int Index2) {
  // Called only for their bounds checks, before anything is swapped.
  Items(Index1);
  Items(Index2);
  std::swap(FItems[size_t(Index1)], FItems[size_t(Index2)]);
  Changed(nullptr);
}

void TCollection::BeginUpdate() { ++FUpdateCount; }

void TCollection::EndUpdate() {
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0 && FPendingUpdate) {
    FPendingUpdate = false;
    Update(nullptr);
  }
}

void TCollection::Assign(const TPersistent* Source) {
  auto* Other = dynamic_cast<const TCollection*>(Source);
  if (!Other) {
    TPersistent::Assign(Source);
    return;
  }
  // Clear would delete the very items that are to be copied.
  if (Other == this) return;
  BeginUpdate();
  try {
    Clear();
    for (int i = 0; i < Other->Count(); ++i) Add()->Assign(Other->Items(i));
  } catch (...) {
    --FUpdateCount;  // the held-back notice goes out with the next change
    throw;
  }
  EndUpdate();
}

void TCollection::Update(TCollectionItem*) {}
void TCollection::Notify(TCollectionItem*, TCollectionNotification) {}

}  // namespace vz

// TCollection and TCollectionItem.

#include "core/Collection.h"
#include "core/Exceptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace vz;

namespace {

// Counts the TColumn objects alive, which lets a test see whether a collection really freed its
// items.
int LiveItems = 0;

class TColumn : public TCollectionItem {
public:
  explicit TColumn(TCollection* C) : TCollectionItem(C) { ++LiveItems; }
  ~TColumn() override { --LiveItems; }
  int Width = 0;
  QString Title;
  void SetWidth(int V) {
    Width = V;
    // Passes false to report a change to this one item; the notice then arrives in
    // TColumns::Update with the item itself rather than null.
    Changed(false);
  }
  void Assign(const TPersistent* Source) override {
    if (auto* S = dynamic_cast<const TColumn*>(Source)) {
      Width = S->Width;
      Title = S->Title;
      return;
    }
    // Sources that are not a TColumn go to the base class.
    TCollectionItem::Assign(Source);
  }
  QString DisplayName() const override {
    return Title.isEmpty() ? TCollectionItem::DisplayName() : Title;
  }
  QString ClassName() const override { return QStringLiteral("TColumn"); }
};

// Records the notices a collection sends, in order. A null entry in Updates stands for a change to
// the collection as a whole.
class TColumns : public TCollectionOf<TColumn> {
public:
  explicit TColumns(TPersistent* Owner) : TCollectionOf<TColumn>(Owner) {}
  std::vector<TCollectionItem*> Updates;
  std::vector<std::pair<TCollectionItem*, TCollectionNotification>> Notes;

protected:
  void Update(TCollectionItem* Item) override { Updates.push_back(Item); }
  void Notify(TCollectionItem* Item, TCollectionNotification Action) override {
    Notes.emplace_back(Item, Action);
  }
};

class TOther : public TCollectionItem {
public:
  using TCollectionItem::TCollectionItem;
};

}  // namespace

TEST(Collection, AddItemsIndexAndRemoval) {
  TPersistent Owner;
  LiveItems = 0;
  // Declared outside the inner block so that the extracted item outlives the collection.
  std::unique_ptr<TColumn> Own;
  {
    TColumns Cols(&Owner);
    EXPECT_EQ(Cols.GetOwner(), &Owner);
    TColumn* A = Cols.Add();
    TColumn* B = Cols.Add();
    // Inserting at 1 gives A, Mid, B, which is why B is expected at index 2 below.
    TColumn* Mid = Cols.Insert(1);
    ASSERT_EQ(Cols.Count(), 3);
    EXPECT_EQ(Cols.Items(0), A);
    EXPECT_EQ(Cols.Items(1), Mid);
    EXPECT_EQ(B->Index(), 2);
    EXPECT_EQ(A->Collection(), &Cols);
    EXPECT_EQ(A->GetOwner(), &Cols);
    EXPECT_NE(A->ID(), B->ID());
    EXPECT_EQ(Cols.FindItemID(B->ID()), B);
    EXPECT_THROW(Cols.Items(3), EListError);
    EXPECT_THROW(Cols.Items(-1), EListError);

    // The order becomes B, A, Mid. After Mid is deleted, Delete(0) frees B and leaves A as the one
    // live item.
    B->SetIndex(0);
    EXPECT_EQ(Cols.Items(0), B);

    delete Mid;  // an item freed on its own leaves the collection
    EXPECT_EQ(Cols.Count(), 2);
    Cols.Delete(0);
    EXPECT_EQ(Cols.Count(), 1);
    EXPECT_EQ(Cols.Items(0), A);
    EXPECT_EQ(LiveItems, 1);

    // Taken out: the caller owns it.
    Cols.Extract(A);
    EXPECT_EQ(Cols.Count(), 0);
    EXPECT_EQ(A->Collection(), nullptr);
    // From here the test must free A itself, as the collection no longer does.
    Own.reset(A);
    Cols.Add();
    Cols.Add();
  }
  EXPECT_EQ(LiveItems, 1);  // the collection freed its two, the extracted one lives on
}

TEST(Collection, AssignCopiesItemsAndRefusesStrangers) {
  TColumns Src(nullptr), Dst(nullptr);
  for (int i = 0; i < 3; ++i) {
    TColumn* C = Src.Add();
    C->Width = 10 * (i + 1);
    C->Title = QStringLiteral("c%1").arg(i);
  }
  // An item already present shows that Assign replaces the contents instead of appending to them.
  Dst.Add()->Width = 99;
  // Drops the notices from the setup so that the check below sees those of Assign alone.
  Dst.Updates.clear();
  Dst.Assign(&Src);
  ASSERT_EQ(Dst.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Dst.Items(i)->Width, 10 * (i + 1));
    EXPECT_EQ(Dst.Items(i)->DisplayName(), QStringLiteral("c%1").arg(i));
    // The copies are new objects with equal values, not shared pointers.
    EXPECT_NE(Dst.Items(i), Src.Items(i));
  }
  // One update notice for the whole assignment.
  EXPECT_EQ(Dst.Updates, std::vector<TCollectionItem*>{nullptr});

  TPersistent Stranger;
  EXPECT_THROW(Dst.Assign(&Stranger), EAssignError);
  // An item of another class cannot be assigned into a column.
  TCollection Others([](TCollection* C) -> TCollectionItem* { return new TOther(C); });
  Others.Add();
  EXPECT_THROW(Dst.Assign(&Others), EAssignError);
}

TEST(Collection, ChangesAndNotices) {
  TColumns Cols(nullptr);
  TColumn* A = Cols.Add();
  // The cast gives the pair the same type as the entries of Notes.
  EXPECT_EQ(Cols.Notes.back(), std::make_pair(static_cast<TCollectionItem*>(A), cnAdded));
  Cols.Updates.clear();
  A->SetWidth(5);
  EXPECT_EQ(Cols.Updates, std::vector<TCollectionItem*>{A});
  Cols.BeginUpdate();
  A->SetWidth(6);
  Cols.Add();
  // The one entry is from SetWidth(5). The later width change and the Add are held back until
  // EndUpdate, which reports them with a null item.
  EXPECT_EQ(Cols.Updates.size(), 1u);
  Cols.EndUpdate();
  EXPECT_EQ(Cols.Updates.back(), nullptr);
  Cols.Notes.clear();
  Cols.Delete(0);
  // Deleting sends two notices, first that the item is being deleted and then that it is leaving
  // the list.
  ASSERT_EQ(Cols.Notes.size(), 2u);
  EXPECT_EQ(Cols.Notes[0].second, cnDeleting);
  EXPECT_EQ(Cols.Notes[1].second, cnExtracting);
}

TEST(Collection, MovingAnItemBetweenCollections) {
  TColumns A(nullptr), B(nullptr);
  TColumn* X = A.Add();
  // The item itself changes hands: the same pointer leaves A and appears in B, with no copy made.
  X->SetCollection(&B);
  EXPECT_EQ(A.Count(), 0);
  ASSERT_EQ(B.Count(), 1);
  EXPECT_EQ(B.Items(0), X);
  // Without a factory function the collection has no way to create an item, so Add must throw.
  TCollection NoFactory(nullptr);
  EXPECT_THROW(NoFactory.Add(), EListError);
}

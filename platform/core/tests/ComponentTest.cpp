// Ownership, names, notifications and states of TComponent.

#include "core/Component.h"
#include "core/Exceptions.h"
#include "core/Properties.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace vz;

namespace {

std::vector<std::string> Log;

// Logs its destruction and the notices it receives.
class TLogged : public TComponent {
public:
  using TComponent::TComponent;
  ~TLogged() override { Log.push_back("~" + Name().toStdString()); }
  QString ClassName() const override { return QStringLiteral("TLogged"); }
  std::vector<std::string> Notices;

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    Notices.push_back((Operation == opInsert ? "+" : "-") + AComponent->Name().toStdString());
  }
};

// The class a holder looks for in removal notices.
class TTarget : public TLogged {
public:
  using TLogged::TLogged;
  QString ClassName() const override { return QStringLiteral("TTarget"); }
};

// Holds a reference to a target, drops it on removal, and records whether
// the removed component was still seen as a TTarget.
class THolder : public TLogged {
public:
  using TLogged::TLogged;
  TTarget* Ref() const { return FRef; }
  void SetRef(TTarget* V) {
    if (FRef) FRef->RemoveFreeNotification(this);
    FRef = V;
    if (V) V->FreeNotification(this);
  }
  int TargetsRemoved = 0;

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TLogged::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (dynamic_cast<TTarget*>(AComponent)) ++TargetsRemoved;
    if (AComponent == FRef) FRef = nullptr;
  }

private:
  TTarget* FRef = nullptr;
};

TLogged* Make(TComponent* Owner, const char* Name) {
  auto* C = new TLogged(Owner);
  C->SetName(QString::fromLatin1(Name));
  return C;
}

}  // namespace

TEST(Component, OwnerFreesOwnedLastCreatedFirstAndChildrenBeforeThemselves) {
  Log.clear();
  {
    auto Root = std::make_unique<TLogged>(nullptr);
    Root->SetName("Root");
    Make(Root.get(), "A");
    TLogged* B = Make(Root.get(), "B");
    Make(B, "B1");
    Make(B, "B2");
    Make(Root.get(), "C");
    ASSERT_EQ(Root->ComponentCount(), 3);
    EXPECT_EQ(Root->Components(1), B);
    EXPECT_EQ(B->ComponentIndex(), 1);
    EXPECT_EQ(Root->FindComponent("b"), B);         // case-insensitive
    EXPECT_EQ(Root->FindComponent("B1"), nullptr);  // only directly owned
    EXPECT_THROW(Root->Components(3), EListError);
  }
  EXPECT_EQ(Log, (std::vector<std::string>{"~Root", "~C", "~B", "~B2", "~B1", "~A"}));
}

TEST(Component, NamesAreIdentifiersUniqueWithinTheOwner) {
  TComponent Owner(nullptr);
  auto* A = new TComponent(&Owner);
  auto* B = new TComponent(&Owner);
  A->SetName("Prev_1");
  struct Case {
    const char* Name;
    bool Ok;
  } Cases[] = {
      {"vzPrev1", true}, {"_x", true},   {"", true},      {"1abc", false},
      {"a b", false},    {"a.b", false}, {"日本", false}, {"PREV_1", false} /* taken by A */,
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    if (C.Ok) {
      EXPECT_NO_THROW(B->SetName(QString::fromUtf8(C.Name)));
    } else {
      EXPECT_THROW(B->SetName(QString::fromUtf8(C.Name)), EComponentError);
    }
  }
  A->SetName("PREV_1");  // its own name in other letters
  EXPECT_EQ(A->Name(), "PREV_1");
  // A component with a taken name cannot join.
  TComponent Other(nullptr);
  auto* Dup = new TComponent(&Other);
  Dup->SetName("prev_1");
  EXPECT_THROW(Owner.InsertComponent(Dup), EComponentError);
  EXPECT_EQ(Dup->Owner(), &Other);
}

TEST(Component, InsertAndRemoveAreAnnouncedToTheWholeOwnerTree) {
  TLogged Root(nullptr);
  Root.SetName("Root");
  TLogged* A = Make(&Root, "A");
  TLogged* A1 = Make(A, "A1");
  TLogged Other(nullptr);
  TLogged* X = Make(&Other, "X");
  A->Notices.clear();
  A1->Notices.clear();
  Root.Notices.clear();

  Root.InsertComponent(X);  // moves X over: the old owner's tree hears of the removal
  EXPECT_EQ(X->Owner(), &Root);
  EXPECT_EQ(Other.Notices.back(), "-X");
  EXPECT_EQ(Root.Notices, std::vector<std::string>{"+X"});
  EXPECT_EQ(A1->Notices, std::vector<std::string>{"+X"});
  EXPECT_EQ(X->Notices.back(), "+X");

  Root.RemoveComponent(X);
  EXPECT_EQ(X->Owner(), nullptr);
  EXPECT_EQ(A1->Notices.back(), "-X");
  delete X;
  EXPECT_THROW(Root.InsertComponent(&Root), EComponentError);
  EXPECT_THROW(A1->InsertComponent(&Root), EComponentError);
}

TEST(Component, HolderNeverDanglesAndSeesTheCompleteClass) {
  // Target in another owner: reached only through FreeNotification.
  THolder Holder(nullptr);
  {
    TLogged Elsewhere(nullptr);
    auto* T = new TTarget(&Elsewhere);
    T->SetName("T");
    Holder.SetRef(T);
    delete T;
    EXPECT_EQ(Holder.Ref(), nullptr);
    EXPECT_EQ(Holder.TargetsRemoved, 1);

    // Freed with its owner.
    auto* T2 = new TTarget(&Elsewhere);
    Holder.SetRef(T2);
  }
  EXPECT_EQ(Holder.Ref(), nullptr);
  EXPECT_EQ(Holder.TargetsRemoved, 2);

  // Same owner: the owner's announcement reaches the holder exactly once.
  TLogged Form(nullptr);
  auto* H = new THolder(&Form);
  auto* T3 = new TTarget(&Form);
  T3->SetName("T3");
  H->SetRef(T3);
  H->Notices.clear();
  delete T3;
  EXPECT_EQ(H->Ref(), nullptr);
  EXPECT_EQ(H->Notices, std::vector<std::string>{"-T3"});
  EXPECT_EQ(H->TargetsRemoved, 1);
}

TEST(Component, SiblingsHearOfEachOtherWhileTheOwnerIsFreed) {
  // H is created first, so T is freed before it; H must not hold T then,
  // even without a FreeNotification link.
  bool RefWasNil = false;
  struct Recording : THolder {
    bool* Out;
    Recording(TComponent* O, bool* AOut) : THolder(O), Out(AOut) {}
    ~Recording() override { *Out = Ref() == nullptr; }
  };
  auto Form = std::make_unique<TLogged>(nullptr);
  auto* H = new Recording(Form.get(), &RefWasNil);
  auto* T = new TTarget(Form.get());
  H->SetRef(T);
  T->RemoveFreeNotification(H);
  Form.reset();
  EXPECT_TRUE(RefWasNil);
}

TEST(Component, LinkIsDroppedWhenTheHolderGoesFirst) {
  auto* T = new TTarget(nullptr);
  THolder Stays(nullptr);
  Stays.SetRef(T);
  // On the heap, so that a notice sent to it after it is freed is a
  // heap-use-after-free under the sanitized suite.
  auto* Goes = new THolder(nullptr);
  Goes->SetRef(T);
  delete Goes;
  // T's link to the freed holder is gone: freeing T notifies the holder that
  // is left, once, and it drops its reference.
  delete T;
  EXPECT_EQ(Stays.TargetsRemoved, 1);
  EXPECT_EQ(Stays.Ref(), nullptr);
}

TEST(Component, NotificationMayFreeAnotherComponent) {
  TComponent Form(nullptr);
  struct Killer : TComponent {
    TComponent* Victim = nullptr;
    using TComponent::TComponent;
    void Notification(TComponent* A, TOperation Op) override {
      TComponent::Notification(A, Op);
      if (Op == opRemove && Victim && A != Victim) {
        TComponent* V = Victim;
        Victim = nullptr;
        delete V;
      }
    }
  };
  auto* K = new Killer(&Form);
  auto* V = new TComponent(&Form);
  auto* X = new TComponent(&Form);
  K->Victim = V;
  delete X;
  EXPECT_EQ(Form.ComponentCount(), 1);
  EXPECT_EQ(Form.Components(0), K);
}

TEST(Component, StatesAndDesigning) {
  TComponent Form(nullptr);
  auto* A = new TComponent(&Form);
  Form.SetDesigning(true);
  EXPECT_TRUE(A->IsDesigning());
  auto* B = new TComponent(&Form);  // joins a designing owner
  EXPECT_TRUE(B->IsDesigning());
  Form.SetDesigning(false);
  EXPECT_FALSE(B->IsDesigning());

  A->SetComponentStateFlag(csLoading, true);
  A->SetComponentStateFlag(csReading, true);
  EXPECT_TRUE(A->IsLoading());
  A->Loaded();  // the default ends the loading state only
  EXPECT_FALSE(A->IsLoading());
  EXPECT_TRUE(A->IsReading());

  auto* Owner = new TComponent(nullptr);
  auto* Inside = new TComponent(Owner);
  bool Seen = false;
  struct Flag : TComponent {
    bool* S;
    TComponent* P;
    Flag(TComponent* O, bool* AS, TComponent* AP) : TComponent(O), S(AS), P(AP) {}
    ~Flag() override { *S = P->IsDestroying(); }
  };
  new Flag(Owner, &Seen, Inside);
  delete Owner;  // the whole tree is marked before anything is freed
  EXPECT_TRUE(Seen);
}

TEST(Component, PersistentAssignRaisesWhenClassesDoNotKnowEachOther) {
  TComponent A(nullptr), B(nullptr);
  try {
    A.Assign(&B);
    FAIL();
  } catch (const EAssignError& E) {
    EXPECT_EQ(E.Message(), "Cannot assign a TComponent to a TComponent");
  }
  EXPECT_THROW(A.Assign(nullptr), EAssignError);
}

TEST(Component, CursorsAndColoursByName) {
  EXPECT_EQ(CursorToIdent(crHourGlass), "crHourGlass");
  EXPECT_EQ(CursorToIdent(crHandPoint), "crHandPoint");
  TCursor C = 0;
  ASSERT_TRUE(IdentToCursor("CRARROW", C));
  EXPECT_EQ(C, crArrow);
  EXPECT_FALSE(IdentToCursor("crBogus", C));
  EXPECT_EQ(IdentOf(ColorIdents(), int32_t(0x8000000F)), "clBtnFace");
  EXPECT_EQ(IdentOf(ColorIdents(), 0xFFFFFF), "clWhite");
}

TEST(Component, PropertyDefaultsDecideWhatIsStored) {
  int I = 5;
  bool B = false;
  QString S;
  double F = 0;
  TPropertyList P;
  P.Integer(
       "WithDefault", [&] { return I; }, [&](int V) { I = V; })
      .Default(5);
  P.Integer(
      "NoDefault", [&] { return I; }, [&](int V) { I = V; });
  P.Boolean(
      "Flag", [&] { return B; }, [&](bool V) { B = V; });
  P.String(
      "Text", [&] { return S; }, [&](const QString& V) { S = V; });
  P.Float(
      "Ratio", [&] { return F; }, [&](double V) { F = V; });
  P.Integer(
      "ReadOnly", [&] { return I; }, nullptr);
  P.Integer(
       "Hidden", [&] { return I; }, [&](int V) { I = V; })
      .Stored(false);
  auto Stored = [&](const char* N) { return P.Find(QString::fromLatin1(N))->IsStored(); };
  EXPECT_FALSE(Stored("WithDefault"));
  EXPECT_TRUE(Stored("NoDefault"));
  EXPECT_TRUE(Stored("Flag"));  // ordinal without a default: always
  EXPECT_FALSE(Stored("Text"));
  EXPECT_FALSE(Stored("Ratio"));
  EXPECT_FALSE(Stored("ReadOnly"));
  EXPECT_FALSE(Stored("Hidden"));
  I = 6;
  S = "x";
  F = 0.5;
  EXPECT_TRUE(Stored("WithDefault"));
  EXPECT_TRUE(Stored("Text"));
  EXPECT_TRUE(Stored("Ratio"));
  EXPECT_EQ(P.Find("withdefault")->Name, "WithDefault");
  EXPECT_EQ(P.Find("Missing"), nullptr);
}

namespace {

// A component that is also a Qt object, with the Qt base first (as a form is).
class TQtComponent : public QObject, public TTarget {
public:
  TQtComponent(QObject* Parent, TComponent* Owner) : QObject(Parent), TTarget(Owner) {}
  QString ClassName() const override { return QStringLiteral("TQtComponent"); }
};

}  // namespace

TEST(Component, ObjectsWithAnotherFirstBaseAreFreedWholeByEitherSide) {
  THolder Holder(nullptr);
  TLogged Owner(nullptr);
  {
    // Freed by its Qt parent.
    auto* Parent = new QObject;
    auto* C = new TQtComponent(Parent, &Owner);
    Holder.SetRef(C);
    delete Parent;
    EXPECT_EQ(Holder.Ref(), nullptr);
    EXPECT_EQ(Holder.TargetsRemoved, 1);  // still a TTarget when the notice came
    EXPECT_EQ(Owner.ComponentCount(), 0);
  }
  {
    // Freed by its owner while it still has a Qt parent.
    QObject Parent;
    auto* C = new TQtComponent(&Parent, &Owner);
    Holder.SetRef(C);
    Owner.DestroyComponents();
    EXPECT_EQ(Holder.Ref(), nullptr);
    EXPECT_EQ(Holder.TargetsRemoved, 2);
    EXPECT_TRUE(Parent.children().isEmpty());
  }
  {
    // Through a pointer to the Qt side, later in the Qt event loop.
    auto* C = new TQtComponent(nullptr, &Owner);
    Holder.SetRef(C);
    C->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Holder.Ref(), nullptr);
    EXPECT_EQ(Holder.TargetsRemoved, 3);
  }
}

/*
 * Gives components a tree of ownership: FOwner points up, FComponents lists what is owned, and
 * destroying an owner destroys those too, last first. Arrivals and departures are announced
 * through NotifyAll, which walks the owner's subtree, while FFreeNotifies links components across
 * trees, with an entry on both sides. On destruction the notices go out first, then the component
 * leaves its owner, and then its own components are destroyed. TPersistent supplies the fallback
 * for copying, and names are checked for form and for uniqueness within one owner.
 */
#include "core/Component.h"
#include "core/Exceptions.h"
#include "core/Properties.h"

#include <algorithm>

namespace vz {

// ---- TPersistent ---------------------------------------------------------------

void TPersistent::Assign(const TPersistent* Source) {
  if (Source) {
    // A class whose Assign does not know the source can pass it on to here, and the source's
    // AssignTo may know the target instead. If that is not overridden, the base version raises.
    Source->AssignTo(this);
    return;
  }
  throw EAssignError(QStringLiteral("Cannot assign nil to a %1").arg(ClassName()));
}

void TPersistent::AssignTo(TPersistent* Dest) const {
  const QString From = ClassName();
  const QString To = Dest ? Dest->ClassName() : QStringLiteral("nil");
  throw EAssignError(QStringLiteral("Cannot assign a %1 to a %2").arg(From, To));
}

void TPersistent::DefineProperties(TFiler*) {}
void TPersistent::Publish(TPropertyList&) {}

// ---- Names ---------------------------------------------------------------------

bool IsValidIdent(const QString& Ident) {
  if (Ident.isEmpty()) return false;
  for (int i = 0; i < Ident.size(); ++i) {
    const char16_t c = Ident.at(i).unicode();
    const bool Letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    const bool Digit = c >= '0' && c <= '9';
    if (!(Letter || (i > 0 && Digit))) return false;
  }
  return true;
}

// ---- TComponent ----------------------------------------------------------------

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner) AOwner->InsertComponent(this);
}

void* TComponent::operator new(std::size_t Size) { return ::operator new(Size); }
void TComponent::operator delete(void* Memory) { ::operator delete(Memory); }

// A delete expression prefers this form and passes the object with no destructor run yet, so the
// notices go out while derived parts still exist. Whole must be found before the destructor, as
// the cast needs a live object.
void TComponent::operator delete(TComponent* Component, std::destroying_delete_t) {
  // The whole object (it may sit at an offset inside a class with several bases).
  void* Whole = dynamic_cast<void*>(Component);
  Component->BeforeDestruction();
  Component->~TComponent();
  ::operator delete(Whole);
}

bool TComponent::InTreeOf(const TComponent* Root) const {
  for (const TComponent* C = this; C; C = C->FOwner)
    if (C == Root) return true;
  return false;
}

void TComponent::BeforeDestruction() noexcept {
  // The destructor calls this again; the flag makes that a no-op after a delete, while a component
  // destroyed without delete, such as a local variable, sends its notices from there.
  if (FNoticesSent) return;
  FNoticesSent = true;
  Destroying();
  // Those linked by FreeNotification, except those the owner's announcement
  // reaches anyway.
  std::vector<TComponent*> Linked;
  // Both sides of each link are cut before the handlers run, so these start with no old link to
  // the dying component.
  Linked.swap(FFreeNotifies);
  for (TComponent* C : Linked) {
    auto& Back = C->FFreeNotifies;
    Back.erase(std::remove(Back.begin(), Back.end(), this), Back.end());
  }
  for (TComponent* C : Linked) {
    // RemoveComponent below tells the owner and what is under it, but not those above: if A owns B
    // and B owns this, a linked A lies outside B's tree and is told here.
    if (FOwner && C->InTreeOf(FOwner)) continue;
    try {
      C->Notification(this, opRemove);
    } catch (...) {
      // A removal notice never stops a destruction.
    }
  }
  if (FOwner) {
    try {
      FOwner->RemoveComponent(this);
    } catch (...) {}
    if (FOwner) {  // a handler failed before the component was given up
      auto& List = FOwner->FComponents;
      List.erase(std::remove(List.begin(), List.end(), this), List.end());
      FOwner = nullptr;
    }
  }
}

TComponent::~TComponent() {
  BeforeDestruction();
  try {
    DestroyComponents();
  } catch (...) {}
  // Links made by a handler during the destruction.
  for (TComponent* C : FFreeNotifies) {
    auto& Back = C->FFreeNotifies;
    Back.erase(std::remove(Back.begin(), Back.end(), this), Back.end());
  }
  FFreeNotifies.clear();
}

void TComponent::Destroying() {
  if (FComponentState & csDestroying) return;
  FComponentState |= csDestroying;
  for (TComponent* C : FComponents) C->Destroying();
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    TComponent* Last = FComponents.back();
    // delete sends the removal notices (the owner's tree is told) and takes
    // the component out of this list.
    delete Last;
    // Compares the pointer only, as Last is freed by now; should it still be listed, dropping it
    // keeps the loop from deleting it twice.
    if (!FComponents.empty() && FComponents.back() == Last) FComponents.pop_back();
  }
}

void TComponent::SetName(const QString& NewName) {
  if (NewName == FName) return;
  if (!NewName.isEmpty() && !IsValidIdent(NewName))
    throw EComponentError(QStringLiteral("'%1' is not a valid component name").arg(NewName));
  if (FOwner) FOwner->ValidateRename(this, NewName);
  FName = NewName;
}

void TComponent::ValidateRename(TComponent* AComponent, const QString& NewName) const {
  if (NewName.isEmpty()) return;
  TComponent* Other = FindComponent(NewName);
  // FindComponent ignores case, so renaming edit1 to Edit1 finds the component itself, which is
  // allowed; a sibling with that name raises.
  if (Other && Other != AComponent)
    throw EComponentError(QStringLiteral("A component named %1 already exists").arg(NewName));
}

int TComponent::ComponentCount() const { return int(FComponents.size()); }

TComponent* TComponent::Components(int Index) const {
  if (Index < 0 || Index >= ComponentCount())
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
  return FComponents[size_t(Index)];
}

int TComponent::ComponentIndex() const {
  if (!FOwner) return -1;
  auto& L = FOwner->FComponents;
  auto It = std::find(L.begin(), L.end(), this);
  return It == L.end() ? -1 : int(It - L.begin());
}

TComponent* TComponent::FindComponent(const QString& AName) const {
  if (AName.isEmpty()) return nullptr;
  for (TComponent* C : FComponents)
    if (C->FName.compare(AName, Qt::CaseInsensitive) == 0) return C;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent) {
  if (!AComponent || AComponent->FOwner == this) return;
  // Owning one's own owner would close the FOwner chain into a ring, and the walk in InTreeOf
  // might not end.
  if (AComponent == this || InTreeOf(AComponent))
    throw EComponentError(QStringLiteral("A component cannot own itself"));
  // Checked before the old owner lets go, so a name clash leaves the component where it was.
  ValidateRename(AComponent, AComponent->FName);
  if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
  if (IsDesigning()) AComponent->SetDesigning(true);
  NotifyAll(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  if (!AComponent || AComponent->FOwner != this) return;
  // Sent while the component is still listed and owned, so it hears the notice too; if a handler
  // raises, it is not taken out here.
  NotifyAll(AComponent, opRemove);
  // A handler may have moved or freed it meanwhile: look it up again.
  auto It = std::find(FComponents.begin(), FComponents.end(), AComponent);
  if (It != FComponents.end()) {
    FComponents.erase(It);
    AComponent->FOwner = nullptr;
  }
}

void TComponent::NotifyAll(TComponent* AComponent, TOperation Operation) {
  Notification(AComponent, Operation);
  // Last first, as the owner frees them; the list may change under the calls.
  for (int i = int(FComponents.size()) - 1; i >= 0; --i) {
    // If the call at index 4 of five leaves only two, indices 3 and 2 are skipped and the walk
    // goes on at 1.
    if (i >= int(FComponents.size())) continue;
    FComponents[size_t(i)]->NotifyAll(AComponent, Operation);
  }
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  if (Operation == opRemove && AComponent) RemoveFreeNotification(AComponent);
}

void TComponent::FreeNotification(TComponent* AComponent) {
  if (!AComponent || AComponent == this) return;
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) != FFreeNotifies.end())
    return;
  // Stored before the call back: A adds B, B adds A, and A's second turn finds B and stops the
  // mutual recursion. RemoveFreeNotification ends the same way by erasing first.
  FFreeNotifies.push_back(AComponent);
  AComponent->FreeNotification(this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  auto It = std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent);
  if (It == FFreeNotifies.end()) return;
  FFreeNotifies.erase(It);
  AComponent->RemoveFreeNotification(this);
}

void TComponent::SetDesigning(bool Value) {
  SetComponentStateFlag(csDesigning, Value);
  for (TComponent* C : FComponents) C->SetDesigning(Value);
}

void TComponent::SetComponentStateFlag(TComponentStateFlag Flag, bool On) {
  if (On) FComponentState |= Flag;
  else FComponentState &= ~uint32_t(Flag);
}

void TComponent::Loaded() { SetComponentStateFlag(csLoading, false); }

void TComponent::Publish(TPropertyList& Properties) {
  TPersistent::Publish(Properties);
  // Without a default, IsStored would count Tag as stored even at 0.
  Properties
      .Int64(
          QStringLiteral("Tag"), [this] { return int64_t(FTag); },
          [this](int64_t V) { FTag = intptr_t(V); })
      .Default(int64_t(0));
}

void TComponent::GetChildren(const std::function<void(TComponent*)>&, TComponent*) {}
void TComponent::SetParentComponent(TComponent*) {}

}  // namespace vz

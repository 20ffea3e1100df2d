#pragma once
// Components: named objects with an owner that destroys what it owns, removal
// notices, and the loading/reading/designing state used while a stream is read.
//
// TObject is the root of the class tree: it carries the class name that
// streams and messages use. TPersistent adds assignment and the streaming
// hooks (published properties, stored properties); TComponent adds name,
// owner, owned components and notification.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <vector>

namespace vz {

class TFiler;
class TPropertyList;
class TComponent;

// ---- Root class -------------------------------------------------------------
class TObject {
public:
  virtual ~TObject() = default;
  // The class name as streams store it ("TvzPrev"). Every streamable class
  // overrides it.
  virtual QString ClassName() const { return QStringLiteral("TObject"); }
};

// ---- Event types ------------------------------------------------------------
// Events are std::function members, Sender first, fired only when assigned.
using TNotifyEvent = std::function<void(TObject* Sender)>;

// ---- Cursors ----------------------------------------------------------------
// Screen cursor ids as the framework numbers them (negative: built-in shapes).
using TCursor = int;
constexpr TCursor crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4,
                  crSizeNESW = -6, crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10,
                  crHourGlass = -11, crDrag = -12, crNoDrop = -13, crHSplit = -14, crVSplit = -15,
                  crMultiDrag = -16, crSQLWait = -17, crNo = -18, crAppStart = -19, crHelp = -20,
                  crHandPoint = -21, crSizeAll = -22, crSize = crSizeAll;
// "crHourGlass" for -11; an empty string for an id without a name.
QString CursorToIdent(TCursor Cursor);
// True and the id in Cursor when Ident names a cursor (case-insensitive).
bool IdentToCursor(const QString& Ident, TCursor& Cursor);

// ---- Persistent objects -----------------------------------------------------
// Base of everything that can be assigned and streamed.
class TPersistent : public TObject {
public:
  // Copy the settings of Source. When this class does not know Source, Source
  // is asked to copy itself into this object (AssignTo); when neither knows
  // the other the result is EAssignError ("Cannot assign a X to a Y").
  virtual void Assign(const TPersistent* Source);
  // Declares stored properties that are not plain published values: the
  // streaming layer calls this with a filer on which readers and writers are
  // registered (TFiler::DefineProperty / DefineBinaryProperty). The default
  // declares nothing.
  virtual void DefineProperties(TFiler* Filer);
  // Lists the published properties (name, getter, setter, default) in the
  // order they are written. Overrides call the inherited Publish first.
  virtual void Publish(TPropertyList& Properties);
  // The object this one belongs to (a collection's owner, an item's
  // collection); nullptr by default.
  virtual TPersistent* GetOwner() const { return nullptr; }
  QString ClassName() const override { return QStringLiteral("TPersistent"); }

protected:
  // Called by Assign when this object does not know Source; lets Source copy
  // itself into this object. Raises EAssignError when neither knows the other.
  virtual void AssignTo(TPersistent* Dest) const;
};

// ---- Components ---------------------------------------------------------------
enum TOperation { opInsert, opRemove };

enum TComponentStateFlag : uint32_t {
  csLoading = 1u << 0,     // from the start of a stream read until Loaded
  csReading = 1u << 1,     // while the component's own properties are read
  csWriting = 1u << 2,     // while the component is written
  csDestroying = 1u << 3,  // from the start of its destruction
  csDesigning = 1u << 4,   // edited in a form designer (rules tied to it can be tested)
};
using TComponentState = uint32_t;

// Lifetime rules:
// - An owner destroys the components it owns, last created first.
// - A component that is destroyed or removed from its owner is announced with
//   Notification(It, opRemove) to its owner and, recursively, to everything
//   the owner owns, and to every component linked with FreeNotification. A
//   component that keeps a pointer to another must drop it on that notice.
// - Inserting a component announces Notification(It, opInsert) the same way.
// - Components deleted with `delete` (or a unique_ptr) send their removal
//   notices before any destructor runs, so receivers see the complete object
//   (dynamic_cast and ClassName work on it). Components destroyed otherwise
//   (on the stack, as members) send them from the base destructor.
// - A component created with an owner is announced from the TComponent
//   constructor, before its own class is constructed. Receivers that need
//   its class see it complete when it is created without an owner and then
//   given to one with InsertComponent.
// - Owned components are allocated with new (the owner deletes them), or
//   destroyed before their owner.
class TComponent : public TPersistent {
public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;  // frees owned components in reverse order of creation, sends opRemove
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  // Removal notices go out while the object is still complete.
  void operator delete(TComponent* Component, std::destroying_delete_t);
  // The allocation pair that goes with it (also frees a component whose
  // constructor failed).
  static void* operator new(std::size_t Size);
  static void operator delete(void* Memory);

  QString Name() const { return FName; }
  // Raises EComponentError when the name is not a valid identifier (ASCII
  // letters, digits and '_', not starting with a digit; empty is allowed) or
  // is already used by another component of the same owner (case-insensitive).
  virtual void SetName(const QString& NewName);
  TComponent* Owner() const { return FOwner; }
  int ComponentCount() const;
  TComponent* Components(int Index) const;  // raises EListError outside 0..Count-1
  int ComponentIndex() const;               // position in the owner's list, -1 without owner
  TComponent* FindComponent(const QString& AName) const;  // case-insensitive; nullptr when none
  // Takes AComponent over from its current owner (which sends opRemove) and
  // announces opInsert. Raises EComponentError when its name is taken here.
  void InsertComponent(TComponent* AComponent);
  // Announces opRemove and gives AComponent up; it then has no owner.
  void RemoveComponent(TComponent* AComponent);
  // Frees every owned component now, last created first.
  void DestroyComponents();

  // Ensures that AComponent is told (opRemove) when this component is
  // destroyed; the link is mutual, so this component is told when AComponent
  // goes. Links are dropped when either side is removed.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  TComponentState ComponentState() const { return FComponentState; }
  bool IsLoading() const { return FComponentState & csLoading; }
  bool IsReading() const { return FComponentState & csReading; }
  bool IsDesigning() const { return FComponentState & csDesigning; }
  bool IsDestroying() const { return FComponentState & csDestroying; }
  void SetDesigning(bool Value);  // sets csDesigning here and on owned components

  // Called after the component's stored properties were read (after the
  // whole form when a form is read). The default clears csLoading; overrides
  // call it first.
  virtual void Loaded();
  QString ClassName() const override { return QStringLiteral("TComponent"); }
  void Publish(TPropertyList& Properties) override;  // Tag (default 0)

  // Used by the stream reader.
  void SetComponentStateFlag(TComponentStateFlag Flag, bool On);

  // Children written after a component's properties: the default lists none.
  // A form lists the components it owns, so that they are stored with it.
  virtual void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root);
  // Called by the reader with the component whose record encloses this
  // one's; the default does nothing (controls take it as their parent).
  virtual void SetParentComponent(TComponent* Value);

  // Arbitrary user value, as in the framework.
  intptr_t Tag() const { return FTag; }
  void SetTag(intptr_t V) { FTag = V; }

protected:
  // Receives insert and remove announcements (see above). The default drops
  // the FreeNotification link on opRemove; overrides call it.
  virtual void Notification(TComponent* AComponent, TOperation Operation);
  // Sets csDestroying here and on everything owned.
  void Destroying();
  friend class TComponentAccess;

private:
  void NotifyAll(TComponent* AComponent, TOperation Operation);
  void BeforeDestruction() noexcept;
  void ValidateRename(TComponent* AComponent, const QString& NewName) const;
  bool InTreeOf(const TComponent* Root) const;
  QString FName;
  TComponent* FOwner = nullptr;
  std::vector<TComponent*> FComponents;    // owned, creation order
  std::vector<TComponent*> FFreeNotifies;  // mutual removal notices
  TComponentState FComponentState = 0;
  intptr_t FTag = 0;
  bool FNoticesSent = false;
};

// True when Ident is a valid component name (see SetName).
bool IsValidIdent(const QString& Ident);

}  // namespace vz

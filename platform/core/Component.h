#pragma once
// Components: named objects with an owner that destroys what it owns, removal
// notices, and the loading/reading/designing state used while a stream is read.

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace vz {

class TFiler;
class TReader;
class TWriter;

// Base of everything that can be assigned and streamed.
class TPersistent {
public:
  virtual ~TPersistent() = default;
  // Copy the settings of Source; the default raises EConvertError-like
  // "cannot assign" (EAssignError).
  virtual void Assign(const TPersistent* Source);
  // Declares stored properties that are not plain published values: the
  // streaming layer calls this with a filer on which readers and writers are
  // registered (TFiler::DefineProperty / DefineBinaryProperty).
  virtual void DefineProperties(TFiler* Filer);
  virtual QString ClassName() const { return QStringLiteral("TPersistent"); }
protected:
  // Called by Assign when this object does not know Source; lets Source copy
  // itself into this object. Raises EAssignError when neither knows the other.
  virtual void AssignTo(TPersistent* Dest) const;
};

enum TOperation { opInsert, opRemove };

enum TComponentStateFlag : uint32_t {
  csLoading = 1u << 0,
  csReading = 1u << 1,
  csWriting = 1u << 2,
  csDestroying = 1u << 3,
  csDesigning = 1u << 4,
};
using TComponentState = uint32_t;

class TComponent : public TPersistent {
public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;  // frees owned components in reverse order of creation, sends opRemove
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  QString Name() const { return FName; }
  // Raises EComponentError when the name is not a valid identifier or is
  // already used by another component of the same owner.
  virtual void SetName(const QString& NewName);
  TComponent* Owner() const { return FOwner; }
  int ComponentCount() const;
  TComponent* Components(int Index) const;
  TComponent* FindComponent(const QString& AName) const;  // case-insensitive
  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);

  // Asks for an opRemove notice when AComponent is destroyed (the notice is
  // mutual, as in the framework).
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  TComponentState ComponentState() const { return FComponentState; }
  bool IsLoading() const { return FComponentState & csLoading; }
  bool IsDesigning() const { return FComponentState & csDesigning; }
  void SetDesigning(bool Value);  // sets csDesigning here and on owned components

  // Called after the component's stored properties were read.
  virtual void Loaded();
  QString ClassName() const override { return QStringLiteral("TComponent"); }

  // Used by the stream reader.
  void SetComponentStateFlag(TComponentStateFlag Flag, bool On);

  // Arbitrary user value, as in the framework.
  intptr_t Tag() const { return FTag; }
  void SetTag(intptr_t V) { FTag = V; }

protected:
  virtual void Notification(TComponent* AComponent, TOperation Operation);
  friend class TComponentAccess;

private:
  void NotifyAll(TComponent* AComponent, TOperation Operation);
  QString FName;
  TComponent* FOwner = nullptr;
  std::vector<TComponent*> FComponents;      // owned, creation order
  std::vector<TComponent*> FFreeNotifies;    // mutual removal notices
  TComponentState FComponentState = 0;
  intptr_t FTag = 0;
};

}  // namespace vz

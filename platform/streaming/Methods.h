#pragma once
// Event handlers stored by name. A stored form keeps an event property as
// the name of a method of the form (the root component of the stream):
//
//   object vzTackPrev1: TvzTackPrev
//     OnFormClose = vzTackPrev1FormClose
//   end
//
// The form names its handler methods, of any event type, in a method table:
//
//   class TForm1 : public TForm, public TMethodTable {
//     TForm1(TComponent* AOwner) : TForm(AOwner) {
//       AddMethod("vzTackPrev1FormClose", this, &TForm1::vzTackPrev1FormClose);
//     }
//   };
//
// and a component publishes each of its events with PublishEvent:
//
//   PublishEvent(P, QStringLiteral("OnFormClose"), this, OnFormClose);
//
// Reading a stored name binds the event to the root's method of that name,
// through a callable that remembers the name (TBoundMethod); writing stores
// that name when the method belongs to the root of the stream being written.
// An event assigned anything else (a lambda, a method of another object) is
// not written, and neither is a method of another root: a component written
// on its own (a settings file) keeps none of its form's handler names.
//
// While a stream is read the names are looked up in the stream's root;
// otherwise in the nearest of the component and its owners that has a
// method table. A name the root does not have, or a method whose arguments
// are not those of the event, raises EReadError, which the reader reports
// as an error reading that property.

#include "core/Component.h"
#include "core/Exceptions.h"
#include "core/Properties.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

namespace vz {

template <class Sig>
class TBoundMethod;

// An event handler that is a named method of a root component.
template <class R, class... A>
class TBoundMethod<R(A...)> {
public:
  TBoundMethod(const TComponent* Root, QString Name, std::function<R(A...)> Call)
      : FRoot(Root), FName(std::move(Name)), FCall(std::move(Call)) {}
  R operator()(A... Args) const { return FCall(std::forward<A>(Args)...); }
  const TComponent* Root() const { return FRoot; }
  const QString& Name() const { return FName; }

private:
  const TComponent* FRoot;
  QString FName;
  std::function<R(A...)> FCall;
};

// The handler methods of a root component by name (case-insensitive), each
// with the signature of the events it can handle. A class derives from it
// next to TComponent and adds its methods in its constructor.
class TMethodTable {
public:
  virtual ~TMethodTable() = default;

  // Method M of Self under Name; a later method of the same name replaces it.
  template <class C, class R, class... A>
  void AddMethod(const QString& Name, C* Self, R (C::*M)(A...)) {
    AddMethod(Name, std::function<R(A...)>([Self, M](A... Args) -> R {
                return (Self->*M)(std::forward<A>(Args)...);
              }));
  }
  template <class Sig>
  void AddMethod(const QString& Name, std::function<Sig> Call) {
    AddEntry(Name, typeid(Sig), std::make_shared<const std::function<Sig>>(std::move(Call)));
  }

  QStringList MethodNames() const;
  bool HasMethod(const QString& Name) const { return FindEntry(Name) != nullptr; }

  // Name as an event of type std::function<Sig> bound to this table's
  // method; an empty event for an empty name. EReadError when the table has
  // no such method or the method takes other arguments.
  template <class Sig>
  std::function<Sig> MethodEvent(const QString& Name) const {
    if (Name.isEmpty()) return {};
    const TEntry& E = CheckedEntry(Name, typeid(Sig));
    return TBoundMethod<Sig>(Owner(), E.Name,
                             *static_cast<const std::function<Sig>*>(E.Call.get()));
  }

  // The component this table belongs to.
  const TComponent* Owner() const { return dynamic_cast<const TComponent*>(this); }

private:
  struct TEntry {
    QString Name;
    std::type_index Type;
    std::shared_ptr<const void> Call;  // a std::function of the signature Type
  };
  void AddEntry(const QString& Name, std::type_index Type, std::shared_ptr<const void> Call);
  const TEntry* FindEntry(const QString& Name) const;
  const TEntry& CheckedEntry(const QString& Name, std::type_index Type) const;
  std::vector<TEntry> FEntries;
};

// The component whose methods an event property of Component names: the
// root of the stream being read or written, otherwise the nearest of
// Component and its owners that has a method table (else the topmost owner).
TComponent* MethodRoot(TComponent* Component);

// The name a handler is stored under by the stream being written now: its
// method's name when it belongs to that stream's root (or when no stream is
// being written), else empty.
QString StoredMethodName(const TComponent* Root, const QString& Name);

// EReadError: Root has no method Name.
[[noreturn]] void ThrowMethodNotFound(const QString& Name, const TComponent* Root);

// The method name Event is bound to, empty when it is not a bound method.
template <class Sig>
QString MethodName(const std::function<Sig>& Event) {
  const auto* B = Event.template target<TBoundMethod<Sig>>();
  return B ? B->Name() : QString();
}

// Binds Event of Component to the method Name of its method root (see
// MethodRoot); an empty name clears the event.
template <class Sig>
void BindMethod(TComponent* Component, std::function<Sig>& Event, const QString& Name) {
  if (Name.isEmpty()) {
    Event = nullptr;
    return;
  }
  TComponent* Root = MethodRoot(Component);
  const auto* Table = dynamic_cast<const TMethodTable*>(Root);
  if (!Table) ThrowMethodNotFound(Name, Root);
  Event = Table->template MethodEvent<Sig>(Name);
}

// Publishes Event of Component as the event property Name: the bound
// method's name is written, a stored name is bound when read.
template <class Sig>
TPropertyInfo& PublishEvent(TPropertyList& P, const QString& Name, TComponent* Component,
                            std::function<Sig>& Event) {
  return P.Ident(
      Name,
      [&Event]() -> QString {
        const auto* B = Event.template target<TBoundMethod<Sig>>();
        return B ? StoredMethodName(B->Root(), B->Name()) : QString();
      },
      [Component, &Event](const QString& V) { BindMethod(Component, Event, V); });
}

}  // namespace vz

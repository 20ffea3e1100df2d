/*
 * Tracks, for each thread, the stream now being read or written, and uses it to turn method names
 * into handlers and back. TActiveFiler objects form a stack linked through FOuter: the newest is
 * current, and its destruction makes the one before current again. MethodRoot and StoredMethodName
 * consult that stack, while the method table finds entries without regard to case and checks their
 * signature.
 */
#include "streaming/Methods.h"

#include "StreamFormat.h"
#include "streaming/Streaming.h"

namespace vz {

namespace streamfmt {

namespace {
thread_local const TActiveFiler* GActiveFiler = nullptr;
}  // namespace

TActiveFiler::TActiveFiler(const TFiler* Filer, bool Writing)
    : FFiler(Filer), FWriting(Writing), FOuter(GActiveFiler) {
  GActiveFiler = this;
}

TActiveFiler::~TActiveFiler() { GActiveFiler = FOuter; }

const TActiveFiler* TActiveFiler::Current() { return GActiveFiler; }

}  // namespace streamfmt

using streamfmt::TActiveFiler;

namespace {

// A root component as messages name it.
QString RootLabel(const TComponent* Root) {
  if (!Root) return QStringLiteral("the form");
  return Root->Name().isEmpty() ? Root->ClassName() : Root->Name();
}

}  // namespace

// ---- TMethodTable -----------------------------------------------------------------------

void TMethodTable::AddEntry(const QString& Name, std::type_index Type,
                            std::shared_ptr<const void> Call) {
  for (TEntry& E : FEntries)
    if (E.Name.compare(Name, Qt::CaseInsensitive) == 0) {
      // Replaced in place, so MethodNames lists a method added again where it first stood.
      E = TEntry{Name, Type, std::move(Call)};
      return;
    }
  FEntries.push_back(TEntry{Name, Type, std::move(Call)});
}

const TMethodTable::TEntry* TMethodTable::FindEntry(const QString& Name) const {
  for (const TEntry& E : FEntries)
    if (E.Name.compare(Name, Qt::CaseInsensitive) == 0) return &E;
  return nullptr;
}

const TMethodTable::TEntry& TMethodTable::CheckedEntry(const QString& Name,
                                                       std::type_index Type) const {
  const TEntry* E = FindEntry(Name);
  if (!E) ThrowMethodNotFound(Name, Owner());
  // The types must match exactly, because MethodEvent casts the untyped Call to std::function<Sig>
  // relying on this test.
  if (E->Type != Type)
    throw EReadError(QStringLiteral("Method %1 of %2 does not take the arguments of this event")
                         .arg(E->Name, RootLabel(Owner())));
  return *E;
}

QStringList TMethodTable::MethodNames() const {
  QStringList Names;
  for (const TEntry& E : FEntries) Names << E.Name;
  return Names;
}

// ---- Binding and storing ------------------------------------------------------------------

TComponent* MethodRoot(TComponent* Component) {
  // A filer may not have a root yet; the owner chain then decides as it does without a stream.
  if (const TActiveFiler* A = TActiveFiler::Current())
    if (TComponent* Root = A->Filer()->Root()) return Root;
  TComponent* Top = Component;
  for (TComponent* C = Component; C; C = C->Owner()) {
    if (dynamic_cast<TMethodTable*>(C)) return C;
    Top = C;
  }
  return Top;
}

QString StoredMethodName(const TComponent* Root, const QString& Name) {
  const TActiveFiler* A = TActiveFiler::Current();
  // Only a writer filters names; while a stream is read the name comes back unchanged, whatever
  // its root.
  if (A && A->Writing() && A->Filer()->Root() != Root) return QString();
  return Name;
}

void ThrowMethodNotFound(const QString& Name, const TComponent* Root) {
  throw EReadError(QStringLiteral("Method %1 not found in %2").arg(Name, RootLabel(Root)));
}

}  // namespace vz

/*
 * Rebuilds a tree of components from a binary stream of tagged values. ReadRootComponent checks
 * the signature and starts ReadComponentRecord, which recurses through child records and passes
 * properties to ReadProperty; that one measures the value first, then stores it through the
 * property list or through the object's own DefineProperties. References between components are
 * queued by name and set only when the whole tree has been read, and Loaded runs after that. The
 * shared State holds these queues, and its tracker prunes them when a component is freed in the
 * middle of a read. A read nested in another hands its components to the outermost one on the same
 * thread.
 */
#include "StreamFormat.h"
#include "core/Collection.h"
#include "streaming/Streaming.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace vz {

using namespace streamfmt;

namespace {

// An error already wrapped with the name of the property being read.
class EPropertyReadError : public EReadError {
  using EReadError::EReadError;
};

[[noreturn]] void Fail(const QString& Message) { throw EReadError(Message); }
[[noreturn]] void BadValue() { Fail(QStringLiteral("Invalid property value")); }

bool IsIntTag(TValueType T) { return T == vaInt8 || T == vaInt16 || T == vaInt32 || T == vaInt64; }

// Keeps the list of components being read in step with their lifetime: it
// asks each of them for a removal notice.
class TReadTracker : public TComponent {
public:
  // Called only when a tracked component is being destroyed, after it has left FTracked.
  std::function<void(TComponent*)> OnGone;
  TReadTracker() : TComponent(nullptr) {}
  ~TReadTracker() override {
    for (TComponent* C : FTracked)
      RemoveFreeNotification(C);  // no notices for a tracker going away
  }
  // A component is listed once however often it is added, so the single erase in Untrack and
  // Notification is enough.
  void Track(TComponent* C) {
    if (std::find(FTracked.begin(), FTracked.end(), C) != FTracked.end()) return;
    FTracked.push_back(C);
    FreeNotification(C);
  }
  void Untrack(TComponent* C) {
    auto It = std::find(FTracked.begin(), FTracked.end(), C);
    if (It == FTracked.end()) return;
    FTracked.erase(It);
    RemoveFreeNotification(C);
  }

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    auto It = std::find(FTracked.begin(), FTracked.end(), AComponent);
    if (It == FTracked.end()) return;
    // Only a component going away matters; a change of owner keeps it.
    if (!AComponent->IsDestroying()) {
      FreeNotification(AComponent);  // the owner's notice dropped the link: make it again
      return;
    }
    FTracked.erase(It);
    if (OnGone) OnGone(AComponent);
  }

private:
  std::vector<TComponent*> FTracked;
};

}  // namespace

struct TReader::State {
  // A reference waiting for its target. Component is the holder of the property, kept so that the
  // entry can be dropped if the holder dies before Set runs; Name is looked up in ResolveFixups.
  struct Fixup {
    TComponent* Component;
    std::function<void(TComponent*)> Set;
    QString Name;
  };
  std::vector<TComponent*> Loaded;  // in the order their reading began
  std::vector<Fixup> Fixups;
  TComponent* Current = nullptr;        // the component whose record is being read
  // Becomes null if the component is freed by its own Loaded, which is how ReadRootComponent knows
  // whether it may still touch the pointer.
  TComponent* LoadedCurrent = nullptr;  // the component whose Loaded runs
  TComponent* RootOwner = nullptr;      // the owner a new root is created with
  QString WantName;                     // the declared property being looked for
  bool Found = false;
  // Declared last and so destroyed first: its destructor withdraws the notices while the rest of
  // the state still exists.
  TReadTracker Tracker;

  State() {
    // The callback captures this, so a State must stay at one address; the reader holds it by
    // unique_ptr for its whole life.
    Tracker.OnGone = [this](TComponent* C) {
      Loaded.erase(std::remove(Loaded.begin(), Loaded.end(), C), Loaded.end());
      Fixups.erase(std::remove_if(Fixups.begin(), Fixups.end(),
                                  [C](const Fixup& F) { return F.Component == C; }),
                   Fixups.end());
      if (Current == C) Current = nullptr;
      if (LoadedCurrent == C) LoadedCurrent = nullptr;
    };
  }
  void Add(TComponent* C) {
    if (std::find(Loaded.begin(), Loaded.end(), C) != Loaded.end()) return;
    Tracker.Track(C);
    Loaded.push_back(C);
  }
  // Used when a read fails, so that surviving components are not left marked as loading. Freed
  // ones have already left the list, so the pointers are valid.
  void ClearStates() {
    for (TComponent* C : Loaded) {
      C->SetComponentStateFlag(csReading, false);
      C->SetComponentStateFlag(csLoading, false);
    }
  }
};

namespace {
// The outermost stream being read on this thread: nested reads hand their
// components to it, so that Loaded runs once everything is read.
thread_local TReader::State* GOuterState = nullptr;
}  // namespace

TReader::TReader(TStream& Stream) : TFiler(Stream), FState(std::make_unique<State>()) {}
TReader::~TReader() = default;

// ---- Primitive values ---------------------------------------------------------------

int64_t TReader::Available() const {
  // A negative FLimit means no limit beyond the stream itself. With 50 bytes remaining, position
  // 100 and limit 110 the result is 10; a position past the limit gives 0.
  int64_t A = FStream.Remaining();
  if (FLimit >= 0) A = std::min<int64_t>(A, std::max<int64_t>(0, FLimit - FStream.Position()));
  return A;
}

// Callers that allocate by a stored length call this first, so a damaged length fails before any
// memory is reserved for it.
void TReader::Need(int64_t Count) const {
  if (Count < 0 || Count > Available()) Fail(QStringLiteral("Unexpected end of stream"));
}

void TReader::Read(void* Buffer, int64_t Count) {
  Need(Count);
  FStream.ReadBuffer(Buffer, Count);
}

uint8_t TReader::ReadByte() {
  uint8_t B = 0;
  Read(&B, 1);
  return B;
}

TValueType TReader::ReadValue() {
  const uint8_t B = ReadByte();
  if (B > vaDouble) Fail(QStringLiteral("Invalid value type %1 in stream").arg(B));
  return TValueType(B);
}

TValueType TReader::NextValue() {
  // Not checked: the byte may also start a name (its length), as after the
  // last property of a record.
  const uint8_t B = ReadByte();
  FStream.Seek(-1, soCurrent);
  return TValueType(B);
}

// Only peeks: the end marker stays in the stream and must still be taken with ReadListEnd.
bool TReader::EndOfList() { return NextValue() == vaNull; }

// Reads a bare name: no type tag, one length byte and then UTF-8, so at most 255 bytes. An empty
// result is valid here and serves as an end marker in ReadSet.
QString TReader::ReadStr() {
  const uint8_t L = ReadByte();
  QByteArray B(L, Qt::Uninitialized);
  Read(B.data(), L);
  return QString::fromUtf8(B);
}

// The tag has been read already. The casts to signed types of the stored width extend the sign:
// the single byte FF under vaInt8 gives -1, not 255.
int64_t TReader::ReadIntValue(TValueType T) {
  uint8_t B[8];
  switch (T) {
    case vaInt8: Read(B, 1); return int8_t(B[0]);
    case vaInt16: Read(B, 2); return int16_t(GetLE(B, 2));
    case vaInt32: Read(B, 4); return int32_t(GetLE(B, 4));
    case vaInt64: Read(B, 8); return int64_t(GetLE(B, 8));
    default: BadValue();
  }
}

// The stored width doesn't matter, only the value: 5 under vaInt64 is accepted, while 3000000000
// is rejected rather than wrapped to a negative number.
int TReader::ReadInteger() {
  const int64_t V = ReadIntValue(ReadValue());
  if (V < std::numeric_limits<int32_t>::min() || V > std::numeric_limits<int32_t>::max())
    BadValue();
  return int(V);
}

int64_t TReader::ReadInt64() { return ReadIntValue(ReadValue()); }

bool TReader::ReadBoolean() {
  const TValueType T = ReadValue();
  if (T == vaTrue) return true;
  if (T == vaFalse) return false;
  BadValue();
}

double TReader::ReadFloatValue(TValueType T) {
  uint8_t B[10];
  switch (T) {
    case vaExtended: Read(B, 10); return ExtendedToDouble(B);
    case vaSingle: Read(B, 4); return double(std::bit_cast<float>(uint32_t(GetLE(B, 4))));
    case vaDouble:
    case vaDate: Read(B, 8); return std::bit_cast<double>(GetLE(B, 8));
    // Currency is stored as a whole number of ten-thousandths: 125000 gives 12.5.
    case vaCurrency: Read(B, 8); return double(int64_t(GetLE(B, 8))) / 10000.0;
    default:
      // A whole number may stand where a float is expected. Beyond 2^53 the conversion to double
      // can round.
      if (IsIntTag(T)) return double(ReadIntValue(T));
      BadValue();
  }
}

double TReader::ReadFloat() { return ReadFloatValue(ReadValue()); }

QString TReader::ReadStringValue(TValueType T) {
  // The length is a signed 32-bit number, so a damaged one may come out negative; it is refused
  // along with those above Cap.
  auto Length = [this](int64_t Cap) {
    uint8_t B[4];
    Read(B, 4);
    const int64_t L = int32_t(GetLE(B, 4));
    if (L < 0 || L > Cap) Fail(QStringLiteral("Invalid string length %1 in stream").arg(L));
    return L;
  };
  switch (T) {
    case vaString: {
      const uint8_t L = ReadByte();
      QByteArray B(L, Qt::Uninitialized);
      Read(B.data(), L);
      return DecodeSingleByte(B);
    }
    case vaLString:
    case vaUTF8String: {
      const int64_t L = Length(MaxStreamStringBytes);
      Need(L);
      QByteArray B(qsizetype(L), Qt::Uninitialized);
      Read(B.data(), L);
      return T == vaLString ? DecodeSingleByte(B) : QString::fromUtf8(B);
    }
    case vaWString: {
      // This length counts UTF-16 units, not bytes: 3 means 6 bytes follow. The cap is halved so
      // that the byte limit is the same as for the other strings.
      const int64_t L = Length(MaxStreamStringBytes / 2);
      Need(L * 2);
      QByteArray B(qsizetype(L * 2), Qt::Uninitialized);
      Read(B.data(), L * 2);
      QString S(qsizetype(L), Qt::Uninitialized);
      const auto* P = reinterpret_cast<const uint8_t*>(B.constData());
      // Units are put together low byte first on any host: bytes 41 00 give U+0041. Surrogate
      // pairs are copied as two units.
      for (int64_t i = 0; i < L; ++i)
        S[qsizetype(i)] = QChar(char16_t(P[2 * i] | (P[2 * i + 1] << 8)));
      return S;
    }
    default: BadValue();
  }
}

QString TReader::ReadString() { return ReadStringValue(ReadValue()); }

// Some identifiers have a tag of their own and no text after it; they are turned back into names
// here so that callers handle one form.
QString TReader::ReadIdent() {
  switch (ReadValue()) {
    case vaIdent: return ReadStr();
    case vaFalse: return QStringLiteral("False");
    case vaTrue: return QStringLiteral("True");
    case vaNil: return QStringLiteral("nil");
    case vaNull: return QStringLiteral("Null");
    default: BadValue();
  }
}

void TReader::ReadListBegin() {
  if (ReadValue() != vaList) BadValue();
}

void TReader::ReadListEnd() {
  if (ReadValue() != vaNull) BadValue();
}

QByteArray TReader::ReadBinary() {
  if (ReadValue() != vaBinary) BadValue();
  uint8_t B[4];
  Read(B, 4);
  const int64_t L = int32_t(GetLE(B, 4));
  if (L < 0 || L > MaxStreamBinaryBytes)
    Fail(QStringLiteral("Invalid binary length %1 in stream").arg(L));
  Need(L);
  QByteArray Bytes(qsizetype(L), Qt::Uninitialized);
  Read(Bytes.data(), L);
  return Bytes;
}

// Member names follow one another up to an empty name. An empty set is just the tag and that empty
// name.
QStringList TReader::ReadSet() {
  if (ReadValue() != vaSet) BadValue();
  QStringList Members;
  for (;;) {
    const QString M = ReadStr();
    if (M.isEmpty()) break;
    Members << M;
  }
  return Members;
}

// Bounds the recursion, so that a deeply nested stream ends in a read error instead of exhausting
// the stack.
void TReader::CheckDepth(int Depth) const {
  if (Depth > MaxStreamDepth) Fail(QStringLiteral("Stream nested too deeply"));
}

void TReader::SkipValue() { SkipValueAt(FDepth); }

// Walks over one value without keeping it. The layouts must match what the Read methods consume,
// because ReadProperty uses the distance covered here to find the next property. Depth starts at
// FDepth, so nesting inside a value adds to that of the records around it.
void TReader::SkipValueAt(int Depth) {
  CheckDepth(Depth);
  // The check comes before the seek, so a length that runs past the end is reported here and not
  // by some later read.
  auto Skip = [this](int64_t N) {
    Need(N);
    FStream.Seek(N, soCurrent);
  };
  auto Length = [this](int64_t Cap) {
    uint8_t B[4];
    Read(B, 4);
    const int64_t L = int32_t(GetLE(B, 4));
    if (L < 0 || L > Cap) Fail(QStringLiteral("Invalid length %1 in stream").arg(L));
    return L;
  };
  const TValueType T = ReadValue();
  switch (T) {
    case vaNull:
    case vaFalse:
    case vaTrue:
    case vaNil: return;
    case vaList:
      while (!EndOfList()) SkipValueAt(Depth + 1);
      ReadListEnd();
      return;
    case vaInt8: Skip(1); return;
    case vaInt16: Skip(2); return;
    case vaInt32:
    case vaSingle: Skip(4); return;
    case vaInt64:
    case vaCurrency:
    case vaDate:
    case vaDouble: Skip(8); return;
    case vaExtended: Skip(10); return;
    case vaString:
    case vaIdent: Skip(ReadByte()); return;
    case vaBinary: Skip(Length(MaxStreamBinaryBytes)); return;
    case vaLString:
    case vaUTF8String: Skip(Length(MaxStreamStringBytes)); return;
    case vaWString: Skip(Length(MaxStreamStringBytes / 2) * 2); return;
    case vaSet:
      // The length byte is read once to test for the closing empty name, then stepped back over
      // and read again as the number of bytes to skip.
      while (ReadByte() != 0) {
        FStream.Seek(-1, soCurrent);
        Skip(ReadByte());
      }
      return;
    case vaCollection:
      CheckDepth(Depth + 1);
      while (!EndOfList()) {
        // Each item is an optional integer followed by a list of name and value pairs, the same
        // layout that ReadCollection reads.
        if (IsIntTag(NextValue())) SkipValueAt(Depth + 1);
        ReadListBegin();
        while (!EndOfList()) {
          ReadStr();
          SkipValueAt(Depth + 1);
        }
        ReadListEnd();
      }
      ReadListEnd();
      return;
  }
  BadValue();
}

// Leaves the position where it was. A value that is damaged or cut short throws here, before
// anything has been stored in the object.
int64_t TReader::ValueEnd() {
  const int64_t Start = FStream.Position();
  SkipValue();
  const int64_t End = FStream.Position();
  FStream.SetPosition(Start);
  return End;
}

void TReader::ReadSignature() {
  char S[4];
  // Checked here so that a stream too short for a signature is reported as a wrong format, not as
  // an unexpected end.
  if (Available() < 4) Fail(QStringLiteral("Invalid stream format"));
  Read(S, 4);
  if (std::memcmp(S, Signature, 4) != 0) Fail(QStringLiteral("Invalid stream format"));
}

// ---- Collections ----------------------------------------------------------------------

void TReader::ReadCollection(TCollection* Collection) {
  if (ReadValue() != vaCollection || !Collection) BadValue();
  CheckDepth(++FDepth);
  // Restores the depth and ends the update on every way out, errors included. An exception from
  // EndUpdate is swallowed, since one leaving a destructor would terminate the program.
  struct Guard {
    TCollection* C;
    int& Depth;
    ~Guard() {
      --Depth;
      try {
        C->EndUpdate();
      } catch (...) {}
    }
  } G{Collection, FDepth};
  Collection->BeginUpdate();
  // The stream replaces the items already there; it doesn't merge with them.
  Collection->Clear();
  while (!EndOfList()) {
    if (IsIntTag(NextValue())) ReadInt64();  // the item's order: items are read in stream order
    ReadListBegin();
    // The item's properties are read with the current component as their holder, so error messages
    // and queued references point to the component that the collection belongs to.
    TCollectionItem* Item = Collection->Add();
    while (!EndOfList()) ReadProperty(Item, FState->Current);
    ReadListEnd();
  }
  ReadListEnd();
}

// ---- Properties -----------------------------------------------------------------------

void TReader::DefineProperty(const QString& Name, TReaderProc ReadData, TWriterProc, bool) {
  State& S = *FState;
  // DefineProperties offers its declared properties one after another; this lets through only the
  // first whose name matches WantName, ignoring case, and leaves the stream alone for the others.
  if (S.Found || S.WantName.isEmpty() || Name.compare(S.WantName, Qt::CaseInsensitive) != 0) return;
  S.Found = true;
  // Cleared before the callback runs, so that nothing declared during it can match the same name
  // again.
  S.WantName.clear();
  if (ReadData) ReadData(this);
  else SkipValue();
}

void TReader::DefineBinaryProperty(const QString& Name, TStreamProc ReadData, TStreamProc, bool) {
  State& S = *FState;
  if (S.Found || S.WantName.isEmpty() || Name.compare(S.WantName, Qt::CaseInsensitive) != 0) return;
  S.Found = true;
  S.WantName.clear();
  // The callback gets a stream of its own over the bytes, so however much it reads, this reader
  // stands right after the binary value.
  TMemoryStream M(ReadBinary());
  if (ReadData) ReadData(&M);
}

// Looks for a property that isn't in the property list by letting the object declare its own. The
// previous search is saved and restored because a callback may read further properties and come
// back here.
void TReader::ReadDeclared(TPersistent* Instance, const QString& Name, const QString& Path) {
  State& S = *FState;
  const QString SavedWant = S.WantName;
  const bool SavedFound = S.Found;
  S.WantName = Name;
  S.Found = false;
  struct Restore {
    State& S;
    QString Want;
    bool Found;
    ~Restore() {
      S.WantName = Want;
      S.Found = Found;
    }
  } R{S, SavedWant, SavedFound};
  Instance->DefineProperties(this);
  if (!S.Found) Fail(QStringLiteral("Property %1 does not exist").arg(Path));
}

void TReader::ReadPropertyValue(TPersistent*, const TPropertyInfo& P, TComponent* Component,
                                const QString&) {
  switch (P.Kind) {
    case TPropertyKind::Integer: P.SetOrd(ReadInteger()); return;
    case TPropertyKind::Int64: P.SetOrd(ReadInt64()); return;
    case TPropertyKind::Boolean: P.SetOrd(ReadBoolean() ? 1 : 0); return;
    case TPropertyKind::Float: P.SetFloat(ReadFloat()); return;
    case TPropertyKind::String: P.SetText(ReadString()); return;
    case TPropertyKind::Enum: {
      // An enum is normally stored by name; a number is accepted only where the property allows
      // it.
      if (IsIntTag(NextValue())) {
        if (!P.IntegerFallback) BadValue();
        P.SetOrd(ReadInt64());
        return;
      }
      const QString Id = ReadIdent();
      int64_t V = 0;
      if (!ValueOf(P.Idents, Id, V)) BadValue();
      P.SetOrd(V);
      return;
    }
    case TPropertyKind::Set: {
      uint64_t Bits = 0;
      for (const QString& M : ReadSet()) {
        int64_t V = 0;
        if (!ValueOf(P.Idents, M, V) || V < 0 || V > 63) BadValue();
        // Each member sets the bit of its value: members with values 0 and 3 give 1 + 8 = 9.
        // Values outside 0 to 63 have no bit in the 64-bit result and are refused above.
        Bits |= uint64_t(1) << V;
      }
      P.SetOrd(int64_t(Bits));
      return;
    }
    case TPropertyKind::Ident: {
      if (NextValue() == vaNil) {
        ReadValue();
        P.SetText(QString());
        return;
      }
      // Peeking for vaIdent matters because ReadIdent alone would also accept the tags for True,
      // False and Null.
      if (NextValue() != vaIdent) BadValue();
      P.SetText(ReadIdent());
      return;
    }
    case TPropertyKind::Component: {
      if (NextValue() == vaNil) {
        ReadValue();
        P.SetComponent(nullptr);
        return;
      }
      if (NextValue() != vaIdent) BadValue();
      // The target may come later in the stream, so only its name is kept; ResolveFixups calls the
      // setter.
      FState->Fixups.push_back({Component, P.SetComponent, ReadIdent()});
      return;
    }
    case TPropertyKind::Object: {
      // Only collections are stored as a whole. Properties of other objects arrive one by one
      // under dotted names, which ReadProperty resolves.
      auto* Coll = dynamic_cast<TCollection*>(P.Instance);
      if (!Coll || NextValue() != vaCollection) BadValue();
      ReadCollection(Coll);
      return;
    }
  }
  BadValue();
}

// Reads one name and value. Failures after the value has been measured are offered to OnError; if
// it handles them, reading goes on with the next property, otherwise they are thrown with the
// property's path added.
void TReader::ReadProperty(TPersistent* Instance, TComponent* Component) {
  const QString Path = ReadStr();
  if (!IsStreamName(Path)) Fail(InvalidNameMessage(Path));
  const int64_t End = ValueEnd();  // a damaged value is a stream error: not skippable
  const int64_t SavedLimit = FLimit;
  try {
    const QStringList Parts = Path.split(u'.');
    TPersistent* Obj = Instance;
    TPropertyList L(Obj);
    // Walks all parts but the last: for Font.Size it steps once, into the object behind Font, and
    // Size is looked up below. A missing or null object on the way ends the walk and is reported
    // as a property that doesn't exist.
    for (int i = 0; Obj && i + 1 < Parts.size(); ++i) {
      const TPropertyInfo* P = L.Find(Parts[i]);
      if (!P || P->Kind != TPropertyKind::Object || !P->Instance) {
        Obj = nullptr;
        break;
      }
      Obj = P->Instance;
      L = TPropertyList::Of(*P);
    }
    if (!Obj || Parts.last().isEmpty())
      Fail(QStringLiteral("Property %1 does not exist").arg(Path));
    const TPropertyInfo* P = L.Find(Parts.last());
    if (P && P->CanWrite() && P->Kind != TPropertyKind::Object) {
      ReadPropertyValue(Obj, *P, Component, Path);
    } else if (P && P->Kind == TPropertyKind::Object && P->Instance) {
      // An object is filled in place, so unlike other kinds it doesn't need to be writable.
      ReadPropertyValue(Obj, *P, Component, Path);
    } else {
      // A declared property reads no further than its own value.
      FLimit = End;
      ReadDeclared(Obj, Parts.last(), Path);
      FLimit = SavedLimit;
    }
  } catch (const EPropertyReadError&) {
    // An inner property, such as one of a collection item, has already been wrapped and offered to
    // OnError. It passes through unchanged so that the message isn't wrapped twice.
    FLimit = SavedLimit;
    throw;
  } catch (const std::exception& E) {
    FLimit = SavedLimit;
    const QString What = dynamic_cast<const Exception*>(&E)
                             ? static_cast<const Exception&>(E).Message()
                             : QString::fromLocal8Bit(E.what());
    // The message reads like "Error reading Edit1.Width: Invalid property value"; without a
    // component name the dot is left out too.
    const QString Owner = Component ? Component->Name() : QString();
    const QString Message =
        QStringLiteral("Error reading %1%2%3: %4")
            .arg(Owner, Owner.isEmpty() ? QString() : QStringLiteral("."), Path, What);
    bool Handled = false;
    if (OnError) OnError(this, Message, Handled);
    if (!Handled) throw EPropertyReadError(Message);
  }
  // Continues right after the value however much of it was consumed, also when a failed property
  // was handled.
  FStream.SetPosition(End);
}

// ---- Components -------------------------------------------------------------------------

namespace {

// Used for roots only. If Panel1 is taken in the owner, Panel1_1 is tried, then Panel1_2 and so
// on. The component itself doesn't count as taking the name.
QString UniqueName(TComponent* C, const QString& Name) {
  TComponent* Owner = C->Owner();
  if (Name.isEmpty() || !Owner) return Name;
  auto Taken = [&](const QString& N) {
    TComponent* O = Owner->FindComponent(N);
    return O && O != C;
  };
  if (!Taken(Name)) return Name;
  for (int i = 1;; ++i) {
    const QString N = QStringLiteral("%1_%2").arg(Name).arg(i);
    if (!Taken(N)) return N;
  }
}

// A refused name is turned into a read error, so callers see it as a problem with the stream.
void SetStoredName(TComponent* C, const QString& Name) {
  try {
    C->SetName(Name);
  } catch (const EComponentError& E) {
    throw EReadError(E.Message());
  }
}

}  // namespace

// A record is an optional flag byte, the class name, the component name, a list of properties and
// a list of child records. Parent is null for the root only, and children are read with a null
// Instance, so they are looked up or created here.
TComponent* TReader::ReadComponentRecord(TComponent* Parent, TComponent* Instance, int Depth) {
  CheckDepth(Depth);
  const int SavedDepth = FDepth;
  FDepth = Depth;
  struct DepthRestore {
    int& D;
    int V;
    ~DepthRestore() { D = V; }
  } DR{FDepth, SavedDepth};

  uint8_t First = 0;
  Read(&First, 1);
  // A byte with its upper four bits set is the flag prefix. Any other byte is already the length
  // of the class name, so it is put back for ReadStr.
  if ((First & 0xF0) == 0xF0) {
    if (First & ffChildPos) ReadInt64();  // the child's position: children are read in stream order
  } else {
    FStream.Seek(-1, soCurrent);
  }
  const QString ClassName = ReadStr();
  const QString Name = ReadStr();
  if (ClassName.isEmpty()) Fail(QStringLiteral("Invalid stream format"));
  if (!IsStreamName(ClassName, TNameKind::Class)) Fail(InvalidNameMessage(ClassName));
  if (!Name.isEmpty() && !IsStreamName(Name, TNameKind::Component)) Fail(InvalidNameMessage(Name));

  TComponent* C = Instance;
  // A child that the root already has under this name is updated instead of being created a second
  // time.
  if (!C && Parent && FRoot && !Name.isEmpty()) C = FRoot->FindComponent(Name);
  bool Created = false;
  if (C) {
    if (C->ClassName().compare(ClassName, Qt::CaseInsensitive) != 0)
      Fail(QStringLiteral("Stream holds a %1 where %2 is a %3")
               .arg(ClassName, Name, C->ClassName()));
  } else {
    const TComponentFactory Factory = FindClass(ClassName);
    if (!Factory) Fail(QStringLiteral("Class %1 not found").arg(ClassName));
    // Children are owned by the root whatever their parent is, which is what lets FindComponent on
    // the root find them by name.
    C = Factory(Parent ? FRoot : FState->RootOwner);
    if (!C) Fail(QStringLiteral("Class %1 not found").arg(ClassName));
    Created = true;
  }
  // Set before properties and children are read, since children are looked up in it and owned by
  // it.
  if (!Parent) FRoot = C;

  State& S = *FState;
  TComponent* SavedCurrent = S.Current;
  S.Add(C);  // tracked from here on: freed components leave the lists
  try {
    // Both flags are set before the name and the properties, so that setters can see that a load
    // is under way. csLoading stays on until Loaded has run.
    C->SetComponentStateFlag(csLoading, true);
    C->SetComponentStateFlag(csReading, true);
    // Only a root may be renamed: children must keep their stored names because references look
    // for them by name.
    SetStoredName(C, Parent ? Name : UniqueName(C, Name));
    if (Parent) C->SetParentComponent(Parent);
    S.Current = C;
    while (!EndOfList()) ReadProperty(C, C);
    ReadListEnd();
    C->SetComponentStateFlag(csReading, false);
    while (!EndOfList()) ReadComponentRecord(C, nullptr, Depth + 1);
    ReadListEnd();
  } catch (...) {
    S.Current = SavedCurrent;
    // Being on the list proves that the component still exists, as the tracker removes freed ones.
    // Without this test the lines below could touch freed memory.
    if (std::find(S.Loaded.begin(), S.Loaded.end(), C) != S.Loaded.end()) {
      C->SetComponentStateFlag(csReading, false);
      // Only a component made by this call is deleted; one passed in or found in the root is left
      // to its owner.
      if (Created) {
        if (C == FRoot) FRoot = nullptr;
        delete C;  // the tracker takes it off the lists
      }
    }
    throw;
  }
  S.Current = SavedCurrent;
  return C;
}

void TReader::ResolveFixups() {
  State& S = *FState;
  auto Find = [this](const QString& Name) -> TComponent* {
    if (!FRoot) return nullptr;
    // With a root Form1, the name Form1 gives the root, Edit1 a component it owns, and Form1.Edit1
    // that same component. For Data.Query1, Data is looked up beside the root in the root's owner,
    // and Query1 in Data.
    if (Name.compare(FRoot->Name(), Qt::CaseInsensitive) == 0) return FRoot;
    if (TComponent* C = FRoot->FindComponent(Name)) return C;
    const qsizetype Dot = Name.indexOf(u'.');
    if (Dot < 0) return nullptr;
    const QString Head = Name.left(Dot), Tail = Name.mid(Dot + 1);
    if (Head.compare(FRoot->Name(), Qt::CaseInsensitive) == 0) return FRoot->FindComponent(Tail);
    if (FRoot->Owner())
      if (TComponent* O = FRoot->Owner()->FindComponent(Head)) return O->FindComponent(Tail);
    return nullptr;
  };
  while (!S.Fixups.empty()) {
    // Taken off the list before its setter runs, because a setter may free components and the
    // tracker then changes the list. For the same reason the loop starts from the front each time.
    State::Fixup F = std::move(S.Fixups.front());
    S.Fixups.erase(S.Fixups.begin());
    // Unknown names leave the reference unset.
    if (TComponent* Target = Find(F.Name)) F.Set(Target);
  }
}

// Reads one whole stream. Instance, if given, is filled; otherwise the root is created from the
// class named in the stream, with Owner as its owner.
TComponent* TReader::ReadRootComponent(TComponent* Instance, TComponent* Owner) {
  // A fresh state and the resets below keep anything left from an earlier read out of this one.
  FState = std::make_unique<State>();
  State& S = *FState;
  S.RootOwner = Owner;
  FRoot = nullptr;
  FDepth = 0;
  State* Outer = GOuterState;
  const bool IsOuter = Outer == nullptr;
  if (IsOuter) GOuterState = &S;
  // Clears the thread's pointer when this call leaves early; otherwise it would go on pointing to
  // the state of a finished reader.
  struct OuterRestore {
    bool On;
    ~OuterRestore() {
      if (On) GOuterState = nullptr;
    }
  } OR{IsOuter};

  const TActiveFiler Active(this, false);  // handler names are those of the root's methods
  TComponent* Root = nullptr;
  try {
    ReadSignature();
    Root = ReadComponentRecord(nullptr, Instance, 0);
    ResolveFixups();
  } catch (...) {
    // Clears the flags of components that outlive the failure, such as an Instance passed in.
    S.ClearStates();
    throw;
  }

  if (!IsOuter) {
    // Read inside another stream: Loaded waits for the outer one.
    for (TComponent* C : S.Loaded) Outer->Add(C);
    // The references are already resolved here. The components keep csLoading and are now tracked
    // by the outer state, so they no longer depend on this one.
    return Root;
  }

  // Streams read by a Loaded step are read on their own.
  GOuterState = nullptr;
  OR.On = false;
  try {
    // Takes the first entry anew each time instead of iterating, because Loaded may free this
    // component or others and so change the list.
    while (!S.Loaded.empty()) {
      TComponent* C = S.Loaded.front();
      S.LoadedCurrent = C;
      C->SetComponentStateFlag(csReading, false);
      C->Loaded();
      // If the component freed itself, the tracker has already taken it off the list, so the loop
      // still moves on.
      if (S.LoadedCurrent) {  // still alive
        C->SetComponentStateFlag(csLoading, false);
        S.Loaded.erase(std::remove(S.Loaded.begin(), S.Loaded.end(), C), S.Loaded.end());
        S.Tracker.Untrack(C);
      }
    }
  } catch (...) {
    // The component whose Loaded threw is touched only if it still exists; the ones still waiting
    // are cleared by ClearStates.
    if (S.LoadedCurrent) S.LoadedCurrent->SetComponentStateFlag(csLoading, false);
    S.ClearStates();
    throw;
  }
  return Root;
}

// ---- Whole components ------------------------------------------------------------

TComponent* ReadComponent(TStream& Stream, TComponent* Instance, TComponent* Owner) {
  TReader R(Stream);
  return R.ReadRootComponent(Instance, Owner);
}

TComponent* ReadComponentFromBytes(const QByteArray& Bytes, TComponent* Instance,
                                   TComponent* Owner) {
  TMemoryStream M(Bytes);
  return ReadComponent(M, Instance, Owner);
}

}  // namespace vz

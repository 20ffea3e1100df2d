/*
 * Writes a component tree as a binary stream: names are length-prefixed and values start with a
 * one-byte tag. WriteRootComponent emits the signature and hands the root to WriteComponent, which
 * writes class, name, properties and children, calling itself for the children. Published
 * properties go through WriteProperty; declared ones come back from DefineProperties through
 * DefineProperty and DefineBinaryProperty. FPropPath carries the dotted prefix of sub-objects,
 * FDepth bounds the recursion, and FRoot decides how references are spelled, so a whole tree has
 * to be started through WriteRootComponent, which sets it.
 */
#include "StreamFormat.h"
#include "core/Collection.h"
#include "streaming/Streaming.h"

#include <bit>
#include <limits>

namespace vz {

using namespace streamfmt;

namespace {

// Sets a component state flag for the lifetime of the guard.
struct StateGuard {
  TComponent* C;
  TComponentStateFlag F;
  // Remembers whether the flag was already on, so that a nested guard on the same component does
  // not clear it for the outer one.
  bool WasOn;
  StateGuard(TComponent* Comp, TComponentStateFlag Flag)
      : C(Comp), F(Flag), WasOn(Comp->ComponentState() & Flag) {
    C->SetComponentStateFlag(F, true);
  }
  ~StateGuard() {
    if (!WasOn) C->SetComponentStateFlag(F, false);
  }
};

}  // namespace

TWriter::TWriter(TStream& Stream) : TFiler(Stream) {}
TWriter::~TWriter() = default;

void TWriter::WriteValue(TValueType Type) {
  const uint8_t B = Type;
  Write(&B, 1);
}

void TWriter::WriteStr(const QString& S) {
  // The limit is in UTF-8 bytes, so 86 three-byte characters (258 bytes) already fail. The check
  // comes before any write and leaves nothing half written.
  const QByteArray U = S.toUtf8();
  if (U.size() > 255)
    throw EWriteError(QStringLiteral("Name too long for a stream: %1").arg(S.left(40)));
  const uint8_t L = uint8_t(U.size());
  Write(&L, 1);
  Write(U.constData(), U.size());
}

// Takes the narrowest width that holds V, testing from small to large: -129 misses the 8-bit range
// and becomes 16 bits, 7F FF. Only the low bytes of the two's complement value are stored.
void TWriter::WriteInteger(int64_t V) {
  QByteArray B;
  if (V >= -128 && V <= 127) {
    B.append(char(vaInt8));
    PutLE(B, uint64_t(V), 1);
  } else if (V >= -32768 && V <= 32767) {
    B.append(char(vaInt16));
    PutLE(B, uint64_t(V), 2);
  } else if (V >= std::numeric_limits<int32_t>::min() && V <= std::numeric_limits<int32_t>::max()) {
    B.append(char(vaInt32));
    PutLE(B, uint64_t(V), 4);
  } else {
    B.append(char(vaInt64));
    PutLE(B, uint64_t(V), 8);
  }
  FStream.WriteBytes(B);
}

void TWriter::WriteBoolean(bool V) { WriteValue(V ? vaTrue : vaFalse); }

void TWriter::WriteString(const QString& S) {
  QByteArray B;
  // The tag decides both the encoding and what the count means: characters for Latin-1, bytes for
  // UTF-8, 16-bit units otherwise.
  const TValueType T = StringValueType(S);
  B.append(char(T));
  switch (T) {
    case vaString:
      // One length byte is enough because StringValueType gives this tag to at most 255
      // characters; 256 already get vaLString.
      PutLE(B, uint64_t(S.size()), 1);
      B.append(S.toLatin1());
      break;
    case vaLString:
      PutLE(B, uint64_t(S.size()), 4);
      B.append(S.toLatin1());
      break;
    case vaUTF8String: {
      const QByteArray U = S.toUtf8();
      PutLE(B, uint64_t(U.size()), 4);
      B.append(U);
      break;
    }
    default: {
      PutLE(B, uint64_t(S.size()), 4);
      for (QChar C : S) PutLE(B, C.unicode(), 2);
      break;
    }
  }
  FStream.WriteBytes(B);
}

void TWriter::WriteFloat(double V) {
  uint8_t X[11];
  X[0] = vaExtended;
  DoubleToExtended(V, X + 1);
  Write(X, 11);
}

void TWriter::WriteSingle(float V) {
  QByteArray B;
  B.append(char(vaSingle));
  PutLE(B, std::bit_cast<uint32_t>(V), 4);
  FStream.WriteBytes(B);
}

void TWriter::WriteDouble(double V) {
  QByteArray B;
  B.append(char(vaDouble));
  PutLE(B, std::bit_cast<uint64_t>(V), 8);
  FStream.WriteBytes(B);
}

void TWriter::WriteCurrency(int64_t V) {
  QByteArray B;
  B.append(char(vaCurrency));
  PutLE(B, uint64_t(V), 8);
  FStream.WriteBytes(B);
}

void TWriter::WriteDate(double V) {
  QByteArray B;
  B.append(char(vaDate));
  PutLE(B, std::bit_cast<uint64_t>(V), 8);
  FStream.WriteBytes(B);
}

void TWriter::WriteIdent(const QString& Ident) {
  if (Ident.compare(u"False", Qt::CaseInsensitive) == 0) {
    WriteValue(vaFalse);
  } else if (Ident.compare(u"True", Qt::CaseInsensitive) == 0) {
    WriteValue(vaTrue);
  } else if (Ident.compare(u"nil", Qt::CaseInsensitive) == 0) {
    WriteValue(vaNil);
  } else {
    WriteValue(vaIdent);
    WriteStr(Ident);
  }
}

void TWriter::WriteListBegin() { WriteValue(vaList); }
void TWriter::WriteListEnd() { WriteValue(vaNull); }

void TWriter::WriteBinary(const QByteArray& Bytes) {
  QByteArray B;
  B.append(char(vaBinary));
  PutLE(B, uint64_t(Bytes.size()), 4);
  FStream.WriteBytes(B);
  FStream.WriteBytes(Bytes);
}

void TWriter::WriteSet(const QStringList& Members) {
  WriteValue(vaSet);
  for (const QString& M : Members) WriteStr(M);
  // An empty name is a lone zero byte, which ends the set.
  WriteStr(QString());
}

void TWriter::WriteCollection(TCollection* Collection) {
  WriteValue(vaCollection);
  if (Collection) {
    if (++FDepth > MaxStreamDepth) {
      // The catch below does not cover this throw, so the count is undone here.
      --FDepth;
      throw EWriteError(QStringLiteral("Objects nested too deeply"));
    }
    const QString SavedPath = FPropPath;
    // Names in an item are relative to the item, so the outer prefix is dropped and put back on
    // both ways out.
    FPropPath.clear();
    try {
      for (int i = 0; i < Collection->Count(); ++i) {
        WriteListBegin();
        WriteProperties(Collection->Items(i));
        WriteListEnd();
      }
    } catch (...) {
      FPropPath = SavedPath;
      --FDepth;
      throw;
    }
    FPropPath = SavedPath;
    --FDepth;
  }
  WriteListEnd();
}

void TWriter::DefineProperty(const QString& Name, TReaderProc, TWriterProc WriteData,
                             bool HasData) {
  if (!HasData || !WriteData) return;
  WriteStr(FPropPath + Name);
  WriteData(this);
}

void TWriter::DefineBinaryProperty(const QString& Name, TStreamProc, TStreamProc WriteData,
                                   bool HasData) {
  if (!HasData || !WriteData) return;
  // Collected in memory first because the length must precede the bytes; a WriteData that throws
  // also leaves no orphaned name in the stream.
  TMemoryStream M;
  WriteData(&M);
  WriteStr(FPropPath + Name);
  WriteBinary(M.Bytes());
}

QString TWriter::ReferenceName(TComponent* C) const {
  if (!C || C->Name().isEmpty()) return {};
  // Whatever the root owns goes by its bare name; a component under another named owner gets one
  // level of prefix, such as Panel.Button.
  if (C == FRoot || C->Owner() == FRoot || !C->Owner() || C->Owner()->Name().isEmpty())
    return C->Name();
  return C->Owner()->Name() + u'.' + C->Name();
}

void TWriter::WriteProperty(TPersistent* Instance, const TPropertyInfo& P) {
  if (P.Kind == TPropertyKind::Object) {
    if (auto* Coll = dynamic_cast<TCollection*>(P.Instance)) {
      if (Coll->Count() == 0) return;  // nothing to store: the owner starts empty
      WriteStr(FPropPath + P.Name);
      WriteCollection(Coll);
      return;
    }
    if (P.Instance == Instance) return;  // an object listing itself
    if (++FDepth > MaxStreamDepth) {
      --FDepth;
      throw EWriteError(QStringLiteral("Objects nested too deeply"));
    }
    const QString SavedPath = FPropPath;
    // For a property Font the prefix becomes "Font." and its Height goes out as Font.Height: a
    // sub-object has no tag or end marker of its own.
    FPropPath += P.Name + u'.';
    try {
      WriteListed(P.Instance, TPropertyList::Of(P));
    } catch (...) {
      FPropPath = SavedPath;
      --FDepth;
      throw;
    }
    FPropPath = SavedPath;
    --FDepth;
    return;
  }
  const QString Name = FPropPath + P.Name;
  switch (P.Kind) {
    case TPropertyKind::Integer:
    case TPropertyKind::Int64:
      WriteStr(Name);
      WriteInteger(P.GetOrd());
      break;
    case TPropertyKind::Boolean:
      WriteStr(Name);
      WriteBoolean(P.GetOrd() != 0);
      break;
    case TPropertyKind::Float:
      WriteStr(Name);
      WriteFloat(P.GetFloat());
      break;
    case TPropertyKind::String:
      WriteStr(Name);
      WriteString(P.GetText());
      break;
    case TPropertyKind::Enum: {
      const int64_t V = P.GetOrd();
      const QString Id = IdentOf(P.Idents, V);
      WriteStr(Name);
      // A value that matches no identifier is kept as a plain number.
      if (Id.isEmpty()) WriteInteger(V);
      else WriteIdent(Id);
      break;
    }
    case TPropertyKind::Set: {
      const uint64_t Bits = uint64_t(P.GetOrd());
      QStringList Members;
      // A shift by a negative count or by 64 and more is undefined, hence the bounds. Bits of 5
      // selects the members with values 0 and 2.
      for (const TEnumIdent& E : P.Idents)
        if (E.Value >= 0 && E.Value < 64 && (Bits >> E.Value) & 1)
          Members << QString::fromLatin1(E.Name);
      WriteStr(Name);
      WriteSet(Members);
      break;
    }
    case TPropertyKind::Ident: {
      const QString Id = P.GetText();
      // Returning before the name is written matters: a name without a value would make the next
      // name read as the value.
      if (Id.isEmpty()) return;
      WriteStr(Name);
      WriteIdent(Id);
      break;
    }
    case TPropertyKind::Component: {
      const QString Ref = ReferenceName(P.GetComponent());
      if (Ref.isEmpty()) return;
      WriteStr(Name);
      WriteIdent(Ref);
      break;
    }
    case TPropertyKind::Object: break;
  }
}

void TWriter::WriteProperties(TPersistent* Instance) {
  if (Instance) WriteListed(Instance, TPropertyList(Instance));
}

void TWriter::WriteListed(TPersistent* Instance, const TPropertyList& Props) {
  for (const TPropertyInfo& P : Props.Items())
    if (P.IsStored()) WriteProperty(Instance, P);
  Instance->DefineProperties(this);
}

void TWriter::WriteComponent(TComponent* Component) {
  if (!Component) return;
  if (++FDepth > MaxStreamDepth) {
    --FDepth;
    throw EWriteError(QStringLiteral("Components nested too deeply"));
  }
  // Takes over once the limit check has passed; from here an exception also lowers FDepth.
  struct DepthGuard {
    int& D;
    ~DepthGuard() { --D; }
  } DG{FDepth};
  StateGuard Writing(Component, csWriting);
  if (!streamfmt::IsStreamName(Component->ClassName(), streamfmt::TNameKind::Class))
    throw EWriteError(streamfmt::InvalidNameMessage(Component->ClassName()));
  WriteStr(Component->ClassName());
  WriteStr(Component->Name());
  const QString SavedPath = FPropPath;
  FPropPath.clear();
  WriteProperties(Component);
  FPropPath = SavedPath;
  // Ends the properties; the marker after the children ends the child list. Both are written even
  // when empty, so a component with nothing stored closes with 00 00.
  WriteListEnd();
  // Gathered first and written after, so the enumeration has finished before any child is written.
  std::vector<TComponent*> Children;
  Component->GetChildren(
      [&](TComponent* C) {
        if (C) Children.push_back(C);
      },
      FRoot);
  for (TComponent* C : Children) WriteComponent(C);
  WriteListEnd();
}

void TWriter::WriteSignature() { Write(Signature, 4); }

void TWriter::WriteRootComponent(TComponent* Root) {
  // Saved and put back on both exits, so the writer does not keep pointing at Root after the call.
  TComponent* SavedRoot = FRoot;
  FRoot = Root;
  const TActiveFiler Active(this, true);  // handler names are those of Root's methods
  try {
    WriteSignature();
    WriteComponent(Root);
  } catch (...) {
    FRoot = SavedRoot;
    throw;
  }
  FRoot = SavedRoot;
}

// ---- Whole components ------------------------------------------------------------

void WriteComponent(TStream& Stream, TComponent* Instance) {
  TWriter W(Stream);
  W.WriteRootComponent(Instance);
}

QByteArray WriteComponentToBytes(TComponent* Instance) {
  TMemoryStream M;
  WriteComponent(M, Instance);
  return M.Bytes();
}

}  // namespace vz

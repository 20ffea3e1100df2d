// Joining PDF parts with constant memory: for parts of the plain structure
// that our writer makes (one cross-reference table, no object or
// cross-reference streams, no encryption, no incremental updates), every
// object is copied once from the memory-mapped part into the output with its
// number moved past the objects of the parts before it; each part's page tree
// becomes a branch of one new page tree. Anything else is left to libqpdf.
#include "batch/PdfMerge.h"

#include "core/AtomicFile.h"
#include "core/InputFile.h"
#include "core/Exceptions.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cstring>
#include <optional>
#include <vector>

namespace vz {

namespace {

bool IsWhite(char C) {
  return C == ' ' || C == '\n' || C == '\r' || C == '\t' || C == '\f' || C == '\0';
}
bool IsDelim(char C) {
  return C == '(' || C == ')' || C == '<' || C == '>' || C == '[' || C == ']' || C == '{' ||
         C == '}' || C == '/' || C == '%';
}

struct TToken {
  enum TKind { Int, Other, Name, End } Kind = End;
  qsizetype Start = 0, Stop = 0;
  qint64 Value = 0;
};

// A tokenizer over the bytes of one object: strings, comments and names are
// passed over as wholes, so that only real references are renumbered.
class TLexer {
public:
  TLexer(const char* Data, qsizetype Size, qsizetype Pos) : D(Data), N(Size), P(Pos) {}
  qsizetype Pos() const { return P; }
  const char* Data() const { return D; }
  // False on bytes it cannot take apart (unbalanced strings, the end).
  bool Next(TToken& T) {
    while (P < N) {
      if (IsWhite(D[P])) {
        ++P;
      } else if (D[P] == '%') {
        while (P < N && D[P] != '\n' && D[P] != '\r') ++P;
      } else {
        break;
      }
    }
    if (P >= N) return false;
    T.Start = P;
    const char C = D[P];
    if (C == '(') {
      int Depth = 0;
      for (; P < N; ++P) {
        if (D[P] == '\\') {
          ++P;
          continue;
        }
        if (D[P] == '(') ++Depth;
        if (D[P] == ')' && --Depth == 0) break;
      }
      if (P >= N) return false;
      ++P;
      T.Kind = TToken::Other;
    } else if (C == '<' && P + 1 < N && D[P + 1] != '<') {
      while (P < N && D[P] != '>') ++P;
      if (P >= N) return false;
      ++P;
      T.Kind = TToken::Other;
    } else if ((C == '<' || C == '>') && P + 1 < N && D[P + 1] == C) {
      P += 2;
      T.Kind = TToken::Other;
    } else if (C == '[' || C == ']' || C == '{' || C == '}') {
      ++P;
      T.Kind = TToken::Other;
    } else if (C == '/') {
      ++P;
      while (P < N && !IsWhite(D[P]) && !IsDelim(D[P])) ++P;
      T.Kind = TToken::Name;
    } else {
      while (P < N && !IsWhite(D[P]) && !IsDelim(D[P])) ++P;
      if (P == T.Start) return false;  // a stray ')' or '>'
      bool Digits = true;
      for (qsizetype I = T.Start; I < P; ++I) Digits = Digits && D[I] >= '0' && D[I] <= '9';
      T.Kind = Digits && P - T.Start <= 12 ? TToken::Int : TToken::Other;
      if (T.Kind == TToken::Int) T.Value = QByteArray(D + T.Start, P - T.Start).toLongLong();
    }
    T.Stop = P;
    return true;
  }
  bool Is(const TToken& T, const char* Word) const {
    const qsizetype L = qsizetype(std::strlen(Word));
    return T.Stop - T.Start == L && std::memcmp(D + T.Start, Word, size_t(L)) == 0;
  }

private:
  const char* D;
  qsizetype N, P;
};

struct TPart {
  std::unique_ptr<TInputFile> File;  // none for a trailer read as an object
  const char* Data = nullptr;
  qsizetype Size = 0;
  std::vector<qint64> Offsets;  // by object number; -1 free
  qint64 Root = 0, Info = 0, Pages = 0, Count = 0;
  QByteArray Version;  // "1.4" of the header "%PDF-1.4"
  QByteArray Id;       // the trailer's "/ID [<...> <...>]", if it has one
};

// The object Number of the part: its value's bytes (Body) with references
// moved by Shift, and the stream data after it (Stream, Length bytes).
struct TObject {
  QByteArray Body;
  qsizetype Stream = -1, Length = 0;
};

// Key and value of the top-level dictionary: an object number for a
// reference, -(V + 1) for a direct integer V, 0 for anything else.
using TKeys = std::vector<std::pair<QByteArray, qint64>>;

std::optional<TObject> ReadObject(const TPart& P, qint64 Number, qint64 Shift,
                                  TKeys* Keys = nullptr, int Nesting = 0);

std::optional<qint64> IndirectInt(const TPart& P, qint64 Number, int Nesting) {
  if (Nesting > 4) return std::nullopt;
  const auto O = ReadObject(P, Number, 0, nullptr, Nesting + 1);
  if (!O || O->Stream >= 0) return std::nullopt;
  bool Ok = false;
  const qint64 V = O->Body.trimmed().toLongLong(&Ok);
  return Ok ? std::optional<qint64>(V) : std::nullopt;
}

// The keys of the top-level dictionary from its tokens (nested values count
// as one token of kind Other).
TKeys Interpret(const TLexer& L, const std::vector<TToken>& T) {
  TKeys Keys;
  for (size_t I = 0; I + 1 < T.size();) {
    if (T[I].Kind != TToken::Name) break;
    const QByteArray Key = QByteArray(L.Data() + T[I].Start, T[I].Stop - T[I].Start);
    if (I + 3 < T.size() && T[I + 1].Kind == TToken::Int && T[I + 2].Kind == TToken::Int &&
        L.Is(T[I + 3], "R")) {
      Keys.push_back({Key, T[I + 1].Value});
      I += 4;
    } else if (T[I + 1].Kind == TToken::Int) {
      Keys.push_back({Key, -T[I + 1].Value - 1});
      I += 2;
    } else {
      Keys.push_back({Key, 0});
      I += 2;
    }
  }
  return Keys;
}

qint64 KeyValue(const TKeys& Keys, const char* Key, bool Reference);

std::optional<TObject> ReadObject(const TPart& P, qint64 Number, qint64 Shift, TKeys* Keys,
                                  int Nesting) {
  if (Number <= 0 || Number >= qint64(P.Offsets.size()) || P.Offsets[size_t(Number)] < 0)
    return std::nullopt;
  TLexer L(P.Data, P.Size, qsizetype(P.Offsets[size_t(Number)]));
  TToken A, B, C;
  if (!L.Next(A) || !L.Next(B) || !L.Next(C) || A.Kind != TToken::Int || A.Value != Number ||
      B.Kind != TToken::Int || B.Value != 0 || !L.Is(C, "obj"))
    return std::nullopt;
  TObject O;
  qsizetype Copied = L.Pos();
  TToken Prev2, Prev1, T;
  int Depth = 0;
  std::vector<TToken> Top;  // the tokens of the top-level dictionary
  for (;;) {
    if (!L.Next(T)) return std::nullopt;
    if (Depth == 0 && (L.Is(T, "endobj") || L.Is(T, "stream"))) {
      O.Body.append(P.Data + Copied, T.Start - Copied);
      const TKeys Found = Interpret(L, Top);
      if (Keys) *Keys = Found;
      if (L.Is(T, "stream")) {
        qint64 Length = KeyValue(Found, "/Length", false);
        if (Length < 0) {
          const qint64 Ref = KeyValue(Found, "/Length", true);
          const auto V = Ref > 0 ? IndirectInt(P, Ref, Nesting) : std::nullopt;
          if (!V) return std::nullopt;
          Length = *V;
        }
        qsizetype S = T.Stop;
        if (S < P.Size && P.Data[S] == '\r') ++S;
        if (S < P.Size && P.Data[S] == '\n') ++S;
        if (Length < 0 || S + Length > P.Size) return std::nullopt;
        O.Stream = S;
        O.Length = qsizetype(Length);
        TLexer After(P.Data, P.Size, S + O.Length);
        TToken E1, E2;
        if (!After.Next(E1) || !After.Is(E1, "endstream") || !After.Next(E2) ||
            !After.Is(E2, "endobj"))
          return std::nullopt;
      }
      return O;
    }
    const bool Opens = L.Is(T, "<<") || L.Is(T, "[");
    const bool Closes = L.Is(T, ">>") || L.Is(T, "]");
    if (Depth == 1 && !Closes) {
      TToken Entry = T;
      if (Opens) Entry.Kind = TToken::Other;
      Top.push_back(Entry);
    }
    if (Opens) ++Depth;
    if (Closes && --Depth < 0) return std::nullopt;
    if (L.Is(T, "R") && Prev1.Kind == TToken::Int && Prev2.Kind == TToken::Int &&
        Prev1.Value == 0 && Prev2.Start >= Copied) {
      O.Body.append(P.Data + Copied, Prev2.Start - Copied);
      O.Body.append(QByteArray::number(Prev2.Value + Shift));
      Copied = Prev2.Stop;
    }
    Prev2 = Prev1;
    Prev1 = T;
  }
}

qint64 KeyValue(const TKeys& Keys, const char* Key, bool Reference) {
  for (const auto& [K, V] : Keys)
    if (K == Key) return Reference ? (V >= 0 ? V : 0) : (V < 0 ? -V - 1 : -1);
  return Reference ? 0 : -1;
}

// The part's cross-reference table and trailer; false for any other structure.
bool ReadXref(TPart& P) {
  const qsizetype Tail = std::min<qsizetype>(P.Size, 1024);
  const QByteArray End(P.Data + P.Size - Tail, Tail);
  const qsizetype At = End.lastIndexOf("startxref");
  if (At < 0) return false;
  TLexer L(End.constData(), End.size(), At + 9);
  TToken T;
  if (!L.Next(T) || T.Kind != TToken::Int || T.Value <= 0 || T.Value >= P.Size) return false;
  TLexer X(P.Data, P.Size, qsizetype(T.Value));
  if (!X.Next(T) || !X.Is(T, "xref")) return false;
  for (;;) {
    TToken First, Count;
    if (!X.Next(First)) return false;
    if (X.Is(First, "trailer")) break;
    if (First.Kind != TToken::Int || !X.Next(Count) || Count.Kind != TToken::Int) return false;
    // Every object takes more than eight bytes of the file.
    if (First.Value + Count.Value > qint64(P.Size) / 8 + 8) return false;
    if (qint64(P.Offsets.size()) < First.Value + Count.Value)
      P.Offsets.resize(size_t(First.Value + Count.Value), -1);
    for (qint64 I = 0; I < Count.Value; ++I) {
      TToken Off, Gen, Kind;
      if (!X.Next(Off) || !X.Next(Gen) || !X.Next(Kind) || Off.Kind != TToken::Int ||
          Gen.Kind != TToken::Int)
        return false;
      if (X.Is(Kind, "n")) {
        if (Gen.Value != 0 || Off.Value >= P.Size) return false;
        P.Offsets[size_t(First.Value + I)] = Off.Value;
      } else if (!X.Is(Kind, "f")) {
        return false;
      }
    }
  }
  // The trailer: read as an object of its own.
  const QByteArray Trailer =
      QByteArray("0 0 obj ") +
      QByteArray(P.Data + X.Pos(), std::min<qsizetype>(P.Size - X.Pos(), 4096));
  const qsizetype Cut = Trailer.indexOf("startxref");
  if (Cut < 0) return false;
  QByteArray T2 = Trailer.left(Cut) + " endobj";
  T2.replace(0, 1, "1");
  TPart Fake;
  Fake.Data = T2.constData();
  Fake.Size = T2.size();
  Fake.Offsets = {0, 0};
  TKeys Keys;
  if (!ReadObject(Fake, 1, 0, &Keys)) return false;
  for (const auto& [K, V] : Keys)
    if (K == "/Prev" || K == "/Encrypt" || K == "/XRefStm") return false;
  P.Root = KeyValue(Keys, "/Root", true);
  P.Info = KeyValue(Keys, "/Info", true);
  if (P.Root <= 0) return false;
  if (const qsizetype IdAt = T2.indexOf("/ID"); IdAt >= 0) {
    const qsizetype Close = T2.indexOf(']', IdAt);
    if (Close < 0) return false;
    P.Id = T2.mid(IdAt, Close + 1 - IdAt);
  }
  if (std::memcmp(P.Data, "%PDF-", 5) != 0) return false;
  for (qsizetype I = 5; I < 12 && I < P.Size && !IsWhite(P.Data[I]); ++I) P.Version += P.Data[I];
  TKeys Catalog, Pages;
  if (!ReadObject(P, P.Root, 0, &Catalog)) return false;
  P.Pages = KeyValue(Catalog, "/Pages", true);
  if (P.Pages <= 0 || !ReadObject(P, P.Pages, 0, &Pages)) return false;
  P.Count = KeyValue(Pages, "/Count", false);
  if (P.Count <= 0 || KeyValue(Pages, "/Parent", true) > 0) return false;
  return true;
}

}  // namespace

TMergeResult MergePdfFiles(const QStringList& Parts, const QString& Output,
                           const std::function<bool(int Done)>& Continue) {
  for (const QString& Part : Parts)
    if (!QFileInfo(Part).isFile()) throw EFOpenError(QStringLiteral("%1: no such file").arg(Part));
  {
    // Parts as our writer makes them are joined object by object, with
    // constant memory; libqpdf holds every page's objects until it writes
    // (about 9 KB a page: 9 GB for a million postcards).
    TAtomicFile File(Output);
    if (const std::optional<TMergeResult> Plain = JoinPdfPlain(Parts, File.Device(), Continue)) {
      if (!Plain->Cancelled) File.Commit();
      return *Plain;
    }
  }
  return MergePdfWithQpdf(Parts, Output, Continue);
}

std::optional<TMergeResult> JoinPdfPlain(const QStringList& Parts, QIODevice& Out,
                                         const std::function<bool(int Done)>& Continue) {
  // The structure of every part is checked before anything is written; an
  // object that cannot be read later ends the join (nullopt), and the caller
  // discards what was written.
  std::vector<std::unique_ptr<TPart>> Files;
  for (const QString& Name : Parts) {
    auto P = std::make_unique<TPart>();
    P->File = std::make_unique<TInputFile>(Name);
    if (!P->File->IsOpen() || P->File->Size() < 32) return std::nullopt;
    P->Size = qsizetype(P->File->Size());
    P->Data = P->File->Map();
    if (!P->Data || !ReadXref(*P)) return std::nullopt;
    Files.push_back(std::move(P));
  }
  TMergeResult R;
  qint64 Written = 0;
  std::vector<qint64> Offsets{0};
  auto Put = [&](const QByteArray& B) {
    Out.write(B);
    Written += B.size();
  };
  // The header of the newest part (parts of one report are all the same); the
  // first part's document information, catalog entries (language, metadata,
  // output intent of an archival file) and document ID become the joined
  // file's, so that an archival report stays one when joined.
  QByteArray Version = "1.4";
  for (const auto& P : Files)
    if (P->Version > Version) Version = P->Version;
  Put("%PDF-" + Version + "\n%\xE2\xE3\xCF\xD3\n");
  const TPart& Head = *Files.front();
  QByteArray HeadCatalog;
  {
    const std::optional<TObject> C = ReadObject(Head, Head.Root, 0);
    if (!C || C->Stream >= 0) return std::nullopt;
    HeadCatalog = C->Body.trimmed();
  }
  qint64 Base = 0;
  std::vector<qint64> Branches;
  // The joined page tree's root is the object after every part's.
  qint64 Total = 0;
  for (const auto& P : Files) Total += qint64(P->Offsets.size()) - 1;
  const qint64 TreeRoot = Total + 1, Catalog = Total + 2;
  int Done = 0;
  for (const auto& P : Files) {
    for (qint64 I = 1; I < qint64(P->Offsets.size()); ++I) {
      const qint64 Number = Base + I;
      Offsets.resize(size_t(Number + 1), -1);
      const bool HeadInfo = P.get() == &Head && I == Head.Info;
      if (P->Offsets[size_t(I)] < 0 || I == P->Root || (I == P->Info && !HeadInfo)) {
        continue;  // free; the joined file has a catalog and information of its own
      }
      std::optional<TObject> O = ReadObject(*P, I, Base);
      if (!O) return std::nullopt;
      if (I == P->Pages) {
        const qsizetype Open = O->Body.indexOf("<<");
        O->Body.insert(Open + 2, QByteArray(" /Parent ") + QByteArray::number(TreeRoot) + " 0 R ");
      }
      Offsets[size_t(Number)] = Written;
      Put(QByteArray::number(Number) + " 0 obj\n" + O->Body.trimmed() + "\n");
      if (O->Stream >= 0) {
        Put("stream\n");
        Out.write(P->Data + O->Stream, O->Length);
        Written += O->Length;
        Put("\nendstream\n");
      }
      Put("endobj\n");
    }
    Branches.push_back(Base + P->Pages);
    R.Pages += int(P->Count);
    Base += qint64(P->Offsets.size()) - 1;
    // The part's pages leave memory as soon as it is copied.
    P->Data = nullptr;
    P->File->Close();
    if (Continue && !Continue(++Done)) {
      R.Cancelled = true;
      return R;
    }
  }
  QByteArray Kids;
  for (qint64 B : Branches) Kids += QByteArray::number(B) + " 0 R ";
  Offsets.resize(size_t(Catalog + 1), -1);
  Offsets[size_t(TreeRoot)] = Written;
  Put(QByteArray::number(TreeRoot) + " 0 obj\n<< /Type /Pages /Kids [" + Kids + "] /Count " +
      QByteArray::number(R.Pages) + " >>\nendobj\n");
  // The first part's catalog with the joined page tree (its other references
  // are to objects of the first part, whose numbers stay as they were).
  static const QRegularExpression PagesRef(QStringLiteral("/Pages\\s+\\d+\\s+\\d+\\s+R"));
  QString CatalogText = QString::fromLatin1(HeadCatalog);
  if (!CatalogText.contains(PagesRef)) return std::nullopt;
  CatalogText.replace(PagesRef, QStringLiteral("/Pages %1 0 R").arg(TreeRoot));
  Offsets[size_t(Catalog)] = Written;
  Put(QByteArray::number(Catalog) + " 0 obj\n" + CatalogText.toLatin1() + "\nendobj\n");
  const qint64 Xref = Written;
  QByteArray X =
      "xref\n0 " + QByteArray::number(qint64(Offsets.size())) + "\n0000000000 65535 f \n";
  Put(X);
  for (size_t I = 1; I < Offsets.size(); ++I) {
    char Line[40];
    if (Offsets[I] >= 0)
      std::snprintf(Line, sizeof Line, "%010lld 00000 n \n", static_cast<long long>(Offsets[I]));
    else std::snprintf(Line, sizeof Line, "%010d 65535 f \n", 0);
    Out.write(Line, 20);
    Written += 20;
  }
  QByteArray Trailer = "trailer\n<< /Size " + QByteArray::number(qint64(Offsets.size())) +
                       " /Root " + QByteArray::number(Catalog) + " 0 R";
  if (Head.Info > 0) Trailer += " /Info " + QByteArray::number(Head.Info) + " 0 R";
  if (!Head.Id.isEmpty()) Trailer += " " + Head.Id;
  Put(Trailer + " >>\nstartxref\n" + QByteArray::number(Xref) + "\n%%EOF\n");
  return R;
}

}  // namespace vz

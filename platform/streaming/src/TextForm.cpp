// The text form of a component stream and the conversions both ways.

#include "StreamFormat.h"
#include "streaming/Streaming.h"

#include <QLocale>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace vz {

using namespace streamfmt;

namespace {

constexpr int KStringPiece = 64;  // code units per piece of a long string
constexpr int KHexLine = 32;      // bytes per line of a binary value

QString Indent(int Level) { return QString(Level * 2, u' '); }

bool IsIdentStart(QChar C) {
  const char16_t U = C.unicode();
  return (U >= 'A' && U <= 'Z') || (U >= 'a' && U <= 'z') || U == '_';
}
// The dot counts as part of a word, so a property path such as Font.Height is one token. Badly
// placed dots get through here and are caught by IsStreamName.
bool IsIdentChar(QChar C) {
  const char16_t U = C.unicode();
  return IsIdentStart(C) || (U >= '0' && U <= '9') || U == '.';
}

// ---- Binary to text ----------------------------------------------------------------

class BinToText {
public:
  explicit BinToText(TStream& In) : R(In) {}

  // The text is gathered in Out and handed over only when the root object has been read to its
  // end; an error on the way throws and leaves the caller with no text.
  QString Run() {
    R.ReadSignature();
    Object(0);
    return Out;
  }

private:
  TReader R;
  QString Out;

  void Line(int Level, const QString& Text) {
    Out += Indent(Level);
    Out += Text;
    Out += u'\n';
  }

  static QString Name(const QString& S, bool AllowEmpty, TNameKind Kind = TNameKind::Other) {
    if (S.isEmpty() && AllowEmpty) return S;
    if (!IsStreamName(S, Kind)) throw EReadError(InvalidNameMessage(S));
    return S;
  }

  void Object(int Level) {
    if (Level > MaxStreamDepth) throw EReadError(QStringLiteral("Stream nested too deeply"));
    uint8_t First = 0;
    R.Read(&First, 1);
    uint8_t Flags = 0;
    QString Pos;
    if ((First & 0xF0) == 0xF0) {
      Flags = First & 0x0F;
      // The child position lies between the flags byte and the class name, so it has to be read
      // here, before the names.
      if (Flags & ffChildPos) Pos = QStringLiteral(" [%1]").arg(R.ReadInt64());
    } else {
      // Not a flags byte but the length of the class name, which ReadStr needs to see again.
      R.Stream().Seek(-1, soCurrent);
    }
    const QString Class = Name(R.ReadStr(), false, TNameKind::Class);
    const QString Comp = Name(R.ReadStr(), true, TNameKind::Component);
    const QString Kw = (Flags & ffInline)      ? QStringLiteral("inline")
                       : (Flags & ffInherited) ? QStringLiteral("inherited")
                                               : QStringLiteral("object");
    // An unnamed component is written with its class alone, and TextToBin::Object takes a lone
    // identifier as the class.
    Line(Level, Kw + u' ' + (Comp.isEmpty() ? Class : Comp + QStringLiteral(": ") + Class) + Pos);
    while (!R.EndOfList()) Property(Level + 1);
    // Properties and children are two lists, each with its own end marker, so even an empty object
    // ends in two zero bytes.
    R.ReadListEnd();
    while (!R.EndOfList()) Object(Level + 1);
    R.ReadListEnd();
    Line(Level, QStringLiteral("end"));
  }

  void Property(int Level) {
    const QString N = Name(R.ReadStr(), false);
    Out += Indent(Level) + N + QStringLiteral(" = ");
    // The nesting count starts at the property's level, the same number that TextToBin::Property
    // passes on for that property.
    Value(Level, Level);
    Out += u'\n';
  }

  static QString FloatText(double V) {
    if (std::isnan(V))
      throw EReadError(QStringLiteral("A float that is not a number has no text form"));
    // There is no word for infinity in the text. This number is too large for a double, so strtod
    // in FloatValue turns it back into infinity.
    if (std::isinf(V)) return V > 0 ? QStringLiteral("1E+9999") : QStringLiteral("-1E+9999");
    if (V == 0)
      return std::signbit(V) ? QStringLiteral("-0.0") : QStringLiteral("0.0");  // keeps the sign
    QString S = QString::number(V, 'g', QLocale::FloatingPointShortest);
    // Without a point or an exponent the text would be read back as an integer and change its tag:
    // 25 becomes 25.0.
    if (!S.contains(u'.') && !S.contains(u'e') && !S.contains(u'E')) S += QStringLiteral(".0");
    return S;
  }

  // Currency is a count of ten-thousandths, so the text is exact: -12345 gives A = 12345, Frac =
  // 2345 and the result -1.2345c.
  static QString CurrencyText(int64_t V) {
    const bool Neg = V < 0;
    // Negated as unsigned, because the smallest int64_t has no positive counterpart in that type.
    const uint64_t A = Neg ? uint64_t(0) - uint64_t(V) : uint64_t(V);
    QString Frac = QString::number(A % 10000);
    // Leading zeros matter here: 10005 leaves a remainder of 5, which has to read 0005 to give
    // 1.0005c.
    Frac = QString(4 - Frac.size(), u'0') + Frac;
    return (Neg ? QStringLiteral("-") : QString()) + QString::number(A / 10000) + u'.' + Frac +
           u'c';
  }

  // Quoted runs for what prints, #n for the rest.
  static QString Pieces(const QString& S) {
    QString R;
    bool InQuote = false;
    const int N = int(S.size());
    // Puts out a quote mark only when the state changes, so neighbouring printable characters
    // share one run: it's followed by a carriage return becomes 'it''s'#13.
    auto Quote = [&](bool On) {
      if (On != InQuote) {
        R += u'\'';
        InQuote = On;
      }
    };
    for (int i = 0; i < N; ++i) {
      const QChar C = S.at(i);
      // A proper pair is judged as one character, as its halves say nothing about whether it
      // prints. A lone half falls through to the #n form, which keeps the text convertible to
      // UTF-8.
      if (C.isHighSurrogate() && i + 1 < N && S.at(i + 1).isLowSurrogate()) {
        const char32_t U = QChar::surrogateToUcs4(C, S.at(i + 1));
        if (QChar::isPrint(U)) {
          Quote(true);
          R += C;
          R += S.at(i + 1);
        } else {
          Quote(false);
          R += u'#' + QString::number(C.unicode()) + u'#' + QString::number(S.at(i + 1).unicode());
        }
        ++i;
        continue;
      }
      if (!C.isSurrogate() && C.isPrint()) {
        Quote(true);
        R += C;
        if (C == u'\'') R += C;
      } else {
        Quote(false);
        R += u'#' + QString::number(C.unicode());
      }
    }
    Quote(false);
    if (R.isEmpty()) R = QStringLiteral("''");
    return R;
  }

  static QString StringText(const QString& S, int Level) {
    if (S.size() <= KStringPiece) return Pieces(S);
    QString R;
    int i = 0;
    const int N = int(S.size());
    while (i < N) {
      int L = std::min(KStringPiece, N - i);
      // Takes a 65th unit when the cut would fall inside a surrogate pair; split halves would come
      // out as two #n codes instead of the character.
      if (i + L < N && S.at(i + L - 1).isHighSurrogate() && S.at(i + L).isLowSurrogate()) ++L;
      if (i > 0) R += QStringLiteral(" +\n") + Indent(Level + 1);
      R += Pieces(S.mid(i, L));
      i += L;
    }
    return R;
  }

  // Appends one value without a line break behind it; Property and the item loop add that.
  // NextValue only looks at the tag, so each case still has to consume it, itself or through a
  // typed read.
  void Value(int Level, int Depth) {
    if (Depth > MaxStreamDepth + 1) throw EReadError(QStringLiteral("Stream nested too deeply"));
    const TValueType T = R.NextValue();
    switch (T) {
      case vaList: {
        R.ReadValue();
        if (R.EndOfList()) {
          R.ReadValue();
          Out += QStringLiteral("()");
          return;
        }
        Out += u'(';
        while (!R.EndOfList()) {
          Out += u'\n' + Indent(Level + 1);
          Value(Level + 1, Depth + 1);
        }
        R.ReadListEnd();
        Out += u')';
        return;
      }
      case vaInt8:
      case vaInt16:
      case vaInt32:
      case vaInt64: Out += QString::number(R.ReadInt64()); return;
      case vaExtended:
      case vaDouble: Out += FloatText(R.ReadFloat()); return;
      // The suffix tells FloatValue which tag to write back; text without one goes to WriteFloat.
      case vaSingle: Out += FloatText(R.ReadFloat()) + u's'; return;
      case vaDate: Out += FloatText(R.ReadFloat()) + u'd'; return;
      // Taken as the raw 64-bit integer rather than through a double, which could not hold all its
      // digits.
      case vaCurrency: {
        R.ReadValue();
        uint8_t B[8];
        R.Read(B, 8);
        Out += CurrencyText(int64_t(GetLE(B, 8)));
        return;
      }
      case vaString:
      case vaLString:
      case vaWString:
      case vaUTF8String: Out += StringText(R.ReadString(), Level); return;
      case vaIdent: {
        R.ReadValue();
        Out += Name(R.ReadStr(), false);
        return;
      }
      case vaFalse:
      case vaTrue:
      case vaNil: Out += R.ReadIdent(); return;
      case vaBinary: {
        const QByteArray B = R.ReadBinary();
        if (B.isEmpty()) {
          Out += QStringLiteral("{}");
          return;
        }
        Out += u'{';
        const QByteArray Hex = B.toHex().toUpper();
        for (qsizetype i = 0; i < Hex.size(); i += 2 * KHexLine)
          Out += u'\n' + Indent(Level + 1) + QString::fromLatin1(Hex.mid(i, 2 * KHexLine));
        Out += u'}';
        return;
      }
      case vaSet: {
        const QStringList M = R.ReadSet();
        for (const QString& S : M) Name(S, false);
        Out += u'[' + M.join(QStringLiteral(", ")) + u']';
        return;
      }
      case vaCollection: {
        R.ReadValue();
        if (R.EndOfList()) {
          R.ReadValue();
          Out += QStringLiteral("<>");
          return;
        }
        Out += u'<';
        while (!R.EndOfList()) {
          QString Order;
          const TValueType N = R.NextValue();
          // An integer in front of the list marker is the item's optional number; without it the
          // item starts with the marker itself.
          if (N == vaInt8 || N == vaInt16 || N == vaInt32 || N == vaInt64)
            Order = QStringLiteral(" [%1]").arg(R.ReadInt64());
          R.ReadListBegin();
          Out += u'\n' + Indent(Level + 1) + QStringLiteral("item") + Order + u'\n';
          if (Depth + 1 > MaxStreamDepth)
            throw EReadError(QStringLiteral("Stream nested too deeply"));
          while (!R.EndOfList()) {
            const QString PN = Name(R.ReadStr(), false);
            Out += Indent(Level + 2) + PN + QStringLiteral(" = ");
            Value(Level + 2, Depth + 2);
            Out += u'\n';
          }
          R.ReadListEnd();
          Out += Indent(Level + 1) + QStringLiteral("end");
        }
        R.ReadListEnd();
        Out += u'>';
        return;
      }
      // The end marker is no value. It reaches the error below, as does a tag that has no case
      // here.
      case vaNull: break;
    }
    throw EReadError(QStringLiteral("Invalid property value"));
  }
};

// ---- Text to binary -------------------------------------------------------------------

enum class Tok { End, Ident, Integer, Float, String, Symbol };

// Line is where the token starts, so an error found later in the token still names its first line.
struct Token {
  Tok Kind = Tok::End;
  QString Text;  // identifier, number text (without suffix), string value
  QChar Symbol;  // for Tok::Symbol
  QChar Suffix;  // s, c, d for floats
  int Line = 1;
};

class TextToBin {
public:
  TextToBin(const QString& Text, TStream& Out) : S(Text), W(Out) {}

  // Bytes are written while the text is parsed, so text refused half-way leaves a stream already
  // begun in the output.
  void Run() {
    W.WriteSignature();
    Next();
    Object(0);
    if (Cur.Kind != Tok::End) Error(QStringLiteral("Text after the final end"));
  }

private:
  QString S;
  // Stands just behind Cur between calls to Next. PropertyAhead and the hex reader in Value depend
  // on that, as they go on from here in the raw text.
  int P = 0;
  int LineNo = 1;
  Token Cur;
  TWriter W;

  [[noreturn]] void Error(const QString& What) const {
    throw EParserError(QStringLiteral("Line %1: %2").arg(Cur.Line).arg(What));
  }

  void SkipSpace() {
    while (P < S.size()) {
      const QChar C = S.at(P);
      if (C == u'\n') {
        ++LineNo;
        ++P;
      } else if (C == u' ' || C == u'\t' || C == u'\r' || C == QChar(0xFEFF)) {
        ++P;
      } else {
        break;
      }
    }
  }

  // One token into Cur.
  void Next() {
    SkipSpace();
    Cur = Token();
    Cur.Line = LineNo;
    if (P >= S.size()) return;
    const QChar C = S.at(P);
    if (IsIdentStart(C)) {
      const int B = P;
      while (P < S.size() && IsIdentChar(S.at(P))) ++P;
      Cur.Kind = Tok::Ident;
      Cur.Text = S.mid(B, P - B);
      return;
    }
    // A sign belongs to a number only if one follows directly; otherwise a '+' is left to be the
    // symbol that joins string pieces.
    if (C.isDigit() || ((C == u'-' || C == u'+') && P + 1 < S.size() && S.at(P + 1).isDigit()) ||
        C == u'$' || (C == u'-' && P + 1 < S.size() && S.at(P + 1) == u'$')) {
      Number();
      return;
    }
    if (C == u'\'' || C == u'#') {
      StringToken();
      return;
    }
    if (QStringLiteral("=:()[]{}<>,+").contains(C)) {
      Cur.Kind = Tok::Symbol;
      Cur.Symbol = C;
      ++P;
      return;
    }
    Error(QStringLiteral("Unexpected character '%1'").arg(C));
  }

  void Number() {
    const int B = P;
    bool Neg = false;
    if (S.at(P) == u'-' || S.at(P) == u'+') {
      Neg = S.at(P) == u'-';
      ++P;
    }
    if (P < S.size() && S.at(P) == u'$') {
      ++P;
      const int H = P;
      while (P < S.size() && QStringLiteral("0123456789abcdefABCDEF").contains(S.at(P))) ++P;
      bool Ok = false;
      // Read as unsigned, so $FFFFFFFFFFFFFFFF passes here and is refused later by IntegerValue;
      // $FF becomes the text 255.
      const uint64_t V = S.mid(H, P - H).toULongLong(&Ok, 16);
      if (!Ok || P == H) Error(QStringLiteral("Invalid number"));
      Cur.Kind = Tok::Integer;
      Cur.Text = (Neg ? QStringLiteral("-") : QString()) + QString::number(V);
      return;
    }
    bool IsFloat = false;
    while (P < S.size() && S.at(P).isDigit()) ++P;
    if (P < S.size() && S.at(P) == u'.') {
      IsFloat = true;
      ++P;
      while (P < S.size() && S.at(P).isDigit()) ++P;
    }
    if (P < S.size() && (S.at(P) == u'e' || S.at(P) == u'E')) {
      IsFloat = true;
      ++P;
      // Digits may be missing after the e; strtod then stops short of the end and FloatValue
      // reports the number.
      if (P < S.size() && (S.at(P) == u'+' || S.at(P) == u'-')) ++P;
      while (P < S.size() && S.at(P).isDigit()) ++P;
    }
    Cur.Text = S.mid(B, P - B);
    Cur.Kind = IsFloat ? Tok::Float : Tok::Integer;
    // The letter is a suffix only when the word ends there: 12s is a single, 12st an error. It
    // also makes a float of digits without a point, such as -0s.
    if (P < S.size() && (S.at(P) == u's' || S.at(P) == u'c' || S.at(P) == u'd') &&
        !(P + 1 < S.size() && IsIdentChar(S.at(P + 1)))) {
      Cur.Kind = Tok::Float;
      Cur.Suffix = S.at(P);
      ++P;
    }
    if (P < S.size() && IsIdentChar(S.at(P))) Error(QStringLiteral("Invalid number"));
  }

  // Adjacent quoted runs and #n characters form one string.
  void StringToken() {
    QString V;
    for (;;) {
      if (P < S.size() && S.at(P) == u'\'') {
        ++P;
        for (;;) {
          // A string may not run over a line end; longer ones are joined with '+'.
          if (P >= S.size() || S.at(P) == u'\n') Error(QStringLiteral("Unterminated string"));
          const QChar C = S.at(P++);
          if (C == u'\'') {
            if (P < S.size() && S.at(P) == u'\'') {
              V += C;
              ++P;
              continue;
            }
            break;
          }
          V += C;
        }
      } else if (P < S.size() && S.at(P) == u'#') {
        ++P;
        const int B = P;
        while (P < S.size() && S.at(P).isDigit() && P - B < 6) ++P;
        bool Ok = false;
        // One UTF-16 unit per code, so a lone surrogate can be given, and a character beyond
        // 0xFFFF takes two codes. No digits at all fails the conversion.
        const uint N = S.mid(B, P - B).toUInt(&Ok);
        if (!Ok || N > 0xFFFF) Error(QStringLiteral("Invalid character code"));
        V += QChar(char16_t(N));
      } else {
        break;
      }
    }
    Cur.Kind = Tok::String;
    Cur.Text = V;
  }

  bool IsSym(char C) const { return Cur.Kind == Tok::Symbol && Cur.Symbol == QLatin1Char(C); }
  // Keywords match in any letter case and are not reserved: a property may bear the same word,
  // which the '=' behind it tells.
  bool IsKw(const char* K) const {
    return Cur.Kind == Tok::Ident && Cur.Text.compare(QLatin1String(K), Qt::CaseInsensitive) == 0;
  }
  void Expect(char C) {
    if (!IsSym(C)) Error(QStringLiteral("'%1' expected").arg(QLatin1Char(C)));
    Next();
  }
  QString ExpectIdent(const char* What) {
    if (Cur.Kind != Tok::Ident) Error(QStringLiteral("%1 expected").arg(QLatin1String(What)));
    const QString T = Cur.Text;
    Next();
    return T;
  }
  // A name as the stream holds it: refused here with the stream's own error.
  QString ExpectName(const char* What) {
    if (Cur.Kind == Tok::Ident && !IsStreamName(Cur.Text)) Error(InvalidNameMessage(Cur.Text));
    return ExpectIdent(What);
  }
  // Leaves Cur where it is, so that an out-of-range error still names the number's own line.
  int64_t IntegerValue() {
    bool Ok = false;
    const int64_t V = Cur.Text.toLongLong(&Ok);
    if (!Ok) Error(QStringLiteral("Integer out of range"));
    return V;
  }

  // The lookahead needed to tell "Name = value" from a child object: a
  // property name is always followed by '='.
  bool PropertyAhead() {
    if (Cur.Kind != Tok::Ident) return false;
    // Looks ahead on its own index, so neither Cur nor the line count is disturbed when the answer
    // is no.
    int Q = P;
    while (Q < S.size() &&
           (S.at(Q) == u' ' || S.at(Q) == u'\t' || S.at(Q) == u'\r' || S.at(Q) == u'\n'))
      ++Q;
    return Q < S.size() && S.at(Q) == u'=';
  }
  // Also true for a property called Inline or Object, which is why Object pairs it with a
  // PropertyAhead check.
  bool ObjectAhead() const { return IsKw("object") || IsKw("inherited") || IsKw("inline"); }

  void Object(int Depth) {
    if (Depth > MaxStreamDepth) Error(QStringLiteral("Objects nested too deeply"));
    uint8_t Flags = 0;
    if (IsKw("inherited")) Flags |= ffInherited;
    else if (IsKw("inline")) Flags |= ffInline;
    else if (!IsKw("object")) Error(QStringLiteral("'object' expected"));
    Next();
    // The first identifier is the name only if a colon follows, else the class. That is not known
    // yet, so the name rule is applied after both are read.
    QString Name, Class = ExpectIdent("Class name");
    if (IsSym(':')) {
      Next();
      Name = Class;
      Class = ExpectIdent("Class name");
    }
    if (!Name.isEmpty() && !IsStreamName(Name, TNameKind::Component))
      Error(InvalidNameMessage(Name));
    if (!IsStreamName(Class, TNameKind::Class)) Error(InvalidNameMessage(Class));
    int64_t Pos = 0;
    if (IsSym('[')) {
      Next();
      if (Cur.Kind != Tok::Integer) Error(QStringLiteral("Integer expected"));
      Pos = IntegerValue();
      Next();
      Expect(']');
      Flags |= ffChildPos;
    }
    // A plain object without a position gets no flags byte. For inherited with [3] the flags are 1
    // + 2, giving 0xF3 followed by the integer 3.
    if (Flags) {
      const uint8_t B = uint8_t(0xF0 | Flags);
      W.Write(&B, 1);
      if (Flags & ffChildPos) W.WriteInteger(Pos);
    }
    // The stream has the class before the name, the reverse of the text, and an empty name when
    // none was given.
    W.WriteStr(Class);
    W.WriteStr(Name);
    while (PropertyAhead()) Property(Depth);
    W.WriteListEnd();
    while (ObjectAhead() && !PropertyAhead()) Object(Depth + 1);
    if (!IsKw("end")) Error(QStringLiteral("'end' expected"));
    Next();
    W.WriteListEnd();
  }

  void Property(int Depth) {
    const QString Name = ExpectName("Property name");
    Expect('=');
    W.WriteStr(Name);
    Value(Depth + 1);
  }

  void FloatValue() {
    const QChar Suffix = Cur.Suffix;
    if (Suffix == u'c') {
      CurrencyValue();
      Next();
      return;
    }
    const QByteArray L = Cur.Text.toLatin1();
    char* End = nullptr;
    const double V = std::strtod(L.constData(), &End);
    if (End != L.constData() + L.size()) Error(QStringLiteral("Invalid number"));
    if (Suffix == u's') W.WriteSingle(float(V));
    else if (Suffix == u'd') W.WriteDate(V);
    else W.WriteFloat(V);
    Next();
  }

  // Currency text holds up to four decimals and is taken exactly.
  void CurrencyValue() {
    QString T = Cur.Text;
    const bool Neg = T.startsWith(u'-');
    if (Neg || T.startsWith(u'+')) T.remove(0, 1);
    if (T.contains(u'e') || T.contains(u'E')) Error(QStringLiteral("Invalid currency value"));
    const qsizetype Dot = T.indexOf(u'.');
    QString Int = Dot < 0 ? T : T.left(Dot), Frac = Dot < 0 ? QString() : T.mid(Dot + 1);
    if (Frac.size() > 4) Error(QStringLiteral("Invalid currency value"));
    // Padding to four places lines the digits up with the scale: -1.5c has Frac 5000, so A is
    // 15000 and -15000 is written.
    Frac += QString(4 - Frac.size(), u'0');
    bool Ok = false;
    const uint64_t A = (Int.isEmpty() ? QStringLiteral("0") : Int + Frac).toULongLong(&Ok);
    // The negative side reaches one further: -922337203685477.5808c fits, while the positive limit
    // ends in .5807.
    const uint64_t Lim = uint64_t(std::numeric_limits<int64_t>::max()) + (Neg ? 1 : 0);
    if (!Ok || A > Lim) Error(QStringLiteral("Invalid currency value"));
    W.WriteCurrency(Neg ? int64_t(uint64_t(0) - A) : int64_t(A));
  }

  // Each branch leaves Cur on the first token behind the value, which the loops in Object and in
  // lists and items test next.
  void Value(int Depth) {
    if (Depth > MaxStreamDepth + 1) Error(QStringLiteral("Values nested too deeply"));
    switch (Cur.Kind) {
      case Tok::Integer:
        W.WriteInteger(IntegerValue());
        Next();
        return;
      case Tok::Float: FloatValue(); return;
      case Tok::String: {
        QString V = Cur.Text;
        Next();
        // The pieces are joined before writing, since WriteString chooses the tag from the whole
        // text.
        while (IsSym('+')) {
          Next();
          if (Cur.Kind != Tok::String) Error(QStringLiteral("String expected"));
          V += Cur.Text;
          Next();
        }
        W.WriteString(V);
        return;
      }
      case Tok::Ident: {
        if (!IsStreamName(Cur.Text)) Error(InvalidNameMessage(Cur.Text));
        W.WriteIdent(Cur.Text);
        Next();
        return;
      }
      case Tok::Symbol: break;
      case Tok::End: Error(QStringLiteral("Value expected"));
    }
    if (IsSym('(')) {
      Next();
      W.WriteListBegin();
      while (!IsSym(')')) {
        if (Cur.Kind == Tok::End) Error(QStringLiteral("')' expected"));
        Value(Depth + 1);
      }
      Next();
      W.WriteListEnd();
      return;
    }
    if (IsSym('[')) {
      Next();
      QStringList Members;
      while (!IsSym(']')) {
        Members << ExpectName("Set member");
        // Each member needs a comma or the bracket behind it, so a trailing comma is let through.
        if (IsSym(',')) Next();
        else if (!IsSym(']')) Error(QStringLiteral("']' expected"));
      }
      Next();
      W.WriteSet(Members);
      return;
    }
    if (IsSym('{')) {
      // Hex digits up to '}', white space ignored.
      QByteArray Hex;
      // Read from the raw text, because hex such as 00FF or 1E5 would not survive as tokens.
      while (P < S.size() && S.at(P) != u'}') {
        const QChar C = S.at(P++);
        // SkipSpace is bypassed here, so the line count has to be kept by hand.
        if (C == u'\n') ++LineNo;
        if (C == u' ' || C == u'\t' || C == u'\r' || C == u'\n') continue;
        if (!QStringLiteral("0123456789abcdefABCDEF").contains(C))
          Error(QStringLiteral("Invalid binary value"));
        Hex.append(char(C.unicode()));
      }
      if (P >= S.size() || Hex.size() % 2) Error(QStringLiteral("Invalid binary value"));
      ++P;
      W.WriteBinary(QByteArray::fromHex(Hex));
      Next();
      return;
    }
    if (IsSym('<')) {
      Next();
      // Layout: the collection tag, then for each item an optional integer, a list marker, its
      // properties and an end marker, then a last end marker.
      W.WriteValue(vaCollection);
      while (!IsSym('>')) {
        if (!IsKw("item")) Error(QStringLiteral("'item' expected"));
        Next();
        if (IsSym('[')) {
          Next();
          if (Cur.Kind != Tok::Integer) Error(QStringLiteral("Integer expected"));
          W.WriteInteger(IntegerValue());
          Next();
          Expect(']');
        }
        W.WriteListBegin();
        while (PropertyAhead()) Property(Depth + 1);
        if (!IsKw("end")) Error(QStringLiteral("'end' expected"));
        Next();
        W.WriteListEnd();
      }
      Next();
      W.WriteListEnd();
      return;
    }
    Error(QStringLiteral("Value expected"));
  }
};

}  // namespace

void ObjectBinaryToText(TStream& Input, TStream& Output) {
  BinToText C(Input);
  // Run finishes before anything is written, so a damaged input leaves Output untouched.
  Output.WriteBytes(C.Run().toUtf8());
}

void ObjectTextToBinary(TStream& Input, TStream& Output) {
  const QByteArray Bytes = Input.ReadAll();
  TextToBin C(QString::fromUtf8(Bytes), Output);
  C.Run();
}

QString ObjectBinaryToText(const QByteArray& Binary) {
  TMemoryStream In(Binary);
  BinToText C(In);
  return C.Run();
}

QByteArray ObjectTextToBinary(const QString& Text) {
  TMemoryStream Out;
  TextToBin C(Text, Out);
  C.Run();
  return Out.Bytes();
}

QString ComponentToText(TComponent* Instance) {
  return ObjectBinaryToText(WriteComponentToBytes(Instance));
}

// All the text is turned into bytes first, so a syntax error is raised before Instance is touched.
TComponent* TextToComponent(const QString& Text, TComponent* Instance, TComponent* Owner) {
  return ReadComponentFromBytes(ObjectTextToBinary(Text), Instance, Owner);
}

}  // namespace vz

// The Japan Post customer barcode: the address number taken from an
// address by the barcode manual's extraction rules, the 20 characters with
// their check character, and the four-state bars at the manual's sizes.
#include "barcode/Barcode.h"

#include <QRegularExpression>
#include "Zint.h"

#include <algorithm>
#include <array>
#include <memory>

namespace vz {

namespace {

constexpr char16_t kKanjiDigits[] = u"〇一二三四五六七八九";

int KanjiDigit(QChar C) {
  for (int I = 0; I < 10; ++I)
    if (C == QChar(kKanjiDigits[I])) return I;
  return -1;
}

// 二〇五 reads digit by digit; 二百五 and 十一 by their places.
QString KanjiToNumber(const QString& K) {
  if (!K.contains(u'十') && !K.contains(u'百') && !K.contains(u'千')) {
    QString D;
    for (QChar C : K) D += QChar(u'0' + KanjiDigit(C));
    return D;
  }
  int Total = 0, Current = 0;
  for (QChar C : K) {
    const int Digit = KanjiDigit(C);
    if (Digit >= 0) {
      Current = Digit;
      continue;
    }
    const int Unit = C == u'十' ? 10 : C == u'百' ? 100 : 1000;
    Total += (Current == 0 ? 1 : Current) * Unit;
    Current = 0;
  }
  return QString::number(Total + Current);
}

// Full-width letters, digits and signs to ASCII; the dashes that addresses
// are typed with to the hyphen.
QString ToAscii(const QString& S) {
  QString R;
  R.reserve(S.size());
  for (QChar C : S) {
    const char16_t U = C.unicode();
    if (U >= 0xFF01 && U <= 0xFF5E) R += QChar(char16_t(U - 0xFEE0));
    else if (U == 0x3000) R += u' ';
    else if ((U >= 0x2010 && U <= 0x2015) || U == 0x2212 || U == 0xFF70) R += u'-';
    else R += C;
  }
  return R;
}

// Letters as the barcode holds them: a control code and a digit.
void AppendCodes(QChar C, std::vector<int>& Out) {
  const char16_t U = C.unicode();
  if (U >= u'0' && U <= u'9') {
    Out.push_back(U - u'0');
  } else if (U == u'-') {
    Out.push_back(kCustomerHyphen);
  } else if (U >= u'A' && U <= u'Z') {
    const int N = U - u'A';
    Out.push_back(kCustomerCC1 + N / 10);
    Out.push_back(N % 10);
  }
}

}  // namespace

QString CustomerAddressNumber(const QString& Address) {
  QString S = ToAscii(Address).toUpper();
  // Signs that are taken out without a trace.
  static const QRegularExpression Dropped(QStringLiteral("[&/・･.]"));
  S.remove(Dropped);
  // Kanji numerals before the words of a block or lot number become digits.
  static const QRegularExpression Numbered(
      QStringLiteral("([〇一二三四五六七八九十百千]+)(?=丁目|丁|番地|番|号|地割|線|の|ノ)"));
  QString Converted;
  int Last = 0;
  for (auto It = Numbered.globalMatch(S); It.hasNext();) {
    const auto M = It.next();
    Converted += S.mid(Last, M.capturedStart(1) - Last) + KanjiToNumber(M.captured(1));
    Last = M.capturedEnd(1);
  }
  S = Converted + S.mid(Last);
  // A floor "F" after digits is not part of the number.
  static const QRegularExpression Floor(QStringLiteral("(?<=[0-9])F(?![A-Z])"));
  S.replace(Floor, QStringLiteral("-"));
  // Digits, hyphens and single letters stay; the rest, and runs of two or
  // more letters, become hyphens.
  static const QRegularExpression Other(QStringLiteral("[^0-9A-Z\\-]|[A-Z]{2,}"));
  S.replace(Other, QStringLiteral("-"));
  static const QRegularExpression Hyphens(QStringLiteral("-{2,}"));
  S.replace(Hyphens, QStringLiteral("-"));
  // No hyphen next to a letter.
  QString R;
  for (int I = 0; I < S.size(); ++I) {
    if (S[I] == u'-') {
      const bool LetterBefore = I > 0 && S[I - 1].isLetter();
      const bool LetterAfter = I + 1 < S.size() && S[I + 1].isLetter();
      if (LetterBefore || LetterAfter) continue;
    }
    R += S[I];
  }
  while (R.startsWith(u'-')) R.remove(0, 1);
  while (R.endsWith(u'-')) R.chop(1);
  return R;
}

QString TCustomerBarcode::EncoderData() const {
  QString D = PostalCode;
  int Positions = 0;
  for (QChar C : AddressNumber) {
    const int Width = C.isLetter() ? 2 : 1;
    if (Positions + Width > 13) break;
    D += C;
    Positions += Width;
  }
  return D;
}

int CustomerCheckCharacter(const std::vector<int>& Codes) {
  int Sum = 0;
  for (int V : Codes) Sum += V;
  return (19 - Sum % 19) % 19;
}

TCustomerBarcode MakeCustomerBarcode(const QString& PostalCode, const QString& Address) {
  TCustomerBarcode C;
  const QString Zip = ToAscii(PostalCode).remove(u'-').remove(u' ');
  // Anchored at the very end: "$" would also match before a final line feed.
  static const QRegularExpression Seven(QRegularExpression::anchoredPattern(u"[0-9]{7}"));
  if (!Seven.match(Zip).hasMatch())
    throw EBarcodeError(QStringLiteral("Customer barcode: \"%1\" is not a seven-digit postal code")
                            .arg(PostalCode));
  C.PostalCode = Zip;
  C.AddressNumber = CustomerAddressNumber(Address);
  if (Zip.endsWith(QStringLiteral("00"))) {
    C.Reason =
        QStringLiteral("%1 is the representative postal code of its town: no customer barcode")
            .arg(PostalCode);
    return C;
  }
  if (C.AddressNumber.isEmpty())
    throw EBarcodeError(
        QStringLiteral("Customer barcode: the address \"%1\" has no number").arg(Address));
  for (QChar D : Zip) C.Codes.push_back(D.unicode() - u'0');
  std::vector<int> Number;
  for (QChar Ch : C.AddressNumber) AppendCodes(Ch, Number);
  // Thirteen positions: cut after the 13th (a letter's control code in the
  // 13th position stays without its digit), fill with CC4.
  if (Number.size() > 13) Number.resize(13);
  while (Number.size() < 13) Number.push_back(kCustomerCC4);
  C.Codes.insert(C.Codes.end(), Number.begin(), Number.end());
  C.Check = CustomerCheckCharacter(C.Codes);
  C.HasBarcode = true;
  return C;
}

namespace {

// Bar kinds from the encoder's rectangles, left to right: 1 long,
// 2 ascending (from the top), 3 descending (to the bottom), 4 timing.
std::vector<int> EncoderBars(const QByteArray& Data) {
  TZintSymbol Sym(ZBarcode_Create());
  if (!Sym) throw EBarcodeError(QStringLiteral("Out of memory for a barcode"));
  Sym->symbology = BARCODE_JAPANPOST;
  if (ZBarcode_Encode_and_Buffer_Vector(Sym.get(),
                                        reinterpret_cast<const unsigned char*>(Data.constData()),
                                        int(Data.size()), 0) >= ZINT_ERROR ||
      !Sym->vector)
    throw EBarcodeError(QStringLiteral("Customer barcode of \"%1\": %2")
                            .arg(QString::fromLatin1(Data), QString::fromUtf8(Sym->errtxt)));
  // The encoder lists its bars by kind, not from left to right.
  std::vector<const zint_vector_rect*> Rects;
  for (const zint_vector_rect* R = Sym->vector->rectangles; R; R = R->next) Rects.push_back(R);
  std::sort(Rects.begin(), Rects.end(), [](auto* P, auto* Q) { return P->x < Q->x; });
  const double Full = Sym->vector->height;
  std::vector<int> Kinds;
  for (const zint_vector_rect* R : Rects) {
    const bool Top = R->y <= 0.01, Bottom = R->y + R->height >= Full - 0.01;
    Kinds.push_back(Top && Bottom ? 1 : Top ? 2 : Bottom ? 3 : 4);
  }
  if (Kinds.size() != 67)
    throw EBarcodeError(QStringLiteral("Customer barcode: unexpected encoder output"));
  return Kinds;
}

// The three bars of every character value and the start and stop bars, as
// the encoder draws them: read once from a few probe symbols whose values
// are known (digits and hyphen; letters for CC1-CC3; the filler CC4; postal
// codes whose check characters are CC5-CC8).
struct TBarTable {
  std::array<std::array<int, 3>, 19> Of{};
  std::array<int, 2> Start{}, Stop{};
};

const TBarTable& BarTable() {
  static const TBarTable Table = [] {
    TBarTable T;
    auto Char = [](const std::vector<int>& K, int Index) {
      return std::array<int, 3>{K[2 + 3 * Index], K[3 + 3 * Index], K[4 + 3 * Index]};
    };
    const std::vector<int> Digits = EncoderBars("0123456789-");
    for (int V = 0; V <= kCustomerHyphen; ++V) T.Of[size_t(V)] = Char(Digits, V);
    T.Of[kCustomerCC4] = Char(Digits, 11);
    T.Start = {Digits[0], Digits[1]};
    T.Stop = {Digits[65], Digits[66]};
    const std::vector<int> Letters = EncoderBars("0000000AKU");
    for (int I = 0; I < 3; ++I) T.Of[size_t(kCustomerCC1 + I)] = Char(Letters, 7 + 2 * I);
    // Seven digits and thirteen fillers: the check character is
    // (19 - (d6 + d7 + 182) mod 19) mod 19.
    const char* const Probes[] = {"0000039", "0000056", "0000055", "0000045"};
    for (int I = 0; I < 4; ++I) T.Of[size_t(15 + I)] = Char(EncoderBars(Probes[I]), 20);
    return T;
  }();
  return Table;
}

}  // namespace

TBarcodeShapes CustomerBarcodeShapes(const TCustomerBarcode& Code, double Points) {
  if (!Code.HasBarcode) return {};
  if (!(Points >= 8.0 && Points <= 11.5))
    throw EBarcodeError(
        QStringLiteral("Customer barcode: %1 pt is outside 8 to 11.5 pt").arg(Points));
  if (Code.Codes.size() != 20)
    throw EBarcodeError(QStringLiteral("Customer barcode: 20 characters expected"));
  const TBarTable& T = BarTable();
  std::vector<int> Kinds(T.Start.begin(), T.Start.end());
  std::vector<int> Values = Code.Codes;
  Values.push_back(Code.Check);
  for (int V : Values) {
    if (V < 0 || V > 18)
      throw EBarcodeError(QStringLiteral("Customer barcode: value %1 out of range").arg(V));
    Kinds.insert(Kinds.end(), T.Of[size_t(V)].begin(), T.Of[size_t(V)].end());
  }
  Kinds.insert(Kinds.end(), T.Stop.begin(), T.Stop.end());
  // The manual's sizes at a character size of Points.
  const double A = Points / 10.0;
  const double Pitch = 1.2 * A, BarWidth = 0.6 * A, Long = 3.6 * A, Timing = 1.2 * A;
  const double Quiet = 2.0;
  const double Top = Quiet, Mid1 = Top + (Long - Timing) / 2, Mid2 = Mid1 + Timing,
               Bottom = Top + Long;
  TBarcodeShapes Out;
  Out.Module = BarWidth;
  for (size_t I = 0; I < Kinds.size(); ++I) {
    const int K = Kinds[I];
    const double Y1 = K == 1 || K == 2 ? Top : Mid1;
    const double Y2 = K == 1 || K == 3 ? Bottom : Mid2;
    Out.Bars.emplace_back(Quiet + double(I) * Pitch, Y1, BarWidth, Y2 - Y1);
  }
  Out.Width = Quiet * 2 + double(Kinds.size() - 1) * Pitch + BarWidth;
  Out.Height = Quiet * 2 + Long;
  return Out;
}

}  // namespace vz

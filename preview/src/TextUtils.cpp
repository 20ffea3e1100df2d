// The line fitter of flowed text. Widths are kept in reference units (an em
// of text::ReferenceEm) until the advances are made, so that every line is
// laid out in the same numbers on any device.
#include "preview/TextUtils.h"
#include "text/TextEngine.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace vz {

namespace {

constexpr int kRefEm = text::ReferenceEm;

// The nearest integer, a half going to the even neighbour.
int RoundHalfEven(double V) { return int(std::nearbyint(V)); }

bool StartsPair(QStringView S, int P) {
  return S[P].isHighSurrogate() && P + 1 < S.size() && S[P + 1].isLowSurrogate();
}

// Reference advances of S, measured a stretch at a time as the walk along the
// line reaches them: a line only ever needs its own characters and the one
// that overflows, however long the paragraph is.
class TReferenceWidths {
public:
  TReferenceWidths(const TLogFont& Font, QStringView S) : FFont(Font), FText(S) {}
  int At(int P) {
    while (P >= int(FWidths.size())) More();
    return FWidths[size_t(P)];
  }

private:
  void More() {
    const int From = int(FWidths.size());
    int To = int(std::min<qsizetype>(FText.size(), From + std::max(64, From)));
    if (To < FText.size() && FText[To - 1].isHighSurrogate()) ++To;  // keep a pair in one stretch
    const std::vector<int> A =
        text::ReferenceAdvances(FFont, FText.sliced(From, To - From).toString());
    FWidths.insert(FWidths.end(), A.begin(), A.end());
  }
  const TLogFont& FFont;
  QStringView FText;
  std::vector<int> FWidths;
};

// Kerning of the printable ASCII pairs at the reference size; all other
// pairs are 0.
class TKerningTable {
public:
  explicit TKerningTable(const TLogFont& Font) : FTable(128 * 128, 0) {
    for (const TKerningPair& P : text::ReferenceKerningPairs(Font))
      if (P.wFirst >= 0x21 && P.wFirst <= 0x7F && P.wSecond >= 0x21 && P.wSecond <= 0x7F)
        FTable[size_t(P.wFirst) * 128 + P.wSecond] = P.iKernAmount;
  }
  int Pair(char16_t A, char16_t B) const { return FTable[size_t(A) * 128 + B]; }

private:
  std::vector<int> FTable;
};

}  // namespace

bool IsSpaceChar(QChar C) { return C.unicode() == 0x0020 || C.unicode() == 0x3000; }

bool IsBreakChar(QChar C) { return IsSpaceChar(C) || C.unicode() >= 0x0100; }

int FitLineAt(const QString& Text, int From, const TFont& Font, int Width, TFormatOptions Options,
              TDXArray& Dx, int& Offset, int& Consumed, double Pitch) {
  const QStringView S = QStringView(Text).sliced(std::clamp<qsizetype>(From, 0, Text.size()));
  const TLogFont& Log = Font.Handle();
  // The em height in drawing units: the height for a character height (the
  // usual negative height), the em within the cell for a cell height.
  const double H = Pitch > 0 ? Pitch : text::TScaledFont(Log).Em();
  const double L = std::abs(double(Width)) * kRefEm / H;  // the column in reference units
  const int N = int(S.size());
  const int Overhang = text::ReferenceOverhang(Log);
  std::unique_ptr<TKerningTable> Kerning;
  if (HasFormat(Options, foKerning)) Kerning = std::make_unique<TKerningTable>(Log);
  TReferenceWidths Measure(Log, S);

  // Per code unit: the width (the trailing half of a pair holds 0) and
  // whether the line may break after it.
  std::vector<double> W;
  std::vector<uint8_t> Brk;
  double Sum = 0;
  int B = 0;  // the last break: the characters before it may form the line
  bool Seen = false;
  int Len = N;
  Consumed = N;
  for (int P = 0; P < N;) {
    const QChar C = S[P];
    const int Units = StartsPair(S, P) ? 2 : 1;
    int Wd = Measure.At(P) - Overhang;
    if (Units == 2) Wd += Measure.At(P + 1);
    int K = 0;
    if (Kerning && P > 0 && S[P - 1].unicode() < 0x80 && C.unicode() < 0x80)
      K = Kerning->Pair(S[P - 1].unicode(), C.unicode());
    if (Sum + Wd + K > L && !IsSpaceChar(C)) {
      if (B == 0) {
        Len = Consumed = P;  // a word longer than the line is cut where it overflows
      } else {
        Consumed = B;
        Len = B;
        while (Len > 0 && IsSpaceChar(S[Len - 1]) && Brk[size_t(Len - 1)]) --Len;
      }
      break;
    }
    Sum += Wd + K;
    if (P > 0) W.back() += K;
    W.push_back(Wd);
    const bool Flag = IsBreakChar(C) && P > 0 && Seen;
    Brk.push_back(Flag);
    if (Units == 2) {
      W.push_back(0);
      Brk.push_back(0);
    }
    if (Flag) B = P + Units;
    if (!IsSpaceChar(C)) Seen = true;
    P += Units;
  }
  if (Len == 0 && N > 0) {
    // The first character alone is wider than the column: it gets a line of
    // its own, at its own width.
    Len = Consumed = StartsPair(S, 0) ? 2 : 1;
    W.assign(size_t(Len), 0);
    W[0] = Measure.At(0) - Overhang + (Len == 2 ? Measure.At(1) : 0);
    Brk.assign(size_t(Len), 0);
  }
  W.resize(size_t(Len));
  Brk.resize(size_t(Len));

  // Spreading over the gaps. A gap "before" the trailing half of a pair
  // would fall inside the character: such halves take no part.
  const bool Even = HasFormat(Options, foEven);
  if (Len > 0 && ((HasFormat(Options, foJustify) && Len < N) || Even)) {
    auto IsGap = [&](int I) {
      if (S[I].isLowSurrogate() && S[I - 1].isHighSurrogate()) return false;
      return Even || Brk[size_t(I)] != 0;
    };
    int Gaps = 0;
    for (int I = 1; I < Len; ++I) Gaps += IsGap(I);
    if (Gaps >= 1) {
      double LineSum = 0;
      for (double X : W) LineSum += X;
      const double Extra = (L - LineSum) / Gaps;
      for (int I = 1; I < Len; ++I)
        if (IsGap(I)) W[size_t(I - 1)] += Extra;
    }
  }

  double LineSum = 0;
  for (double X : W) LineSum += X;
  Offset = 0;
  if (Len > 0 && (HasFormat(Options, foRight) || HasFormat(Options, foCenter))) {
    // H * (L - LineSum) / kRefEm, with the column taken as it was given so
    // that a width left over of exactly a half stays a half.
    Offset = RoundHalfEven(std::abs(double(Width)) - H * LineSum / kRefEm);
    if (HasFormat(Options, foCenter)) Offset /= 2;
  }

  // Each advance is the rounded position of the next character less the
  // rounded position of this one, so rounding never accumulates.
  Dx.assign(size_t(Len), 0);
  double Cum = 0;
  int Placed = 0;
  for (int I = 0; I < Len; ++I) {
    Cum += W[size_t(I)];
    const int Next = RoundHalfEven(H * Cum / kRefEm);
    Dx[size_t(I)] = Next - Placed;
    Placed = Next;
  }
  return Len;
}

int FitLine(const QString& S, const TFont& Font, int Width, TFormatOptions Options, TDXArray& Dx,
            int& Offset, QString& Rest) {
  int Consumed = 0;
  const int Len = FitLineAt(S, 0, Font, Width, Options, Dx, Offset, Consumed);
  Rest = S.mid(Consumed);
  return Len;
}

}  // namespace vz

// Text placed character by character: spread across or down a box, one
// character per cell, rotated and scaled runs, and the boxed texts that
// spread a text when it does not fit.
//
// The widened, condensed and rotated forms are derived fonts: the canvas
// font's description with another average width, escapement or face, selected
// for one call and put back on every path.
#include "preview/vzPrev.h"
#include "TextFlow.h"

#include <cmath>
#include <cstdlib>

namespace vz {

using detail::TDerivedFont;

namespace {

// Nearest integer with halves to the even neighbour.
int RoundHalfEven(double X) { return int(std::nearbyint(X)); }

// The canvas's average character width, logical units.
int AverageCharWidth(TCanvas* C) {
  TTextMetric TM;
  C->GetTextMetrics(TM);
  return TM.tmAveCharWidth;
}

// The code units of Text from I on that make one drawn character: a
// surrogate pair is drawn (and measured) as one, its trailing half as nothing.
QString CharAt(const QString& Text, int I) {
  const QChar C = Text[I];
  if (C.isHighSurrogate() && I + 1 < Text.size() && Text[I + 1].isLowSurrogate())
    return Text.mid(I, 2);
  if (C.isLowSurrogate() && I > 0 && Text[I - 1].isHighSurrogate()) return QString();
  return QString(C);
}

// Spreads Text over Length units along a line from Start in the selected
// font: each character at its position, then the position moves by the
// character's extent plus the gap, and the leftover units go one each to the
// first gaps (negative ones take one each away). Place(Pos, Ch) draws one
// character at a position along the line.
template <class TPlace>
void SpreadCharacters(TCanvas* C, const QString& Text, int Start, int Length, TPlace Place) {
  const int Gaps = int(Text.size()) - 1;
  const int Spare = Length - C->TextWidth(Text);
  const int Gap = Spare / Gaps;
  int Rest = Spare % Gaps;
  int Pos = Start;
  for (int I = 0; I < Text.size(); ++I) {
    const QString Ch = CharAt(Text, I);
    C->SetBkMode(TRANSPARENT);
    if (!Ch.isEmpty()) Place(Pos, Ch);
    Pos += (Ch.isEmpty() ? 0 : C->TextWidth(Ch)) + Gap;
    if (Rest > 0) {
      ++Pos;
      --Rest;
    } else if (Rest < 0) {
      --Pos;
      ++Rest;
    }
  }
}

// Characters are condensed only where the box is below 85 % of the text's
// natural width (nearest, halves to even); closer to it they keep their width
// and close up.
bool NeedsCondensing(int Length, int Natural) { return Length < RoundHalfEven(Natural * 0.85); }

}  // namespace

namespace detail {

TDerivedFont::TDerivedFont(TCanvas* C, const std::function<void(TLogFont&)>& Change) : FCanvas(C) {
  FSaved.Assign(C->Font());
  TLogFont Log = C->Font()->Handle();
  Change(Log);
  try {
    C->Font()->SetHandle(Log);
  } catch (...) {
    Restore();
    throw;
  }
}

TDerivedFont::TDerivedFont(TCanvas* C, int Width, int Escapement, const QString& Face)
    : TDerivedFont(C, [&](TLogFont& Log) {
        Log.lfWidth = Width;
        Log.lfEscapement = Escapement;
        Log.lfOrientation = Escapement;
        Log.lfQuality = ANTIALIASED_QUALITY;
        if (!Face.isNull()) Log.SetFaceName(Face);
      }) {}

// The description is back before a change handler runs; what it throws is dropped.
void TDerivedFont::Restore() noexcept {
  try {
    FCanvas->Font()->Assign(&FSaved);
  } catch (...) {}
}

// The face field holds 31 code units, so a face name beyond 30 characters
// is cut there (the text layer completes a cut name to the one installed
// family that begins with it).
QString VerticalFace(const QString& Face) { return QLatin1Char('@') + Face.left(LF_FACESIZE - 2); }

}  // namespace detail

void TCustomvzPrev::TextRectJust(int X1, int X2, int Y1, int Y2, const QString& Text) {
  TCanvas* C = Canvas();
  if (!C) return;
  const int N = int(Text.size());
  if (N <= 1) {
    TextRectCC(X1, X2, Y1, Y2, Text);
    return;
  }
  const TSize Ext = C->TextExtent(Text);
  const int Top = Roundoff(std::abs(Y1 + Y2) / 2.0 - Ext.cy / 2.0);
  const int W = std::abs(X2 - X1);
  const int Percent = NeedsCondensing(W, Ext.cx) ? Roundoff(double(W) / Ext.cx * 100.0) : 100;
  TDerivedFont Font(C, Roundoff(AverageCharWidth(C) * Percent / 100.0), 0);
  SpreadCharacters(C, Text, std::min(X1, X2), W,
                   [&](int X, const QString& Ch) { C->TextOut(X, Top, Ch); });
}

void TCustomvzPrev::TextRectJustTate(int X1, int X2, int Y1, int Y2, const QString& Text) {
  TCanvas* C = Canvas();
  if (!C) return;
  const int N = int(Text.size());
  if (N <= 1) {
    TextRectCC(X1, X2, Y1, Y2, Text);
    return;
  }
  // Measured across in the canvas font; the run's tops face the right, so
  // its reference point lies half a text height right of the middle line.
  const TSize Ext = C->TextExtent(Text);
  const int Left = Roundoff(std::abs(X1 + X2) / 2.0 + Ext.cy / 2.0);
  const int H = std::abs(Y2 - Y1);
  // Rounded up here, where the horizontal form rounds half away from zero.
  const int Percent = NeedsCondensing(H, Ext.cx) ? int(std::ceil(double(H) / Ext.cx * 100.0)) : 100;
  // The vertical form of the face; the face field holds 31 code units, so a
  // face name beyond 30 characters is cut there (the text layer completes a
  // cut name to the one installed family that begins with it).
  const QString Face = detail::VerticalFace(C->Font()->Name());
  TDerivedFont Font(C, Roundoff(AverageCharWidth(C) * Percent / 100.0), 2700, Face);
  // The box is not normalised: the run starts at Y1 and goes down.
  SpreadCharacters(C, Text, Y1, H, [&](int Y, const QString& Ch) { C->TextOut(Left, Y, Ch); });
}

void TCustomvzPrev::TextRectFit(int X1, int X2, int Y1, int Y2, int Cnt, const QString& Text) {
  if (!Canvas() || Cnt <= 0) return;
  const int Cell = RoundHalfEven(std::abs(X2 - X1) / double(Cnt));
  const int Skip = std::max(0, Cnt - int(Text.size()));
  const int X0 = X1 + Roundoff(Cell / 2.0);
  const int YC = Roundoff((Y1 + Y2) / 2.0);
  for (int I = 0; I < Text.size(); ++I) {
    const QString Ch = CharAt(Text, I);
    if (!Ch.isEmpty()) TextOutCC(X0 + Cell * (Skip + I), YC, Ch);
  }
}

void TCustomvzPrev::TextSpecial(int X, int Y, int R, int V, const QString& Text) {
  TCanvas* C = Canvas();
  if (!C) return;
  TDerivedFont Font(C, Roundoff(V * AverageCharWidth(C) / 100.0), R * 10);
  C->Brush()->SetStyle(bsClear);
  C->TextOut(X, Y, Text);
}

void TCustomvzPrev::TextRectLCEx(int X1, int X2, int Y1, int Y2, const QString& Text) {
  TCanvas* C = Canvas();
  if (!C) return;
  if (C->TextWidth(Text) < std::abs(X2 - X1)) TextRectLC(X1, X2, Y1, Y2, Text);
  else TextRectJust(X1, X2, Y1, Y2, Text);
}

void TCustomvzPrev::TextRectCCEx(int X1, int X2, int Y1, int Y2, const QString& Text) {
  TCanvas* C = Canvas();
  if (!C) return;
  if (C->TextWidth(Text) < std::abs(X2 - X1)) TextRectCC(X1, X2, Y1, Y2, Text);
  else TextRectJust(X1, X2, Y1, Y2, Text);
}

}  // namespace vz

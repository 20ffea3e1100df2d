// The text operations of TCanvas: measured in logical units from the face's
// design metrics, drawn as runs in device pixels through the canvas mapping.

#include "graphics/Canvas.h"
#include "text/TextEngine.h"

#include <algorithm>
#include <cmath>

namespace vz {

namespace {

using text::TScaledFont;

// Scales of the mapping along and across a run at an escapement (tenths of
// a degree, counter-clockwise on the device).
struct TRunScales {
  double Along = 1, Across = 1;
  double Cos = 1, Sin = 0;
};
TRunScales ScalesFor(const TCanvas& C, int Escapement) {
  TRunScales S;
  const double A = Escapement / 10.0 * M_PI / 180.0;
  S.Cos = std::cos(A);
  S.Sin = std::sin(A);
  if (Escapement % 900 == 0) {  // exact for the right angles
    const int Q = ((Escapement / 900) % 4 + 4) % 4;
    S.Cos = Q == 0 ? 1 : Q == 2 ? -1 : 0;
    S.Sin = Q == 1 ? 1 : Q == 3 ? -1 : 0;
  }
  const double SX = std::abs(C.ScaleX()), SY = std::abs(C.ScaleY());
  S.Along = std::hypot(S.Cos * SX, S.Sin * SY);
  S.Across = std::hypot(S.Sin * SX, S.Cos * SY);
  return S;
}

QRectF DeviceRect(const TCanvas& C, const TRect& R) {
  return C.LogicalToDevice().mapRect(
      QRectF(QPointF(R.Left, R.Top), QPointF(R.Right, R.Bottom)).normalized());
}

struct TRunOptions {
  bool Opaque = false;  // fill the cells (or OpaqueRect) with Bk
  TColor Bk = clWhite;
  const TRect* Clip = nullptr;
  const TRect* OpaqueRect = nullptr;
};

// Hands one line to the canvas: (X, Y) is the top-left of the first cell,
// Advances are logical units per code unit.
void EmitRun(TCanvas& C, const TScaledFont& F, int X, int Y, const QString& Text,
             const std::vector<int>& Advances, const TRunOptions& O) {
  if (Text.isEmpty() && !(O.Opaque && O.OpaqueRect)) return;
  const TLogFont& Log = F.LogFont();
  const TRunScales S = ScalesFor(C, Log.lfEscapement);
  TTextRun Run;
  Run.Font = Log;
  Run.EmHeight = F.Em() * S.Across;
  Run.AvgWidth = F.NaturalAvgWidth() * F.XScale() * S.Along;
  Run.Origin = C.LPtoDPF(X, Y);
  Run.Text = Text;
  Run.Advances.reserve(Advances.size());
  for (int A : Advances) Run.Advances.push_back(float(A * S.Along));
  // Resolved here, as pens and brushes are: a recording keeps plain colours.
  Run.Color = ColorToRGB(C.Font()->Color()) & 0xFFFFFF;
  Run.Opaque = O.Opaque;
  Run.BkColor = ColorToRGB(O.Bk) & 0xFFFFFF;
  if (O.Clip) {
    Run.HasClip = true;
    Run.ClipRect = DeviceRect(C, *O.Clip);
  }
  if (O.OpaqueRect) {
    Run.HasOpaqueRect = true;
    Run.OpaqueRect = DeviceRect(C, *O.OpaqueRect);
  }
  C.DrawTextRunDevice(Run);
}

// Text output of the canvas object: the background is filled only while the
// device context is opaque and the brush is not clear, in the brush colour.
TRunOptions BrushBackground(TCanvas& C) {
  TRunOptions O;
  O.Opaque = C.GetBkMode() == OPAQUE && C.Brush()->Style() != bsClear;
  O.Bk = C.Brush()->Color();
  return O;
}

bool IsBreakAfter(QChar C) { return C == u' ' || C == QChar(0x3000) || C.unicode() >= 0x100; }

// Splits Text into lines for DrawText without DT_SINGLELINE.
QStringList SplitLines(const QString& Text, const TScaledFont& F, int Width, bool WordBreak) {
  QStringList Hard;
  QString Cur;
  for (int I = 0; I < Text.size(); ++I) {
    const QChar Ch = Text[I];
    if (Ch == u'\r' || Ch == u'\n') {
      Hard << Cur;
      Cur.clear();
      if (Ch == u'\r' && I + 1 < Text.size() && Text[I + 1] == u'\n') ++I;
    } else {
      Cur += Ch;
    }
  }
  Hard << Cur;
  if (!WordBreak) return Hard;
  QStringList Out;
  for (const QString& Line : Hard) {
    QString Rest = Line;
    while (!Rest.isEmpty()) {
      const auto Adv = F.Advances(Rest);
      int Sum = 0, Fit = 0, Break = 0;
      for (int I = 0; I < Rest.size(); ++I) {
        if (Sum + Adv[size_t(I)] > Width && Rest[I] != u' ' && I > 0) break;
        Sum += Adv[size_t(I)];
        Fit = I + 1;
        if (IsBreakAfter(Rest[I])) Break = I + 1;
      }
      int Take = Fit;
      if (Fit < Rest.size() && Break > 0 && !(Rest[Fit] == u' ')) Take = Break;
      if (Take <= 0) Take = 1;
      QString Piece = Rest.left(Take);
      while (Piece.endsWith(u' ')) Piece.chop(1);
      Out << Piece;
      Rest = Rest.mid(Take);
      while (Rest.startsWith(u' ')) Rest.remove(0, 1);
    }
    if (Line.isEmpty()) Out << QString();
  }
  return Out;
}

// Control characters are not drawn (they have no advance either); with tab
// expansion, tabs advance to the next stop of eight average widths.
std::vector<int> LineAdvances(const TScaledFont& F, const QString& Line, bool ExpandTabs,
                              int AveWidth) {
  std::vector<int> Adv = F.Advances(Line);
  if (ExpandTabs) {
    const int Stop = std::max(1, 8 * AveWidth);
    int X = 0;
    for (int I = 0; I < Line.size(); ++I) {
      if (Line[I] == u'\t') Adv[size_t(I)] = (X / Stop + 1) * Stop - X;
      X += Adv[size_t(I)];
    }
  }
  return Adv;
}

int Sum(const std::vector<int>& V) {
  int S = 0;
  for (int A : V) S += A;
  return S;
}

int FloorDiv2(int V) { return V >= 0 ? V / 2 : -((-V + 1) / 2); }

}  // namespace

void TCanvas::TextOut(int X, int Y, const QString& Text) {
  const TScaledFont F(FFont.Handle());
  const auto Adv = F.Advances(Text);
  EmitRun(*this, F, X, Y, Text, Adv, BrushBackground(*this));
  FPenPos = Point(X + Sum(Adv), Y);
}

void TCanvas::TextRect(const TRect& R, int X, int Y, const QString& Text) {
  const TScaledFont F(FFont.Handle());
  TRunOptions O = BrushBackground(*this);
  O.Clip = &R;
  if (Brush()->Style() != bsClear) {
    O.Opaque = true;
    O.OpaqueRect = &R;
  }
  EmitRun(*this, F, X, Y, Text, F.Advances(Text), O);
}

int TCanvas::TextWidth(const QString& Text) { return TScaledFont(FFont.Handle()).TextWidth(Text); }

int TCanvas::TextHeight(const QString& Text) { return TextExtent(Text).cy; }

TSize TCanvas::TextExtent(const QString& Text) {
  const TScaledFont F(FFont.Handle());
  return {F.TextWidth(Text), F.TextMetric().tmHeight};
}

int TCanvas::DrawText(const QString& Text, TRect& R, unsigned Format) {
  const TScaledFont F(FFont.Handle());
  const TTextMetric TM = F.TextMetric();
  const bool Single = Format & DT_SINGLELINE;
  QStringList Lines;
  if (Single) {
    // One line: line breaks are not honoured and draw as nothing.
    QString L = Text;
    L.remove(u'\r');
    L.remove(u'\n');
    Lines << L;
  } else {
    Lines = SplitLines(Text, F, R.Width(), Format & DT_WORDBREAK);
  }
  std::vector<std::vector<int>> Adv;
  int MaxW = 0;
  for (const QString& L : Lines) {
    Adv.push_back(LineAdvances(F, L, Format & DT_EXPANDTABS, TM.tmAveCharWidth));
    MaxW = std::max(MaxW, Sum(Adv.back()));
  }
  const int Height = int(Lines.size()) * TM.tmHeight;
  if (Format & DT_CALCRECT) {
    R.Right = R.Left + MaxW;
    R.Bottom = R.Top + Height;
    return Height;
  }
  int Y = R.Top;
  if (Single && (Format & DT_VCENTER)) Y = R.Top + FloorDiv2(R.Height() - TM.tmHeight);
  else if (Single && (Format & DT_BOTTOM)) Y = R.Bottom - TM.tmHeight;
  TRunOptions O;
  O.Opaque = FBkMode == OPAQUE;
  O.Bk = FBkColor;
  const TRect Box = R;
  if (!(Format & DT_NOCLIP)) O.Clip = &Box;
  for (int I = 0; I < Lines.size(); ++I) {
    const int W = Sum(Adv[size_t(I)]);
    int X = R.Left;
    if (Format & DT_CENTER) X = R.Left + FloorDiv2(R.Width() - W);
    else if (Format & DT_RIGHT) X = R.Right - W;
    EmitRun(*this, F, X, Y + I * TM.tmHeight, Lines[I], Adv[size_t(I)], O);
  }
  if (Single && (Format & (DT_VCENTER | DT_BOTTOM))) return Y - R.Top + Height;
  return Height;
}

bool TCanvas::ExtTextOut(int X, int Y, unsigned Options, const TRect* R, const QString& Text,
                         const int* Dx) {
  const TScaledFont F(FFont.Handle());
  std::vector<int> Adv;
  if (Dx) Adv.assign(Dx, Dx + Text.size());
  else Adv = F.Advances(Text);
  TRunOptions O;
  O.Bk = FBkColor;
  O.Opaque = FBkMode == OPAQUE;
  if (R && (Options & ETO_OPAQUE)) {
    O.Opaque = true;
    O.OpaqueRect = R;
  }
  if (R && (Options & ETO_CLIPPED)) O.Clip = R;
  EmitRun(*this, F, X, Y, Text, Adv, O);
  return true;
}

bool TCanvas::GetTextMetrics(TTextMetric& TM) {
  TM = TScaledFont(FFont.Handle()).TextMetric();
  return true;
}

bool TCanvas::GetCharABCWidths(char16_t First, char16_t Last, TABC* Out) {
  if (!Out || Last < First) return false;
  const TScaledFont F(FFont.Handle());
  for (unsigned C = First; C <= Last; ++C) Out[C - First] = F.CharABC(char16_t(C));
  return true;
}

bool TCanvas::GetCharWidth(char16_t First, char16_t Last, int* Out) {
  if (!Out || Last < First) return false;
  const TScaledFont F(FFont.Handle());
  for (unsigned C = First; C <= Last; ++C) Out[C - First] = F.CharAdvance(char16_t(C));
  return true;
}

std::vector<TKerningPair> TCanvas::GetKerningPairs() {
  return TScaledFont(FFont.Handle()).KerningPairs();
}

}  // namespace vz

// Vertical paragraphs: the paragraph walk of the horizontal flow turned to
// columns that go down and follow each other to the left, set in the
// vertical form of the canvas font, with short runs of half-width digits
// standing upright as one square.
#include "preview/vzPrev.h"
#include "TextFlow.h"
#include "text/TextEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vz {

using detail::TDerivedFont;
using detail::TFlowText;

namespace {

// What a run set upright is laid out as: one full-width character, upright,
// one em down the column, of no kinsoku class.
constexpr char16_t kSquare = 0x4E00;

bool IsAsciiDigit(QChar C) { return C.unicode() >= u'0' && C.unicode() <= u'9'; }
bool IsAsciiLetter(QChar C) {
  return (C.unicode() >= u'A' && C.unicode() <= u'Z') ||
         (C.unicode() >= u'a' && C.unicode() <= u'z');
}

}  // namespace

namespace detail {

// The runs of S that stand upright as one square: maximal runs of half-width
// digits (with ttTateChuYokoLatin, of digits and Latin letters) of one to
// three characters (four with ttTateChuYoko4). A run with letters in it
// lies sideways unless letters are asked for.
TFlowText UprightRuns(const QString& S, TTateOptions Options) {
  TFlowText R{S, {}};
  if (!HasTate(Options, ttTateChuYoko) && !HasTate(Options, ttTateChuYokoLatin)) return R;
  const int Most = HasTate(Options, ttTateChuYoko4) ? 4 : 3;
  const bool Latin = HasTate(Options, ttTateChuYokoLatin);
  QString Chars;
  std::vector<QString> Runs;
  bool Any = false;
  for (int I = 0; I < S.size();) {
    int J = I;
    bool Letters = false;
    while (J < S.size() && (IsAsciiDigit(S[J]) || IsAsciiLetter(S[J]))) {
      Letters = Letters || IsAsciiLetter(S[J]);
      ++J;
    }
    if (J > I && J - I <= Most && (!Letters || Latin)) {
      Chars += QChar(kSquare);
      Runs.push_back(S.mid(I, J - I));
      Any = true;
      I = J;
      continue;
    }
    const int End = std::max(J, I + 1);
    for (int K = I; K < End; ++K) {
      Chars += S[K];
      Runs.emplace_back();
    }
    I = End;
  }
  if (Any) R = TFlowText{Chars, Runs};
  return R;
}

}  // namespace detail

int TCustomvzPrev::StringListOutTate(TStringList& SL, TFormatOptions Options, int Xl, int Xr,
                                     int Yt, int Yb, int ColPitch, int CharPitch, int KinsokuCnt,
                                     TTateOptions TateOptions) {
  TCanvas* C = Canvas();
  if (!C || SL.Count() == 0) return Xr;
  const int Width = std::abs(Xr - Xl);
  const int Length = std::abs(Yb - Yt);
  auto ColumnRight = [&](int Col) { return int(Xr - int64_t(Col) * ColPitch); };
  const TLogFont Base = C->Font()->Handle();
  const double Em = text::TScaledFont(Base).Em();
  const double Pitch = CharPitch > 0 ? double(CharPitch) : Em;

  // The whole flow is set in the vertical form of the face, the run going down.
  TDerivedFont Vertical(C, 0, 2700, detail::VerticalFace(C->Font()->Name()));
  const TLogFont VLog = C->Font()->Handle();
  const text::TScaledFont VFont(VLog);
  const double Cell = VFont.CellHeight();
  // The indent: one full-width character.
  const int Indent = HasTate(TateOptions, ttIndent) ? int(std::lround(Pitch)) : 0;
  // The rest of a paragraph that the last call left is not indented again.
  const bool ContinuesRest = !FTateRest.isEmpty() && SL[0] == FTateRest;
  bool FirstParagraph = true;
  bool Indented = false;  // the paragraph being laid out begins moved down
  QString LastParagraph;

  detail::TFlowSteps Steps;
  Steps.Full = [&](int Col) { return int64_t(Col + 1) * ColPitch > Width || ColPitch <= 0; };
  Steps.Prepare = [&](const QString& Paragraph) {
    Indented = Indent > 0 && !(FirstParagraph && ContinuesRest) && !IsSpaceChar(Paragraph[0]);
    FirstParagraph = false;
    LastParagraph = Paragraph;
    return detail::UprightRuns(Paragraph, TateOptions);
  };
  Steps.Fit = [&](const QString& S, int Pos, bool First, TDXArray& Dx, int& Offset, int& Consumed) {
    const int Down = First && Indented ? Indent : 0;
    return FitLineAt(S, Pos, *C->Font(), std::max(0, Length - Down), Options, Dx, Offset, Consumed,
                     Pitch);
  };
  // The extent down the column at the pitch, as the line fitting measures.
  Steps.Width = [&](const QString& Chars) {
    double Sum = 0;
    for (int A : text::ReferenceAdvances(VLog, Chars)) Sum += A;
    return int(std::nearbyint(Pitch * Sum / text::ReferenceEm));
  };
  Steps.Draw = [&](int Col, const TFlowText& Line, const TDXArray& Dx, int Offset, bool First) {
    // The column's middle line; the run's reference point lies half a cell
    // right of it (the glyphs' tops face the right).
    const double Middle = ColumnRight(Col) - ColPitch / 2.0;
    const int X = Roundoff(Middle + Cell / 2);
    const int Top = Yt + Offset + (First && Indented ? Indent : 0);
    int Y = Top;
    for (int I = 0; I < Line.Chars.size();) {
      if (Line.IsRun(I)) {
        DrawUpright(Middle, Y, Em, Line.Runs[size_t(I)]);
        Y += Dx[size_t(I)];
        ++I;
        continue;
      }
      int J = I;
      int Down = 0;
      while (J < Line.Chars.size() && !Line.IsRun(J)) Down += Dx[size_t(J++)];
      C->SetBkMode(TRANSPARENT);
      C->ExtTextOut(X, Y, 0, nullptr, Line.Chars.mid(I, J - I), Dx.data() + I);
      Y += Down;
      I = J;
    }
  };
  const int Cols = detail::FlowParagraphs(
      SL, KinsokuCnt, Steps,
      [&](const QString& S, int& Count, QString& Moved) {
        KinsokuPushOut(S, Count, Moved, KinsokuCnt);
      },
      [&](const QString& Rest, int& Count, QString& Hung) {
        KinsokuHang(Rest, Count, Hung, KinsokuCnt);
      });
  // A paragraph cut short leaves its rest, which differs from what it was.
  FTateRest = SL.Count() > 0 && SL[0] != LastParagraph ? SL[0] : QString();
  return ColumnRight(Cols);
}

void TCustomvzPrev::DrawUpright(double Middle, int Top, double Em, const QString& Run) {
  TCanvas* C = Canvas();
  // The canvas font across the column, narrowed so that the run fills at
  // most one em.
  TDerivedFont Across(C, [&](TLogFont& Log) {
    Log.lfEscapement = Log.lfOrientation = 0;
    QString Face = Log.FaceName();
    if (Face.startsWith(QLatin1Char('@'))) Log.SetFaceName(Face.mid(1));
  });
  const TLogFont Natural = C->Font()->Handle();
  const text::TScaledFont F(Natural);
  const int W = F.TextWidth(Run);
  std::unique_ptr<TDerivedFont> Narrow;
  if (W > Em) {
    const int Avg = F.TextMetric().tmAveCharWidth;
    Narrow = std::make_unique<TDerivedFont>(C, [&](TLogFont& Log) {
      Log.lfWidth = std::max(1, int(std::floor(Avg * Em / W)));
      Log.lfQuality = ANTIALIASED_QUALITY;
    });
  }
  const text::TScaledFont G(C->Font()->Handle());
  const double Wide = G.TextWidth(Run);
  // Centred on the square: across by the run's width, down by the ink of
  // its characters about the baseline.
  const text::TFace& Face = G.Face();
  int InkTop = 0, InkBottom = 0;
  for (QChar Ch : Run) {
    const text::TFace::TInkBox B = Face.GlyphInk(Face.Glyph(Ch.unicode()));
    InkTop = std::max(InkTop, B.Top);
    InkBottom = std::min(InkBottom, B.Bottom);
  }
  const double U = G.Em() / Face.Metrics().UnitsPerEm;
  const double Baseline = Top + Em / 2 + (InkTop + InkBottom) * U / 2;
  C->SetBkMode(TRANSPARENT);
  C->TextOut(Roundoff(Middle - Wide / 2), Roundoff(Baseline - G.Ascent()), Run);
}

int TCustomvzPrev::TextOutFileTate(int Xr, int Yt, int Yb, int ColPitch, const QString& FileName) {
  TStringList Lines;
  Lines.LoadFromFile(FileName);
  if (Lines.Count() == 0) return Xr;
  return StringListOutTate(Lines, FormatBit(foJustify), LeftMargin(), Xr, Yt, Yb, ColPitch, 0, 2);
}

}  // namespace vz

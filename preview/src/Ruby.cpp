// Text with readings (ruby) in small kana over its base, across a line or
// down a column: each reading centred over its base character by character
// (mono ruby) or spread over the whole base (group ruby), a reading longer
// than its base spreading the base instead and reaching over neighbouring
// kana by at most one ruby character on each side.
#include "preview/vzPrev.h"
#include "TextFlow.h"
#include "text/TextEngine.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace vz {

using detail::TDerivedFont;

namespace {

bool IsKanji(QChar C) {
  const char16_t U = C.unicode();
  return (U >= 0x4E00 && U <= 0x9FFF) || (U >= 0x3400 && U <= 0x4DBF) ||
         (U >= 0xF900 && U <= 0xFAFF) || U == 0x3005 || U == 0x3006 || U == 0x30F6 ||
         C.isSurrogate();
}

bool IsKana(QChar C) {
  const char16_t U = C.unicode();
  return (U >= 0x3041 && U <= 0x309F) || (U >= 0x30A0 && U <= 0x30FF);
}

bool IsBar(QChar C) { return C.unicode() == u'|' || C.unicode() == 0xFF5C; }

}  // namespace

namespace detail {

std::vector<TRubySegment> ParseRuby(const QString& Text) {
  std::vector<TRubySegment> Out;
  QString Plain;
  int Bar = -1;  // where the base marked by a bar begins in Plain
  auto FlushPlain = [&] {
    if (!Plain.isEmpty()) Out.push_back({Plain, QString()});
    Plain.clear();
  };
  for (int I = 0; I < Text.size(); ++I) {
    const QChar C = Text[I];
    if (IsBar(C) && I + 1 < Text.size()) {
      // A doubled bar stands for itself.
      if (IsBar(Text[I + 1])) {
        Plain += Text[++I];
        continue;
      }
      Bar = int(Plain.size());
      continue;
    }
    if (C.unicode() == 0x300A) {
      const int Close = int(Text.indexOf(QChar(0x300B), I + 1));
      int From = Bar;
      if (From < 0) {
        From = int(Plain.size());
        while (From > 0 && IsKanji(Plain[From - 1])) --From;
      }
      if (Close > I + 1 && From < Plain.size()) {
        const QString Base = Plain.mid(From);
        Plain.truncate(From);
        FlushPlain();
        Out.push_back({Base, Text.mid(I + 1, Close - I - 1)});
        I = Close;
        Bar = -1;
        continue;
      }
    }
    Plain += C;
  }
  FlushPlain();
  return Out;
}

}  // namespace detail

namespace {

// Positions along the line (drawing units from its start) of every character
// of one part of the text, and where the part ends.
struct TPlaced {
  QString Chars;
  std::vector<double> At;
  double End = 0;
};

// Draws Placed as one run: the first character at its own position, each
// advance the rounded distance to the next one's.
template <class TDraw>
void DrawPlaced(const TPlaced& Placed, TDraw Draw) {
  if (Placed.Chars.isEmpty()) return;
  TDXArray Dx(size_t(Placed.Chars.size()));
  const int First = int(std::lround(Placed.At[0]));
  int Prev = First;
  for (size_t I = 0; I < Dx.size(); ++I) {
    const double Next = I + 1 < Dx.size() ? Placed.At[I + 1] : Placed.End;
    Dx[I] = int(std::lround(Next)) - Prev;
    Prev += Dx[I];
  }
  Draw(First, Placed.Chars, Dx);
}

// Places the characters of S from U on, at their advances Adv, with Gap
// after each and half a gap before the first.
TPlaced Spread(const QString& S, const std::vector<int>& Adv, double U, double Gap) {
  TPlaced P{S, {}, 0};
  double X = U + Gap / 2;
  for (size_t I = 0; I < Adv.size(); ++I) {
    P.At.push_back(X);
    X += Adv[I] + (Adv[I] > 0 ? Gap : 0);
  }
  P.End = X - Gap / 2;
  return P;
}

double Sum(const std::vector<int>& V) {
  double S = 0;
  for (int A : V) S += A;
  return S;
}

int Visible(const QString& S) {
  int N = 0;
  for (QChar C : S) N += !C.isLowSurrogate();
  return N;
}

}  // namespace

int TCustomvzPrev::RubyOut(int X, int Y, const QString& Text, bool Tate) {
  TCanvas* C = Canvas();
  if (!C) return Tate ? Y : X;
  const TLogFont Base = C->Font()->Handle();
  const double Em = text::TScaledFont(Base).Em();
  std::unique_ptr<TDerivedFont> Vertical;
  if (Tate)
    Vertical = std::make_unique<TDerivedFont>(C, 0, 2700, detail::VerticalFace(C->Font()->Name()));
  const TLogFont BaseLog = C->Font()->Handle();
  const text::TScaledFont BaseFont(BaseLog);
  TLogFont RubyLog = BaseLog;
  RubyLog.lfHeight = -std::max(1, int(std::lround(Em / 2)));
  RubyLog.lfWidth = 0;
  const text::TScaledFont RubyFont(RubyLog);
  const double RubyEm = RubyFont.Em();
  // Across the line: the base's cell from Y down and the readings' cell
  // right above it; down a column: the base on the middle line X, the
  // readings in a column of their own right of the base's em.
  const double BaseCell = BaseFont.CellHeight(), RubyCell = RubyFont.CellHeight();
  const int BaseAcross = Tate ? Roundoff(X + BaseCell / 2) : Y;
  const int RubyAcross =
      Tate ? Roundoff(X + Em / 2 + RubyEm / 2 + RubyCell / 2) : Roundoff(Y - RubyCell);
  const int Start = Tate ? Y : X;

  auto DrawBase = [&](int Along, const QString& Chars, const TDXArray& Dx) {
    C->SetBkMode(TRANSPARENT);
    if (Tate) C->ExtTextOut(BaseAcross, Start + Along, 0, nullptr, Chars, Dx.data());
    else C->ExtTextOut(Start + Along, BaseAcross, 0, nullptr, Chars, Dx.data());
  };
  auto DrawRuby = [&](int Along, const QString& Chars, const TDXArray& Dx) {
    TDerivedFont Small(C, [&](TLogFont& Log) {
      Log.lfHeight = RubyLog.lfHeight;
      Log.lfWidth = 0;
    });
    C->SetBkMode(TRANSPARENT);
    if (Tate) C->ExtTextOut(RubyAcross, Start + Along, 0, nullptr, Chars, Dx.data());
    else C->ExtTextOut(Start + Along, RubyAcross, 0, nullptr, Chars, Dx.data());
  };

  const std::vector<detail::TRubySegment> Segments = detail::ParseRuby(Text);
  double U = 0;
  // Sets one base with its reading from U on; Before and After: the
  // characters beside it (0 at the ends of the text).
  auto SetGroup = [&](const QString& B, const QString& R, QChar Before, QChar After) {
    const std::vector<int> BA = BaseFont.Advances(B), RA = RubyFont.Advances(R);
    const double BW = Sum(BA), RW = Sum(RA);
    TPlaced BaseP, RubyP;
    if (RW <= BW) {
      BaseP = Spread(B, BA, U, 0);
      RubyP = Spread(R, RA, U, (BW - RW) / std::max(1, Visible(R)));
      U += BW;
    } else {
      const double Extra = RW - BW;
      const double Left = IsKana(Before) ? std::min(RubyEm, Extra / 2) : 0;
      const double Right = IsKana(After) ? std::min(RubyEm, Extra / 2) : 0;
      const double Rest = Extra - Left - Right;
      BaseP = Spread(B, BA, U, Rest / std::max(1, Visible(B)));
      RubyP = Spread(R, RA, U - Left, 0);
      U += BW + Rest;
    }
    DrawPlaced(BaseP, DrawBase);
    DrawPlaced(RubyP, DrawRuby);
  };
  for (size_t S = 0; S < Segments.size(); ++S) {
    const detail::TRubySegment& Seg = Segments[S];
    if (Seg.Reading.isEmpty()) {
      const std::vector<int> A = BaseFont.Advances(Seg.Base);
      const TPlaced P = Spread(Seg.Base, A, U, 0);
      DrawPlaced(P, DrawBase);
      U = P.End;
      continue;
    }
    const QChar Before = S > 0 ? Segments[S - 1].Base.back() : QChar();
    const QChar After = S + 1 < Segments.size() ? Segments[S + 1].Base.front() : QChar();
    // A ruby base of its own: no reaching over the neighbour.
    const QChar BeforeKana = S > 0 && Segments[S - 1].Reading.isEmpty() ? Before : QChar();
    const QChar AfterKana =
        S + 1 < Segments.size() && Segments[S + 1].Reading.isEmpty() ? After : QChar();
    // Mono ruby: one reading a base character, separated by spaces.
    QStringList Parts =
        Seg.Reading.split(QRegularExpression(QStringLiteral("[ \\x{3000}]+")), Qt::SkipEmptyParts);
    if (Parts.size() > 1 && Parts.size() == Visible(Seg.Base)) {
      int From = 0;
      for (qsizetype K = 0; K < Parts.size(); ++K) {
        const int Units = Seg.Base[From].isHighSurrogate() && From + 1 < Seg.Base.size() ? 2 : 1;
        const QString Ch = Seg.Base.mid(From, Units);
        // Within the base, each reading stays over its own character.
        SetGroup(Ch, Parts[K], K == 0 ? BeforeKana : QChar(),
                 K + 1 == Parts.size() ? AfterKana : QChar());
        From += Units;
      }
    } else {
      SetGroup(Seg.Base, Parts.join(QString()), BeforeKana, AfterKana);
    }
  }
  return Start + int(std::lround(U));
}

int TCustomvzPrev::TextOutRuby(int X, int Y, const QString& Text) {
  return RubyOut(X, Y, Text, false);
}

int TCustomvzPrev::TextOutRubyTate(int X, int Y, const QString& Text) {
  return RubyOut(X, Y, Text, true);
}

}  // namespace vz

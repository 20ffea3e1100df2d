// Line-broken text: paragraphs flowed into a column with FitLine, the kinsoku
// steps (characters that may not begin or end a line) and the re-spreading of
// a line over its own gaps, drawn with an advance per character.
#include "preview/vzPrev.h"
#include "core/Finally.h"
#include "TextFlow.h"

#include <algorithm>
#include <cstdlib>

namespace vz {

namespace {

// Characters that may not begin a line (the fixed table).
constexpr char16_t kLineStartChars[] = {u')',   u']',   u'}',   u'.',   u',',   0xFF63, 0xFF09,
                                        0xFF3D, 0xFF5D, 0xFF0E, 0xFF0C, 0x300D, 0x3002, 0x3001};
// Characters that may not end a line (the fixed table).
constexpr char16_t kLineEndChars[] = {u'(', u'[', u'{', 0xFF62, 0xFF08, 0xFF3B, 0xFF5B, 0x300C};

// The Japanese rules add, to the fixed tables:
// closing brackets and quotes; hyphens; dividing punctuation; middle dots,
// colons and semicolons; full stops and commas; iteration marks; the prolonged
// sound mark; small kana; voiced sound marks.
constexpr char16_t kJapaneseLineStartChars[] = {
    0x2019, 0x201D, 0x3015, 0x3009, 0x300B, 0x300F, 0x3011, 0x3019, 0x3017, 0x301F, 0xFF60, 0x00BB,
    0x2010, 0x2013, 0x301C, 0x30A0, 0xFF5E, u'!',   u'?',   0xFF01, 0xFF1F, 0x203C, 0x2047, 0x2048,
    0x2049, u':',   u';',   0x30FB, 0xFF1A, 0xFF1B, 0xFF65, 0xFF61, 0xFF64, 0x3005, 0x303B, 0x309D,
    0x309E, 0x30FD, 0x30FE, 0x30FC, 0xFF70, 0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063, 0x3083,
    0x3085, 0x3087, 0x308E, 0x3095, 0x3096, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30C3, 0x30E3,
    0x30E5, 0x30E7, 0x30EE, 0x30F5, 0x30F6, 0xFF67, 0xFF68, 0xFF69, 0xFF6A, 0xFF6B, 0xFF6C, 0xFF6D,
    0xFF6E, 0xFF6F, 0x309B, 0x309C, 0xFF9E, 0xFF9F};
// Opening brackets and quotes.
constexpr char16_t kJapaneseLineEndChars[] = {0x2018, 0x201C, 0x3014, 0x3008, 0x300A, 0x300E,
                                              0x3010, 0x3018, 0x3016, 0x301D, 0xFF5F, 0x00AB};

template <size_t N>
bool In(const char16_t (&Table)[N], QChar C) {
  return std::find(std::begin(Table), std::end(Table), C.unicode()) != std::end(Table);
}

bool MayNotBeginLine(QChar C, TKinsokuRules Rules) {
  if (In(kLineStartChars, C)) return true;
  if (Rules != krJapanese) return false;
  // Small katakana for Ainu.
  return In(kJapaneseLineStartChars, C) || (C.unicode() >= 0x31F0 && C.unicode() <= 0x31FF);
}

bool MayNotEndLine(QChar C, TKinsokuRules Rules) {
  return In(kLineEndChars, C) || (Rules == krJapanese && In(kJapaneseLineEndChars, C));
}

// Dashes and leaders, which a line may not split when two of them meet.
bool IsInseparable(QChar C) {
  const char16_t U = C.unicode();
  return U == 0x2014 || U == 0x2015 || U == 0x2025 || U == 0x2026 || (U >= 0x3033 && U <= 0x3035);
}

// Spreads Adj drawing units over the first N advances: the quotient to each,
// then the remainder one unit at a time from the first.
void Respread(TDXArray& Dx, int N, int Adj) {
  const int Q = Adj / N;
  int R = Adj % N;
  for (int I = 0; I < N; ++I) Dx[size_t(I)] += Q;
  for (int I = 0; I < N && R != 0; ++I) {
    if (Adj > 0) {
      ++Dx[size_t(I)];
      --R;
    } else {
      --Dx[size_t(I)];
      ++R;
    }
  }
}

}  // namespace

void TCustomvzPrev::KinsokuPushOut(const QString& S, int& Count, QString& Moved,
                                   int KinsokuCnt) const {
  Moved.clear();
  if (S.isEmpty() || KinsokuCnt <= 0) return;
  int P = std::min<int>(Count, S.size());  // the characters kept
  while (P > 0 && Count - P < KinsokuCnt) {
    const QChar C = S[P - 1];
    // What follows C on the next line once it moves.
    const bool Joined =
        KinsokuRules() == krJapanese && P < S.size() && IsInseparable(C) && IsInseparable(S[P]);
    if (!MayNotEndLine(C, KinsokuRules()) && !Joined) break;
    --P;
  }
  // A line of nothing but such characters is drawn as it is: moving all of
  // it would bring the same text back on every row.
  if (P == 0) return;
  Moved = S.mid(P, Count - P);
  Count = P;
}

void TCustomvzPrev::KinsokuHang(const QString& Rest, int& Count, QString& Hung,
                                int KinsokuCnt) const {
  Hung.clear();
  if (Rest.isEmpty() || KinsokuCnt <= 0) return;
  int N = 0;
  while (N < Rest.size() && N < KinsokuCnt && MayNotBeginLine(Rest[N], KinsokuRules())) ++N;
  Hung = Rest.left(N);
  Count += N;
}

namespace detail {

TFlowText TFlowText::Mid(int From, int N) const {
  TFlowText R{Chars.mid(From, N), {}};
  if (!Runs.empty()) {
    const size_t B = size_t(std::clamp<qsizetype>(From, 0, Chars.size()));
    R.Runs.assign(Runs.begin() + qsizetype(B),
                  Runs.begin() + qsizetype(B + size_t(R.Chars.size())));
  }
  return R;
}

TFlowText TFlowText::operator+(const TFlowText& O) const {
  TFlowText R{Chars + O.Chars, {}};
  if (!Runs.empty() || !O.Runs.empty()) {
    R.Runs = Runs.empty() ? std::vector<QString>(size_t(Chars.size())) : Runs;
    if (O.Runs.empty()) R.Runs.resize(size_t(R.Chars.size()));
    else R.Runs.insert(R.Runs.end(), O.Runs.begin(), O.Runs.end());
  }
  return R;
}

QString TFlowText::Text() const {
  if (Runs.empty()) return Chars;
  QString R;
  for (int I = 0; I < Chars.size(); ++I) R += IsRun(I) ? Runs[size_t(I)] : QString(Chars[I]);
  return R;
}

int FlowParagraphs(TStringList& SL, int KinsokuCnt, const TFlowSteps& Steps,
                   const TPushOut& PushOut, const THang& Hang) {
  int Row = 0;
  // The paragraphs drawn whole leave the list together when the call ends
  // (one deletion however many there were).
  int Drawn = 0;
  TFinally DropDrawn([&] { SL.Delete(0, Drawn); });
  const int Paragraphs = SL.Count();
  while (Drawn < Paragraphs) {
    const QString Paragraph = SL[Drawn];
    if (Paragraph.isEmpty()) {
      if (Steps.Full(Row)) return Row;
      ++Row;
      ++Drawn;
      continue;
    }
    TFlowText S = Steps.Prepare ? Steps.Prepare(Paragraph) : TFlowText{Paragraph, {}};
    // The paragraph is walked by position: what is left of it is copied
    // only when the column is full.
    int Pos = 0;
    bool First = true;
    while (Pos < S.Chars.size()) {
      if (Steps.Full(Row)) {
        SL.SetStrings(Drawn, S.Mid(Pos).Text());
        return Row;
      }
      TDXArray Dx;
      int Offset = 0, Consumed = 0;
      int Count = Steps.Fit(S.Chars, Pos, First, Dx, Offset, Consumed);
      const int Fitted = Count;
      TFlowText Line;
      QString Moved, Hung;
      int Adj = 0, K = 0;
      // The line and the character after it.
      PushOut(S.Chars.mid(Pos, Count + 1), Count, Moved);
      if (!Moved.isEmpty()) {
        Adj = Steps.Width(Moved);
        Line = S.Mid(Pos, Count);
        Dx.resize(size_t(Count));
        if (Consumed == Fitted) {
          Pos += Count;  // the moved characters begin the next line where they are
        } else {
          // Blanks after the moved characters are dropped all the same.
          S = S.Mid(Pos + Count, int(Moved.size())) + S.Mid(Pos + Consumed);
          Pos = 0;
        }
      } else {
        Line = S.Mid(Pos, Count);
        Hang(S.Chars.mid(Pos + Consumed, KinsokuCnt), Count, Hung);
        K = int(Hung.size());
        if (K > 0) {
          const int HungWidth = Steps.Width(Hung);
          Adj = -HungWidth;
          Line = Line + S.Mid(Pos + Consumed, K);
          Dx.resize(size_t(Count), HungWidth / K);
          Dx.back() = 0;
        }
        Pos += Consumed + K;
      }
      // A line that gave characters to the next one is widened by their
      // width, one that took hanging characters narrowed by theirs, both over
      // the gaps between the line's own characters.
      const int Gaps = Count - 1 - K;
      if (Count > 1 && Adj != 0 && Gaps >= 1) Respread(Dx, Gaps, Adj);
      Steps.Draw(Row, Line, Dx, Offset, First);
      ++Row;
      First = false;
    }
    ++Drawn;
  }
  return Row;
}

}  // namespace detail

int TCustomvzPrev::StringListOut(TStringList& SL, TFormatOptions Options, int Xl, int Xr, int Yt,
                                 int Yb, int RowH, int KinsokuCnt) {
  TCanvas* C = Canvas();
  if (!C || SL.Count() == 0) return Yt;
  const int Height = std::abs(Yb - Yt);
  const int Width = std::abs(Xr - Xl);
  auto RowY = [&](int Row) { return int(Yt + int64_t(Row) * RowH); };
  detail::TFlowSteps Steps;
  // A row is drawn while its top is within the height (so the last one may
  // reach one row below it).
  Steps.Full = [&](int Row) { return int64_t(Row) * RowH > Height; };
  Steps.Fit = [&](const QString& S, int Pos, bool, TDXArray& Dx, int& Offset, int& Consumed) {
    return FitLineAt(S, Pos, *C->Font(), Width, Options, Dx, Offset, Consumed);
  };
  Steps.Width = [&](const QString& Chars) { return C->TextWidth(Chars); };
  Steps.Draw = [&](int Row, const detail::TFlowText& Line, const TDXArray& Dx, int Offset, bool) {
    C->SetBkMode(TRANSPARENT);
    C->ExtTextOut(Xl + Offset, RowY(Row), 0, nullptr, Line.Chars, Dx.data());
  };
  return RowY(detail::FlowParagraphs(
      SL, KinsokuCnt, Steps,
      [&](const QString& S, int& Count, QString& Moved) {
        KinsokuPushOut(S, Count, Moved, KinsokuCnt);
      },
      [&](const QString& Rest, int& Count, QString& Hung) {
        KinsokuHang(Rest, Count, Hung, KinsokuCnt);
      }));
}

int TCustomvzPrev::TextOutFile(int Yt, int Xl, int Xr, int RowH, const QString& FileName) {
  TStringList Lines;
  Lines.LoadFromFile(FileName);
  if (Lines.Count() == 0) return Yt;
  return StringListOut(Lines, FormatBit(foJustify), Xl, Xr, Yt, PaperHeight() - BottomMargin(),
                       RowH, 2);
}

}  // namespace vz

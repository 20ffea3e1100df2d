#pragma once
// Paragraphs of Japanese business text for the flowed-text tests, and how
// they flow into a column: the lines, where each begins and the advance of
// every character, worked out from the advance widths in the font files'
// own metrics (IPAMincho is fixed pitch: 2048 of 2048 units for a full-width
// character, 1024 for a half-width one; IPAPMincho is proportional).
#include "PrevTestUtil.h"
#include "preview/TextUtils.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace vz::test {

// A bracket pushed to the next line, a full stop hung at the end of a line.
inline const char* const kWeather = "今日は晴れ、明日は「雨」の予報です。傘を持っていきましょう。";
// Two opening brackets at the end of a line.
inline const char* const kReport = "詳細は別添の資料（「売上報告」）をご覧ください。";
// A run of Latin letters and digits amid the Japanese.
inline const char* const kOrder =
    "注文番号ABC-12345の商品は、三日以内に発送いたします。お問い合わせは営業部までご連絡ください。";
// Small kana, dashes and leaders: where the two rule sets differ.
inline const char* const kTalk =
    "ちょっと待って、ジェットコースターに乗りたいの？　もちろんよ——でも、少しだけね……。";

inline QString U(const char* S) { return QString::fromUtf8(S); }
inline QStringList Paragraphs(std::initializer_list<const char*> L) {
  QStringList R;
  for (const char* S : L) R << U(S);
  return R;
}

// One drawn line: the top-left of its first character, its text and advances,
// in tenths of a millimetre.
struct TFlowLine {
  int X = 0, Y = 0;
  const char* Text = "";
  std::vector<int> Dx;
};

// All four paragraphs in IPAPMincho at a character height of 37 (10.5 pt),
// justified, kinsoku 2, into the column 100..700 from y 200 every 50.
constexpr int kDeviceXl = 100, kDeviceXr = 700, kDeviceYt = 200, kDeviceYb = 2800, kDeviceRowH = 50;
inline const std::vector<TFlowLine>& DeviceFlow() {
  static const std::vector<TFlowLine> Lines = {
      {100,
       200,
       "今日は晴れ、明日は「雨」の予報です。",
       {38, 38, 36, 38, 37, 20, 38, 38, 36, 21, 38, 20, 36, 38, 38, 35, 37, 18}},
      {100, 250, "傘を持っていきましょう。", {37, 30, 37, 30, 32, 35, 31, 30, 30, 27, 27, 18}},
      {100,
       300,
       "詳細は別添の資料（「売上報告」）をご",
       {38, 38, 37, 38, 38, 37, 38, 38, 20, 20, 39, 38, 38, 38, 20, 20, 31, 34}},
      {100, 350, "覧ください。", {37, 26, 34, 30, 35, 19}},
      {100, 400, "注文番号ABC-12345の商品は、三日", {38, 38, 38, 37, 26, 27, 27, 11, 22, 23,
                                                     23, 23, 24, 36, 38, 38, 37, 19, 38, 37}},
      {100,
       450,
       "以内に発送いたします。お問い合わせ",
       {38, 39, 34, 39, 38, 37, 35, 30, 32, 36, 20, 35, 38, 37, 39, 36, 37}},
      {100,
       500,
       "は営業部までご連絡ください。",
       {36, 37, 37, 37, 30, 34, 34, 37, 37, 26, 34, 30, 35, 19}},
      {100,
       550,
       "ちょっと待って、ジェットコースターに乗",
       {32, 28, 30, 30, 38, 31, 33, 19, 36, 32, 29, 26, 30, 35, 34, 31, 35, 34, 37}},
      {100,
       600,
       "りたいの？　もちろんよ——でも、少しだ",
       {27, 33, 36, 35, 26, 37, 30, 32, 31, 33, 30, 34, 33, 34, 30, 19, 37, 29, 34}},
      {100, 650, "けね……。", {33, 35, 37, 37, 19}},
  };
  return Lines;
}
constexpr int kDeviceFlowBottom = 700;

// The text lines of page 1, in page units.
inline std::vector<TShot> DrawnLines(TCustomvzPrev& P) {
  return TPageRecorder(*P.GetMetaImage(1), P.ViewWidth(), P.ViewHeight()).Of(TShot::Text);
}

inline ::testing::AssertionResult IsWhole(double V, int Want, const char* What, size_t Line) {
  if (std::abs(V - Want) <= 1e-3) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "line " << Line << ": " << What << " " << V << ", expected " << Want;
}

// The drawn lines are exactly Want: text, top-left and every advance.
inline ::testing::AssertionResult SameLines(const std::vector<TShot>& Got,
                                            const std::vector<TFlowLine>& Want) {
  if (Got.size() != Want.size()) {
    auto F = ::testing::AssertionFailure()
             << Got.size() << " lines drawn, " << Want.size() << " expected:";
    for (const TShot& S : Got) F << " [" << S.Chars.toStdString() << "]";
    return F;
  }
  for (size_t I = 0; I < Got.size(); ++I) {
    const TShot& G = Got[I];
    const TFlowLine& L = Want[I];
    if (G.Chars != U(L.Text))
      return ::testing::AssertionFailure()
             << "line " << I << ": [" << G.Chars.toStdString() << "], expected [" << L.Text << "]";
    if (auto R = IsWhole(G.Box.left(), L.X, "x", I); !R) return R;
    if (auto R = IsWhole(G.Box.top(), L.Y, "y", I); !R) return R;
    if (G.Advances.size() != L.Dx.size())
      return ::testing::AssertionFailure()
             << "line " << I << ": " << G.Advances.size() << " advances";
    for (size_t J = 0; J < L.Dx.size(); ++J)
      if (auto R = IsWhole(G.Advances[J], L.Dx[J], "advance", I); !R)
        return R << " (character " << J << ")";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace vz::test

/*
 * Checks the measuring side of the text layer against numbers taken from the font files
 * themselves. Expected values are computed from raw tables or from QRawFont, scaled to the
 * requested size and rounded, then compared with what a TCanvas reports for the selected font.
 * Most canvases here have no image behind them, since nothing is drawn. The sizes matter: a
 * negative height sets the em, a positive one the whole cell, and ReferenceEm is large enough for
 * advances to be compared almost unrounded.
 */
#include "text/TextEngine.h"
#include "TextTestUtil.h"

#include <QRawFont>
#include <cmath>
#include <gtest/gtest.h>

using namespace vz;
using namespace vz::text;
using namespace vz::testutil;

namespace {

// Values read straight from the font file's tables.
struct TTables {
  // In font design units; multiply by the em size and divide by Upem to get logical units.
  int Upem = 0, WinAscent = 0, WinDescent = 0, AvgWidth = 0;
};
// Font tables are big-endian. The casts stop a byte of 0x80 or more from being sign-extended: 0x08
// 0x00 gives 2048. Off + 1 must lie inside the table.
int BE16(const QByteArray& T, int Off) { return (uint8_t(T[Off]) << 8) | uint8_t(T[Off + 1]); }
TTables ReadTables(const QString& File) {
  // The size of 12 has no influence, as the tables are read unscaled.
  const QRawFont Raw(File, 12);
  const QByteArray Head = Raw.fontTable("head"), Os2 = Raw.fontTable("OS/2");
  TTables T;
  T.Upem = BE16(Head, 18);
  // The average width is a signed field, unlike the ascent and descent below.
  T.AvgWidth = int16_t(BE16(Os2, 2));
  T.WinAscent = BE16(Os2, 74);
  T.WinDescent = BE16(Os2, 76);
  return T;
}

}  // namespace

TEST(TextMetrics, PGothicAtMinus37FollowsTheFaceTables) {
  const TResolvedFace R = ResolveFace(QStringLiteral("ＭＳ Ｐゴシック"));
  const TTables T = ReadTables(R.Face->FilePath());
  ASSERT_GT(T.Upem, 0);
  TCanvas C;
  SelectFont(C, LogFont(QStringLiteral("ＭＳ Ｐゴシック"), -37));
  TTextMetric TM;
  ASSERT_TRUE(C.GetTextMetrics(TM));
  // Ascent and descent are rounded separately and then added. With 32.4 and 5.4 the height is 32 +
  // 5 = 37, whereas rounding the sum would give 38.
  const int Ascent = int(std::lround(T.WinAscent * 37.0 / T.Upem));
  const int Descent = int(std::lround(T.WinDescent * 37.0 / T.Upem));
  EXPECT_EQ(TM.tmAscent, Ascent);
  EXPECT_EQ(TM.tmDescent, Descent);
  EXPECT_EQ(TM.tmHeight, Ascent + Descent);
  EXPECT_EQ(TM.tmInternalLeading, Ascent + Descent - 37);
  EXPECT_EQ(TM.tmAveCharWidth, int(std::lround(T.AvgWidth * 37.0 / T.Upem)));
  EXPECT_EQ(TM.tmOverhang, 0);
  EXPECT_EQ(C.TextHeight(QStringLiteral("Hg")), TM.tmHeight);
}

TEST(TextMetrics, PositiveHeightIsTheCellHeight) {
  const TTables T = ReadTables(ResolveFace(QStringLiteral("Arial")).Face->FilePath());
  TCanvas C;
  SelectFont(C, LogFont(QStringLiteral("Arial"), 100));
  TTextMetric TM;
  C.GetTextMetrics(TM);
  EXPECT_EQ(TM.tmHeight, 100);
  EXPECT_EQ(TM.tmAscent + TM.tmDescent, 100);
  // The em is the cell less the internal leading.
  const double Em = 100.0 * T.Upem / (T.WinAscent + T.WinDescent);
  EXPECT_EQ(TM.tmInternalLeading, 100 - int(std::lround(Em)));
  EXPECT_GT(TM.tmInternalLeading, 0);
}

TEST(TextMetrics, AdvancesAtTheReferenceEmComeFromTheDesignWidths) {
  // The Gothic face is monospaced: half-width letters take half an em,
  // kana and kanji a whole one.
  TCanvas Screen;
  SelectFont(Screen, LogFont(QStringLiteral("ＭＳ ゴシック"), -ReferenceEm));
  int W[3] = {};
  ASSERT_TRUE(Screen.GetCharWidth(u'A', u'C', W));
  EXPECT_EQ(W[0], 2048);
  EXPECT_EQ(W[2], 2048);
  int Kana = 0;
  Screen.GetCharWidth(u'あ', u'あ', &Kana);
  EXPECT_EQ(Kana, 4096);
  // The reference functions ignore the height of the font passed in: asked at -37, they still
  // answer for an em of 4096.
  EXPECT_EQ(ReferenceAdvances(LogFont(QStringLiteral("ＭＳ ゴシック"), -37), QStringLiteral("Aあ")),
            (std::vector<int>{2048, 4096}));
  EXPECT_EQ(ReferenceOverhang(LogFont(QStringLiteral("ＭＳ ゴシック"), -37)), 0);

  // A proportional face: advances at 4096 match the unhinted advances of
  // the same file at that size, and A + B + C is the advance.
  const TLogFont Arial = LogFont(QStringLiteral("Arial"), -ReferenceEm);
  SelectFont(Screen, Arial);
  const QRawFont Raw(ResolveFace(Arial).Face->FilePath(), ReferenceEm, QFont::PreferNoHinting);
  const QString Letters = QStringLiteral("AWil.");
  const auto Glyphs = Raw.glyphIndexesForString(Letters);
  const auto Adv = Raw.advancesForGlyphIndexes(Glyphs, QRawFont::UseDesignMetrics);
  for (int I = 0; I < Letters.size(); ++I) {
    int Width = 0;
    TABC Abc;
    Screen.GetCharWidth(Letters[I].unicode(), Letters[I].unicode(), &Width);
    Screen.GetCharABCWidths(Letters[I].unicode(), Letters[I].unicode(), &Abc);
    EXPECT_NEAR(Width, Adv[I].x(), 1.0) << I;
    // The cast keeps the sum signed, since A and C can be negative where a glyph reaches beyond
    // its advance.
    EXPECT_EQ(Abc.abcA + int(Abc.abcB) + Abc.abcC, Width) << I;
  }
}

TEST(TextMetrics, CondensedFontMeasures67Percent) {
  const QString Face = QStringLiteral("ＭＳ Ｐゴシック");
  TCanvas C;
  SelectFont(C, LogFont(Face, -370));
  TTextMetric Natural;
  C.GetTextMetrics(Natural);
  const QString Text = QStringLiteral("株式会社ア");
  int NaturalW[5];
  for (int I = 0; I < 5; ++I) NaturalW[I] = C.TextWidth(Text.mid(I, 1));
  // A font's width field asks for an average character width, and the ratio to the natural average
  // scales each advance. An average of 200 would give 134 here. Rounding makes the ratio slightly
  // different from 0.67, hence the tolerance of one unit.
  const int Width67 = int(std::lround(Natural.tmAveCharWidth * 0.67));

  SelectFont(C, LogFont(Face, -370, Width67));
  TTextMetric Condensed;
  C.GetTextMetrics(Condensed);
  EXPECT_EQ(Condensed.tmAveCharWidth, Width67);
  EXPECT_EQ(Condensed.tmHeight, Natural.tmHeight);  // only the width changes
  int Sum = 0;
  for (int I = 0; I < 5; ++I) {
    const int W = C.TextWidth(Text.mid(I, 1));
    EXPECT_NEAR(W, NaturalW[I] * 0.67, 1.0) << I;
    Sum += W;
  }
  EXPECT_EQ(C.TextWidth(Text), Sum);  // a string is the sum of its characters

  // Widened as well: 150 %.
  SelectFont(C, LogFont(Face, -370, int(std::lround(Natural.tmAveCharWidth * 1.5))));
  EXPECT_NEAR(C.TextWidth(QStringLiteral("株")), NaturalW[0] * 1.5, 1.0);
}

TEST(TextMetrics, KerningPairsOfAFace) {
  TCanvas C;
  SelectFont(C, LogFont(QStringLiteral("Arial"), -ReferenceEm));
  const auto Pairs = C.GetKerningPairs();
  // Returns a pointer into Pairs. That list is a local copy, so AV stays valid after another font
  // is selected below.
  auto Find = [&](char16_t A, char16_t B) -> const TKerningPair* {
    for (const auto& P : Pairs)
      if (P.wFirst == A && P.wSecond == B) return &P;
    return nullptr;
  };
  const TKerningPair* AV = Find(u'A', u'V');
  ASSERT_NE(AV, nullptr);
  EXPECT_LT(AV->iKernAmount, 0);
  EXPECT_EQ(Find(u'H', u'H'), nullptr);
  EXPECT_EQ(ReferenceKerningPairs(C.Font()->Handle()).size(), Pairs.size());
  // Scaled with the font height.
  SelectFont(C, LogFont(QStringLiteral("Arial"), -ReferenceEm / 2));
  // Without this flag an empty list, or one lacking the pair, would pass the loop unnoticed.
  bool Found = false;
  for (const auto& P : C.GetKerningPairs())
    if (P.wFirst == u'A' && P.wSecond == u'V') {
      Found = true;
      EXPECT_NEAR(P.iKernAmount, AV->iKernAmount / 2.0, 1.0);
    }
  EXPECT_TRUE(Found);
}

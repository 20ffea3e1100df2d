#include "text/TextEngine.h"
#include "TextTestUtil.h"

#include <gtest/gtest.h>

using namespace vz;
using namespace vz::text;
using namespace vz::testutil;

namespace {
const QString kVMincho = QStringLiteral("@ＭＳ 明朝");
}

TEST(VerticalText, PunctuationTakesVerticalFormsAndLatinLiesSideways) {
  const QString Text = QStringLiteral("「東京、ヨコ。」AB");
  const TScaledFont V(LogFont(kVMincho, -40, 0, 2700));
  const TScaledFont H(LogFont(QStringLiteral("ＭＳ 明朝"), -40));
  const auto VS = V.Layout(Text), HS = H.Layout(Text);
  ASSERT_EQ(VS.size(), size_t(Text.size()));
  for (int I = 0; I < Text.size(); ++I) {
    const char16_t C = Text[I].unicode();
    const bool Turns = QStringLiteral("「、。」ー").contains(QChar(C));
    const bool Latin = C < 0x80;
    EXPECT_EQ(VS[size_t(I)].Upright, !Latin) << I;
    if (Turns) EXPECT_NE(VS[size_t(I)].Glyph, HS[size_t(I)].Glyph) << I;
    else EXPECT_EQ(VS[size_t(I)].Glyph, HS[size_t(I)].Glyph) << I;
    // The character's own glyph is kept beside a vertical form (for its text in a PDF).
    EXPECT_EQ(VS[size_t(I)].TextGlyph, Turns ? HS[size_t(I)].Glyph : 0u) << I;
  }
  // The long vowel mark turns too.
  EXPECT_NE(V.Layout(QStringLiteral("ー"))[0].Glyph, H.Layout(QStringLiteral("ー"))[0].Glyph);
}

TEST(VerticalText, RunGoesDownAndItsExtentIsItsDrawnLength) {
  const QString Text = QStringLiteral("■■■■■");
  QImage Img = WhiteImage(200, 300);
  int W = 0, H = 0;
  constexpr int X = 120, Y = 40;
  {
    TCanvas C(&Img);
    SelectFont(C, LogFont(kVMincho, -30, 0, 2700));
    C.SetBkMode(TRANSPARENT);
    W = C.TextWidth(Text);
    H = C.TextHeight(Text);
    C.TextOut(X, Y, Text);
  }
  EXPECT_EQ(W, 150);  // measured along the run
  const QRect Ink = InkBox(Img);
  ASSERT_FALSE(Ink.isNull());
  // Down from Y by the extent (less the small margins of the squares), in
  // the column left of X whose middle is half a cell height from X.
  EXPECT_NEAR(Ink.top(), Y, 4);
  EXPECT_NEAR(Ink.bottom() + 1, Y + W, 4);
  EXPECT_LE(Ink.right(), X);
  EXPECT_GE(Ink.left(), X - H);
  EXPECT_NEAR((Ink.left() + Ink.right() + 1) / 2.0, X - H / 2.0, 3.0);
}

TEST(VerticalText, GlyphsStandOrLieByKind) {
  // The long vowel mark stands in its vertical form (a vertical stroke), as
  // does the hyphen lying sideways; the upright kanji keeps its shape.
  auto InkOf = [](const QString& Face, const QString& Text, int Esc) {
    QImage Img = WhiteImage(200, 200);
    {
      TCanvas C(&Img);
      SelectFont(C, LogFont(Face, -60, 0, Esc));
      C.SetBkMode(TRANSPARENT);
      C.TextOut(130, 40, Text);
    }
    return InkBox(Img);
  };
  const QRect HBar = InkOf(QStringLiteral("ＭＳ 明朝"), QStringLiteral("ー"), 0);
  const QRect VBar = InkOf(kVMincho, QStringLiteral("ー"), 2700);
  const QRect VHyphen = InkOf(kVMincho, QStringLiteral("-"), 2700);
  EXPECT_GT(HBar.width(), 3 * HBar.height());
  EXPECT_GT(VBar.height(), 3 * VBar.width());
  EXPECT_GT(VHyphen.height(), 2 * VHyphen.width());
}

TEST(VerticalText, CondensedVerticalRunIsShorter) {
  // A derived width shortens a vertical run along the run, as the justified
  // vertical text relies on.
  const TScaledFont Natural(LogFont(kVMincho, -100, 0, 2700));
  const int Ave = Natural.TextMetric().tmAveCharWidth;
  const TScaledFont Condensed(LogFont(kVMincho, -100, int(std::lround(Ave * 0.5)), 2700));
  const QString Text = QStringLiteral("東京都千代田区");
  EXPECT_NEAR(Condensed.TextWidth(Text), Natural.TextWidth(Text) * 0.5, Text.size());
}

// Vertical text is mostly laid out a character at a time, and such short
// layouts are kept: each comes back as shaped for its own face.
TEST(VerticalText, ShortLayoutsMatchTheirRunInEachFace) {
  const QString Text = QStringLiteral("東京、ー「Aあ」");
  const TScaledFont Mincho(LogFont(kVMincho, -40, 0, 2700));
  const TScaledFont Gothic(LogFont(QStringLiteral("@ＭＳ ゴシック"), -40, 0, 2700));
  for (int Pass = 0; Pass < 2; ++Pass) {
    for (const TScaledFont* F : {&Mincho, &Gothic}) {
      const auto Run = F->Layout(Text);
      for (int I = 0; I < Text.size(); ++I) {
        const auto One = F->Layout(Text.mid(I, 1));
        ASSERT_EQ(One.size(), 1u);
        const TGlyphSlot& S = Run[size_t(I)];
        EXPECT_EQ(One[0].Face, S.Face) << I;
        EXPECT_EQ(One[0].Glyph, S.Glyph) << I;
        EXPECT_EQ(One[0].TextGlyph, S.TextGlyph) << I;
        EXPECT_EQ(One[0].Upright, S.Upright) << I;
        EXPECT_DOUBLE_EQ(One[0].Advance, S.Advance) << I;
        EXPECT_DOUBLE_EQ(One[0].XOffset, S.XOffset) << I;
        EXPECT_DOUBLE_EQ(One[0].YOffset, S.YOffset) << I;
      }
    }
  }
  EXPECT_NE(Mincho.Layout(QStringLiteral("東"))[0].Face,
            Gothic.Layout(QStringLiteral("東"))[0].Face);
}

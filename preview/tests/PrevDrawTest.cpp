// The drawing interface: tool rules, shapes and the anchored and boxed texts,
// checked in the recorded picture and in a rendering at one pixel per 0.1 mm.
#include "PrevTestUtil.h"

#include <gtest/gtest.h>
#include <cmath>

namespace vz {
namespace {

using test::AnyInk;
using test::InkBox;
using test::Px;
using test::RenderPage;
using test::TPageRecorder;
using test::TShot;
using test::TTestPrev;

// Page size in tenths of a millimetre. The recorder and the renderer are given the same numbers,
// so a drawing coordinate can be used unchanged as a recorded position or a pixel.
constexpr int W = 2100, H = 2970;

class Drawing : public ::testing::Test {
protected:
  void SetUp() override {
    P = std::make_unique<TTestPrev>(nullptr);
    // The last four values bound the printable area: x 43 to 2058 and y 43 to 2928. Shapes meant
    // to show up in a test must lie inside it, because drawing is clipped there.
    P->UseStoredPaper(W, H, 43, 43, 2058, 2928);
    P->BeginDoc();
  }
  // Ends the document and returns what page 1 holds, background left out.
  std::vector<TShot> Finish() {
    P->EndDoc();
    // A fill at least W - 1 = 2099 wide counts as the page background and is dropped. A test that
    // fills the full page width itself would lose that shot here too.
    std::vector<TShot> R;
    for (const TShot& S : TPageRecorder(*P->GetMetaImage(1), W, H).Shots)
      if (!(S.Kind == TShot::Fill && S.Box.width() >= W - 1)) R.push_back(S);
    return R;
  }
  QImage Rendered() {
    // Ends the document only while a canvas is still open, so a test may call Finish() first and
    // then look at the same page as pixels.
    if (P->Canvas()) P->EndDoc();
    return RenderPage(*P->GetMetaImage(1), W, H);
  }
  std::unique_ptr<TTestPrev> P;
};

TEST_F(Drawing, FontSizeInPoints) {
  // A point is 254/72 tenths of a millimetre and the result is rounded: 10.5 gives 37.04, so 37;
  // 20 gives 70.56, so 71; 9 gives 31.75, so 32. The negative sign marks an em height rather than
  // a cell height.
  const std::pair<double, int> Cases[] = {{10.5, -37}, {12, -42}, {20, -71}, {0, 0}, {9, -32}};
  for (auto [Points, Height] : Cases) {
    P->FontSize(Points);
    EXPECT_EQ(P->Canvas()->Font()->Height(), Height) << Points;
  }
  P->FontHeight(55);
  EXPECT_EQ(P->Canvas()->Font()->Height(), 55);
  TFont F;
  // The assigned font has its own resolution, yet its height of -50 must arrive on the canvas as
  // it is, not rescaled from 96 dpi.
  F.SetPixelsPerInch(96);
  F.SetHeight(-50);
  F.SetName(QStringLiteral("IPAGothic"));
  P->FontAssign(&F);
  EXPECT_EQ(P->Canvas()->Font()->Height(), -50);
  EXPECT_EQ(P->Canvas()->Font()->Name(), QStringLiteral("IPAGothic"));
}

struct PenCase {
  const char* Name;
  int StartWidth;
  TPenStyle StartStyle;
  bool SetStyleLast;  // LineStyle after the width, else LineWidth after the style
  int Width;
  TPenStyle Style;
  int WantWidth;
};

// Only psDot and psDash turn a width of 1 into 0. psDashDot and psSolid keep 1, and widths of 2 or
// 3 stay as given whatever the style.
const PenCase PenCases[] = {
    {"dot_on_width_1", 1, psSolid, true, 1, psDot, 0},
    {"dash_on_width_1", 1, psSolid, true, 1, psDash, 0},
    {"dot_on_width_3", 3, psSolid, true, 3, psDot, 3},
    {"dashdot_on_width_1", 1, psSolid, true, 1, psDashDot, 1},
    {"width_1_while_dash", 0, psDash, false, 1, psDash, 0},
    {"width_1_while_dot", 0, psDot, false, 1, psDot, 0},
    {"width_1_while_solid", 0, psSolid, false, 1, psSolid, 1},
    {"width_1_while_dashdot", 0, psDashDot, false, 1, psDashDot, 1},
    {"width_2_while_dot", 0, psDot, false, 2, psDot, 2},
};

class PenRules : public Drawing, public ::testing::WithParamInterface<PenCase> {};

TEST_P(PenRules, StyledLinesNeverHaveWidthOne) {
  const PenCase& C = GetParam();
  // The starting state goes straight to the pen, past the operations under test, so that the rule
  // has not been applied yet.
  P->Canvas()->Pen()->SetWidth(C.StartWidth);
  P->Canvas()->Pen()->SetStyle(C.StartStyle);
  // Both orders matter. With the style last, LineStyle(psDot) has to lower a width of 1 that is
  // already set; with the width last, LineWidth(1) has to notice the style already there and store
  // 0.
  if (C.SetStyleLast) {
    P->LineWidth(C.Width);
    P->LineStyle(C.Style);
  } else {
    P->LineStyle(C.Style);
    P->LineWidth(C.Width);
  }
  EXPECT_EQ(P->Canvas()->Pen()->Width(), C.WantWidth);
  EXPECT_EQ(P->Canvas()->Pen()->Style(), C.Style);
  // PenStyle/PenWidth are the same operations.
  P->Canvas()->Pen()->SetStyle(psSolid);
  // Puts the starting state back, otherwise the second pair of calls would begin with the result
  // of the first and could pass without doing anything.
  P->Canvas()->Pen()->SetWidth(C.StartWidth);
  P->Canvas()->Pen()->SetStyle(C.StartStyle);
  if (C.SetStyleLast) {
    P->PenWidth(C.Width);
    P->PenStyle(C.Style);
  } else {
    P->PenStyle(C.Style);
    P->PenWidth(C.Width);
  }
  EXPECT_EQ(P->Canvas()->Pen()->Width(), C.WantWidth);
}

// The case names become part of the test names, so they must be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PenRules, ::testing::ValuesIn(PenCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(Drawing, LineTakesBothXFirst) {
  P->PenWidth(3);
  // The arguments are X1, X2, Y1, Y2, which makes this a horizontal line from (100, 200) to (500,
  // 200). Taken as two x, y pairs it would be a slanted line from (100, 500) to (200, 200).
  P->Line(100, 500, 200, 200);
  const auto Shots = Finish();
  ASSERT_EQ(Shots.size(), 1u);
  ASSERT_EQ(Shots[0].Kind, TShot::Line);
  ASSERT_EQ(Shots[0].Points.size(), 2u);
  EXPECT_NEAR(Shots[0].Points[0].x(), 100, test::Tol);
  EXPECT_NEAR(Shots[0].Points[0].y(), 200, test::Tol);
  EXPECT_NEAR(Shots[0].Points[1].x(), 500, test::Tol);
  EXPECT_NEAR(Shots[0].Points[1].y(), 200, test::Tol);
  const QImage I = Rendered();
  EXPECT_NE(Px(I, 300, 200), clWhite);
  EXPECT_EQ(Px(I, 300, 210), clWhite);
  EXPECT_EQ(Px(I, 200, 300), clWhite);  // not the line (100, 200)-(500, 200) read as y values
}

TEST_F(Drawing, RectLineIsNeverFilled) {
  P->BrushColor(clRed);  // a solid brush
  P->RectLine(100, 500, 200, 400);
  P->Rectangle(600, 900, 200, 400);
  const auto Shots = Finish();
  ASSERT_EQ(Shots.size(), 2u);
  EXPECT_EQ(Shots[0].Kind, TShot::Line);
  // Five points are the four corners with the first one repeated, which closes the outline without
  // using a filled shape.
  EXPECT_EQ(Shots[0].Points.size(), 5u);
  EXPECT_EQ(Shots[1].Kind, TShot::Rectangle);
  const QImage I = Rendered();
  EXPECT_EQ(Px(I, 300, 300), clWhite);  // inside the outline
  EXPECT_NE(Px(I, 100, 300), clWhite);  // left side
  EXPECT_NE(Px(I, 300, 400), clWhite);  // bottom side
  EXPECT_EQ(Px(I, 750, 300), clRed);    // the rectangle is filled
}

TEST_F(Drawing, CircleAndEllipseBoxes) {
  // The size is a diameter, and half of it is rounded up on each side of the centre: 5 gives 3, so
  // 997 to 1003. For the ellipse, 7 gives 4 across and 4 gives 2 down.
  P->Circle(1000, 1000, 5);
  P->Ellipse(1500, 1000, 7, 4);
  P->Circle(500, 500, 100);
  const auto Shots = Finish();
  ASSERT_EQ(Shots.size(), 3u);
  EXPECT_TRUE(test::SameBox(Shots[0].Box, QRectF(QPointF(997, 997), QPointF(1003, 1003))));
  EXPECT_TRUE(test::SameBox(Shots[1].Box, QRectF(QPointF(1496, 998), QPointF(1504, 1002))));
  EXPECT_TRUE(test::SameBox(Shots[2].Box, QRectF(QPointF(450, 450), QPointF(550, 550))));
  EXPECT_FALSE(Shots[0].Bk.Opaque);  // transparent background mode
}

TEST_F(Drawing, BrushColorAfterTextFillsAgainUntilCleared) {
  // Text output leaves the brush clear. The shapes below therefore fill only if BrushColor makes
  // the brush solid again as well as changing its colour.
  P->TextOut(100, 100, QStringLiteral("Hg"));
  EXPECT_EQ(P->Canvas()->Brush()->Style(), bsClear);
  P->BrushColor(clBlue);
  P->Rectangle(100, 300, 300, 500);
  P->Circle(500, 400, 200);
  P->BrushStyle(bsClear);
  P->Rectangle(700, 900, 300, 500);
  P->FrameRect(1000, 1200, 300, 500);  // clear brush: nothing visible
  const QImage I = Rendered();
  EXPECT_EQ(Px(I, 200, 400), clBlue);
  EXPECT_EQ(Px(I, 500, 400), clBlue);
  EXPECT_EQ(Px(I, 800, 400), clWhite);
  // The window reaches 10 units beyond the frame on every side, so its edges are covered as well
  // as its inside.
  EXPECT_FALSE(AnyInk(I, 990, 290, 1210, 510));
}

TEST_F(Drawing, FillRectAndFrameRectUseTheBrush) {
  P->BrushColor(clRed);
  P->FillRect(100, 300, 100, 300);
  P->FrameRect(400, 600, 100, 300);
  const QImage I = Rendered();
  EXPECT_EQ(Px(I, 200, 200), clRed);
  EXPECT_EQ(Px(I, 100, 100), clRed);
  // No pen colour is set in this test; the red edge shows that the frame is drawn with the brush.
  EXPECT_EQ(Px(I, 400, 200), clRed);    // frame
  EXPECT_EQ(Px(I, 500, 200), clWhite);  // inside the frame
}

// ---- Anchored text ---------------------------------------------------------------------------

// A string of exactly Width units at the canvas font, built from characters
// whose advances add up to it; empty when none fits.
QString TextOfWidth(TCanvas* C, int Width) {
  const QString Alphabet = QStringLiteral("iljtfrIMWmwnoaeHgx0123456789");
  std::vector<int> Adv;
  // Characters are measured singly, so the search assumes that a string is as wide as the sum of
  // its characters. The caller measures the finished string again to confirm it.
  for (QChar Ch : Alphabet) Adv.push_back(C->TextWidth(QString(Ch)));
  // Breadth-first over sums: the shortest string reaching Width.
  std::vector<int> From(Width + 1, -2), By(Width + 1, -1);
  // In From, -2 means a sum not reached yet and -1 the empty start; any other value is the smaller
  // sum it was reached from. By holds the index of the character added in that step.
  From[0] = -1;
  // Sums are visited in rising order and only positive advances are added, so an entry is settled
  // before it is used, and the first way found to a sum is kept.
  for (int S = 0; S <= Width; ++S) {
    if (From[S] == -2) continue;
    for (size_t K = 0; K < Adv.size(); ++K) {
      const int T = S + Adv[K];
      if (Adv[K] > 0 && T <= Width && From[T] == -2) {
        From[T] = S;
        By[T] = int(K);
      }
    }
  }
  if (From[Width] == -2) return QString();
  QString R;
  // Walks back from Width to 0, one character per step, hence the prepending. The loop stops at 0
  // and never follows the -1 stored there.
  for (int S = Width; S > 0; S = From[S]) R.prepend(Alphabet[By[S]]);
  return R;
}

TEST_F(Drawing, CentredTextOfWidth101AndHeight37) {
  P->FontName(QStringLiteral("Arial"));
  P->FontHeight(37);  // a cell height of 37: "Hg" measures 37
  ASSERT_EQ(P->Canvas()->TextHeight(QStringLiteral("Hg")), 37);
  const QString Text = TextOfWidth(P->Canvas(), 101);
  ASSERT_FALSE(Text.isEmpty());
  ASSERT_EQ(P->Canvas()->TextWidth(Text), 101);
  // Half of an odd size is rounded up before it is subtracted: 1000 - 51 = 949 for the width of
  // 101, and 500 - 19 = 481 for the height of 37.
  P->TextOutCC(1000, 500, Text);
  // The comma expression ends the document before its page picture is fetched.
  const auto Texts = TPageRecorder(*(P->EndDoc(), P->GetMetaImage(1)), W, H).Of(TShot::Text);
  ASSERT_EQ(Texts.size(), 1u);
  EXPECT_NEAR(Texts[0].Box.left(), 949, test::Tol);
  EXPECT_NEAR(Texts[0].Box.top(), 481, test::Tol);
}

struct AnchorCase {
  const char* Name;
  void (TCustomvzPrev::*Op)(int, int, const QString&);
  int Horz, Vert;  // 0 left/top, 1 centre, 2 right/bottom
};

const AnchorCase AnchorCases[] = {
    {"TextOut", &TCustomvzPrev::TextOut, 0, 0},     {"TextOutLT", &TCustomvzPrev::TextOutLT, 0, 0},
    {"TextOutLC", &TCustomvzPrev::TextOutLC, 0, 1}, {"TextOutLB", &TCustomvzPrev::TextOutLB, 0, 2},
    {"TextOutCT", &TCustomvzPrev::TextOutCT, 1, 0}, {"TextOutCC", &TCustomvzPrev::TextOutCC, 1, 1},
    {"TextOutCB", &TCustomvzPrev::TextOutCB, 1, 2}, {"TextOutRT", &TCustomvzPrev::TextOutRT, 2, 0},
    {"TextOutRC", &TCustomvzPrev::TextOutRC, 2, 1}, {"TextOutRB", &TCustomvzPrev::TextOutRB, 2, 2},
};

class Anchors : public Drawing, public ::testing::WithParamInterface<AnchorCase> {};

TEST_P(Anchors, TheNamedPointOfTheCellLiesOnTheAnchor) {
  const AnchorCase& C = GetParam();
  constexpr int X = 1000, Y = 1000;
  P->FontSize(20);
  P->BrushColor(clYellow);  // made clear by the text operation
  const QString Text = QStringLiteral("Hg漢字");
  const int TW = P->Canvas()->TextWidth(Text);
  // The cell height comes from "Hg" and not from the text itself, so the vertical anchor does not
  // depend on which characters are drawn.
  const int TH = P->Canvas()->TextHeight(QStringLiteral("Hg"));
  (P.get()->*C.Op)(X, Y, Text);
  EXPECT_EQ(P->Canvas()->Brush()->Style(), bsClear);
  // Centring rounds the half up, as in the test with fixed numbers above: a width of 101 moves the
  // text 51 units to the left.
  const int Left = C.Horz == 0 ? X : C.Horz == 1 ? X - int(std::ceil(TW / 2.0)) : X - TW;
  const int Top = C.Vert == 0 ? Y : C.Vert == 1 ? Y - int(std::ceil(TH / 2.0)) : Y - TH;
  const auto Texts = TPageRecorder(*(P->EndDoc(), P->GetMetaImage(1)), W, H).Of(TShot::Text);
  ASSERT_EQ(Texts.size(), 1u);
  EXPECT_EQ(Texts[0].Chars, Text);
  EXPECT_NEAR(Texts[0].Box.left(), Left, test::Tol);
  EXPECT_NEAR(Texts[0].Box.top(), Top, test::Tol);
  // The ink stays inside the cell and shows the paper between the letters.
  const QImage I = Rendered();
  // The search window extends two cell sizes around the anchor, so ink that falls outside the
  // expected cell is found and fails the bounds below.
  const QRect Ink = InkBox(I, X - 2 * TW, Y - 2 * TH, X + 2 * TW, Y + 2 * TH);
  ASSERT_FALSE(Ink.isEmpty());
  EXPECT_GE(Ink.left(), Left - 2);
  EXPECT_LE(Ink.right(), Left + TW + 2);
  EXPECT_GE(Ink.top(), Top - 2);
  EXPECT_LE(Ink.bottom(), Top + TH + 2);
  EXPECT_EQ(Px(I, Left + 1, Top + 1), clWhite);
  // The brush was yellow before the call. A single yellow pixel among the ink would mean that the
  // cell background had been painted with it.
  for (int YY = Ink.top(); YY <= Ink.bottom(); ++YY)
    for (int XX = Ink.left(); XX <= Ink.right(); ++XX) ASSERT_NE(Px(I, XX, YY), clYellow);
}

INSTANTIATE_TEST_SUITE_P(Nine, Anchors, ::testing::ValuesIn(AnchorCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---- Boxed text -----------------------------------------------------------------------------------

struct BoxCase {
  const char* Name;
  void (TCustomvzPrev::*Op)(int, int, int, int, const QString&);
  int Horz, Vert;
};

const BoxCase BoxCases[] = {
    {"LT", &TCustomvzPrev::TextRectLT, 0, 0}, {"LC", &TCustomvzPrev::TextRectLC, 0, 1},
    {"LB", &TCustomvzPrev::TextRectLB, 0, 2}, {"CT", &TCustomvzPrev::TextRectCT, 1, 0},
    {"CC", &TCustomvzPrev::TextRectCC, 1, 1}, {"CB", &TCustomvzPrev::TextRectCB, 1, 2},
    {"RT", &TCustomvzPrev::TextRectRT, 2, 0}, {"RC", &TCustomvzPrev::TextRectRC, 2, 1},
    {"RB", &TCustomvzPrev::TextRectRB, 2, 2},
};

class Boxes : public Drawing, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(Boxes, TextSitsInTheBoxByItsAlignment) {
  const BoxCase& C = GetParam();
  // The operations take both x values first, then both y values, so this box is 1000 wide and 400
  // high.
  constexpr int X1 = 400, X2 = 1400, Y1 = 400, Y2 = 800;
  P->FontSize(20);
  const QString Text = QStringLiteral("Hg漢字\nxx");  // line breaks are not honoured
  const int TW = P->Canvas()->TextWidth(Text);
  const int TH = P->Canvas()->TextHeight(QStringLiteral("Hg"));
  (P.get()->*C.Op)(X1, X2, Y1, Y2, Text);
  const QImage I = Rendered();
  // The whole page is searched, not just the box, so stray ink anywhere widens the rectangle and
  // fails the test.
  const QRect Ink = InkBox(I, 0, 0, W, H);
  ASSERT_FALSE(Ink.isEmpty());
  EXPECT_LE(Ink.height(), TH + 2);  // one line
  // The centred position is a plain integer division: a width of 101 would give (1800 - 101) / 2 =
  // 849. The bounds below allow 4 units, which absorbs any difference in rounding.
  const int Left = C.Horz == 0 ? X1 : C.Horz == 1 ? (X1 + X2 - TW) / 2 : X2 - TW;
  const int Top = C.Vert == 0 ? Y1 : C.Vert == 1 ? (Y1 + Y2 - TH) / 2 : Y2 - TH;
  EXPECT_GE(Ink.left(), Left - 4);
  EXPECT_LE(Ink.right(), Left + TW + 4);
  EXPECT_GE(Ink.top(), Top - 4);
  EXPECT_LE(Ink.bottom(), Top + TH + 4);
}

INSTANTIATE_TEST_SUITE_P(Nine, Boxes, ::testing::ValuesIn(BoxCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(Drawing, CentredBoxedTextWiderThanItsBoxShowsTheMiddle) {
  P->FontSize(20);
  const QString Text = QStringLiteral("漢字漢字漢字漢字漢字漢字漢字漢字");
  // The text must be more than twice as wide as the 200-unit box, so that centring leaves over 100
  // units to cut at each side.
  ASSERT_GT(P->Canvas()->TextWidth(Text), 400);
  P->TextRectCC(800, 1000, 500, 700, Text);
  const QImage I = Rendered();
  const QRect Ink = InkBox(I, 0, 0, W, H);
  ASSERT_FALSE(Ink.isEmpty());
  EXPECT_GE(Ink.left(), 800);
  EXPECT_LE(Ink.right(), 999);
  EXPECT_LE(Ink.left(), 810);  // cut at both sides: ink up to the edges
  EXPECT_GE(Ink.right(), 990);
}

TEST_F(Drawing, ViewClipKeepsDrawingInsideThePrintableArea) {
  P->PenWidth(5);
  // A pen of 5 around y 20 stays well above the printable area, which begins at 43, so nothing of
  // this line may appear.
  P->Line(0, W, 20, 20);      // inside the unprintable top margin
  P->Line(0, W, 1000, 1000);  // crosses the left and right margins
  const QImage I = Rendered();
  EXPECT_FALSE(AnyInk(I, 0, 0, W, 40));
  EXPECT_NE(Px(I, 1000, 1000), clWhite);
  // x 20 lies left of the printable area (43) and x 2080 right of it (2058), while the line itself
  // was drawn across the full page width.
  EXPECT_EQ(Px(I, 20, 1000), clWhite);
  EXPECT_EQ(Px(I, 2080, 1000), clWhite);
}

}  // namespace
}  // namespace vz

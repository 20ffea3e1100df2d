// Justified, vertical, fitted and rotated text: the positions and derived
// fonts recorded in the page picture, compared with the integer steps of
// each operation, and renderings where the direction of a run matters.
#include "PdfTools.h"
#include "PrevTestUtil.h"

#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vz {
namespace {

using test::InkBox;
using test::RenderPage;
using test::RunTool;
using test::TPageRecorder;
using test::TShot;
using test::TTestPrev;

constexpr int W = 2100, H = 2970;
constexpr double Tol = 0.01;
const QString kMincho = QStringLiteral("ＭＳ 明朝");
// Four kanji of one em each: 300 units at a character height of 75.
const QString kFour = QStringLiteral("東京都庁");

class JustText : public ::testing::Test {
protected:
  void SetUp() override {
    P = std::make_unique<TTestPrev>(nullptr);
    P->UseStoredPaper(W, H, 43, 43, 2058, 2928);
    P->BeginDoc();
    P->FontName(kMincho);
    P->FontHeight(-75);
    TTextMetric TM;
    P->Canvas()->GetTextMetrics(TM);
    FAverage = TM.tmAveCharWidth;
  }
  std::vector<TShot> Texts() {
    if (P->Canvas()) P->EndDoc();
    return TPageRecorder(*P->GetMetaImage(1), W, H).Of(TShot::Text);
  }
  // The average character width of the font at a height of 75.
  int Average() const { return FAverage; }
  // The extent of one em-wide character in a font of average width Width.
  int EmAdvance(int Width, double Em = 75) {
    return int(std::lround(Em * Width / double(Average())));
  }
  std::unique_ptr<TTestPrev> P;
  int FAverage = 0;
};

// Where four characters of extent A start when spread over Length from Start.
std::vector<int> SpreadStarts(int Start, int Length, int A) {
  const int Spare = Length - 4 * A;
  int Pos = Start, Rest = Spare % 3;
  std::vector<int> Out;
  for (int I = 0; I < 4; ++I) {
    Out.push_back(Pos);
    const int Extra = Rest > 0 ? 1 : Rest < 0 ? -1 : 0;
    Pos += A + Spare / 3 + Extra;
    Rest -= Extra;
  }
  return Out;
}

// ---- TextRectJust
// ----------------------------------------------------------------------------------

struct JustCase {
  const char* Name;
  int X1, X2;
  int Percent;             // width of the derived font, percent of the average width
  std::vector<int> Lefts;  // empty: computed from the derived font's advances
};

const JustCase JustCases[] = {
    // 400 = 300 + 3 x 33 + 1: the leftover unit goes to the first gap.
    {"wider_box", 100, 500, 100, {100, 209, 317, 425}},
    {"reversed_box", 500, 100, 100, {100, 209, 317, 425}},
    // 90 %: not condensed, the characters close up by 10 each.
    {"ninety_percent", 100, 370, 100, {100, 165, 230, 295}},
    // 85 % of 300 is 255: exactly there no condensing, one unit less condenses.
    {"at_85_percent", 100, 355, 100, {100, 160, 220, 280}},
    {"below_85_percent", 100, 354, 85, {}},
    // 67 %: the derived font is 67 % of the average width.
    {"sixty_seven_percent", 100, 300, 67, {}},
    {"exact_width", 100, 400, 100, {100, 175, 250, 325}},
};

class Just : public JustText, public ::testing::WithParamInterface<JustCase> {};

TEST_P(Just, GapsAndDerivedWidth) {
  const JustCase& C = GetParam();
  ASSERT_EQ(P->Canvas()->TextWidth(kFour), 300);
  const TLogFont Before = P->Canvas()->Font()->Handle();
  const int Cy = P->Canvas()->TextExtent(kFour).cy;
  const int DerivedWidth = TCustomvzPrev::Roundoff(Average() * C.Percent / 100.0);
  P->BrushColor(clYellow);
  P->TextRectJust(C.X1, C.X2, 1000, 1101, kFour);
  EXPECT_TRUE(P->Canvas()->Font()->Handle() == Before) << "the canvas font is put back";
  EXPECT_EQ(P->Canvas()->Brush()->Style(), bsSolid) << "the brush is left alone";

  std::vector<int> Lefts = C.Lefts;
  if (Lefts.empty())
    Lefts = SpreadStarts(std::min(C.X1, C.X2), std::abs(C.X2 - C.X1), EmAdvance(DerivedWidth));
  const auto T = Texts();
  ASSERT_EQ(T.size(), 4u);
  const int Top = TCustomvzPrev::Roundoff(2101 / 2.0 - Cy / 2.0);
  for (int I = 0; I < 4; ++I) {
    EXPECT_EQ(T[size_t(I)].Chars, kFour.mid(I, 1));
    EXPECT_NEAR(T[size_t(I)].Box.left(), Lefts[size_t(I)], Tol) << I;
    EXPECT_NEAR(T[size_t(I)].Box.top(), Top, Tol) << I;
    EXPECT_EQ(T[size_t(I)].Font.lfWidth, DerivedWidth);
    EXPECT_EQ(T[size_t(I)].Font.lfQuality, ANTIALIASED_QUALITY);
  }
  // Transparent: the solid brush shows nowhere behind the characters.
  const QImage I = RenderPage(*P->GetMetaImage(1), W, H);
  for (int Y = 1000; Y < 1101; ++Y)
    for (int X = 90; X < 510; ++X) ASSERT_NE(test::Px(I, X, Y), clYellow) << X << ", " << Y;
}

INSTANTIATE_TEST_SUITE_P(Boxes, Just, ::testing::ValuesIn(JustCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(JustText, ShortTextsAreCentred) {
  P->TextRectJust(100, 500, 1000, 1100, QStringLiteral("東"));
  P->TextRectJustTate(1000, 1100, 100, 900, QString());
  P->TextRectJustTate(1200, 1300, 100, 900, QStringLiteral("京"));
  const int Cy = P->Canvas()->TextHeight(QStringLiteral("東"));
  const auto T = Texts();
  ASSERT_EQ(T.size(), 2u);                              // the empty text draws nothing
  EXPECT_NEAR(T[0].Box.left(), 300 - 37.5 - 0.5, Tol);  // TextRectCC: (400 - 75) / 2 rounded down
  EXPECT_NEAR(T[0].Box.top(), 1000 + std::floor((100 - Cy) / 2.0), Tol);
  EXPECT_EQ(T[1].Font.lfEscapement, 0);  // not turned
  EXPECT_EQ(T[1].Chars, QStringLiteral("京"));
}

// ---- TextRectJustTate
// -----------------------------------------------------------------------------

struct TateCase {
  const char* Name;
  int Y1, Y2;
  int Percent;
  std::vector<int> Tops;  // empty: computed
};

const TateCase TateCases[] = {
    // 500 = 300 + 3 x 66 + 2.
    {"downward_box", 500, 1000, 100, {500, 642, 784, 925}},
    // Y2 above Y1: still from Y1 downward over |Y2 - Y1|.
    {"upward_box", 1000, 500, 100, {1000, 1142, 1284, 1425}},
    // 250 / 300 = 83.3 %: rounded up to 84 (half away from zero would give 83).
    {"condensed_rounded_up", 500, 750, 84, {}},
};

class Tate : public JustText, public ::testing::WithParamInterface<TateCase> {};

TEST_P(Tate, RunsDownFromY1InTheVerticalForm) {
  const TateCase& C = GetParam();
  const TLogFont Before = P->Canvas()->Font()->Handle();
  const int Cy = P->Canvas()->TextExtent(kFour).cy;
  const int DerivedWidth = TCustomvzPrev::Roundoff(Average() * C.Percent / 100.0);
  P->TextRectJustTate(1000, 1201, C.Y1, C.Y2, kFour);
  EXPECT_TRUE(P->Canvas()->Font()->Handle() == Before);

  std::vector<int> Tops = C.Tops;
  if (Tops.empty()) Tops = SpreadStarts(C.Y1, std::abs(C.Y2 - C.Y1), EmAdvance(DerivedWidth));
  const auto T = Texts();
  ASSERT_EQ(T.size(), 4u);
  const int Left = TCustomvzPrev::Roundoff(2201 / 2.0 + Cy / 2.0);
  for (int I = 0; I < 4; ++I) {
    EXPECT_NEAR(T[size_t(I)].Box.left(), Left, Tol) << I;
    EXPECT_NEAR(T[size_t(I)].Box.top(), Tops[size_t(I)], Tol) << I;
    EXPECT_EQ(T[size_t(I)].Font.FaceName(), QStringLiteral("@") + kMincho);
    EXPECT_EQ(T[size_t(I)].Font.lfEscapement, 2700);
    EXPECT_EQ(T[size_t(I)].Font.lfWidth, DerivedWidth);
  }
}

INSTANTIATE_TEST_SUITE_P(Boxes, Tate, ::testing::ValuesIn(TateCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(JustText, VerticalRunStandsInTheColumnOfTheBox) {
  P->TextRectJustTate(1000, 1200, 500, 1000, QStringLiteral("■■■■"));
  const QImage I = RenderPage(*(P->EndDoc(), P->GetMetaImage(1)), W, H);
  const QRect Ink = InkBox(I, 0, 0, W, H);
  ASSERT_FALSE(Ink.isEmpty());
  // Four squares from the top to the bottom of the box, centred on its middle line.
  EXPECT_NEAR(Ink.top(), 500, 10);
  EXPECT_NEAR(Ink.bottom() + 1, 1000, 10);
  EXPECT_NEAR((Ink.left() + Ink.right() + 1) / 2.0, 1100, 6);
  EXPECT_LT(Ink.width(), 90);
}

TEST_F(JustText, FaceNamesBeyondThirtyCharactersAreCutForTheVerticalForm) {
  const QString Long = QStringLiteral("IPAMincho Extended Vertical Face Name");
  ASSERT_GT(Long.size(), 31);
  P->FontName(Long);
  P->TextRectJustTate(1000, 1200, 500, 1000, kFour);
  const auto T = Texts();
  ASSERT_EQ(T.size(), 4u);
  EXPECT_EQ(T[0].Font.FaceName(), QStringLiteral("@") + Long.left(30));
  EXPECT_EQ(T[0].Font.FaceName().size(), LF_FACESIZE - 1);
}

TEST_F(JustText, DerivedFontIsPutBackWhenSelectingItFails) {
  const TLogFont Before = P->Canvas()->Font()->Handle();
  P->Canvas()->Font()->OnChange = [](TFont* F) {
    if (F->Handle().lfEscapement != 0 || F->Handle().lfWidth != 0)
      throw std::runtime_error("no such font");
  };
  EXPECT_THROW(P->TextRectJust(100, 200, 100, 200, kFour), std::runtime_error);
  EXPECT_THROW(P->TextRectJustTate(100, 200, 100, 200, kFour), std::runtime_error);
  EXPECT_THROW(P->TextSpecial(100, 200, 90, 100, kFour), std::runtime_error);
  P->Canvas()->Font()->OnChange = nullptr;
  EXPECT_TRUE(P->Canvas()->Font()->Handle() == Before);
  EXPECT_TRUE(Texts().empty());
}

// ---- TextRectFit
// --------------------------------------------------------------------------------------

struct FitCase {
  const char* Name;
  int X1, X2, Cnt;
  const char* Text;
  std::vector<int> Centres;  // x of each character's centre
};

const FitCase FitCases[] = {
    // Shorter than the grid: the last cells.
    {"short_text", 100, 800, 7, "123", {550, 650, 750}},
    // Longer: from the first cell on, past X2.
    {"long_text", 100, 400, 3, "12345", {150, 250, 350, 450, 550}},
    // Cells of 250.5 and 125.5 go to the even neighbour.
    {"half_cell_down", 100, 601, 2, "AB", {225, 475}},
    {"half_cell_up", 100, 602, 4, "ABCD", {163, 289, 415, 541}},
    // X1 as given, also when it is the right edge.
    {"reversed", 800, 100, 7, "1", {1450}},
    {"no_cells", 100, 800, 0, "123", {}},
    {"negative_count", 100, 800, -2, "123", {}},
};

class Fit : public JustText, public ::testing::WithParamInterface<FitCase> {};

TEST_P(Fit, OneCharacterPerCell) {
  const FitCase& C = GetParam();
  const QString Text = QString::fromUtf8(C.Text);
  const int Hg = P->Canvas()->TextHeight(QStringLiteral("Hg"));
  std::vector<int> Widths;
  for (QChar Ch : Text) Widths.push_back(P->Canvas()->TextWidth(QString(Ch)));
  P->TextRectFit(C.X1, C.X2, 1000, 1101, C.Cnt, Text);
  const auto T = Texts();
  ASSERT_EQ(T.size(), C.Centres.size());
  const int Yc = 1051;  // (1000 + 1101) / 2 rounded half away from zero
  for (size_t I = 0; I < T.size(); ++I) {
    EXPECT_EQ(T[I].Chars, Text.mid(int(I), 1));
    EXPECT_NEAR(T[I].Box.left(), C.Centres[I] - std::ceil(Widths[I] / 2.0), Tol) << I;
    EXPECT_NEAR(T[I].Box.top(), Yc - std::ceil(Hg / 2.0), Tol) << I;
  }
}

INSTANTIATE_TEST_SUITE_P(Grids, Fit, ::testing::ValuesIn(FitCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---- TextSpecial
// ------------------------------------------------------------------------------------

struct SpecialCase {
  const char* Name;
  int R, V;
};

const SpecialCase SpecialCases[] = {
    {"r0_v50", 0, 50},     {"r0_v150", 0, 150},   {"r90_v50", 90, 50},
    {"r90_v150", 90, 150}, {"r270_v50", 270, 50}, {"r270_v150", 270, 150},
};

class Special : public JustText, public ::testing::WithParamInterface<SpecialCase> {};

TEST_P(Special, TurnedAndScaledRun) {
  const SpecialCase& C = GetParam();
  constexpr int X = 1000, Y = 1500;
  const QString Text = QStringLiteral("■■■■");
  const TLogFont Before = P->Canvas()->Font()->Handle();
  const int Natural = P->Canvas()->TextWidth(Text);
  const int Cell = P->Canvas()->TextHeight(Text);
  const int DerivedWidth = TCustomvzPrev::Roundoff(C.V * Average() / 100.0);
  P->BrushColor(clYellow);
  P->TextSpecial(X, Y, C.R, C.V, Text);
  EXPECT_EQ(P->Canvas()->Brush()->Style(), bsClear);  // stays clear
  EXPECT_TRUE(P->Canvas()->Font()->Handle() == Before);
  P->EndDoc();
  const auto T = TPageRecorder(*P->GetMetaImage(1), W, H).Of(TShot::Text);
  ASSERT_EQ(T.size(), 1u);
  EXPECT_NEAR(T[0].Box.left(), X, Tol);
  EXPECT_NEAR(T[0].Box.top(), Y, Tol);
  EXPECT_EQ(T[0].Font.lfEscapement, C.R * 10);
  EXPECT_EQ(T[0].Font.lfWidth, DerivedWidth);

  // The run's length scales with V; it goes right (0°), up (90°) or down
  // (270°) from (X, Y) with the cell on the side the turn takes it to.
  const QImage I = RenderPage(*P->GetMetaImage(1), W, H);
  const QRect Ink = InkBox(I, 0, 0, W, H);
  ASSERT_FALSE(Ink.isEmpty());
  const double Length = Natural * C.V / 100.0;
  const int Along = C.R == 0 ? Ink.width() : Ink.height();
  const int Across = C.R == 0 ? Ink.height() : Ink.width();
  EXPECT_NEAR(Along, Length, Length * 0.08 + 4);
  EXPECT_LE(Across, Cell);
  // The square's side bearing scales with the width too.
  const double Bearing = Length / Text.size() * 0.15 + 2;
  if (C.R == 0) {
    EXPECT_NEAR(Ink.left(), X, Bearing);
    EXPECT_GE(Ink.top(), Y);
  } else if (C.R == 90) {
    EXPECT_NEAR(Ink.bottom() + 1, Y, Bearing);
    EXPECT_GE(Ink.left(), X);
  } else {
    EXPECT_NEAR(Ink.top(), Y, Bearing);
    EXPECT_LE(Ink.right(), X);
  }
}

INSTANTIATE_TEST_SUITE_P(Turns, Special, ::testing::ValuesIn(SpecialCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// ---- Fit-or-spread variants
// ---------------------------------------------------------------------------

struct ExCase {
  const char* Name;
  bool Centre;  // TextRectCCEx, else TextRectLCEx
  int BoxWidth;
  bool Spread;
};

const ExCase ExCases[] = {
    {"lc_narrower", false, 301, false}, {"lc_equal", false, 300, true},
    {"lc_wider", false, 250, true},     {"cc_narrower", true, 301, false},
    {"cc_equal", true, 300, true},      {"cc_wider", true, 250, true},
};

class Ex : public JustText, public ::testing::WithParamInterface<ExCase> {};

TEST_P(Ex, SpreadsExactlyFromEqualWidthOn) {
  const ExCase& C = GetParam();
  constexpr int X1 = 100, Y1 = 1000, Y2 = 1100;
  const int X2 = X1 + C.BoxWidth;
  ASSERT_EQ(P->Canvas()->TextWidth(kFour), 300);
  if (C.Centre) P->TextRectCCEx(X1, X2, Y1, Y2, kFour);
  else P->TextRectLCEx(X1, X2, Y1, Y2, kFour);
  const auto T = Texts();
  if (C.Spread) {
    ASSERT_EQ(T.size(), 4u);
    EXPECT_NEAR(T[0].Box.left(), X1, Tol);
    // Spread over the box: the last character ends exactly at X2.
    const int Percent = C.BoxWidth < 255 ? TCustomvzPrev::Roundoff(C.BoxWidth / 3.0) : 100;
    const int Derived = TCustomvzPrev::Roundoff(Average() * Percent / 100.0);
    EXPECT_EQ(T[3].Font.lfWidth, Derived);
    EXPECT_NEAR(T[3].Box.left() + EmAdvance(Derived), X2, Tol);
  } else {
    ASSERT_EQ(T.size(), 1u);
    EXPECT_EQ(T[0].Chars, kFour);
    EXPECT_NEAR(T[0].Box.left(), C.Centre ? X1 + (C.BoxWidth - 300) / 2 : X1, Tol);
    EXPECT_TRUE(T[0].RunClipped);
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, Ex, ::testing::ValuesIn(ExCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(JustText, NothingWithoutAnOpenRecording) {
  P->EndDoc();
  P->TextRectJust(100, 500, 100, 200, kFour);
  P->TextRectJustTate(100, 500, 100, 200, kFour);
  P->TextRectFit(100, 500, 100, 200, 4, kFour);
  P->TextSpecial(100, 100, 90, 100, kFour);
  P->TextRectLCEx(100, 500, 100, 200, kFour);
  P->TextRectCCEx(100, 500, 100, 200, kFour);
  EXPECT_TRUE(TPageRecorder(*P->GetMetaImage(1), W, H).Of(TShot::Text).empty());
}

// ---- Vertical text in a PDF
// ------------------------------------------------------------------------

TEST_F(JustText, VerticalTextInAPdfReadsTopToBottomAndIsExtractable) {
  VZ_REQUIRE_TOOL("pdftotext", "poppler-utils");
  // Kana and kanji stand upright, Latin lies sideways, the punctuation and
  // brackets take their vertical forms.
  const QString Text = QStringLiteral("「東京、かなABC。」");
  P->FontHeight(-60);
  P->TextRectJustTate(1000, 1100, 300, 1500, Text);
  P->EndDoc();
  QTemporaryDir Dir;
  const QString Pdf = Dir.filePath(QStringLiteral("tate.pdf"));
  ASSERT_TRUE(P->ExportPdf(Pdf));
  const QString Html =
      RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), Pdf, QStringLiteral("-")});
  const QRegularExpression Word(QStringLiteral(
      "xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)<"));
  struct TWord {
    double X1, Y1, X2, Y2;
    QString Chars;
  };
  std::vector<TWord> Words;
  for (auto M = Word.globalMatch(Html); M.hasNext();) {
    const auto G = M.next();
    Words.push_back({G.captured(1).toDouble() * 254 / 72, G.captured(2).toDouble() * 254 / 72,
                     G.captured(3).toDouble() * 254 / 72, G.captured(4).toDouble() * 254 / 72,
                     G.captured(5)});
  }
  std::sort(Words.begin(), Words.end(), [](const TWord& A, const TWord& B) { return A.Y1 < B.Y1; });
  QString Read;
  for (const TWord& Wd : Words) {
    Read += Wd.Chars;
    // All in the column of the box.
    EXPECT_GE(Wd.X1, 1000 - 5) << Wd.Chars.toStdString();
    EXPECT_LE(Wd.X2, 1100 + 5) << Wd.Chars.toStdString();
    EXPECT_GE(Wd.Y1, 300 - 5) << Wd.Chars.toStdString();
    EXPECT_LE(Wd.Y2, 1500 + 5) << Wd.Chars.toStdString();
  }
  EXPECT_EQ(Read, Text) << Html.toStdString();

  // The writing of each character's line: upright characters in vertical
  // writing down the column, the Latin letters lying turned down the page.
  VZ_REQUIRE_TOOL("mutool", "mupdf-tools");
  const QString Stext =
      RunTool(QStringLiteral("mutool"),
              {QStringLiteral("draw"), QStringLiteral("-F"), QStringLiteral("stext"),
               QStringLiteral("-o"), QStringLiteral("-"), Pdf});
  const QRegularExpression LineDir(QStringLiteral("wmode=\"([01])\"")),
      Char(QStringLiteral("<char [^>]*c=\"([^\"]*)\""));
  QString Upright, Turned;
  for (const QString& L : Stext.split(QStringLiteral("<line ")).mid(1)) {
    const auto D = LineDir.match(L);
    for (auto M = Char.globalMatch(L); M.hasNext();) {
      QString C = M.next().captured(1);
      if (C.startsWith(QStringLiteral("&#x")))
        C = QChar(char16_t(C.mid(3, C.size() - 4).toUInt(nullptr, 16)));
      (D.captured(1) == QStringLiteral("1") ? Upright : Turned) += C;
    }
  }
  EXPECT_EQ(Upright, QStringLiteral("「東京、かな。」")) << Stext.toStdString();
  EXPECT_EQ(Turned, QStringLiteral("ABC")) << Stext.toStdString();
}

}  // namespace
}  // namespace vz

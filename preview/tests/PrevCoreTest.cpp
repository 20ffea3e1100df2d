// The component's core without a printer (the print server is unreachable in
// this program): geometry arithmetic, rounding, defaults and property rules.
#include "PrevTestUtil.h"
#include "preview/PaperGeometry.h"
#include "printer_settings/vzSetPrinter.h"
#include "printing/Papers.h"
#include "ui/Forms.h"

#include <gtest/gtest.h>

namespace vz {
namespace {

using test::TTestPrev;

// ---- Paper geometry -----------------------------------------------------------------

struct GeometryCase {
  // This becomes the last part of the test's name, so it must be unique in the table and consist
  // of letters, digits and underscores.
  const char* Name;
  // Device metrics are in pixels, while the paper sizes and expected results below are in tenths
  // of a millimetre.
  TvzDeviceMetrics M;
  bool Inverse, Designed, Landscape;
  int DesignedW, DesignedH;
  // Left, Top, Right and Bottom are positions measured from the paper's top-left corner, not
  // margin widths. PageW is Right - Left and PageH is Bottom - Top.
  int PaperW, PaperH, Left, Top, Right, Bottom, PageW, PageH;
};

// A4 at 600 dpi: 4961 x 7016 pixels, printable 4761 x 6816 from (100, 100).
constexpr TvzDeviceMetrics A4{600, 600, 4961, 7016, 4761, 6816, 100, 6916, 100, 4861};
// The same paper with a right margin of 150 pixels: printable 4711 wide.
constexpr TvzDeviceMetrics A4Right150{600, 600, 4961, 7016, 4711, 6816, 100, 6916, 100, 4811};

// In the first case 4961 * 254 / 600 gives a paper width of 2100, and the 100-pixel margin gives
// 42.33. The left offset becomes 43, the right one 2100 - 42 = 2058, and the page width 2058 - 43
// = 2015. With 150 pixels at the right, 63.5 drops to 63, so the right offset is 2037.
const GeometryCase GeometryCases[] = {
    // 42.33 is rounded up at the near edges, the far margins rounded down.
    {"a4_600dpi", A4, false, false, false, 0, 0, 2100, 2970, 43, 43, 2058, 2928, 2015, 2885},
    {"a4_inverse_symmetric", A4, true, false, false, 0, 0, 2100, 2970, 43, 43, 2058, 2928, 2015,
     2885},
    {"right_margin_150", A4Right150, false, false, false, 0, 0, 2100, 2970, 43, 43, 2037, 2928,
     1994, 2885},
    // After a half turn the 150-pixel margin lies at the left: 63.5 rounded up.
    {"right_margin_150_inverse", A4Right150, true, false, false, 0, 0, 2100, 2970, 64, 43, 2058,
     2928, 1994, 2885},
    // A designed postcard keeps the physical margins in 0.1 mm.
    {"designed_portrait", A4, false, true, false, 1000, 1480, 1000, 1480, 43, 43, 958, 1438, 915,
     1395},
    {"designed_landscape", A4, false, true, true, 1000, 1480, 1480, 1000, 43, 43, 1438, 958, 1395,
     915},
    // No resolution: sizes become 0 instead of a division by zero.
    {"no_resolution",
     {0, 0, 4961, 7016, 4761, 6816, 100, 6916, 100, 4861},
     false,
     false,
     false,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0,
     0},
};

class Geometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(Geometry, ComputesTenthsOfMillimetre) {
  const GeometryCase& C = GetParam();
  // The designed size comes before the Landscape flag here, unlike the order of the fields in
  // GeometryCase.
  const TvzPaperGeometry G =
      ComputePaperGeometry(C.M, C.Inverse, C.Designed, C.DesignedW, C.DesignedH, C.Landscape);
  EXPECT_EQ(G.PaperWidth, C.PaperW);
  EXPECT_EQ(G.PaperHeight, C.PaperH);
  EXPECT_EQ(G.LeftOffset, C.Left);
  EXPECT_EQ(G.TopOffset, C.Top);
  EXPECT_EQ(G.RightOffset, C.Right);
  EXPECT_EQ(G.BottomOffset, C.Bottom);
  EXPECT_EQ(G.PageWidth, C.PageW);
  EXPECT_EQ(G.PageHeight, C.PageH);
}

// The table's tests are registered under Cases/Geometry, so they do not clash with the plain
// Geometry test below.
INSTANTIATE_TEST_SUITE_P(Cases, Geometry, ::testing::ValuesIn(GeometryCases),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(Geometry, InverseExchangesTheUnprintableMargins) {
  // The right margin differs from the left one here, because equal margins would hide a missing
  // exchange. The PaperLO group stays in pixels, so the values compare exactly, without rounding.
  const TvzPaperGeometry N = ComputePaperGeometry(A4Right150, false, false, 0, 0, false);
  const TvzPaperGeometry I = ComputePaperGeometry(A4Right150, true, false, 0, 0, false);
  EXPECT_EQ((std::vector<int>{N.PaperLO, N.PaperTO, N.PaperRO, N.PaperBO}),
            (std::vector<int>{100, 100, 150, 100}));
  EXPECT_EQ((std::vector<int>{I.PaperLO, I.PaperTO, I.PaperRO, I.PaperBO}),
            (std::vector<int>{150, 100, 100, 100}));
}

// ---- Roundoff ------------------------------------------------------------------------------

TEST(Roundoff, HalvesGoAwayFromZero) {
  // 2.5 giving 3 rules out rounding halves to even, and -2.5 giving -3 rules out floor(X + 0.5),
  // which would give -2.
  const std::pair<double, int> Cases[] = {{0.5, 1},    {1.5, 2},   {2.5, 3},      {-0.5, -1},
                                          {-1.49, -1}, {-2.5, -3}, {37.0417, 37}, {0.0, 0},
                                          {-0.49, 0},  {70.56, 71}};
  for (auto [X, Want] : Cases) EXPECT_EQ(TCustomvzPrev::Roundoff(X), Want) << X;
}

// ---- Construction and properties -------------------------------------------------------------

TEST(PrevDefaults, ConstructorSetsThePublishedDefaults) {
  TvzPrev P(nullptr);
  EXPECT_EQ(P.AboutVCL(), QStringLiteral("Version 9.03"));
  EXPECT_EQ(P.Title(), QStringLiteral("印刷プレビュー[Mr.QUIB]"));
  EXPECT_EQ(P.BtnOptions(), 0x13FD);
  EXPECT_FALSE(P.BtnOptions() & BtnBit(boPrinterSetBtn));
  EXPECT_EQ(P.Cursor(), crHourGlass);
  EXPECT_EQ(P.DrawType(), dtNone);
  EXPECT_EQ(P.PageCount(), 1);
  EXPECT_EQ(P.PageNumber(), 1);
  EXPECT_EQ(P.FormLeft(), 20);
  EXPECT_EQ(P.FormTop(), 20);
  // The multiplication comes first, so the integer division loses less than one pixel: a screen
  // 800 wide gives 1600 / 3 = 533.
  EXPECT_EQ(P.FormWidth(), 2 * Screen()->Width() / 3);
  EXPECT_EQ(P.FormHeight(), 2 * Screen()->Height() / 3);
  EXPECT_EQ(P.FormBorderIcons(), TBorderIcons(biSystemMenu | biMinimize | biMaximize));
  EXPECT_EQ(P.FormBorderStyle(), bsSizeable);
  EXPECT_EQ(P.FormPosition(), poDefault);
  EXPECT_EQ(P.FormColor(), clBtnFace);
  EXPECT_EQ(P.PaperColor(), clWhite);
  EXPECT_TRUE(P.ViewClip() && P.ImageDrag() && P.ImageVisible() && P.ImageShade());
  EXPECT_TRUE(P.FormCanMove() && P.FormCanResize() && P.FormIconBar() && P.FormStatusBar());
  // FormIcon() returns a valid pointer even when no icon is set; the icon it points to is then
  // empty.
  EXPECT_TRUE(P.FormIcon() && P.FormIcon()->isNull());
  EXPECT_EQ(P.Canvas(), nullptr);
  EXPECT_EQ(P.GetMetaImage(1), nullptr);  // dtNone
  // Always a settings object: the internal one, named "Default" and owned.
  ASSERT_NE(P.vzSetPrinter(), nullptr);
  EXPECT_EQ(P.vzSetPrinter()->Name(), QStringLiteral("Default"));
  EXPECT_EQ(P.vzSetPrinter()->Owner(), &P);
  EXPECT_TRUE(P.NoPrinter());
  // No printer and no stored paper: the system's default paper, no margins.
  const TStandardPaper& Paper = SystemDefaultPaper();
  EXPECT_EQ(P.PaperWidth(), Paper.Width);
  EXPECT_EQ(P.PaperHeight(), Paper.Height);
  // The ratio is height over width, so portrait paper gives more than 1.
  EXPECT_DOUBLE_EQ(P.PaperRatio(), double(Paper.Height) / Paper.Width);
}

TEST(PrevProperties, PageCountIgnoresZeroAndRecordedDocuments) {
  TTestPrev P(nullptr);
  // Zero and negative counts are ignored, not clamped or raised as errors, so the earlier count
  // stays.
  P.SetPageCount(0);
  EXPECT_EQ(P.PageCount(), 1);
  P.SetPageCount(-3);
  EXPECT_EQ(P.PageCount(), 1);
  P.SetPageCount(5);
  EXPECT_EQ(P.PageCount(), 5);
  P.UseStoredPaper(2100, 2970, 43, 43, 2058, 2928);
  // Recording replaces the 5 set before with the single page begun here. From then on the count
  // belongs to the recorded document, and the setter has no effect even after EndDoc().
  P.BeginDoc();
  P.SetPageCount(5);  // during the recording
  EXPECT_EQ(P.PageCount(), 1);
  P.EndDoc();
  P.SetPageCount(5);  // after it
  EXPECT_EQ(P.PageCount(), 1);
}

TEST(PrevProperties, ViewSizeRejectsNegativeAndZeroTakesThePaper) {
  TTestPrev P(nullptr);
  P.UseStoredPaper(2100, 2970, 43, 43, 2058, 2928);
  // Negative sizes leave the stored 0 alone. While the view size is 0, the ratio is taken from the
  // paper.
  P.SetViewWidth(-1);
  P.SetViewHeight(-5);
  EXPECT_EQ(P.ViewWidth(), 0);
  EXPECT_EQ(P.ViewHeight(), 0);
  EXPECT_DOUBLE_EQ(P.ViewPaperRatio(), 2970.0 / 2100.0);
  // BeginDoc() fills in a view size of 0 with the paper's size, so drawing has real page units to
  // work in.
  P.BeginDoc();
  EXPECT_EQ(P.ViewWidth(), 2100);
  EXPECT_EQ(P.ViewHeight(), 2970);
  P.EndDoc();
  P.SetViewWidth(1000);
  P.SetViewHeight(500);
  // Sizes set explicitly replace the paper's in the ratio: 500 / 1000.
  EXPECT_DOUBLE_EQ(P.ViewPaperRatio(), 0.5);
}

TEST(PrevProperties, DesignedPaperSizeNeedsANonZeroProduct) {
  TTestPrev P(nullptr);
  // One zero side makes the product 0, so the call is ignored as a whole and 1480 is not stored
  // either.
  P.DesignedPaperSize(0, 1480);
  EXPECT_EQ(P.DesignedWidth(), 0);
  EXPECT_EQ(P.DesignedHeight(), 0);
  P.DesignedPaperSize(1000, 1480);
  EXPECT_EQ(P.DesignedWidth(), 1000);
  EXPECT_EQ(P.DesignedHeight(), 1480);
  // The product is -5, which is not zero, so the pair passes the check.
  P.DesignedPaperSize(-1, 5);  // stored, and later ignored by the geometry
  EXPECT_EQ(P.DesignedWidth(), -1);
  EXPECT_EQ(P.DesignedHeight(), 5);
}

TEST(PrevProperties, AcrobatNamesFoldOnlyAsciiLetters) {
  // The word may stand anywhere in the name and in any mix of cases, but its seven letters must be
  // unbroken, so "Acro bat" fails.
  const std::pair<const char*, bool> Cases[] = {
      {"Adobe Acrobat", true},   {"ACROBAT Distiller", true}, {"aCrObAt", true},
      {"my-acrobat-pdf", true},  {"Acrobat", true},           {"Acro bat", false},
      {"Acrobt", false},         {"PDF Writer", false},       {"", false},
      {"ＡＣＲＯＢＡＴ", false},  // full-width Latin letters are not folded
      {"ａｃｒｏｂａｔ", false},
  };
  for (auto [Name, Want] : Cases)
    EXPECT_EQ(TCustomvzPrev::IsAcrobatName(QString::fromUtf8(Name)), Want) << Name;
  TvzPrev P(nullptr);
  EXPECT_FALSE(P.AcrobatOut());  // no printer: no name
}

TEST(PrevProperties, InversePrintRecomputesAndIconIsCopied) {
  TTestPrev P(nullptr);
  P.SetInversePrint(true);
  EXPECT_TRUE(P.InversePrint());
  QIcon Icon(QPixmap(16, 16));
  P.SetFormIcon(&Icon);
  EXPECT_FALSE(P.FormIcon()->isNull());
  // The component keeps an icon object of its own, so it does not depend on the caller's local
  // one.
  EXPECT_NE(P.FormIcon(), &Icon);
  // Passing null empties the icon, but FormIcon() can still be dereferenced afterwards.
  P.SetFormIcon(nullptr);
  EXPECT_TRUE(P.FormIcon()->isNull());
}

TEST(PrevProperties, DesignModeHoldsMarginsInsideThePrintableArea) {
  TComponent Owner(nullptr);
  // The component belongs to Owner, so the test does not delete it.
  auto* P = new TTestPrev(&Owner);
  P->UseStoredPaper(2100, 2970, 43, 43, 2058, 2928);
  // The paper is set before design mode is switched on, so the limits for the margins below are
  // already known.
  P->SetDesigning(true);
  P->SetTopMargin(10);
  EXPECT_EQ(P->TopMargin(), 43);
  // The 80 is brought down to 43, where the printable edge and the top margin now coincide.
  P->SetHeaderMargin(80);
  EXPECT_EQ(P->HeaderMargin(), 43);
  // Bottom and right margins count inwards from the paper's edge, so the least value is the
  // unprintable strip: 2970 - 2928 = 42.
  P->SetBottomMargin(5);
  EXPECT_EQ(P->BottomMargin(), 2970 - 2928);
  P->SetRightMargin(0);
  EXPECT_EQ(P->RightMargin(), 2100 - 2058);
  // 200 already lies inside the printable area, so it is kept; the limit only raises margins that
  // are too small.
  P->SetLeftMargin(200);
  EXPECT_EQ(P->LeftMargin(), 200);
  // As with the header, 100 comes down to 42, the value the bottom margin was just given.
  P->SetFooterMargin(100);
  EXPECT_EQ(P->FooterMargin(), 42);
  // At run time values are stored as given.
  TTestPrev R(nullptr);
  R.UseStoredPaper(2100, 2970, 43, 43, 2058, 2928);
  R.SetTopMargin(10);
  R.SetHeaderMargin(80);
  EXPECT_EQ(R.TopMargin(), 10);
  EXPECT_EQ(R.HeaderMargin(), 80);
}

TEST(PrevProperties, WithoutAPrinterAnExternalSettingsObjectIsRefused) {
  TComponent Owner(nullptr);
  auto* P = new TvzPrev(&Owner);
  auto* S = new TvzSetPrinter(&Owner);
  // The call raises nothing when it refuses S; the internal settings object simply stays in place.
  P->SetvzSetPrinter(S);
  EXPECT_NE(P->vzSetPrinter(), S);
  EXPECT_EQ(P->vzSetPrinter()->Name(), QStringLiteral("Default"));
}

// ---- Full-width and half-width ----------------------------------------------------------------

TEST(WidthConversion, AlpToHankFoldsOnlyDigitsLettersAndTheSignsBetween) {
  // The folded characters form one unbroken range, U+FF10 to U+FF5A, each lying 0xFEE0 above its
  // ASCII partner: Ａ, U+FF21, becomes U+0041.
  TvzPrev P(nullptr);
  EXPECT_EQ(P.AlpToHank(QStringLiteral("ＡＢＣ１２３ｘｙｚ")), QStringLiteral("ABC123xyz"));
  EXPECT_EQ(P.AlpToHank(QStringLiteral("：；＜＝＞？＠［＼］＾＿｀")),
            QStringLiteral(":;<=>?@[\\]^_`"));
  // Kept: ！ (U+FF01) … ／ (U+FF0F), ｛ … ～ (U+FF5B … U+FF5E), katakana, ASCII.
  EXPECT_EQ(P.AlpToHank(QStringLiteral("！／｛～アｱa")), QStringLiteral("！／｛～アｱa"));
}

TEST(WidthConversion, ZenkakuAndHankakuFollowTheStandardCorrespondence) {
  TvzPrev P(nullptr);
  EXPECT_EQ(P.ToZenkaku(QStringLiteral("ﾄﾗｸﾀ")), QStringLiteral("トラクタ"));
  // The length can change: half-width ｶ and its separate voicing mark join into the one character
  // ガ, and the next line splits them again.
  EXPECT_EQ(P.ToZenkaku(QStringLiteral("A1 ~ｶﾞ")), QStringLiteral("Ａ１　～ガ"));
  EXPECT_EQ(P.ToHankaku(QStringLiteral("Ａ１　～ガ")), QStringLiteral("A1 ~ｶﾞ"));
  // Nothing to convert: the string itself.
  EXPECT_EQ(P.ToHankaku(QStringLiteral("漢字ひらがな")), QStringLiteral("漢字ひらがな"));
  // QString compares null and empty as equal, so this asks for an empty result without telling the
  // two apart.
  EXPECT_EQ(P.ToZenkaku(QString()), QString());
}

}  // namespace
}  // namespace vz

// Postal-code boxes in portrait (no printer: the paper is a stored record):
// the recorded outlines, hyphen and digits against the boxes' positions, in
// preview and while printing.
#include "PrevTestUtil.h"
#include "ZipBoxes.h"

#include <gtest/gtest.h>

namespace vz {
namespace {

using namespace test;

// TColor holds red in the lowest byte, then green and blue: 0xAAAAFF is full red with green and
// blue at 170.
constexpr TColor kRed = 0x0000FF, kLightRed = 0xAAAAFF;

struct ZipCase {
  const char* Name;
  bool Ex;             // ZipOutEx, else ZipOut
  int PaperW, PaperH;  // 0.1 mm
  const char* Zip;
  bool PrtOut, Printing;
  int OffsetX, OffsetY, DispOffsetY;
  // Expected position with the offsets already worked in, not an input to the call.
  int X0, Y0;  // the row's first corner
  bool Boxes;
  TColor Color;
  const char* Digits;
};

// X0 is the paper width less R, Y0 is T plus DispOffsetY; OffsetX and OffsetY are added only while
// printing. For print_with_boxes: 1000 - 552 + 50 = 498 and 120 + 40 + 10 = 170. Boxes are missing
// only when printing without PrtOut, and PrtOut alone decides the colour. Digits after the seventh
// are dropped, other characters skipped.
const ZipCase ZipCases[] = {
    // A postcard 100 x 148 mm: the first box from 448, the row from 120.
    {"postcard_preview", false, 1000, 1480, "123-4567", false, false, 0, 0, 0, 448, 120, true,
     kLightRed, "1234567"},
    {"preview_ignores_print_offsets", false, 1000, 1480, "123-4567", false, false, 50, 40, 30, 448,
     150, true, kLightRed, "1234567"},
    {"preview_of_printed_boxes", false, 1000, 1480, "1234567", true, false, 0, 0, 0, 448, 120, true,
     kRed, "1234567"},
    {"print_without_boxes", false, 1000, 1480, "123-4567", false, true, 50, 40, 0, 498, 160, false,
     kLightRed, "1234567"},
    {"print_with_boxes", false, 1000, 1480, "123-4567", true, true, 50, 40, 10, 498, 170, true,
     kRed, "1234567"},
    {"five_digits", false, 1000, 1480, "123-45", false, false, 0, 0, 0, 448, 120, true, kLightRed,
     "12345"},
    {"nine_digits", false, 1000, 1480, "123-456789", false, false, 0, 0, 0, 448, 120, true,
     kLightRed, "1234567"},
    {"full_width", false, 1000, 1480, "〒１２３－４５６７", false, false, 0, 0, 0, 448, 120, true,
     kLightRed, "1234567"},
    {"no_digits", false, 1000, 1480, "なし", false, false, 0, 0, 0, 448, 120, true, kLightRed, ""},
    // The larger set on an envelope 120 x 235 mm.
    {"envelope_large_boxes", true, 1200, 2350, "100-0001", false, false, 0, 0, 0, 193, 185, true,
     kLightRed, "1000001"},
    {"envelope_large_print", true, 1200, 2350, "100-0001", true, true, -20, 15, 5, 173, 205, true,
     kRed, "1000001"},
};

class Zip : public ::testing::TestWithParam<ZipCase> {};

TEST_P(Zip, BoxesAndDigitsWhereTheFormulaPutsThem) {
  const ZipCase& C = GetParam();
  const TZipSet& S = C.Ex ? kZipOutEx : kZipOut;
  TTestPrev P(nullptr);
  P.UseStoredPaper(C.PaperW, C.PaperH, 0, 0, C.PaperW, C.PaperH);
  P.BeginDoc();
  // One drawing unit must be 0.1 mm, or the positions in the table mean nothing.
  ASSERT_EQ(P.ViewWidth(), C.PaperW);
  P.SetPrintingFlag(C.Printing);
  P.FontSize(12);
  // Measured in the font that the digits will be drawn in, for the centring checked below.
  const int TW = P.Canvas()->TextWidth(QStringLiteral("0"));
  TTextMetric TM;
  P.Canvas()->GetTextMetrics(TM);
  if (C.Ex) P.ZipOutEx(QString::fromUtf8(C.Zip), C.OffsetX, C.OffsetY, C.PrtOut, C.DispOffsetY);
  else P.ZipOut(QString::fromUtf8(C.Zip), C.OffsetX, C.OffsetY, C.PrtOut, C.DispOffsetY);
  // The pen stays as the call left it.
  EXPECT_EQ(P.Canvas()->Pen()->Color(), C.Color);
  EXPECT_EQ(P.Canvas()->Pen()->Style(), psSolid);
  // The first three boxes and the hyphen use W1, the last four boxes W2, so W2 is what remains
  // after a full row; without boxes the pen stays at W1.
  EXPECT_EQ(P.Canvas()->Pen()->Width(), C.Boxes ? S.W2 : S.W1);
  P.SetPrintingFlag(false);
  P.EndDoc();

  const TMetafile& Page = *P.GetMetaImage(1);
  const TPageRecorder Cap(Page, C.PaperW, C.PaperH);
  // Recorded pen widths are in device pixels of the recording; this ratio brings them back to
  // drawing units.
  const double PenScale = Page.Data()->Width() / double(C.PaperW);
  const auto Lines = Cap.Of(TShot::Line);
  if (C.Boxes) ExpectZipBoxes(Lines, S, false, C.X0, C.Y0, C.Color, PenScale);
  else EXPECT_TRUE(Lines.empty());

  const QString Digits = QString::fromUtf8(C.Digits);
  const auto Texts = Cap.Of(TShot::Text);
  // Has to stop the test on a mismatch, as the loop indexes Texts by digit.
  ASSERT_EQ(Texts.size(), size_t(Digits.size()));
  for (int K = 0; K < Digits.size(); ++K) {
    const TShot& T = Texts[size_t(K)];
    // Centred in the box (shifted down by the set's extra shift), clipped to it.
    const QRectF Box = test::ZipBox(S, false, C.X0, C.Y0 + S.Shift, K);
    EXPECT_EQ(T.Chars, Digits.mid(K, 1));
    ASSERT_TRUE(T.RunClipped);
    EXPECT_TRUE(test::SameBox(T.RunClip, Box)) << K;
    // Half units round down, also below zero: a digit 41 wide in a box of 60 starts 9 in, and one
    // wider than its box by 1 would start at -1, where integer division would give 0.
    EXPECT_NEAR(T.Box.left(), Box.left() + std::floor((S.BX - TW) / 2.0), 0.01) << K;
    EXPECT_NEAR(T.Box.top(), Box.top() + std::floor((S.BY - TM.tmHeight) / 2.0), 0.01) << K;
  }
  // Looks at rendered ink instead of recorded positions. Boxes beyond the digit count must stay
  // empty, such as the last two for five_digits. Y0 goes in without the set's shift, whose 2 units
  // lie within the check's tolerance of 10.
  ExpectDigitsInBoxes(test::RenderPage(Page, C.PaperW, C.PaperH), S, false, C.X0, C.Y0,
                      int(Digits.size()));
}

// The case's name becomes part of the test's name, so it must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Portrait, Zip, ::testing::ValuesIn(ZipCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Uses written-out positions instead of TZipSet, so a wrong constant there cannot hide a wrong
// row.
TEST(ZipPostcard, BoxesWhereThePostcardHasThem) {
  TTestPrev P(nullptr);
  P.UseStoredPaper(1000, 1480, 0, 0, 1000, 1480);
  P.BeginDoc();
  P.ZipOut(QStringLiteral("1234567"), 0, 0, false, 0);
  P.EndDoc();
  const auto Lines = TPageRecorder(*P.GetMetaImage(1), 1000, 1480).Of(TShot::Line);
  ASSERT_EQ(Lines.size(), 8u);
  // Steps of 70 within each group; the second group starts 216 after the first, 448 + 216 = 664.
  const int Lefts[] = {448, 518, 588, 664, 734, 804, 874};
  for (int K = 0; K < 7; ++K)
    EXPECT_TRUE(test::IsOutline(Lines[size_t(K < 3 ? K : K + 1)],
                                QRectF(QPointF(Lefts[K], 120), QPointF(Lefts[K] + 60, 205))))
        << K;
  EXPECT_NEAR(Lines[3].Points[0].x(), 648, 0.01);
  EXPECT_NEAR(Lines[3].Points[1].x(), 662, 0.01);
  EXPECT_NEAR(Lines[3].Points[0].y(), 160, 0.01);
  // The last box ends 6.6 mm from the right edge.
  EXPECT_NEAR(1000 - Lines[7].Points[1].x(), 66, 0.01);
}

// Calls before BeginDoc must neither draw nor leave anything behind for the next recording. The
// empty recording afterwards provides a page on which leftovers would show.
TEST(ZipPostcard, NothingWithoutAnOpenRecording) {
  TTestPrev P(nullptr);
  P.UseStoredPaper(1000, 1480, 0, 0, 1000, 1480);
  P.ZipOut(QStringLiteral("1234567"), 0, 0, true, 0);
  P.ZipOutEx(QStringLiteral("1234567"), 0, 0, true, 0);
  P.BeginDoc();
  P.EndDoc();
  EXPECT_TRUE(TPageRecorder(*P.GetMetaImage(1), 1000, 1480).Of(TShot::Line).empty());
  EXPECT_TRUE(TPageRecorder(*P.GetMetaImage(1), 1000, 1480).Of(TShot::Text).empty());
}

}  // namespace
}  // namespace vz

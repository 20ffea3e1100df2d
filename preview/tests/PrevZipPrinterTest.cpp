// Postal-code boxes on a postcard printer of the private print server turned
// to landscape: the row lies along the paper's right edge and runs downward,
// the digits turned to read downward.
#include "PrevTestUtil.h"
#include "ZipBoxes.h"
#include "printer_settings/vzSetPrinter.h"
#include "support/CupsServer.h"
#include "printing/Printers.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vz {
namespace {

using namespace test;

struct LandscapeCase {
  const char* Name;
  bool Ex;
  bool PrtOut, Printing;
  int OffsetX, OffsetY, DispOffsetY;
  bool Boxes;
  TColor Color;
};

const LandscapeCase LandscapeCases[] = {
    {"preview", false, false, false, 0, 0, 0, true, 0xAAAAFF},
    // A positive display offset moves the row toward the paper's right edge.
    {"preview_display_offset", false, false, false, 70, 60, 25, true, 0xAAAAFF},
    {"print_with_boxes", false, true, true, 70, 60, 25, true, 0x0000FF},
    {"print_without_boxes", false, false, true, -30, 20, 0, false, 0xAAAAFF},
    {"large_boxes", true, false, false, 0, 0, 0, true, 0xAAAAFF},
};

class ZipLandscape : public ::testing::TestWithParam<LandscapeCase> {};

TEST_P(ZipLandscape, RowTurnedAQuarterClockwise) {
  VZ_REQUIRE_CUPS();
  const LandscapeCase& C = GetParam();
  const TZipSet& S = C.Ex ? kZipOutEx : kZipOut;
  TTestPrev P(nullptr);
  TvzSetPrinter* Settings = P.vzSetPrinter();
  Settings->SetPrinterName(QString::fromUtf8(CupsServer::kPostcard));
  ASSERT_TRUE(Settings->SetPaperName(QStringLiteral("Postcard")))
      << Settings->PaperList()->Text().toStdString();
  ASSERT_TRUE(Settings->SetOrientation(poLandscape));
  P.BeginDoc();
  const int VW = P.ViewWidth(), VH = P.ViewHeight();
  ASSERT_GT(VW, VH);  // the postcard lies on its side
  P.SetPrintingFlag(C.Printing);
  P.FontSize(12);
  const int TW = P.Canvas()->TextWidth(QStringLiteral("0"));
  const int TH = P.Canvas()->TextHeight(QStringLiteral("0"));
  TTextMetric TM;
  P.Canvas()->GetTextMetrics(TM);
  if (C.Ex)
    P.ZipOutEx(QStringLiteral("１２３－４５６７"), C.OffsetX, C.OffsetY, C.PrtOut, C.DispOffsetY);
  else P.ZipOut(QStringLiteral("１２３－４５６７"), C.OffsetX, C.OffsetY, C.PrtOut, C.DispOffsetY);
  EXPECT_EQ(P.Canvas()->Pen()->Color(), C.Color);
  EXPECT_EQ(P.Canvas()->Pen()->Width(), C.Boxes ? S.W2 : S.W1);
  P.SetPrintingFlag(false);
  P.EndDoc();

  // The row's first corner: T + BY from the right edge, R from the bottom.
  const int R = S.R, T = S.T;
  const int DX = C.Printing ? C.OffsetX : 0, DY = C.Printing ? C.OffsetY : 0;
  const int X0 = DX + VW - T - S.BY + C.DispOffsetY, Y0 = DY + VH - R;

  const TMetafile& Page = *P.GetMetaImage(1);
  const TPageRecorder Cap(Page, VW, VH);
  const auto Lines = Cap.Of(TShot::Line);
  if (C.Boxes) ExpectZipBoxes(Lines, S, true, X0, Y0, C.Color, Page.Data()->Width() / double(VW));
  else EXPECT_TRUE(Lines.empty());

  // Each digit turned 270° at full width, half a height right of the box's
  // middle line (plus 3) and centred along it.
  const QString Digits = QStringLiteral("1234567");
  const auto Texts = Cap.Of(TShot::Text);
  ASSERT_EQ(Texts.size(), 7u);
  const int CX = int(S.BY / 2.0 + TH / 2.0), CY = int(S.BX / 2.0 - TW / 2.0);
  for (int K = 0; K < 7; ++K) {
    const TShot& Tx = Texts[size_t(K)];
    const int Along = K < 3 ? S.P * K : S.G + S.P * (K - 3);
    EXPECT_EQ(Tx.Chars, Digits.mid(K, 1));
    EXPECT_NEAR(Tx.Box.left(), X0 + CX + 3, 0.01) << K;
    EXPECT_NEAR(Tx.Box.top(), Y0 + CY + Along, 0.01) << K;
    EXPECT_EQ(Tx.Font.lfEscapement, 2700);
    EXPECT_EQ(Tx.Font.lfWidth, TM.tmAveCharWidth);
  }
  if (!C.Ex) ExpectDigitsInBoxes(test::RenderPage(Page, VW, VH), S, true, X0, Y0, 7);
}

INSTANTIATE_TEST_SUITE_P(Postcard, ZipLandscape, ::testing::ValuesIn(LandscapeCases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Printed on demand (as labels are): on paper the boxes come out red when
// asked for and not at all otherwise, and everything moves by the print offsets.
TEST(ZipPrint, PaperShowsRedBoxesOnlyWhenAskedForShiftedByThePrintOffsets) {
  VZ_REQUIRE_CUPS();
  if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
    GTEST_SKIP() << "pdftoppm is not installed";
  constexpr int OffsetX = 30, OffsetY = 50;
  for (bool PrtOut : {false, true}) {
    SCOPED_TRACE(PrtOut ? "PrtOut" : "preview only");
    TTestPrev P(nullptr);
    TvzSetPrinter* Settings = P.vzSetPrinter();
    Settings->SetPrinterName(QString::fromUtf8(CupsServer::kPdf));
    ASSERT_TRUE(Settings->SetPaperName(QStringLiteral("Postcard")));
    Settings->SetOrientation(poPortrait);
    P.SetProcName([&] {
      P.FontSize(12);
      P.ZipOut(QStringLiteral("1234567"), OffsetX, OffsetY, PrtOut, 0);
    });
    P.SetPageCount(1);
    // The preview shows the boxes (red when they go on paper too, else light red).
    const TPageRecorder Preview(*P.GetMetaImage(1), P.ViewWidth(), P.ViewHeight());
    ASSERT_EQ(Preview.Of(TShot::Line).size(), 8u);
    EXPECT_EQ(Preview.Of(TShot::Line)[0].Pen.Color, PrtOut ? TColor(0x0000FF) : TColor(0xAAAAFF));
    const int VW = P.ViewWidth();

    P.Print();
    const int Job = Printer()->LastJobId();
    ASSERT_TRUE(SharedCupsServer().WaitJob(Job));
    const QString Pdf = SharedCupsServer().JobOutputPath(Job);
    ASSERT_FALSE(Pdf.isEmpty());
    QTemporaryDir Dir;
    QProcess Tool;
    // One pixel per 0.1 mm.
    Tool.start(QStringLiteral("pdftoppm"),
               {QStringLiteral("-r"), QStringLiteral("254"), QStringLiteral("-png"),
                QStringLiteral("-singlefile"), Pdf, Dir.filePath(QStringLiteral("card"))});
    ASSERT_TRUE(Tool.waitForFinished(60000));
    const QImage Paper(Dir.filePath(QStringLiteral("card.png")));
    ASSERT_FALSE(Paper.isNull());

    const int X0 = OffsetX + VW - kZipOut.R, Y0 = OffsetY + kZipOut.T;
    int Red = 0, LightRed = 0;
    for (int Y = Y0 - 20; Y < Y0 + 120; ++Y)
      for (int X = X0 - 20; X < X0 + 520 && X < Paper.width(); ++X) {
        const QRgb C = Paper.pixel(X, Y);
        if (qRed(C) > 200 && qGreen(C) < 60 && qBlue(C) < 60) ++Red;
        if (qRed(C) > 200 && qGreen(C) > 140 && qGreen(C) < 200 && qBlue(C) > 140 && qBlue(C) < 200)
          ++LightRed;
      }
    // The preview's light red never reaches the paper; a few pixels on the
    // antialiased rims of the red lines may look alike.
    EXPECT_LE(LightRed, Red / 100);
    if (PrtOut) EXPECT_GT(Red, 500);
    else EXPECT_EQ(Red, 0);
    ExpectDigitsInBoxes(Paper, kZipOut, false, X0, Y0, 7);
  }
}

}  // namespace
}  // namespace vz

// Barcodes on the page: what the page picture holds (filled bars at their
// sizes, turned by quarter turns), a decoding round trip through zbar on a
// rendered page, and bad data that draws nothing.
#include "PrevTestUtil.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>

namespace vz {
namespace {

using test::TPageRecorder;
using test::TShot;
using test::TTestPrev;

// The page is A4 in tenths of a millimetre, and the same numbers size the recorded and rendered
// pictures.
constexpr int W = 2100, H = 2970;

class Barcodes : public ::testing::Test {
protected:
  // Each test starts with a component that is already recording. The printable area runs from 0,0
  // to the full sheet, so the expected positions need no allowance for margins.
  void SetUp() override {
    P = std::make_unique<TTestPrev>(nullptr);
    P->UseStoredPaper(W, H, 0, 0, W, H);
    P->BeginDoc();
  }
  // The black fills of the page, paper background left out.
  std::vector<QRectF> Bars() {
    // Ending the document completes page 1 before it is read, so a test must do its drawing before
    // it calls Bars().
    P->EndDoc();
    TPageRecorder C(*P->GetMetaImage(1), W, H);
    std::vector<QRectF> R;
    for (const TShot& S : C.Of(TShot::Fill))
      if (S.Brush.Color == clBlack) R.push_back(S.Box);
    return R;
  }
  static QRectF Bounds(const std::vector<QRectF>& R) {
    QRectF B;
    for (const QRectF& Q : R) B = B.united(Q);
    return B;
  }
  std::unique_ptr<TTestPrev> P;
};

TEST_F(Barcodes, CustomerBarcodeBarsHaveTheManualsSizes) {
  ASSERT_TRUE(P->CustomerBarcode(200, 300, QStringLiteral("100-0013"),
                                 QStringLiteral("1丁目3番2号 郵便プラザ503室")));
  const std::vector<QRectF> B = Bars();
  // The start code has 2 bars, 7 postal digits and 13 address characters have 3 each, the check
  // digit 3 and the stop code 2: 2 + 60 + 3 + 2 = 67.
  ASSERT_EQ(B.size(), 67u);
  std::vector<QRectF> Sorted = B;
  // Sorting by left edge makes the index a bar's place in the symbol, whatever the order of
  // recording.
  std::sort(Sorted.begin(), Sorted.end(), [](auto& L, auto& R) { return L.left() < R.left(); });
  // 0.1 mm units: quiet zone 2 mm, bar 0.6 mm, pitch 1.2 mm, long 3.6 mm,
  // timing 1.2 mm (the manual's tolerances are wider than the 0.001 mm here).
  EXPECT_NEAR(Sorted.front().left(), 220, 0.02);
  for (size_t I = 0; I < Sorted.size(); ++I) {
    EXPECT_NEAR(Sorted[I].left(), 220 + 12.0 * I, 0.02) << I;
    EXPECT_NEAR(Sorted[I].width(), 6, 0.02) << I;
    EXPECT_GE(Sorted[I].top(), 320 - 0.02);
    EXPECT_LE(Sorted[I].bottom(), 356 + 0.02);
  }
  const auto Tall =
      std::count_if(B.begin(), B.end(), [](auto& R) { return std::abs(R.height() - 36) < 0.05; });
  const auto Timing =
      std::count_if(B.begin(), B.end(), [](auto& R) { return std::abs(R.height() - 12) < 0.05; });
  EXPECT_GT(Tall, 4);
  EXPECT_GT(Timing, 4);
}

TEST_F(Barcodes, RepresentativeCodesDrawNothingAndSaySo) {
  // A postal code ending in 0000 is reported by the result false, not by an exception as the
  // unusable address in the bad-data test is.
  EXPECT_FALSE(P->CustomerBarcode(200, 300, QStringLiteral("060-0000"), QStringLiteral("1-2")));
  EXPECT_TRUE(Bars().empty());
}

TEST_F(Barcodes, QuarterTurnsKeepTheSymbolInTheBoxBelowAndRight) {
  P->DrawBarcode(1000, 1000, bsCode128, QStringLiteral("INV-42"), 30, 100, 0, false);
  P->EndDoc();
  TPageRecorder Upright(*P->GetMetaImage(1), W, H);
  // A null rectangle adds nothing to united(), so U grows from the first black bar and is not
  // stretched to 0,0.
  QRectF U;
  for (const TShot& S : Upright.Of(TShot::Fill))
    if (S.Brush.Color == clBlack) U = U.united(S.Box);
  for (int Rotation : {90, 180, 270}) {
    // A new component for each angle keeps page 1 down to a single symbol, so R measures that one
    // alone.
    TTestPrev Q(nullptr);
    Q.UseStoredPaper(W, H, 0, 0, W, H);
    Q.BeginDoc();
    Q.DrawBarcode(1000, 1000, bsCode128, QStringLiteral("INV-42"), 30, 100, Rotation, false);
    Q.EndDoc();
    TPageRecorder C(*Q.GetMetaImage(1), W, H);
    QRectF R;
    for (const TShot& S : C.Of(TShot::Fill))
      if (S.Brush.Color == clBlack) R = R.united(S.Box);
    // A half turn keeps width and height; at 90 and 270 degrees they change places.
    const bool Across = Rotation == 180;
    EXPECT_NEAR(R.width(), Across ? U.width() : U.height(), 0.05) << Rotation;
    EXPECT_NEAR(R.height(), Across ? U.height() : U.width(), 0.05) << Rotation;
    // The turned symbol must still start at the given point, which a plain rotation about that
    // point would not achieve.
    EXPECT_GE(R.left(), 1000 - 0.05);
    EXPECT_GE(R.top(), 1000 - 0.05);
  }
  // Bars of the asked height: 10 mm.
  EXPECT_NEAR(U.height(), 100, 0.05);
}

TEST_F(Barcodes, BadDataRaisesNamingTheValueAndDrawsNothing) {
  try {
    // The right check digit is 4: the weighted sum is 24 + 3 * 34 = 126, and 4 more make 130. The
    // try block is there because the message is examined too.
    P->DrawBarcode(100, 100, bsJAN13, QStringLiteral("4901234567890"), 33, 200);
    ADD_FAILURE() << "drawn";
  } catch (const EBarcodeError& E) {
    EXPECT_TRUE(QString::fromUtf8(E.what()).contains(QStringLiteral("4901234567890")));
  }
  EXPECT_THROW(P->DrawBarcode(100, 100, bsCode128, QStringLiteral("X"), 33, 200, 45),
               EBarcodeError);
  EXPECT_THROW(P->CustomerBarcode(100, 100, QStringLiteral("100-0013"), QStringLiteral("番地なし")),
               EBarcodeError);
  // The refused calls above share one document, so a bar left behind by one of them would show
  // here.
  EXPECT_TRUE(Bars().empty());
}

// zbar reads what the page shows.
TEST_F(Barcodes, ARenderedPageDecodesToTheData) {
  const QString Zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
  if (Zbar.isEmpty()) GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
  // The four symbols lie clear of each other, and the Code 39 one is turned so that reading a
  // rotated symbol is covered as well.
  P->DrawBarcode(100, 100, bsJAN13, QStringLiteral("4901234567894"), 40, 250);
  P->DrawBarcode(100, 600, bsCode128, QStringLiteral("INV-2026/0042"), 40, 150);
  P->DrawBarcode(100, 1000, bsQR, QStringLiteral("請求書 2026-0042"), 60, 0);
  P->DrawBarcode(1200, 600, bsCode39, QStringLiteral("ABC-123"), 40, 150, 90);
  P->EndDoc();
  const QImage Page = test::RenderPage(*P->GetMetaImage(1), W, H);
  QTemporaryDir Dir;
  const QString File = Dir.filePath(QStringLiteral("page.png"));
  ASSERT_TRUE(Page.save(File));
  QProcess Z;
  Z.start(Zbar, {QStringLiteral("-q"), File});
  ASSERT_TRUE(Z.waitForFinished(60000));
  const QString Out = QString::fromUtf8(Z.readAllStandardOutput());
  // Each decoded symbol is printed with its type in front. Searching for the pieces leaves the
  // order of zbar's output open.
  EXPECT_TRUE(Out.contains(QStringLiteral("EAN-13:4901234567894"))) << Out.toStdString();
  EXPECT_TRUE(Out.contains(QStringLiteral("CODE-128:INV-2026/0042"))) << Out.toStdString();
  EXPECT_TRUE(Out.contains(QStringLiteral("QR-Code:請求書 2026-0042"))) << Out.toStdString();
  EXPECT_TRUE(Out.contains(QStringLiteral("CODE-39:ABC-123"))) << Out.toStdString();
}

// A postcard with its address, postal-code boxes and customer barcode,
// exported as PDF and rendered back at 1200 dpi: the bars lie where the
// manual's sizes put them, within its tolerances.
TEST(BarcodePostcard, ExportedBarsKeepTheManualsSizes) {
  const QString Pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
  if (Pdftoppm.isEmpty()) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
  TTestPrev P(nullptr);
  P.UseStoredPaper(1000, 1480, 0, 0, 1000, 1480);
  P.BeginDoc();
  P.ZipOut(QStringLiteral("100-0013"), 0, 0, true, 0);
  P.FontName(QStringLiteral("ＭＳ 明朝"));
  P.FontHeight(-50);
  P.TextRectJustTate(780, 860, 250, 1100, QStringLiteral("東京都千代田区霞が関一丁目三番二号"));
  ASSERT_TRUE(P.CustomerBarcode(150, 1250, QStringLiteral("100-0013"),
                                QStringLiteral("1丁目3番2号 郵便プラザ503室")));
  P.EndDoc();
  QTemporaryDir Dir;
  const QString Pdf = Dir.filePath(QStringLiteral("card.pdf"));
  ASSERT_TRUE(P.ExportPdf(Pdf));
  const QString Base = Dir.filePath(QStringLiteral("card"));
  QProcess R;
  // With -singlefile, pdftoppm adds no page number to the name, so the picture is found at Base
  // plus ".png".
  R.start(Pdftoppm, {QStringLiteral("-r"), QStringLiteral("1200"), QStringLiteral("-gray"),
                     QStringLiteral("-singlefile"), QStringLiteral("-png"), Pdf, Base});
  ASSERT_TRUE(R.waitForFinished(60000));
  const QImage Card(Base + QStringLiteral(".png"));
  // A failed conversion leaves no readable picture, which is caught here before any pixel is read.
  ASSERT_FALSE(Card.isNull());
  const double PxPerMm = 1200 / 25.4;
  // The timing line (the middle of every bar): 1250 + 20 + 18 tenths of a mm down.
  const int Y = int(std::lround((125.0 + 2.0 + 1.8) * PxPerMm));
  std::vector<std::pair<int, int>> Runs;  // dark runs along it: start, length (pixels)
  // The scan starts at the barcode's own x of 15 mm, so the quiet zone is part of it.
  for (int X = int(15 * PxPerMm); X < Card.width(); ++X) {
    const bool Dark = qGray(Card.pixel(X, Y)) < 128;
    // A dark pixel opens a new run unless it directly follows the last one. After a run starting
    // at 803 with length 28, pixel 831 extends it, while pixel 860 begins the next.
    if (Dark && (Runs.empty() || Runs.back().first + Runs.back().second != X))
      Runs.emplace_back(X, 0);
    if (Dark) ++Runs.back().second;
  }
  ASSERT_EQ(Runs.size(), 67u);
  EXPECT_NEAR(Runs.front().first / PxPerMm, 15.0 + 2.0, 0.1);  // after the quiet zone
  for (size_t I = 0; I < Runs.size(); ++I) {
    const double Width = Runs[I].second / PxPerMm;
    EXPECT_GE(Width, 0.50) << I;
    EXPECT_LE(Width, 0.70) << I;
    if (I > 0) {
      const double Pitch = (Runs[I].first - Runs[I - 1].first) / PxPerMm;
      EXPECT_GE(Pitch, 0.95) << I;
      EXPECT_LE(Pitch, 1.30) << I;
    }
  }
  // The first bar (start code) is long: 3.40 to 3.60 mm.
  const int X = Runs.front().first + Runs.front().second / 2;
  // Every bar covers the timing line, so walking up and down from it through the bar's middle
  // column finds both ends.
  int Top = Y, Bottom = Y;
  while (Top > 0 && qGray(Card.pixel(X, Top - 1)) < 128) --Top;
  while (Bottom + 1 < Card.height() && qGray(Card.pixel(X, Bottom + 1)) < 128) ++Bottom;
  // Top and Bottom are both dark pixels of the bar, hence the + 1.
  const double Long = (Bottom - Top + 1) / PxPerMm;
  EXPECT_GE(Long, 3.40);
  // The extra 0.05 mm is about two pixels at 1200 dpi, room for the rendered edges.
  EXPECT_LE(Long, 3.60 + 0.05);
}

}  // namespace
}  // namespace vz

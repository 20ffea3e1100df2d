// A machine without a print system (the tests' CUPS_SERVER points nowhere):
// the README's example makes its document on the system's default paper and
// exports it as PDF at that size with its text; the paper setters choose
// among the standard papers; printing stays refused.
#include "demo/DemoMain.h"
#include "preview/vzPrev.h"
#include "printer_settings/vzSetPrinter.h"
#include "support/EnvGuard.h"
#include "support/RunTool.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vz {
namespace {

using vz::test::TEnvGuard;

using vz::test::RunTool;

// Page sizes in points as pdfinfo reports them, one per page.
std::vector<QSizeF> PdfPageSizes(const QString& Pdf) {
  const QString Info = RunTool(QStringLiteral("pdfinfo"), {"-f", "1", "-l", "99", Pdf});
  std::vector<QSizeF> Sizes;
  QRegularExpressionMatchIterator It =
      QRegularExpression(QStringLiteral("Page +\\d+ size:\\s+([0-9.]+) x ([0-9.]+) pts"))
          .globalMatch(Info);
  while (It.hasNext()) {
    const QRegularExpressionMatch M = It.next();
    Sizes.emplace_back(M.captured(1).toDouble(), M.captured(2).toDouble());
  }
  return Sizes;
}

constexpr double kPt = 72.0 / 254.0;  // points per 0.1 mm

TEST(NoPrinter, TheReadmeExampleExportsAnA4PdfWithItsText) {
  TEnvGuard Paper("PAPERSIZE", "a4");
  TvzPrev Prev(nullptr);
  ASSERT_TRUE(Prev.NoPrinter());
  EXPECT_EQ(Prev.vzSetPrinter()->PrintersCount(), 0);
  EXPECT_TRUE(Prev.vzSetPrinter()->PrinterName().isEmpty());

  Prev.BeginDoc();
  Prev.FontName(QStringLiteral("ＭＳ 明朝"));
  Prev.FontSize(12);
  Prev.Line(150, 1900, 300, 300);
  Prev.TextOutCC(1025, 725, QStringLiteral("請求書"));
  Prev.NewPage();
  Prev.TextOutCC(1025, 725, QStringLiteral("明細"));
  Prev.EndDoc();

  // A4 at 600 dpi, printable to its edges.
  EXPECT_EQ(Prev.PaperWidth(), 2100);
  EXPECT_EQ(Prev.PaperHeight(), 2970);
  EXPECT_EQ(Prev.vzSetPrinter()->XResolution(), 600);
  EXPECT_EQ(std::vector<int>(
                {Prev.LeftOffset(), Prev.TopOffset(), Prev.RightOffset(), Prev.BottomOffset()}),
            std::vector<int>({0, 0, 2100, 2970}));
  EXPECT_EQ(Prev.PageCount(), 2);

  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Pdf = Dir.filePath(QStringLiteral("invoice.pdf"));
  QString Error;
  ASSERT_TRUE(ExportPagesToPdf(&Prev, Pdf, &Error)) << Error.toStdString();
  const std::vector<QSizeF> Sizes = PdfPageSizes(Pdf);
  ASSERT_EQ(Sizes.size(), 2u);
  for (const QSizeF& S : Sizes) {
    EXPECT_NEAR(S.width(), 2100 * kPt, 0.5);  // 595.28 x 841.89 pt
    EXPECT_NEAR(S.height(), 2970 * kPt, 0.5);
  }
  const QString Text = RunTool(QStringLiteral("pdftotext"), {Pdf, QStringLiteral("-")});
  EXPECT_TRUE(Text.contains(QStringLiteral("請求書")) && Text.contains(QStringLiteral("明細")))
      << Text.toStdString();
}

TEST(NoPrinter, PaperSettersAndTheDesignedSizeChooseThePaper) {
  TEnvGuard Paper("PAPERSIZE", "letter");
  TvzPrev Prev(nullptr);
  TvzSetPrinter* S = Prev.vzSetPrinter();
  struct Case {
    std::function<void()> Choose;
    int Width, Height;  // 0.1 mm
    const char* Name;
  };
  const Case Cases[] = {
      {[] {}, 2159, 2794, "Letter"},  // the system's default
      {[&] { EXPECT_TRUE(S->SetPaperName(QStringLiteral("A4"))); }, 2100, 2970, "A4"},
      {[&] { EXPECT_TRUE(S->SetPaperNumber(DMPAPER_B5)); }, 1820, 2570, "B5"},
      {[&] { EXPECT_TRUE(S->SetOrientation(poLandscape)); }, 2570, 1820, "B5"},
      {[&] { EXPECT_FALSE(S->SetPaperName(QStringLiteral("Poster 3 m"))); }, 2570, 1820, "B5"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    C.Choose();
    Prev.SetViewWidth(0);  // the page pictures take the new paper's size
    Prev.SetViewHeight(0);
    Prev.BeginDoc();
    Prev.TextOut(100, 100, QStringLiteral("x"));
    Prev.EndDoc();
    EXPECT_EQ(Prev.PaperWidth(), C.Width);
    EXPECT_EQ(Prev.PaperHeight(), C.Height);
    EXPECT_EQ(Prev.StoredPaperName(), QLatin1String(C.Name));  // the status bar's paper
    TMetafile* Page = Prev.GetMetaImage(1);
    ASSERT_NE(Page, nullptr);
    EXPECT_EQ(Page->MMWidth(), C.Width * 10);
    EXPECT_EQ(Page->MMHeight(), C.Height * 10);
  }

  // A document drawn on demand for a designed paper gets that size, turned
  // with the orientation.
  S->SetOrientation(poPortrait);
  Prev.DesignedPaperSize(1000, 1480);
  const TPrevProc Card = [&] { Prev.TextOut(100, 100, QStringLiteral("はがき")); };
  Prev.SetProcName(Card);  // the document becomes one drawn on demand...
  Prev.SetViewWidth(0);
  Prev.SetViewHeight(0);
  Prev.SetProcName(Card);  // ...whose settings refresh takes the designed size
  Prev.SetPageCount(1);
  EXPECT_EQ(Prev.PaperWidth(), 1000);
  EXPECT_EQ(Prev.PaperHeight(), 1480);
  TMetafile* Picture = Prev.GetMetaImage(1);
  ASSERT_NE(Picture, nullptr);
  EXPECT_EQ(Picture->MMWidth(), 10000);
  EXPECT_EQ(Picture->MMHeight(), 14800);
}

}  // namespace
}  // namespace vz

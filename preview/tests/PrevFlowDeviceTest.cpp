// Flowed text on a 600-dpi printer of the private print server and in the PDF
// it prints: the same lines, positions and advances as worked out from the
// font (and as recorded for the screen, see PrevFlowTest.cpp).
#include "FlowFixture.h"
#include "PrevTestUtil.h"
#include "printer_settings/vzSetPrinter.h"
#include "printing/Printers.h"
#include "support/CupsServer.h"

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <map>

namespace vz {
namespace {

using test::TTestPrev;

QString RunTool(const QString& Program, const QStringList& Args) {
  QProcess P;
  P.start(Program, Args);
  if (!P.waitForFinished(60000)) return {};
  return QString::fromUtf8(P.readAllStandardOutput());
}

// The text of a PDF's first page line by line (words on the same baseline
// joined, blanks left out) with the left and right ends of each line, in
// tenths of a millimetre.
struct TPdfLine {
  QString Text;
  double Left = 1e9, Right = -1e9;
};
std::vector<TPdfLine> PdfLines(const QString& Pdf) {
  const QString Html =
      RunTool(QStringLiteral("pdftotext"),
              {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
               QStringLiteral("-l"), QStringLiteral("1"), Pdf, QStringLiteral("-")});
  static const QRegularExpression Word(QStringLiteral(
      "xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)<"));
  std::map<long, TPdfLine> ByBaseline;
  for (auto M = Word.globalMatch(Html); M.hasNext();) {
    const auto W = M.next();
    TPdfLine& L = ByBaseline[std::lround(W.captured(3).toDouble() * 254 / 72 / 10)];
    L.Text += W.captured(4);
    L.Left = std::min(L.Left, W.captured(1).toDouble() * 254 / 72);
    L.Right = std::max(L.Right, W.captured(2).toDouble() * 254 / 72);
  }
  std::vector<TPdfLine> Out;
  for (auto& [Y, L] : ByBaseline) {
    L.Text.remove(u' ');
    L.Text.remove(QChar(0x3000));
    Out.push_back(L);
  }
  return Out;
}

TEST(FlowOnDevices, SameBreaksAndAdvancesOnAPrinterAndInItsPdf) {
  VZ_REQUIRE_CUPS();
  TTestPrev P(nullptr);
  TvzSetPrinter* S = P.vzSetPrinter();
  S->SetPrinterName(QString::fromUtf8(test::CupsServer::kOffice));
  ASSERT_TRUE(S->SetPaperName(QStringLiteral("A4")));
  P.BeginDoc();
  ASSERT_EQ(S->XResolution(), 600);
  EXPECT_GT(P.PixelWidth(), 4900);  // the page picture is recorded at the printer's 600 dpi
  P.FontName(QStringLiteral("IPAPMincho"));
  P.FontHeight(-37);
  TStringList SL(test::Paragraphs({test::kWeather, test::kReport, test::kOrder, test::kTalk}));
  EXPECT_EQ(P.StringListOut(SL, FormatBit(foJustify), test::kDeviceXl, test::kDeviceXr,
                            test::kDeviceYt, test::kDeviceYb, test::kDeviceRowH, 2),
            test::kDeviceFlowBottom);
  P.EndDoc();
  EXPECT_TRUE(test::SameLines(test::DrawnLines(P), test::DeviceFlow()));

  const size_t Before = test::SharedCupsServer().AllJobs().size();
  P.Print();
  ASSERT_EQ(test::SharedCupsServer().AllJobs().size(), Before + 1);
  const int Job = Printer()->LastJobId();
  ASSERT_TRUE(test::SharedCupsServer().WaitJob(Job));
  const QString Pdf = test::SharedCupsServer().JobOutputPath(Job);
  ASSERT_FALSE(Pdf.isEmpty());
  const std::vector<TPdfLine> Lines = PdfLines(Pdf);
  const auto& Want = test::DeviceFlow();
  ASSERT_EQ(Lines.size(), Want.size());
  for (size_t I = 0; I < Want.size(); ++I) {
    QString Text = test::U(Want[I].Text);
    Text.remove(QChar(0x3000));
    EXPECT_EQ(Lines[I].Text, Text) << I;
    // The line starts where it was laid out and ends after the last
    // character, whose width the PDF holds unrounded (up to half a unit more
    // or less than its advance).
    int Width = 0;
    for (int A : Want[I].Dx) Width += A;
    EXPECT_NEAR(Lines[I].Left, Want[I].X, 0.5) << I;
    EXPECT_NEAR(Lines[I].Right, Want[I].X + Width, 1.0) << I;
  }
}

}  // namespace
}  // namespace vz

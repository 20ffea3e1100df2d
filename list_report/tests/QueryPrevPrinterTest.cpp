// The list report with a printer of the private print server: column widths
// measured with the printer's "0", and printing the recorded pages.
#include "ReportTestUtil.h"

#include "data/Tables.h"
#include "printer_settings/vzSetPrinter.h"
#include "printing/Printers.h"
#include "streaming/Streaming.h"
#include "support/CupsServer.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>

namespace vz {
namespace {

using test::Backend;
using test::CupsServer;

class WithPrinter : public ::testing::Test {
protected:
  // The printer and paper are chosen before the table is attached, so a field assigned in a test
  // finds a printer to measure with. Form is the owner of R, which is why the fixture has no
  // TearDown.
  void SetUp() override {
    VZ_REQUIRE_CUPS();
    QString Error;
    if (!test::PrepareFixtures(Backend::SQLite, Alias, &Error)) FAIL() << Error.toStdString();
    R = new TvzQueryPrev(&Form);
    ASSERT_FALSE(R->NoPrinter());
    R->vzSetPrinter()->SetPrinterName(QString::fromUtf8(CupsServer::kPdf));
    ASSERT_TRUE(R->vzSetPrinter()->SetPaperName(QStringLiteral("A4")));
    T = test::AttachTable(*R, Form, Alias, QStringLiteral("lr_pg"));
  }
  QString Alias;
  TComponent Form{nullptr};
  TTable* T = nullptr;
  TvzQueryPrev* R = nullptr;
};

TEST_F(WithPrinter, WidthFromTheDisplayWidthInThePrintersZero) {
  T->Open();
  // Display widths are set before the columns are added, since the column takes its width at the
  // moment SetFieldName runs.
  T->FieldByName(QStringLiteral("name"))->SetDisplayWidth(20);
  T->FieldByName(QStringLiteral("amount"))->SetDisplayWidth(10);
  const int Dpi = R->vzSetPrinter()->XResolution();
  ASSERT_GT(Dpi, 0);
  const int Zero = Printer()->Canvas()->TextWidth(QStringLiteral("0"));
  ASSERT_GT(Zero, 0);
  for (auto [Field, Chars] : {std::pair{"name", 20}, std::pair{"amount", 10}}) {
    TvzQueryColumn* C = R->Columns()->Add();
    C->SetFieldName(QString::fromUtf8(Field));
    // Width is in tenths of a millimetre, truncated. With a "0" of 50 dots at 600 dpi, 20
    // characters give 423.3, so 423, and 10 give 211.6, so 211; twice 211 is 422, hence the
    // tolerance of 1 below.
    EXPECT_EQ(C->Width(), int(std::trunc(Chars * Zero * 254.0 / Dpi))) << Field;
    EXPECT_GT(C->Width(), 0);
  }
  // Twice the characters, twice the width (give or take the truncation).
  EXPECT_NEAR(R->Columns()->Items(0)->Width(), 2 * R->Columns()->Items(1)->Width(), 1);
}

TEST_F(WithPrinter, PrintMakesThePagesAndSendsThemAll) {
  R->SetBottomMargin(2970 - 900);  // rows end above y = 900: two pages
  for (auto [Field, W] :
       {std::pair{"grp", 300}, std::pair{"name", 300}, std::pair{"amount", 300}}) {
    TvzQueryColumn* C = R->Columns()->Add();
    test::SetField(*C, QString::fromUtf8(Field));
    // The fixed width comes after the field, because assigning a field name can replace the width
    // with a measured one.
    C->SetWidth(W);
  }
  R->Columns()->Items(0)->SetGrouping(true);
  R->Columns()->Items(2)->SetSumPrint(true);
  R->SetTotalPrint(true);
  std::vector<int> Printed;
  R->OnPrint = [&](TObject*, int Page) { Printed.push_back(Page); };
  CupsServer& Cups = test::SharedCupsServer();
  // The server is shared between tests, so jobs are counted relative to this number; both pages
  // must arrive as one job.
  const size_t Before = Cups.AllJobs().size();
  R->Print();
  EXPECT_EQ(R->PageCount(), 2);
  EXPECT_EQ(Printed, (std::vector<int>{1, 2}));
  ASSERT_EQ(Cups.AllJobs().size(), Before + 1);
  const int Job = Printer()->LastJobId();
  // The output is read after the job has finished, otherwise the PDF could be absent or
  // incomplete.
  ASSERT_TRUE(Cups.WaitJob(Job));
  const QString Pdf = Cups.JobOutputPath(Job);
  ASSERT_FALSE(Pdf.isEmpty());
  QProcess P;
  // The "-" makes pdftotext write to standard output, where the test reads it.
  P.start(QStringLiteral("pdftotext"), {Pdf, QStringLiteral("-")});
  ASSERT_TRUE(P.waitForFinished(60000));
  const QString Text = QString::fromUtf8(P.readAllStandardOutput());
  for (const char* Want : {"A計", "B計", "C計", "総計", "n8"})
    EXPECT_TRUE(Text.contains(QString::fromUtf8(Want))) << Want;
}

// Print after MakePages sends the pages made; after a change that the pages
// show it makes them again.
TEST_F(WithPrinter, PrintTakesThePagesMadeUntilTheyChange) {
  R->SetBottomMargin(2970 - 900);  // rows end above y = 900: two pages
  for (auto [Field, W] : {std::pair{"grp", 300}, std::pair{"amount", 300}}) {
    TvzQueryColumn* C = R->Columns()->Add();
    test::SetField(*C, QString::fromUtf8(Field));
    C->SetWidth(W);
  }
  R->Columns()->Items(0)->SetGrouping(true);
  R->Columns()->Items(1)->SetSumPrint(true);
  int Runs = 0;
  R->OnReportStart = [&](TObject*, int&) { ++Runs; };
  CupsServer& Cups = test::SharedCupsServer();
  ASSERT_TRUE(R->MakePages());
  const int Made = R->PageCount();
  for (bool Change : {false, true}) {
    SCOPED_TRACE(Change);
    if (Change) R->SetBottomMargin(2970 - 600);
    const int Runs0 = Runs;
    const size_t Before = Cups.AllJobs().size();
    R->Print();
    EXPECT_EQ(Runs, Runs0 + (Change ? 1 : 0));
    ASSERT_EQ(Cups.AllJobs().size(), Before + 1);
    const int Job = Printer()->LastJobId();
    ASSERT_TRUE(Cups.WaitJob(Job));
    const QString Pdf = Cups.JobOutputPath(Job);
    ASSERT_FALSE(Pdf.isEmpty());
    QProcess P;
    P.start(QStringLiteral("pdfinfo"), {Pdf});
    ASSERT_TRUE(P.waitForFinished(60000));
    const QString Info = QString::fromUtf8(P.readAllStandardOutput());
    EXPECT_TRUE(
        Info.contains(QRegularExpression(QStringLiteral("Pages: +%1\\b").arg(R->PageCount()))))
        << Info.toStdString();
    if (Change) {
      EXPECT_GT(R->PageCount(), Made);
    }
  }
}

// Telling whether the pages made still stand changes nothing of the
// component: the paper record stored with the form (which BeginDoc puts
// back with UseOriginPaperSize) stays what the form stored.
TEST_F(WithPrinter, ThePaperRecordStaysWhatTheFormStored) {
  TvzQueryColumn* C = R->Columns()->Add();
  test::SetField(*C, QStringLiteral("name"));
  C->SetWidth(300);
  // The form is stored with A4 chosen: its paper record says A4.
  ComponentToText(R);
  ASSERT_EQ(R->StoredPaperName(), R->vzSetPrinter()->PaperName());
  const QString Stored = R->StoredPaperName();
  ASSERT_TRUE(R->MakePages());
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  ASSERT_TRUE(R->vzSetPrinter()->SetPaperNumber(DMPAPER_A5));
  ASSERT_NE(R->vzSetPrinter()->PaperName(), Stored);
  ASSERT_TRUE(R->ExportPdf(Dir.filePath(QStringLiteral("list.pdf"))));
  EXPECT_EQ(R->StoredPaperName(), Stored);
}

}  // namespace
}  // namespace vz

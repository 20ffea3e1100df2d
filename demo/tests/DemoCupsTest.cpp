// The main window with the private print server's printers, and the
// generator of the stored settings in the main window's stored form.
#include "DemoTestUtil.h"
#include "printer_settings/vzSetPrinter.h"
#include "streaming/Streaming.h"
#include "support/CupsServer.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>
#include <gtest/gtest.h>

namespace vz {
namespace {

using namespace vz::test;

TEST(DemoCups, StoredFormLoadsWithThePrintServersPrinters) {
  VZ_REQUIRE_CUPS();
  auto F = ShownForm1();
  TvzPrev* P = F->vzPrev1;
  ASSERT_FALSE(P->NoPrinter());
  // The stored internal settings name a printer the server has: it is chosen
  // with its stored paper, A4 as the stored paper record says, so that the
  // sample page's texts are all on the paper.
  TvzSetPrinter* S = P->vzSetPrinter();
  ASSERT_NE(S, nullptr);
  EXPECT_EQ(S->Name(), "Default");
  EXPECT_EQ(S->PrinterName(), CupsServer::kPostcard);
  EXPECT_EQ(S->PaperNumber(), DMPAPER_A4);
  // The blank page at start and the sample page take that paper.
  EXPECT_NEAR(P->PaperWidth(), 2100, 2);
  EXPECT_NEAR(P->PaperHeight(), 2970, 2);
  // All three preview components describe the same designer's printer and paper.
  for (TCustomvzPrev* Other : {static_cast<TCustomvzPrev*>(F->vzQueryPrev1),
                               static_cast<TCustomvzPrev*>(F->vzTackPrev1)}) {
    EXPECT_EQ(Other->vzSetPrinter()->PrinterName(), CupsServer::kPostcard);
    EXPECT_EQ(Other->vzSetPrinter()->PaperNumber(), DMPAPER_A4);
  }
  ASSERT_NE(F->DockedPrevForm(), nullptr);
  F->SpeedButton01->Click();
  Settle();
  EXPECT_EQ(PrevFormCount(F.get()), 1);
  TMetafile* Page = P->GetMetaImage(1);
  ASSERT_NE(Page, nullptr);
  const TPageRecorder C(*Page, P->PaperWidth(), P->PaperHeight());
  EXPECT_EQ(C.Of(TShot::Text).size(), 9u);
  const TShot* CC = C.Text("TextOutCC");
  ASSERT_NE(CC, nullptr);
  EXPECT_NEAR(CC->Cell.center().x(), 1025, 1.0);
  EXPECT_NEAR(CC->Cell.center().y(), 725, 1.0);
}

using DemoReports = TDemoReportsTest;

// With the print server's printers: the postcards' settings written after a
// printer setup and read again by the next run; a damaged file is reported.
TEST_F(DemoReports, SettingsFromAPrinterSetupAreKeptBesideTheProgramForTheNextRun) {
  VZ_REQUIRE_CUPS();
  auto F = ShownForm1();
  TvzSetPrinter* S = F->vzTackPrev1->vzSetPrinter();
  // Before any setup there is no file and the stored settings hold.
  F->SpeedButton03->Click();
  Settle();
  EXPECT_FALSE(QFileInfo::exists(TForm1::TackSettingsFile()));
  const int StoredCopies = S->Copies();
  // A printer setup in the postcard preview writes the file.
  S->SetCopies(StoredCopies + 2);
  ASSERT_TRUE(bool(F->vzTackPrev1->OnPrinterSetupDialog));
  F->vzTackPrev1->OnPrinterSetupDialog(F->DockedPrevForm());
  ASSERT_TRUE(QFileInfo::exists(TForm1::TackSettingsFile()));
  // The next run reads it again.
  S->SetCopies(StoredCopies);
  F->SpeedButton03->Click();
  Settle();
  EXPECT_EQ(S->Copies(), StoredCopies + 2);
  EXPECT_TRUE(Boxes.isEmpty());
}

TEST_F(DemoReports, ADamagedSettingsFileIsReportedAndTheRunGoesOn) {
  VZ_REQUIRE_CUPS();
  {
    QFile File(TForm1::TackSettingsFile());
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("not a settings file");
  }
  auto F = ShownForm1();
  F->SpeedButton03->Click();
  Settle();
  ASSERT_EQ(Boxes.size(), 1);
  EXPECT_TRUE(Boxes[0].contains(TForm1::TackSettingsFile()));
  ASSERT_NE(F->DockedPrevForm(), nullptr);
  EXPECT_GT(F->vzTackPrev1->PageCount(), 1);
}

// Writes the text of vzPrev1 for the stored form: its published settings and
// its internal settings object (PrinterData) as our own components write
// them on the print server's postcard printer, and the designer's paper
// record (DesignPaperValue). Run by hand and paste the output into
// demo/Unit1.dfm.txt:
//   demo_cups_tests --gtest_also_run_disabled_tests --gtest_filter='*GenerateStoredPreview*'
TEST(DemoCups, DISABLED_GenerateStoredPreviewComponent) {
  VZ_REQUIRE_CUPS();
  TvzPrev P(nullptr);
  P.SetName("vzPrev1");
  TvzSetPrinter* S = P.vzSetPrinter();
  S->SetPrinterName(CupsServer::kPostcard);
  // The designer chose A4, as the paper record says.
  ASSERT_TRUE(S->SetPaperNumber(DMPAPER_A4));
  P.SetLeftMargin(32);
  P.SetTopMargin(43);
  P.SetRightMargin(38);
  P.SetBottomMargin(139);
  P.SetBtnOptions(BtnBit(boPrintBtn) | BtnBit(boFirstPageBtn) | BtnBit(boPriorPageBtn) |
                  BtnBit(boNextPageBtn) | BtnBit(boLastPageBtn) | BtnBit(boZoomDownBtn) |
                  BtnBit(boZoomUpBtn) | BtnBit(boPageWholeBtn) | BtnBit(boPageWidthBtn));
  P.SetFormLeft(20);
  P.SetFormTop(20);
  P.SetFormWidth(853);
  P.SetFormHeight(682);
  QString Text = ComponentToText(&P);

  // The designer's paper record, written by a component of our own.
  class TDesignRecord : public TComponent {
  public:
    TDesignRecord() : TComponent(nullptr) { SetName("vzPrev1"); }
    QString ClassName() const override { return "TvzPrev"; }
    void DefineProperties(TFiler* Filer) override {
      Filer->DefineProperty(
          "DesignPaperValue", [](TReader*) {},
          [](TWriter* W) {
            W->WriteListBegin();
            W->WriteString("EPSON PX-501A");
            W->WriteString("ﾊｶﾞｷ 100 x 148 mm");
            W->WriteString("ｵｰﾄｼｰﾄﾌｨｰﾀﾞ");
            for (int V : {2099, 2968, 180, 180, 0, 32, 2061, 43, 2926, 263}) W->WriteInteger(V);
            W->WriteListEnd();
          },
          true);
    }
  } Record;
  const QString RecordText = ComponentToText(&Record);
  const QRegularExpression Block("  DesignPaperValue = \\([^)]*\\)\\n");
  const QRegularExpressionMatch M = Block.match(RecordText);
  ASSERT_TRUE(M.hasMatch()) << RecordText.toStdString();
  ASSERT_TRUE(Text.contains(Block)) << Text.toStdString();
  Text.replace(Block, M.captured(0));
  std::printf("%s", Text.toUtf8().constData());
}

}  // namespace
}  // namespace vz

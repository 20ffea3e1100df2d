// The preview component over the fixture printers of the private print
// server: geometry from real device metrics, settings objects, the snapshot,
// the tractor bin, the printer mapping and the stored form with a printer.
#include "PrevTestUtil.h"
#include "printer_settings/vzSetPrinter.h"
#include "printing/Printers.h"
#include "streaming/Streaming.h"
#include "support/CupsServer.h"

#include <gtest/gtest.h>
#include <cmath>

namespace vz {
namespace {

using test::CupsServer;
using test::TPageRecorder;
using test::TShot;
using test::TTestPrev;

// Points (1/72 inch) as tenths of a millimetre.
double Tenths(double Pt) { return Pt * 254.0 / 72.0; }

// One expected geometry per print queue. The imageable area counts from the lower-left corner, so
// Top is the distance of its lower edge from the paper's bottom and Bottom is the height of its
// upper edge. Office has Bottom 830 on paper 842 high, which leaves a top margin of 12 points.
struct QueueCase {
  const char* Queue;
  const char* Paper;  // the driver's paper name
  int Dpi;
  double PaperW, PaperH;            // points
  double Left, Top, Right, Bottom;  // imageable area, points from the lower-left corner
};

// The resolutions differ on purpose: 12 points are 100 pixels at 600 dpi but 50 at 300, and both
// must come out as about 42 tenths of a millimetre.
const QueueCase QueueCases[] = {
    {CupsServer::kOffice, "A4", 600, 595, 842, 12, 12, 583, 830},
    {CupsServer::kDuplexColor, "A4", 600, 595, 842, 14, 14, 581, 828},
    {CupsServer::kPdf, "A4", 300, 595, 842, 0, 0, 595, 842},
    {CupsServer::kPostcard, "Postcard", 300, 283, 420, 8.5, 8.5, 274.5, 411.5},
};

class FixtureGeometry : public ::testing::TestWithParam<QueueCase> {};

// The component's geometry is compared twice: loosely with the table, within 3 tenths, and then
// exactly with the device pixels of the settings object, which pins the direction of each
// rounding. The order is printer, paper, Recalc, because Recalc turns the current metrics into
// tenths.
TEST_P(FixtureGeometry, TenthsOfMillimetreFromTheDeviceMetrics) {
  VZ_REQUIRE_CUPS();
  const QueueCase& C = GetParam();
  TTestPrev P(nullptr);
  ASSERT_FALSE(P.NoPrinter());
  TvzSetPrinter* S = P.vzSetPrinter();
  S->SetPrinterName(QString::fromUtf8(C.Queue));
  // Reading the name back shows that the switch took effect; otherwise the checks below would
  // measure some other queue.
  ASSERT_EQ(S->PrinterName(), QString::fromUtf8(C.Queue));
  // A new printer keeps the paper of the one before where it can: choose it.
  ASSERT_TRUE(S->SetPaperName(QString::fromUtf8(C.Paper))) << S->PaperList()->Text().toStdString();
  P.Recalc();
  EXPECT_EQ(S->XResolution(), C.Dpi);
  // The paper within the rounding of pixels and of the truncation.
  EXPECT_NEAR(P.PaperWidth(), Tenths(C.PaperW), 3.0);
  EXPECT_NEAR(P.PaperHeight(), Tenths(C.PaperH), 3.0);
  EXPECT_NEAR(P.LeftOffset(), Tenths(C.Left), 3.0);
  // The table's Bottom is the upper edge seen from below, so the top margin is PaperH - Bottom:
  // 842 - 830 = 12 points, or 42.3 tenths.
  EXPECT_NEAR(P.TopOffset(), Tenths(C.PaperH - C.Bottom), 3.0);
  EXPECT_NEAR(P.PaperWidth() - P.RightOffset(), Tenths(C.PaperW - C.Right), 3.0);
  EXPECT_NEAR(P.PaperHeight() - P.BottomOffset(), Tenths(C.Top), 3.0);
  // The printable area never starts inside the unprintable margin and never
  // ends beyond it: near edges rounded up, far margins rounded down.
  EXPECT_GE(P.LeftOffset() * C.Dpi, S->LeftOffset() * 254);
  // Together with the check above this allows one value only, the quotient rounded up. With 100
  // pixels at 600 dpi the product is 25400: 43 passes (25800 is not below it, 42 * 600 = 25200
  // is), while 42 fails the first check and 44 the second.
  EXPECT_LT((P.LeftOffset() - 1) * C.Dpi, S->LeftOffset() * 254);
  EXPECT_GE(P.TopOffset() * C.Dpi, S->TopOffset() * 254);
  // Integer division truncates here, so a far margin of 100 pixels at 600 dpi may be 42 tenths at
  // most, although the same distance on the near side becomes 43.
  EXPECT_LE(P.PaperWidth() - P.RightOffset(), (S->PaperWidth() - S->RightOffset()) * 254 / C.Dpi);
  EXPECT_EQ(P.PageWidth(), S->PageWidth() * 254 / C.Dpi);
  EXPECT_DOUBLE_EQ(P.PaperRatio(), double(P.PaperHeight()) / P.PaperWidth());
  EXPECT_EQ(P.MapMode(), MM_ANISOTROPIC);
}

// The queue name becomes the test's suffix. googletest wants these suffixes unique and made of
// plain letters, digits or underscores, so a second row for the same queue would need another
// naming scheme.
INSTANTIATE_TEST_SUITE_P(Queues, FixtureGeometry, ::testing::ValuesIn(QueueCases),
                         [](const auto& I) { return std::string(I.param.Queue); });

// Follows one designed size through four states: ignored by a continuous document, used by an
// on-demand one, swapped for landscape, and dropped for the printer's paper when a value is not
// positive.
TEST(PrevPrinter, DesignedPaperOnlyInOnDemandDocumentsAndTurnedForLandscape) {
  VZ_REQUIRE_CUPS();
  TTestPrev P(nullptr);
  TvzSetPrinter* S = P.vzSetPrinter();
  S->SetPrinterName(QString::fromUtf8(CupsServer::kPdf));
  S->SetOrientation(poPortrait);
  P.DesignedPaperSize(1000, 1480);
  P.BeginDoc();
  P.EndDoc();
  EXPECT_NEAR(P.PaperWidth(), 2100, 2);  // dtCont: the printer's A4
  // Assigning a procedure turns the document into an on-demand one; the next GetMetaImage then
  // works out the geometry again, so no Recalc is needed here.
  P.SetProcName([] {});
  P.GetMetaImage(1);
  EXPECT_EQ(P.PaperWidth(), 1000);
  EXPECT_EQ(P.PaperHeight(), 1480);
  EXPECT_EQ(P.RightOffset(), 1000);  // no margins on this printer
  EXPECT_EQ(P.PageWidth(), 1000);
  ASSERT_TRUE(S->SetOrientation(poLandscape));
  P.GetMetaImage(1);
  EXPECT_EQ(P.PaperWidth(), 1480);
  EXPECT_EQ(P.PaperHeight(), 1000);
  // Both values must be positive.
  P.DesignedPaperSize(-1, 5);
  // One negative value discards the pair. The orientation is still landscape, so the width that
  // comes back is the long side of A4, 2970.
  P.GetMetaImage(1);
  EXPECT_NEAR(P.PaperWidth(), 2970, 2);
  // The settings objects work on one shared printer, so the landscape chosen above is undone at
  // the end.
  S->SetOrientation(poPortrait);
}

// Owner owns the component and the settings objects created with it, and its notifications tell
// the component about removals. The rule checked is broad: the component goes back to its internal
// object even if the removed one was not in use.
TEST(PrevPrinter, RemovingAnySettingsComponentMakesTheInternalOneCurrent) {
  VZ_REQUIRE_CUPS();
  TComponent Owner(nullptr);
  auto* P = new TvzPrev(&Owner);
  TvzSetPrinter* Internal = P->vzSetPrinter();
  auto* S1 = new TvzSetPrinter(&Owner);
  auto* S2 = new TvzSetPrinter(&Owner);
  P->SetvzSetPrinter(S1);
  EXPECT_EQ(P->vzSetPrinter(), S1);
  // S1 is still alive after this and only the link to it is dropped, which is why it has to be
  // assigned again below before its own deletion can be tested.
  delete S2;  // unrelated
  EXPECT_EQ(P->vzSetPrinter(), Internal);
  P->SetvzSetPrinter(S1);
  delete S1;
  EXPECT_EQ(P->vzSetPrinter(), Internal);
  {
    TvzSetPrinter Local(nullptr);  // not owned by the form: told through the link
    P->SetvzSetPrinter(&Local);
    EXPECT_EQ(P->vzSetPrinter(), &Local);
  }
  EXPECT_EQ(P->vzSetPrinter(), Internal);
  // Assigning null selects the internal object, so a caller still gets a usable settings object
  // back.
  P->SetvzSetPrinter(nullptr);
  EXPECT_EQ(P->vzSetPrinter(), Internal);
}

// Contrasts two ways for a settings component to join the form: created with the owner at run
// time, which changes nothing, and inserted while the owner is in design state, which makes it
// current.
TEST(PrevPrinter, InADesignerAnInsertedSettingsComponentIsTakenUp) {
  VZ_REQUIRE_CUPS();
  TComponent Owner(nullptr);
  auto* P = new TvzPrev(&Owner);
  TvzSetPrinter* Internal = P->vzSetPrinter();
  auto* Running = new TvzSetPrinter(&Owner);
  EXPECT_EQ(P->vzSetPrinter(), Internal);  // at run time nothing changes
  Owner.SetDesigning(true);
  // Created without an owner so that the insertion happens as a separate step, after the design
  // state is set.
  auto* Placed = new TvzSetPrinter(nullptr);
  Owner.InsertComponent(Placed);  // a designer drops it onto the form
  EXPECT_EQ(P->vzSetPrinter(), Placed);
  // Running was never current, yet removing it also takes Placed out of use, the same rule as at
  // run time.
  delete Running;
  EXPECT_EQ(P->vzSetPrinter(), Internal);
}

TEST(PrevPrinter, AnExternalSettingsComponentIsAppliedBeforeEachDocument) {
  VZ_REQUIRE_CUPS();
  TComponent Owner(nullptr);
  auto* P = new TvzPrev(&Owner);
  auto* S = new TvzSetPrinter(&Owner);
  S->SetName(QStringLiteral("vzSetPrinter1"));
  S->SetPrinterName(QString::fromUtf8(CupsServer::kPostcard));
  P->SetvzSetPrinter(S);
  // Another component moves the shared printer elsewhere in between.
  TvzSetPrinter Other(nullptr);
  Other.SetPrinterName(QString::fromUtf8(CupsServer::kOffice));
  // CallSetting puts Other's choice on the shared printer, so without a fresh application of S the
  // document would get Office's A4 instead of the postcard.
  Other.CallSetting();
  P->BeginDoc();
  P->EndDoc();
  // 283 points are 998 tenths, far from the 2099 of A4, so the tolerance cannot hide the wrong
  // printer.
  EXPECT_NEAR(P->PaperWidth(), Tenths(283), 3);
  EXPECT_NEAR(P->PaperHeight(), Tenths(420), 3);
  EXPECT_FALSE(P->SettingsSnapshot().isEmpty());
}

TEST(PrevPrinter, EachComponentPrintsOnItsOwnPrinterAndPaper) {
  VZ_REQUIRE_CUPS();
  CupsServer& Server = test::SharedCupsServer();
  // A prints postcards on PostcardJP, B prints A3 on Office; both have
  // recorded before either prints, so the shared printer holds B's choice.
  TTestPrev A(nullptr), B(nullptr);
  TvzSetPrinter* SA = A.vzSetPrinter();
  SA->SetPrinterName(QString::fromUtf8(CupsServer::kPostcard));
  ASSERT_TRUE(SA->SetPaperNumber(DMPAPER_JAPANESE_POSTCARD));
  TvzSetPrinter* SB = B.vzSetPrinter();
  SB->SetPrinterName(QString::fromUtf8(CupsServer::kOffice));
  ASSERT_TRUE(SB->SetPaperNumber(DMPAPER_A3));
  // Both documents are finished before the first print, so A has to bring its own settings back.
  for (TTestPrev* P : {&A, &B}) {
    P->BeginDoc();
    P->TextOut(100, 100, QStringLiteral("page"));
    P->EndDoc();
  }
  // The order A, B, A matters: the last row shows that printing B left A's printer and paper
  // intact.
  const struct {
    TTestPrev* P;
    const char* Queue;
    const char* Media;
    double Width, Height;  // points
  } Cases[] = {{&A, CupsServer::kPostcard, "Postcard", 283, 420},
               {&B, CupsServer::kOffice, "A3", 842, 1191},
               {&A, CupsServer::kPostcard, "Postcard", 283, 420}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Queue);
    // Geometry first, then the print: neither takes the other's printer.
    C.P->Recalc();
    EXPECT_NEAR(C.P->PaperWidth(), Tenths(C.Width), 3);
    EXPECT_NEAR(C.P->PaperHeight(), Tenths(C.Height), 3);
    // The job number before printing is kept so that a print that sent nothing is noticed, instead
    // of the attributes of an earlier job being checked.
    const int Before = Printer()->LastJobId();
    C.P->Print();
    const int Id = Printer()->LastJobId();
    ASSERT_GT(Id, Before);
    ASSERT_TRUE(Server.WaitJob(Id));
    const auto Attrs = Server.JobAttributes(Id);
    ASSERT_TRUE(Attrs.count(QStringLiteral("job-printer-uri")));
    const QString Uri = Attrs.at(QStringLiteral("job-printer-uri")).join(QLatin1Char(','));
    // Only the tail of the address is compared, since the part in front of it depends on where the
    // server runs.
    EXPECT_TRUE(Uri.endsWith(QStringLiteral("/printers/") + QString::fromUtf8(C.Queue)))
        << Uri.toStdString();
    EXPECT_EQ(Attrs.at(QStringLiteral("media")).join(QLatin1Char(',')), QString::fromUtf8(C.Media));
    // Measured again after the job, because printing applies settings and must leave the
    // component's own geometry as it was.
    EXPECT_NEAR(C.P->PaperWidth(), Tenths(C.Width), 3);
    EXPECT_NEAR(C.P->PaperHeight(), Tenths(C.Height), 3);
  }
}

// Orientation and printer are both changed after the snapshot, so restoring has to bring back the
// two together, on the same settings object.
TEST(PrevPrinter, TheSnapshotRestoresTheSettings) {
  VZ_REQUIRE_CUPS();
  TvzPrev P(nullptr);
  TvzSetPrinter* S = P.vzSetPrinter();
  S->SetPrinterName(QString::fromUtf8(CupsServer::kOffice));
  S->SetOrientation(poPortrait);
  P.TakeSettingsSnapshot();
  ASSERT_FALSE(P.SettingsSnapshot().isEmpty());
  ASSERT_TRUE(S->SetOrientation(poLandscape));
  S->SetPrinterName(QString::fromUtf8(CupsServer::kPdf));
  P.RestoreSettingsSnapshot();
  EXPECT_EQ(S->PrinterName(), QString::fromUtf8(CupsServer::kOffice));
  EXPECT_EQ(S->Orientation(), poPortrait);
  EXPECT_EQ(S->Name(), QStringLiteral("Default"));
}

// The driver's Japanese bin names appear under a Japanese locale.
class JapaneseMessages {
public:
  // The initialisers run before the body, so the old value is saved before it is overwritten. The
  // variable belongs to the whole process, hence the restoring destructor.
  JapaneseMessages() : FSaved(qgetenv("LC_ALL")), FHad(qEnvironmentVariableIsSet("LC_ALL")) {
    qputenv("LC_ALL", "ja_JP.UTF-8");
  }
  // An unset variable is removed again rather than set to an empty string, which the environment
  // treats as a different state.
  ~JapaneseMessages() {
    if (FHad) qputenv("LC_ALL", FSaved);
    else qunsetenv("LC_ALL");
  }

private:
  QByteArray FSaved;
  // Needed beside FSaved because qgetenv gives an empty array both for an unset and for an empty
  // variable.
  bool FHad;
};

TEST(PrevPrinter, TheTractorBinGetsMarksOnScreenOnly) {
  VZ_REQUIRE_CUPS();
  // Declared before the component, so the locale is in force while bin names are read and is
  // restored only after the component is gone.
  JapaneseMessages Ja;
  TTestPrev P(nullptr);
  for (const char* Queue : {CupsServer::kPostcard, CupsServer::kOffice}) {
    P.vzSetPrinter()->SetPrinterName(QString::fromUtf8(Queue));
    // This compares addresses, not text. It works because the loop variable holds the very pointer
    // of the constant.
    if (Queue == CupsServer::kPostcard) {
      ASSERT_TRUE(P.vzSetPrinter()->SetBinName(QStringLiteral("トラクタ")))
          << P.vzSetPrinter()->BinList()->Text().toStdString();
    }
    const bool Tractor = P.vzSetPrinter()->BinName().contains(QStringLiteral("トラクタ"));
    EXPECT_EQ(Tractor, Queue == CupsServer::kPostcard) << P.vzSetPrinter()->BinName().toStdString();
    P.BeginDoc();
    P.EndDoc();
    const auto Screen =
        TPageRecorder(*P.GetMetaImage(1), P.ViewWidth(), P.ViewHeight()).Of(TShot::Ellipse);
    EXPECT_EQ(!Screen.empty(), Tractor) << Queue;
    EXPECT_EQ(P.BinNameValue(), P.vzSetPrinter()->BinName());
    // The same recorded page is composed again with the printing flag set; the holes must vanish,
    // which shows that they belong to the composition and not to the recording.
    P.SetPrintingFlag(true);
    EXPECT_TRUE(TPageRecorder(*P.GetMetaImage(1), P.ViewWidth(), P.ViewHeight())
                    .Of(TShot::Ellipse)
                    .empty());
    P.SetPrintingFlag(false);
  }
}

TEST(PrevPrinter, PagesAreRecordedAgainstThePrinter) {
  VZ_REQUIRE_CUPS();
  TTestPrev P(nullptr);
  P.vzSetPrinter()->SetPrinterName(QString::fromUtf8(CupsServer::kOffice));
  P.BeginDoc();
  EXPECT_EQ(P.Canvas()->Font()->PixelsPerInch(), 600);
  // The height is in page units, not printer pixels: 10.5 points * 254 / 72 = 37.04 tenths,
  // whereas 600 dpi pixels would give about 88. The negative sign asks for character height
  // without internal leading.
  EXPECT_EQ(P.Canvas()->Font()->Height(), -37);
  P.EndDoc();
  const TMetafile* M = P.GetMetaImage(1);
  // Tenths of a millimetre times ten are the hundredths in which a metafile keeps its size.
  EXPECT_EQ(M->MMWidth(), P.PaperWidth() * 10);
  // The picture's pixels are the printer's: 600 dpi over the paper's width.
  EXPECT_NEAR(M->Width(), P.PaperWidth() * 600 / 254.0, 2);
  EXPECT_EQ(P.PixelWidth(), M->Width());
}

TEST(PrevPrinter, ThePrinterMappingPutsLogicalZeroOnThePaperCorner) {
  VZ_REQUIRE_CUPS();
  TTestPrev P(nullptr);
  TvzSetPrinter* S = P.vzSetPrinter();
  S->SetPrinterName(QString::fromUtf8(CupsServer::kOffice));
  // Applies the settings to the shared printer first, so that its canvas has Office's metrics.
  S->CallSetting();
  TCanvas* C = Printer()->Canvas();
  // Both passes expect the paper corner at the same device point; turning the page only reverses
  // the direction of the offsets.
  for (bool Inverse : {false, true}) {
    P.SetInversePrint(Inverse);
    // The first pass leaves offsets of 10 and 20 behind, which would shift the corner measured in
    // the second.
    P.SetPrintOffsetX(0);
    P.SetPrintOffsetY(0);
    P.MapPrinterCanvas(C);
    EXPECT_EQ(C->GetMapMode(), MM_ANISOTROPIC);
    EXPECT_EQ(C->GetWindowExtEx(), (TSize{P.PaperWidth(), P.PaperHeight()}));
    EXPECT_EQ(C->GetViewportExtEx(), (TSize{P.vzPaperWidth(), P.vzPaperHeight()}));
    EXPECT_EQ(C->Brush()->Style(), bsClear);
    // The device origin is the corner of the printable area.
    const QPointF Corner = C->LPtoDPF(0, 0);
    // The corner lies outside the printable area and is therefore negative: a left margin of 100
    // pixels puts logical zero at x = -100.
    EXPECT_NEAR(Corner.x(), -S->LeftOffset(), 1e-6) << Inverse;
    EXPECT_NEAR(Corner.y(), -S->TopOffset(), 1e-6) << Inverse;
    // Print offsets move the page on the paper, the other way round when turned.
    P.SetPrintOffsetX(10);
    P.SetPrintOffsetY(20);
    P.MapPrinterCanvas(C);
    const QPointF Moved = C->LPtoDPF(0, 0);
    const double Sign = Inverse ? -1 : 1;
    // Offsets are in page units and ScaleX turns them into pixels: at 600 dpi a unit is about 2.36
    // pixels, so 10 units move the page by about 23.6.
    EXPECT_NEAR(Moved.x() - Corner.x(), Sign * 10 * C->ScaleX(), 1e-6);
    EXPECT_NEAR(Moved.y() - Corner.y(), Sign * 20 * C->ScaleY(), 1e-6);
  }
  // The canvas belongs to the shared printer, so its plain pixel mapping is put back for later
  // users.
  C->SetMapMode(MM_TEXT);
  P.SetInversePrint(false);
}

TEST(PrevPrinter, AnAcrobatQueueIsRecognisedByName) {
  VZ_REQUIRE_CUPS();
  CupsServer& Server = test::SharedCupsServer();
  // The odd capitals and the place in the middle of the name show that the match ignores case and
  // position.
  const QString Name = QStringLiteral("Team_aCrObAt_Writer");
  ASSERT_TRUE(Server.AddQueue(Name, CupsServer::FixtureDir() + QStringLiteral("/pdf.ppd")));
  {
    TvzPrev P(nullptr);
    P.vzSetPrinter()->SetPrinterName(Name);
    ASSERT_EQ(P.vzSetPrinter()->PrinterName(), Name);
    EXPECT_TRUE(P.AcrobatOut());
    P.vzSetPrinter()->SetPrinterName(QString::fromUtf8(CupsServer::kPdf));
    EXPECT_FALSE(P.AcrobatOut());
  }
  // The inner block has already destroyed the component, so nothing in this test still uses the
  // queue when it is deleted.
  Server.DeleteQueue(Name);
}

TEST(PrevPrinter, TheStoredFormCarriesThePaperRecordAndTheInternalSettings) {
  VZ_REQUIRE_CUPS();
  TTestPrev P(nullptr);
  P.SetName(QStringLiteral("vzPrev1"));
  TvzSetPrinter* S = P.vzSetPrinter();
  S->SetPrinterName(QString::fromUtf8(CupsServer::kOffice));
  ASSERT_TRUE(S->SetOrientation(poLandscape));
  P.Recalc();
  // Zero although the settings say landscape: the stored field and the settings object are
  // separate until the form is written.
  ASSERT_EQ(P.StoredOrientation(), 0);
  const QByteArray Bytes = WriteComponentToBytes(&P);
  const QString Text = ObjectBinaryToText(Bytes);
  // In the text form a list stands in parentheses and binary data in braces, so the brackets also
  // check how each property is stored.
  EXPECT_TRUE(Text.contains(QStringLiteral("DesignPaperValue = (")));
  EXPECT_TRUE(Text.contains(QStringLiteral("PrinterData = {")));
  EXPECT_TRUE(Text.contains(QStringLiteral("'Office'")));
  EXPECT_EQ(P.StoredOrientation(), 0);  // the field itself is not changed
  // Read back: the record's orientation item comes from the settings object.
  TTestPrev Q(nullptr);
  // Q starts on a different printer, so Office can only come from the bytes read below.
  Q.vzSetPrinter()->SetPrinterName(QString::fromUtf8(CupsServer::kPdf));
  ReadComponentFromBytes(Bytes, &Q);
  // The bytes carry 1 for landscape, taken from the settings while writing, although the writer's
  // own field was 0.
  EXPECT_EQ(Q.StoredOrientation(), 1);
  EXPECT_EQ(Q.StoredPaperName(), S->PaperName());
  EXPECT_EQ(Q.vzSetPrinter()->Name(), QStringLiteral("Default"));
  EXPECT_EQ(Q.vzSetPrinter()->PrinterName(), QString::fromUtf8(CupsServer::kOffice));
  EXPECT_EQ(Q.vzSetPrinter()->Orientation(), poLandscape);
  S->SetOrientation(poPortrait);
}

}  // namespace
}  // namespace vz

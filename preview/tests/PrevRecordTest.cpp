// Page recording and composition without a printer: the stored paper record
// gives the geometry, pictures are recorded against the screen.
#include "PrevTestUtil.h"
#include "core/Exceptions.h"
#include "graphics/MetafileData.h"
#include "support/SmallDisk.h"
#include "support/RecordedPagesIn.h"
#include "ui/Forms.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace vz {
namespace {

using test::TPageRecorder;
using test::TShot;
using test::TTestPrev;

// Drives a TTestPrev through its two document types and checks the pictures it composes. In a
// dtCont document, drawing between BeginDoc and EndDoc is recorded, NewPage starts the next page,
// and the finished pages are stored. In a dtStat document nothing is stored: GetMetaImage runs the
// procedure given to SetProcName for the page asked for. In both cases GetMetaImage yields the
// composed page, which TPageRecorder turns into a list of TShot entries to compare. W and H are
// the page size in tenths of a millimetre, the unit used for the drawing coordinates.
constexpr int W = 2100, H = 2970;

class Recording : public ::testing::Test {
protected:
  // The cursor is set before the component is built, because the tests compare against the cursor
  // it saved rather than the one seen when drawing starts. The last four paper arguments are the
  // left, top, right and bottom that later appear as the clip box.
  void SetUp() override {
    Screen()->SetCursor(crDefault);
    P = std::make_unique<TTestPrev>(nullptr);
    P->UseStoredPaper(W, H, 43, 43, 2058, 2928);
  }
  // The component goes first, so that whatever cursor it leaves behind is overwritten and cannot
  // leak into the next test.
  void TearDown() override {
    P.reset();
    Screen()->SetCursor(crDefault);
  }
  // The horizontal lines of a composed page, as their y in page units.
  std::vector<int> LineYs(const TMetafile* M) const {
    std::vector<int> Ys;
    // Only two-point lines whose ends have exactly the same y count; slanted lines and longer
    // paths are skipped. The result keeps drawing order, so tests can compare it directly with an
    // expected list.
    for (const TShot& S : TPageRecorder(*M, P->ViewWidth(), P->ViewHeight()).Of(TShot::Line))
      if (S.Points.size() == 2 && S.Points[0].y() == S.Points[1].y())
        Ys.push_back(qRound(S.Points[0].y()));
    return Ys;
  }
  std::unique_ptr<TTestPrev> P;
};

TEST_F(Recording, BeginDocThenEndDocGivesOneBlankPage) {
  // The button bit is switched on first; otherwise finding it off after BeginDoc would prove
  // nothing.
  P->SetBtnOptions(P->BtnOptions() | BtnBit(boPrinterSetBtn));
  P->BeginDoc();
  EXPECT_EQ(P->DrawType(), dtCont);
  EXPECT_EQ(Screen()->Cursor(), crHourGlass);
  EXPECT_FALSE(P->BtnOptions() & BtnBit(boPrinterSetBtn));
  EXPECT_EQ(P->PrintFromPage(), 1);
  ASSERT_NE(P->Canvas(), nullptr);
  P->EndDoc();
  EXPECT_EQ(P->Canvas(), nullptr);
  EXPECT_EQ(P->PageCount(), 1);
  EXPECT_EQ(P->PrintToPage(), 1);
  EXPECT_EQ(P->PageNumber(), 1);
  EXPECT_EQ(P->StoredPages(), 1u);
  EXPECT_EQ(Screen()->Cursor(), P->SavedCursor());
  const TMetafile* M = P->GetMetaImage(1);
  ASSERT_NE(M, nullptr);
  // Picture sizes are in hundredths of a millimetre, page units in tenths, hence the factor 10:
  // 2100 units become 21000, which is 210 mm.
  EXPECT_EQ(M->MMWidth(), W * 10);
  EXPECT_EQ(M->MMHeight(), H * 10);
  // Only the paper background: one fill of the whole page in the paper colour.
  const TPageRecorder C(*M, W, H);
  ASSERT_EQ(C.Shots.size(), 1u);
  EXPECT_EQ(C.Shots[0].Kind, TShot::Fill);
  EXPECT_EQ(C.Shots[0].Brush.Color, clWhite);
  EXPECT_NEAR(C.Shots[0].Box.width(), W, test::Tol);
}

TEST_F(Recording, ANewPageCanvasIsMappedAndClipped) {
  P->BeginDoc();
  TCanvas* C = P->Canvas();
  // At 254 units per inch, 10.5 * 254 / 72 = 37.04, rounded to 37. The minus sign means character
  // height rather than cell height, as in a Windows LOGFONT.
  EXPECT_EQ(C->Font()->Height(), -37);        // 10.5 point
  EXPECT_NE(C->Font()->Handle().lfWidth, 0);  // fixed to the face's average width
  EXPECT_EQ(C->GetMapMode(), MM_ANISOTROPIC);
  EXPECT_EQ(C->GetWindowExtEx(), (TSize{W, H}));
  // The window extent holds page units and the viewport extent holds pixels, so callers can draw
  // in tenths of a millimetre whatever the pixel size of the page.
  EXPECT_EQ(C->GetViewportExtEx(), (TSize{P->PixelWidth(), P->PixelHeight()}));
  EXPECT_EQ(C->Brush()->Style(), bsClear);
  EXPECT_EQ(C->GetClipBox(), Rect(43, 43, 2058, 2928));
  P->EndDoc();
}

TEST_F(Recording, ThreePagesComposeByClampedPageWithoutMovingPageNumber) {
  P->BeginDoc();
  for (int Page = 1; Page <= 3; ++Page) {
    // BeginDoc has already opened page 1, so NewPage is needed only from the second page on. Each
    // page gets one line at a y of its own (100, 200, 300), which identifies it after composition.
    if (Page > 1) P->NewPage();
    EXPECT_EQ(P->PageNumber(), Page);
    P->Line(100, 500, 100 * Page, 100 * Page);
  }
  P->EndDoc();
  ASSERT_EQ(P->PageCount(), 3);
  ASSERT_EQ(P->StoredPages(), 3u);
  P->SetPageNumber(2);
  // Page 0 is clamped to 1 and page 99 to 3. In a stored document the clamped number only selects
  // the picture; PageNumber stays at 2, unlike in an on-demand document.
  EXPECT_EQ(LineYs(P->GetMetaImage(0)), std::vector<int>{100});
  EXPECT_EQ(LineYs(P->GetMetaImage(99)), std::vector<int>{300});
  EXPECT_EQ(LineYs(P->GetMetaImage(2)), std::vector<int>{200});
  EXPECT_EQ(P->PageNumber(), 2);
  EXPECT_EQ(P->Canvas(), nullptr);
  // The composition is the same picture object each time.
  EXPECT_EQ(P->GetMetaImage(1), P->GetMetaImage(3));
}

// Stored pages are kept packed; beyond the memory budget they go to the
// temporary folder. A full one stops the document at the page that it cannot
// take, with the folder named, and that page is stored all the same.
TEST_F(Recording, AFullTemporaryFolderStopsTheDocumentNamingTheFolder) {
  test::SmallDisk Disk(64);
  if (!Disk.Mounted()) GTEST_SKIP() << Disk.Reason().toStdString();
  Disk.Fill();
  // Declared after Disk, so it is destroyed before it. Keep this order: the redirection must not
  // outlive the folder it points to.
  test::RecordedPagesIn InFolder(Disk.Folder());
  P->BeginDoc();
  for (int Y = 100; Y < 2800; Y += 50) P->TextOut(100, Y, QStringLiteral("第%1行 明細").arg(Y));
  try {
    // Storing page 1 happens inside NewPage, so this call raises the error, not the TextOut calls
    // before it.
    P->NewPage();
    ADD_FAILURE() << "no error";
  } catch (const EWriteError& E) {
    EXPECT_TRUE(E.Message().contains(Disk.Folder())) << E.Message().toStdString();
  }
  EXPECT_EQ(P->PageNumber(), 1);
  EXPECT_EQ(P->Canvas(), nullptr);  // the recording has ended
  ASSERT_EQ(P->StoredPages(), 1u);
  const TPageRecorder C(*P->GetMetaImage(1), W, H);
  // Y runs from 100 to 2750 in steps of 50, giving 54 texts. Finding them all shows that the page
  // which hit the full disk was kept whole.
  EXPECT_EQ(C.Of(TShot::Text).size(), size_t((2800 - 100) / 50));
}

// The pages of a document are kept packed, the composition of a page to show
// is not.
TEST_F(Recording, StoredPagesAreKeptPacked) {
  P->BeginDoc();
  for (int Page = 1; Page <= 2; ++Page) {
    if (Page > 1) P->NewPage();
    for (int Y = 100; Y < 2800; Y += 50) P->TextOut(100, Y, QStringLiteral("第%1行").arg(Y));
  }
  P->EndDoc();
  ASSERT_EQ(P->StoredPages(), 2u);
  const TMetafile* Shown = P->GetMetaImage(2);
  ASSERT_NE(Shown, nullptr);
  EXPECT_FALSE(Shown->Data()->Packed());
  // The composition holds the stored page as a nested picture. That inner picture stays packed,
  // yet the recorder below still reads its 54 texts through it.
  ASSERT_EQ(Shown->Data()->Pictures.size(), 1u);
  EXPECT_TRUE(Shown->Data()->Pictures[0]->Packed());
  const TPageRecorder C(*Shown, W, H);
  EXPECT_EQ(C.Of(TShot::Text).size(), size_t((2800 - 100) / 50));
}

TEST_F(Recording, NewPageCarriesFontPenBrushCopyModeAndTextFlags) {
  P->BeginDoc();
  P->FontSize(20);
  P->FontName(QStringLiteral("IPAMincho"));
  P->FontColor(clRed);
  P->FontStyle(fsBold | fsItalic);
  P->PenWidth(5);
  P->PenColor(clBlue);
  P->BrushColor(clLime);
  P->Canvas()->SetCopyMode(cmMergeCopy);
  P->Canvas()->SetTextFlags(DT_CENTER);
  // Taken before NewPage, so the check below shows that the width is carried over and not worked
  // out anew from the font.
  const int Width = P->Canvas()->Font()->Handle().lfWidth;
  P->NewPage();
  TCanvas* C = P->Canvas();
  // 20 points give 20 * 254 / 72 = 70.56, rounded to 71.
  EXPECT_EQ(C->Font()->Height(), -71);
  EXPECT_EQ(C->Font()->Handle().lfWidth, Width);
  EXPECT_EQ(C->Font()->Name(), QStringLiteral("IPAMincho"));
  EXPECT_EQ(C->Font()->Color(), clRed);
  EXPECT_EQ(C->Font()->Style(), TFontStyles(fsBold | fsItalic));
  EXPECT_EQ(C->Pen()->Width(), 5);
  EXPECT_EQ(C->Pen()->Color(), clBlue);
  EXPECT_EQ(C->Brush()->Color(), clLime);
  EXPECT_EQ(C->Brush()->Style(), bsClear);  // the page mapping clears it
  EXPECT_EQ(C->CopyMode(), cmMergeCopy);
  EXPECT_EQ(C->TextFlags(), int(DT_CENTER));
  P->EndDoc();
}

TEST_F(Recording, OnDemandDocumentRunsTheProcedureForTheClampedPage) {
  std::vector<int> Seen;
  P->SetProcName([&] {
    Seen.push_back(P->PageNumber());
    EXPECT_EQ(Screen()->Cursor(), crHourGlass);
    P->Line(100, 500, 10 * P->PageNumber(), 10 * P->PageNumber());
  });
  EXPECT_EQ(P->DrawType(), dtStat);
  EXPECT_NE(P->Canvas(), nullptr);  // open until the first composition
  P->SetPageCount(4);
  const TMetafile* M = P->GetMetaImage(7);
  // Page 7 of 4 is clamped to 4 before the procedure runs, so the procedure sees page 4 and draws
  // at y = 40. Here the clamped page also becomes PageNumber.
  EXPECT_EQ(Seen, std::vector<int>{4});
  EXPECT_EQ(P->PageNumber(), 4);
  EXPECT_EQ(LineYs(M), std::vector<int>{40});
  P->GetMetaImage(-2);
  EXPECT_EQ(P->PageNumber(), 1);
  EXPECT_EQ(P->Canvas(), nullptr);
  EXPECT_EQ(Screen()->Cursor(), P->SavedCursor());
  // Nothing is kept between compositions.
  P->SetPageCount(200);
  for (int Page = 1; Page <= 200; ++Page) P->GetMetaImage(Page);
  EXPECT_EQ(P->StoredPages(), 0u);
  // Two earlier compositions, for pages 4 and 1, plus these 200: the procedure runs once per
  // composition, with no reuse of an earlier result.
  EXPECT_EQ(Seen.size(), 202u);
  // NewPage and EndDoc do nothing here.
  P->NewPage();
  P->EndDoc();
  EXPECT_EQ(P->PageCount(), 200);
  // Unassigning the procedure keeps the draw type.
  P->SetProcName(nullptr);
  EXPECT_EQ(P->DrawType(), dtStat);
}

TEST_F(Recording, AFailingProcedureClosesTheCanvasAndRestoresTheCursor) {
  Screen()->SetCursor(crIBeam);  // seen now, not at construction: not what comes back
  P->SetProcName([&] {
    P->Line(0, 100, 0, 100);
    throw std::runtime_error("drawing failed");
  });
  EXPECT_THROW(P->GetMetaImage(1), std::runtime_error);
  EXPECT_EQ(P->Canvas(), nullptr);
  EXPECT_EQ(Screen()->Cursor(), P->SavedCursor());
  // The component stays usable.
  P->SetProcName([&] { P->Line(0, 100, 50, 50); });
  EXPECT_EQ(LineYs(P->GetMetaImage(1)), std::vector<int>{50});
}

TEST_F(Recording, AFailingBeforeViewHandlerClosesTheCanvas) {
  P->BeginDoc();
  P->EndDoc();
  int Calls = 0;
  P->OnBeforeView = [&](TObject* Sender, int Page) {
    EXPECT_EQ(Sender, P.get());
    EXPECT_EQ(Page, 1);
    EXPECT_NE(P->Canvas(), nullptr);
    // The first call fails and the second draws, so one handler covers both the failure and the
    // recovery. The single line at 70 then shows that the second composition went through.
    if (++Calls == 1) throw std::runtime_error("handler failed");
    P->Line(0, 100, 70, 70);  // drawn onto the composition
  };
  EXPECT_THROW(P->GetMetaImage(1), std::runtime_error);
  EXPECT_EQ(P->Canvas(), nullptr);
  EXPECT_EQ(LineYs(P->GetMetaImage(1)), std::vector<int>{70});
}

TEST_F(Recording, ComposingWhileRecordingIsRefused) {
  P->BeginDoc();
  P->Line(0, 100, 30, 30);
  // A null result is the refusal. The line drawn before it must still be there after EndDoc, so
  // the attempt may not disturb the open recording.
  EXPECT_EQ(P->GetMetaImage(1), nullptr);
  ASSERT_NE(P->Canvas(), nullptr);  // the recording goes on
  P->EndDoc();
  EXPECT_EQ(LineYs(P->GetMetaImage(1)), std::vector<int>{30});
}

TEST_F(Recording, BeginDocAfterAnOnDemandDocumentStartsAfresh) {
  P->SetProcName([] {});
  P->SetPageCount(3);
  P->BeginDoc();
  EXPECT_EQ(P->DrawType(), dtCont);
  EXPECT_EQ(P->PageCount(), 1);
  P->NewPage();
  P->EndDoc();
  EXPECT_EQ(P->PageCount(), 2);
  EXPECT_EQ(P->StoredPages(), 2u);
  // Assigning a procedure switches back to on-demand drawing and drops the two stored pages at
  // once, before any composition.
  P->SetProcName([] {});
  EXPECT_EQ(P->StoredPages(), 0u);
}

TEST_F(Recording, EveryOperationIsANoOpWithoutARecording) {
  // The list includes NewPage and EndDoc, so the page counts checked after a run also show that
  // these two neither add a page nor store one.
  auto DrawAll = [&] {
    P->FontSize(12);
    P->FontHeight(40);
    P->FontName(QStringLiteral("IPAGothic"));
    P->FontColor(clRed);
    P->FontStyle(fsBold);
    P->FontCharset(SHIFTJIS_CHARSET);
    TFont F;
    P->FontAssign(&F);
    P->FontAssign(nullptr);
    P->PenColor(clRed);
    P->LineStyle(psDot);
    P->LineWidth(3);
    P->BrushColor(clRed);
    P->BrushStyle(bsCross);
    P->MoveTo(1, 1);
    P->LineTo(2, 2);
    P->Line(1, 2, 3, 4);
    P->Rectangle(1, 2, 3, 4);
    P->FillRect(1, 2, 3, 4);
    P->RectLine(1, 2, 3, 4);
    P->FrameRect(1, 2, 3, 4);
    P->Circle(5, 5, 5);
    P->Ellipse(5, 5, 5, 5);
    P->TextOut(1, 1, QStringLiteral("x"));
    P->TextOutCC(1, 1, QStringLiteral("x"));
    P->TextOutRB(1, 1, QStringLiteral("x"));
    P->TextRectCC(1, 2, 3, 4, QStringLiteral("x"));
    P->TextRectRB(1, 2, 3, 4, QStringLiteral("x"));
    P->NewPage();
    P->EndDoc();
  };
  DrawAll();  // dtNone
  EXPECT_EQ(P->DrawType(), dtNone);
  EXPECT_EQ(P->PageCount(), 1);
  EXPECT_EQ(P->Canvas(), nullptr);
  P->BeginDoc();
  P->NewPage();
  P->EndDoc();
  DrawAll();  // after EndDoc
  EXPECT_EQ(P->PageCount(), 2);
  EXPECT_EQ(P->StoredPages(), 2u);
  EXPECT_EQ(Screen()->Cursor(), P->SavedCursor());
  P->SetProcName([] {});
  // SetProcName leaves a canvas open until the first composition. Composing once closes it;
  // without this call DrawAll would draw into an open recording.
  P->GetMetaImage(1);
  DrawAll();  // dtStat outside the procedure
  EXPECT_EQ(P->Canvas(), nullptr);
}

// ---- Paper background ---------------------------------------------------------------------------

struct BinCase {
  // UTF-8 text, decoded with fromUtf8 before it is stored as the bin name.
  const char* Bin;
  bool Tractor;
};

class PaperBackground : public Recording, public ::testing::WithParamInterface<BinCase> {};

TEST_P(PaperBackground, TractorMarksOnScreenNeverInPrint) {
  P->SetStoredBinName(QString::fromUtf8(GetParam().Bin));
  int Drawn = 0;
  P->OnNoPrintDraw = [&](TObject* Sender, int Page) {
    EXPECT_EQ(Sender, P.get());
    EXPECT_EQ(Page, 1);
    ++Drawn;
  };
  P->BeginDoc();
  P->EndDoc();
  // This local hides the Screen() function for the rest of the test, so the cursor cannot be
  // checked below this point under that name.
  const TPageRecorder Screen(*P->GetMetaImage(1), W, H);
  EXPECT_EQ(Drawn, 1);
  const auto Holes = Screen.Of(TShot::Ellipse);
  if (GetParam().Tractor) {
    // Rows at y = 40, 167, ... up to the first row at or below the paper's end.
    ASSERT_EQ(Holes.size(), 2u * 25u);
    EXPECT_TRUE(test::SameBox(Holes[0].Box, QRectF(QPointF(40, 40), QPointF(80, 80))));
    EXPECT_TRUE(test::SameBox(Holes[1].Box, QRectF(QPointF(W - 80, 40), QPointF(W - 40, 80))));
    EXPECT_NEAR(Holes.back().Box.top(), 40 + 24 * 127, test::Tol);
    EXPECT_EQ(Holes[0].Brush.Color, ColorToRGB(clBtnFace));
    EXPECT_EQ(Holes[0].Pen.Color, clSilver);
    std::vector<double> Perforations;
    // The page itself is blank, so the lines found here come from the tractor marks alone. Drawing
    // a line on the page would upset the count of two.
    for (const TShot& L : Screen.Of(TShot::Line)) {
      EXPECT_EQ(L.Pen.Style, psDot);
      Perforations.push_back(L.Points[0].x());
    }
    ASSERT_EQ(Perforations.size(), 2u);
    EXPECT_NEAR(Perforations[0], 127, test::Tol);
    EXPECT_NEAR(Perforations[1], W - 127, test::Tol);
    // The recording's drawing state afterwards: dotted silver hairline.
    P->SetProcName([&] {
      EXPECT_EQ(P->Canvas()->Pen()->Style(), psDot);
      EXPECT_EQ(P->Canvas()->Pen()->Width(), 0);
      EXPECT_EQ(P->Canvas()->Pen()->Color(), clSilver);
    });
    // The pen checks sit inside the procedure and run only when this call composes the page.
    P->GetMetaImage(1);
  } else {
    EXPECT_TRUE(Holes.empty());
  }
  // A print composition: no background, no marks, no handler.
  P->BeginDoc();
  // Recording a blank document again replaces the procedure set above; its pen checks would
  // otherwise run during the print composition, where no marks have set the pen.
  P->EndDoc();
  // The screen compositions above have already raised the counter, so it starts again from zero
  // for the print check.
  Drawn = 0;
  P->SetPrintingFlag(true);
  const TPageRecorder Print(*P->GetMetaImage(1), W, H);
  P->SetPrintingFlag(false);
  EXPECT_TRUE(Print.Of(TShot::Ellipse).empty());
  EXPECT_TRUE(Print.Of(TShot::Fill).empty());
  EXPECT_EQ(Drawn, 0);
}

// The names cover half-width and full-width spelling and one with text after the word; a shortened
// word must not count as a tractor bin.
INSTANTIATE_TEST_SUITE_P(Bins, PaperBackground,
                         ::testing::Values(BinCase{"ﾄﾗｸﾀ", true}, BinCase{"ﾄﾗｸﾀｰ(連続紙)", true},
                                           BinCase{"トラクタ", true}, BinCase{"手差し", false},
                                           BinCase{"ﾄﾗｸ", false}, BinCase{"", false}));

}  // namespace
}  // namespace vz

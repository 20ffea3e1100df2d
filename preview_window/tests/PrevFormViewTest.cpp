// The preview window as a user sees it: its controls, the button bar, the
// first display, fits and zoom steps, navigation, the status bar, resizing,
// moving, the wheel, the context menu and dragging, the keys and the PDF
// command. No print server: the paper comes from the component's stored
// paper record.
#include "PrevFormTestUtil.h"

#include "ui/Clipboard.h"

#include <QFile>
#include <QFileDialog>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <memory>

namespace vz {
namespace {

using test::Settle;
using test::TTestPrev;

class PrevForm : public ::testing::Test {
protected:
  void SetUp() override {
    TvzPrevForm::SetThemesActive(0);
    P = std::make_unique<TTestPrev>(nullptr);
    P->SetName(QStringLiteral("vzPrev1"));
    ASSERT_TRUE(P->NoPrinter());
    P->UseStoredA4();
    P->SetFormWidth(700);
    P->SetFormHeight(600);
  }
  void TearDown() override {
    F.reset();
    P.reset();
    TvzPrevForm::SetThemesActive(-1);
    Settle();
  }
  // A window bound to the component and shown.
  TvzPrevForm* Open(int Pages) {
    if (Pages > 0) test::Record(*P, Pages);
    F = std::make_unique<TvzPrevForm>(nullptr);
    F->SetvzPrev(P.get());
    F->Show();
    test::WaitForWindowSystem(F.get());
    Settle();
    return F.get();
  }
  QRect ImageBox() const { return F->ScrollBox1->ControlBounds(F->Image1); }
  double Ratio() const { return P->ViewPaperRatio(); }

  std::unique_ptr<TTestPrev> P;
  std::unique_ptr<TvzPrevForm> F;
};

TEST_F(PrevForm, ControlsCarryTheirNamesCaptionsHintsAndWidths) {
  TvzPrevForm W(nullptr);
  EXPECT_EQ(W.Name(), QStringLiteral("vzPrevForm"));
  EXPECT_EQ(W.Caption(), QStringLiteral("vzPrevForm"));
  EXPECT_EQ(W.ClientWidth(), 878);
  EXPECT_EQ(W.ClientHeight(), 521);
  EXPECT_EQ(W.BorderIcons(), TBorderIcons(biSystemMenu));
  // The window's own button table builds the buttons; each carries its row.
  size_t I = 0;
  for (const TvzPrevButtonDesign& B : TvzPrevForm::ButtonDesigns()) {
    auto* T = W.findChild<TvzSpeedButton*>(QString::fromLatin1(B.Name));
    ASSERT_NE(T, nullptr) << B.Name;
    EXPECT_EQ(T, W.Buttons()[I++]) << B.Name;
    EXPECT_EQ(T, W.*B.Field) << B.Name;
    EXPECT_EQ(T->width(), B.Width) << B.Name;
    EXPECT_EQ(T->height(), 50) << B.Name;
    EXPECT_EQ(T->text(), QString::fromUtf16(B.Caption)) << B.Name;
    // The keys add their names to the hints (PrevFormKeysTest).
    EXPECT_TRUE(T->toolTip().startsWith(QString::fromUtf16(B.Hint))) << B.Name;
    EXPECT_EQ(T->toolButtonStyle(), Qt::ToolButtonTextUnderIcon) << B.Name;
    EXPECT_FALSE(T->icon().isNull()) << B.Name;
    EXPECT_EQ(T->parentWidget(), W.CoolBar1) << B.Name;
    // Only the close button works before a document is shown.
    EXPECT_EQ(T->isEnabled(), T == W.CloseBtn) << B.Name;
  }
  // Tool-bar order is the order of the button options; the wider two first.
  EXPECT_EQ(I, 13u);
  EXPECT_EQ(W.Buttons()[boPrintBtn], W.PrintBtn);
  EXPECT_EQ(W.Buttons()[boCloseBtn], W.CloseBtn);
  EXPECT_EQ(W.PrintBtn->width(), 80);
  EXPECT_EQ(W.PrinterSetBtn->width(), 80);
  EXPECT_EQ(W.PageWidthBtn->width(), 52);
  // The system's own texts.
  EXPECT_EQ(W.PrintBtn->text(), QStringLiteral("印刷 (&P)"));
  EXPECT_EQ(W.PrinterSetBtn->toolTip(), QStringLiteral("プリンタと用紙の設定保存"));
  EXPECT_EQ(W.PageWidthBtn->toolTip(), QStringLiteral("横幅基準表示"));
  EXPECT_EQ(W.InfoBtn->toolTip(), QStringLiteral("バージョン情報"));
  for (const char* Name :
       {"StatusBar", "DisplayPanel", "ScrollBox1", "Shape1", "Shape2", "Image1", "CoolBar1"})
    EXPECT_NE(W.findChild<QWidget*>(QString::fromLatin1(Name)), nullptr) << Name;
  EXPECT_EQ(W.CoolBar1->height(), 54);
  EXPECT_EQ(W.StatusBar->height(), 26);
  EXPECT_EQ(W.StatusBar->PanelCount(), 2);
  EXPECT_EQ(W.StatusBar->PanelWidth(0), 300);
  EXPECT_GE(W.StatusBar->PanelWidth(1), 50);
  EXPECT_EQ(W.ScrollBox1->parentWidget(), W.DisplayPanel);
  EXPECT_EQ(W.ScrollBox1->geometry(), W.DisplayPanel->rect());
  EXPECT_EQ(W.DisplayPanel->geometry(), QRect(0, 54, 878, 521 - 54 - 26));
  EXPECT_TRUE(W.Image1->isHidden());
  EXPECT_EQ(W.Shape2->BrushColor(), TColor(7631988));
  EXPECT_TRUE(W.Shape1->BrushClear());
  // The shade behind the page image, the frame in front of it.
  const QObjectList& Z = W.ScrollBox1->Content()->children();
  EXPECT_LT(Z.indexOf(W.Shape2), Z.indexOf(W.Image1));
  EXPECT_LT(Z.indexOf(W.Image1), Z.indexOf(W.Shape1));
  const char* Items[][2] = {{"N1", "現在の頁をコピー"},
                            {"N2", "画面をコピー"},
                            {"N3", "画面ハードコピー"},
                            {"N5", "PDF保存..."},
                            {"N4", "キャンセル"}};
  for (auto& It : Items) {
    auto* A = W.findChild<QAction*>(QString::fromLatin1(It[0]));
    ASSERT_NE(A, nullptr) << It[0];
    EXPECT_EQ(A->text(), QString::fromUtf8(It[1]));
  }
  EXPECT_EQ(W.PopupMenu1->actions().size(), 5);
  EXPECT_EQ(W.PopupMenu1->actions().back(), W.N4);
  EXPECT_NE(W.FindComponent(QStringLiteral("PrintDialog1")), nullptr);
  EXPECT_NE(W.FindComponent(QStringLiteral("PrinterSetupDialog1")), nullptr);
}

TEST_F(PrevForm, ButtonsFollowTheOptionsAndTheDrawType) {
  // A recorded document never offers the printer setup.
  test::Record(*P, 1);
  P->SetBtnOptions(0x1FFF);
  TvzPrevForm W(nullptr);
  W.SetvzPrev(P.get());
  for (size_t I = 0; I < 13; ++I)
    EXPECT_EQ(W.Buttons()[I]->isHidden(), I == size_t(boPrinterSetBtn)) << I;
  // On demand it is there; each button exactly with its option.
  P->SetProcName([this] { P->TextOut(100, 100, QStringLiteral("x")); });
  P->SetPageCount(3);
  const TvzPrevBtnOptions Options =
      BtnBit(boPrinterSetBtn) | BtnBit(boNextPageBtn) | BtnBit(boZoomUpBtn) | BtnBit(boCloseBtn);
  P->SetBtnOptions(Options);
  W.SetvzPrev(P.get());
  for (size_t I = 0; I < 13; ++I)
    EXPECT_EQ(!W.Buttons()[I]->isHidden(), bool(Options & BtnBit(TvzPrevBtnOption(I)))) << I;
  // The visible ones side by side from the design left of the print button.
  EXPECT_EQ(W.PrinterSetBtn->x(), 5);
  EXPECT_EQ(W.NextPageBtn->x(), 5 + 80 + 1);
  EXPECT_EQ(W.ZoomUpBtn->x(), 5 + 80 + 1 + 52 + 1);
  EXPECT_EQ(W.CloseBtn->x(), 5 + 80 + 1 + 2 * (52 + 1));
}

TEST_F(PrevForm, ThemedButtonsOverlapByTwoPixelsAndDoNotGrowWhenArrangedAgain) {
  test::Record(*P, 1);
  P->SetBtnOptions(DefaultBtnOptions);
  for (int Themes : {0, 1}) {
    TvzPrevForm::SetThemesActive(Themes);
    TvzPrevForm W(nullptr);
    // Bound twice: the second arrangement must give the same result.
    W.SetvzPrev(P.get());
    W.SetvzPrev(P.get());
    TvzSpeedButton* Prev = nullptr;
    for (TvzSpeedButton* B : W.Buttons()) {
      if (B->isHidden()) continue;
      const int Design = B == W.PrintBtn || B == W.PrinterSetBtn ? 80 : 52;
      EXPECT_EQ(B->width(), Design + (Themes ? 3 : 0)) << B->objectName().toStdString();
      if (Prev) {
        const int PrevDesign = Prev == W.PrintBtn || Prev == W.PrinterSetBtn ? 80 : 52;
        EXPECT_EQ(B->x(), Prev->x() + PrevDesign + 1) << B->objectName().toStdString();
        EXPECT_EQ(Prev->geometry().right() + 1 - B->x(), Themes ? 2 : -1)
            << B->objectName().toStdString();
      } else {
        EXPECT_EQ(B->x(), 5);
      }
      Prev = B;
    }
  }
}

TEST_F(PrevForm, OnePageOfOneEnablesPrintAndZoomButNoNavigation) {
  P->SetTitle(QString());
  TvzPrevForm* W = Open(1);
  ASSERT_FALSE(W->Image1->isHidden());
  EXPECT_EQ(W->Caption(), QStringLiteral("印刷プレビュー"));
  EXPECT_EQ(P->Title(), QStringLiteral("印刷プレビュー"));
  for (TvzSpeedButton* B :
       {W->FirstPageBtn, W->PriorPageBtn, W->NextPageBtn, W->LastPageBtn, W->HelpBtn, W->InfoBtn})
    EXPECT_FALSE(B->isEnabled()) << B->objectName().toStdString();
  for (TvzSpeedButton* B : {W->PrintBtn, W->PrinterSetBtn, W->ZoomDownBtn, W->ZoomUpBtn,
                            W->PageWholeBtn, W->PageWidthBtn, W->CloseBtn})
    EXPECT_TRUE(B->isEnabled()) << B->objectName().toStdString();
  EXPECT_EQ(W->StatusBar->PanelText(0), QStringLiteral(" Page  1/1  A4"));
  EXPECT_FALSE(W->Shape1->isHidden());
  EXPECT_FALSE(W->Shape2->isHidden());
}

TEST_F(PrevForm, WithoutAPagePictureTheImageStaysHiddenAndOnlyCloseWorks) {
  // Nothing recorded: no page picture for page 1.
  TvzPrevForm* W = Open(0);
  EXPECT_TRUE(W->Image1->isHidden());
  for (TvzSpeedButton* B : W->Buttons())
    EXPECT_EQ(B->isEnabled(), B == W->CloseBtn) << B->objectName().toStdString();
  W->DrawMetaImage();  // does nothing while the image is hidden
  EXPECT_TRUE(W->StatusBar->PanelText(0).isEmpty());
}

TEST_F(PrevForm, WholePageAndWidthFitsWithTheirTruncations) {
  TvzPrevForm* W = Open(2);
  EXPECT_EQ(P->ZoomType(), ztWholePage);
  const int SW = W->ScrollBox1->width(), SH = W->ScrollBox1->height();
  const double R = Ratio();
  ASSERT_GT(R, double(SH) / SW);  // portrait page in a wide box
  const int IW = int((SH - 30) / R);
  EXPECT_EQ(ImageBox(), QRect(int((SW - IW) / 2.0), 15, IW, SH - 30));
  EXPECT_FALSE(W->ScrollBox1->HorzScrollBarVisible());
  EXPECT_FALSE(W->ScrollBox1->VertScrollBarVisible());
  // Frame one pixel around the page, shade two pixels off.
  const QRect I = ImageBox();
  EXPECT_EQ(W->ScrollBox1->ControlBounds(W->Shape1),
            QRect(I.left() - 1, I.top() - 1, I.width() + 1, I.height() + 1));
  EXPECT_EQ(W->ScrollBox1->ControlBounds(W->Shape2),
            QRect(I.left() + 2, I.top() + 2, I.width() + 2, I.height() + 2));

  QTest::mouseClick(W->PageWidthBtn, Qt::LeftButton);
  EXPECT_EQ(P->ZoomType(), ztPageWidth);
  // The tall page brought the vertical scroll bar, which narrowed the client area.
  EXPECT_TRUE(W->ScrollBox1->verticalScrollBar()->isVisible());
  const int CW = W->ScrollBox1->viewport()->width();
  EXPECT_LT(CW, SW);
  EXPECT_EQ(ImageBox(), QRect(15, 15, CW - 30, int(R * (CW - 30))));
  // The range reaches the shade's lower edge (4 pixels below the page) plus the margin.
  EXPECT_EQ(W->ScrollBox1->verticalScrollBar()->maximum(),
            15 + int(R * (CW - 30)) + 4 + 10 - W->ScrollBox1->viewport()->height());

  // A resize refits in the mode of the last fit.
  W->SetBounds(W->Left(), W->Top(), 640, 560);
  Settle();
  const int CW2 = W->ScrollBox1->viewport()->width();
  EXPECT_EQ(ImageBox(), QRect(15, 15, CW2 - 30, int(R * (CW2 - 30))));
  QTest::mouseClick(W->ZoomDownBtn, Qt::LeftButton);
  const QRect Zoomed = ImageBox();
  W->SetBounds(W->Left(), W->Top(), 700, 600);
  Settle();
  EXPECT_EQ(ImageBox(), Zoomed);  // ztOther keeps the image as it is
}

TEST_F(PrevForm, ZoomStepsTruncateAndStopBelowOneHundredPixels) {
  // The whole-page fit of an A4 page in a box 493 pixels high gives 327 pixels:
  // 327, 294, 264, 237, 213, 191, 171, 153, 137, 123, 110, 99.
  TvzPrevForm* W = Open(1);
  W->SetClientWidth(600);
  W->SetClientHeight(573);
  ASSERT_TRUE(test::SettleUntil([&] { return W->ScrollBox1->height() == 493; }))
      << "the scroll box is " << W->ScrollBox1->height() << " pixels high";
  ASSERT_EQ(W->Image1->width(), 327);
  std::vector<int> Widths;
  for (int I = 0; I < 11; ++I) {
    QTest::mouseClick(W->ZoomDownBtn, Qt::LeftButton);
    Widths.push_back(W->Image1->width());
    EXPECT_EQ(W->Image1->height(), int(Ratio() * W->Image1->width()));
  }
  EXPECT_EQ(Widths, (std::vector<int>{294, 264, 237, 213, 191, 171, 153, 137, 123, 110, 99}));
  EXPECT_EQ(P->ZoomType(), ztOther);
  EXPECT_TRUE(W->ZoomDownBtn->isEnabled());
  // 99 is not above 100: refused, and the button goes off.
  QTest::mouseClick(W->ZoomDownBtn, Qt::LeftButton);
  EXPECT_EQ(W->Image1->width(), 99);
  EXPECT_FALSE(W->ZoomDownBtn->isEnabled());
  EXPECT_TRUE(W->ZoomUpBtn->isEnabled());
  // Up again: 99 / 0.9 = 110, then 122 (not 123): each step truncates.
  QTest::mouseClick(W->ZoomUpBtn, Qt::LeftButton);
  EXPECT_EQ(W->Image1->width(), 110);
  EXPECT_TRUE(W->ZoomDownBtn->isEnabled());
  QTest::mouseClick(W->ZoomUpBtn, Qt::LeftButton);
  EXPECT_EQ(W->Image1->width(), 122);
  // The frame follows every step.
  const QRect I = ImageBox();
  EXPECT_EQ(W->ScrollBox1->ControlBounds(W->Shape1),
            QRect(I.left() - 1, I.top() - 1, I.width() + 1, I.height() + 1));
}

TEST_F(PrevForm, DraggingMovesPageFrameAndShadeAndZoomDownReturnsToTheStoredPlace) {
  TvzPrevForm* W = Open(1);
  const QRect Fit = ImageBox();
  const QPoint Grab(40, 50);
  QTest::mousePress(W->Image1, Qt::LeftButton, Qt::NoModifier, Grab);
  QTest::mouseMove(W->Image1, Grab + QPoint(30, 20));
  // The page followed the pointer: it is over the grabbed point again.
  EXPECT_TRUE(W->Image1->Dragging());
  QTest::mouseRelease(W->Image1, Qt::LeftButton, Qt::NoModifier, Grab);
  Settle();
  EXPECT_EQ(ImageBox().topLeft(), Fit.topLeft() + QPoint(30, 20));
  EXPECT_EQ(W->ScrollBox1->ControlBounds(W->Shape1).topLeft(), Fit.topLeft() + QPoint(29, 19));
  EXPECT_EQ(W->ScrollBox1->ControlBounds(W->Shape2).topLeft(), Fit.topLeft() + QPoint(32, 22));
  EXPECT_FALSE(W->Image1->Dragging());
  QTest::mouseClick(W->ZoomDownBtn, Qt::LeftButton);
  EXPECT_EQ(ImageBox().topLeft(), Fit.topLeft());
  EXPECT_EQ(ImageBox().width(), int(Fit.width() * 0.9));

  // Without ImageDrag a left press moves nothing.
  P->SetImageDrag(false);
  const QRect Before = ImageBox();
  QTest::mousePress(W->Image1, Qt::LeftButton, Qt::NoModifier, Grab);
  QTest::mouseMove(W->Image1, Grab + QPoint(30, 20));
  QTest::mouseRelease(W->Image1, Qt::LeftButton, Qt::NoModifier, Grab + QPoint(30, 20));
  EXPECT_EQ(ImageBox(), Before);
}

TEST_F(PrevForm, NavigationKeepsTheZoomAndShowsPageNumbersInTheStatusBar) {
  std::vector<std::pair<TObject*, int>> Views;
  P->OnAfterView = [&](TObject* S, int Page) { Views.push_back({S, Page}); };
  P->SetStatusBarText(QStringLiteral("社内用"));
  TvzPrevForm* W = Open(5);
  ASSERT_FALSE(Views.empty());
  EXPECT_EQ(Views.back(), (std::pair<TObject*, int>{W, 1}));
  EXPECT_EQ(W->StatusBar->PanelText(1), QStringLiteral("社内用"));
  QTest::mouseClick(W->ZoomUpBtn, Qt::LeftButton);
  const QRect Zoomed = ImageBox();
  QTest::mouseClick(W->NextPageBtn, Qt::LeftButton);
  EXPECT_EQ(P->PageNumber(), 2);
  EXPECT_EQ(W->StatusBar->PanelText(0), QStringLiteral(" Page  2/5  A4"));
  EXPECT_EQ(Views.back(), (std::pair<TObject*, int>{W, 2}));
  EXPECT_EQ(ImageBox(), Zoomed);
  EXPECT_TRUE(W->FirstPageBtn->isEnabled());
  QTest::mouseClick(W->LastPageBtn, Qt::LeftButton);
  EXPECT_EQ(P->PageNumber(), 5);
  EXPECT_FALSE(W->NextPageBtn->isEnabled());
  EXPECT_FALSE(W->LastPageBtn->isEnabled());
  EXPECT_EQ(W->StatusBar->PanelText(0), QStringLiteral(" Page  5/5  A4"));
  QTest::mouseClick(W->PriorPageBtn, Qt::LeftButton);
  EXPECT_EQ(P->PageNumber(), 4);
  QTest::mouseClick(W->FirstPageBtn, Qt::LeftButton);
  EXPECT_EQ(P->PageNumber(), 1);
  EXPECT_FALSE(W->PriorPageBtn->isEnabled());
  // Already on the first page: nothing happens.
  const size_t Count = Views.size();
  W->FirstPageBtnClick(nullptr);
  W->PriorPageBtnClick(nullptr);
  EXPECT_EQ(Views.size(), Count);
  // The component shows a page in the open window.
  EXPECT_TRUE(P->Display(3));
  EXPECT_EQ(W->StatusBar->PanelText(0), QStringLiteral(" Page  3/5  A4"));
  EXPECT_FALSE(P->Display(6));
  EXPECT_FALSE(P->Display(0));
  EXPECT_EQ(P->PageNumber(), 3);
}

TEST_F(PrevForm, ThePageImagePaintsThePageAsVectorsAtAnyScale) {
  TvzPrevForm* W = Open(1);
  // The page picture itself, not a bitmap of it, is what the image holds.
  EXPECT_FALSE(W->Image1->Picture().Empty());
  EXPECT_EQ(W->Image1->Picture().MMWidth(), P->ViewWidth() * 10);
  EXPECT_EQ(W->Image1->Picture().MMHeight(), P->ViewHeight() * 10);
  for (int Step = 0; Step < 3; ++Step) QTest::mouseClick(W->ZoomUpBtn, Qt::LeftButton);
  for (qreal Dpr : {1.0, 2.0}) {
    QImage Img(W->Image1->size() * Dpr, QImage::Format_ARGB32);
    Img.setDevicePixelRatio(Dpr);
    Img.fill(Qt::red);
    W->Image1->render(&Img);
    // The white paper, and the black box of the lower right quarter at its place
    // (1300..1900 x 2200..2800 of 2100 x 2970).
    const auto At = [&](double Fx, double Fy) {
      return Img.pixelColor(int(Fx * Img.width()), int(Fy * Img.height()));
    };
    EXPECT_EQ(At(0.5, 0.5), QColor(Qt::white)) << Dpr;
    EXPECT_EQ(At(1300.0 / 2100, 2500.0 / 2970).lightness() < 80 ||
                  At(1301.0 / 2100, 2500.0 / 2970).lightness() < 80,
              true)
        << Dpr;
    EXPECT_EQ(At(1600.0 / 2100, 2500.0 / 2970), QColor(Qt::white)) << Dpr;
  }
}

TEST_F(PrevForm, ResizingHasAMinimumAndCanBeForbidden) {
  TvzPrevForm* W = Open(1);
  W->SetBounds(W->Left(), W->Top(), 300, 200);
  EXPECT_EQ(W->Width(), 350);
  EXPECT_EQ(W->Height(), 350);
  EXPECT_TRUE(W->StatusBar->SizeGrip());
  P->SetFormCanResize(false);
  W->SetBounds(W->Left(), W->Top(), 500, 480);
  EXPECT_EQ(W->Width(), 350);
  EXPECT_EQ(W->Height(), 350);
  EXPECT_FALSE(W->StatusBar->SizeGrip());
  EXPECT_TRUE(W->StatusBar->findChild<QWidget*>(QStringLiteral("SizeGrip"))->isHidden());
}

TEST_F(PrevForm, AWindowThatMayNotMoveStaysWhereItIs) {
  TvzPrevForm* W = Open(1);
  EXPECT_TRUE(W->HandleSysCommand(0xF012));
  W->move(120, 90);
  EXPECT_EQ(W->pos(), QPoint(120, 90));
  P->SetFormCanMove(false);
  // A caption drag (SC_MOVE with the mouse flag) is refused; sizing is not.
  EXPECT_FALSE(W->HandleSysCommand(0xF012));
  EXPECT_TRUE(W->HandleSysCommand(0xF000));
  W->move(300, 200);
  EXPECT_EQ(W->pos(), QPoint(120, 90));
}

TEST_F(PrevForm, WheelScrollsByTheDeltaOverFive) {
  TvzPrevForm* W = Open(1);
  QTest::mouseClick(W->PageWidthBtn, Qt::LeftButton);
  QScrollBar* V = W->ScrollBox1->verticalScrollBar();
  ASSERT_GT(V->maximum(), 100);
  auto Wheel = [&](int Delta) {
    const QPointF At(50, 50);
    QWheelEvent E(At, W->ScrollBox1->viewport()->mapToGlobal(At), QPoint(), QPoint(0, Delta),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(W->ScrollBox1->viewport(), &E);
  };
  Wheel(-120);
  EXPECT_EQ(V->value(), 24);
  Wheel(-120);
  EXPECT_EQ(V->value(), 48);
  Wheel(119);
  EXPECT_EQ(V->value(), 25);
  // The page image scrolls with the box: its client top moved by the same.
  EXPECT_EQ(ImageBox().top(), 15 - 25);
}

TEST_F(PrevForm, RightClickOpensTheMenuAndPageCopyPutsThePageOnTheClipboard) {
  TvzPrevForm* W = Open(1);
  QTest::mousePress(W->Image1, Qt::RightButton, Qt::NoModifier, QPoint(20, 30));
  Settle();
  EXPECT_TRUE(W->PopupMenu1->isVisible());
  // No printer installed: the screen copy and the hard copy are off.
  EXPECT_TRUE(W->N1->isEnabled());
  EXPECT_FALSE(W->N2->isEnabled());
  EXPECT_FALSE(W->N3->isEnabled());
  W->PopupMenu1->hide();
  QTest::mouseRelease(W->Image1, Qt::RightButton, Qt::NoModifier, QPoint(20, 30));
  Clipboard()->SetAsText(QStringLiteral("before"));
  W->N1->trigger();
  EXPECT_TRUE(Clipboard()->HasFormat(CF_ENHMETAFILE));
  EXPECT_FALSE(Clipboard()->HasFormat(CF_TEXT));
  // A press beside the page opens the menu too.
  QTest::mousePress(W->ScrollBox1->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(3, 3));
  Settle();
  EXPECT_TRUE(W->PopupMenu1->isVisible());
  W->PopupMenu1->hide();
}

TEST_F(PrevForm, ScreenCopyPutsTheActiveWindowOnTheClipboard) {
  TvzPrevForm* W = Open(1);
  W->activateWindow();
  Settle();
  Clipboard()->SetAsText(QStringLiteral("before"));
  W->ActionDispCopyExecute(nullptr);
  ASSERT_TRUE(Clipboard()->HasFormat(CF_BITMAP));
  const TBitmap B = Clipboard()->GetBitmap();
  EXPECT_GT(B.Width(), 0);
  EXPECT_GT(B.Height(), 0);
}

TEST_F(PrevForm, FormColorIsAppliedOnceWhileTheBoxHasItsDesignColour) {
  test::Record(*P, 1);
  P->SetFormColor(clGray);
  TvzPrevForm W(nullptr);
  W.SetvzPrev(P.get());
  EXPECT_EQ(W.ScrollBox1->Color(), clGray);
  P->SetFormColor(clNavy);
  W.SetvzPrev(P.get());
  EXPECT_EQ(W.ScrollBox1->Color(), clGray);
}

TEST_F(PrevForm, DocksIntoFormParentWhenShown) {
  test::Record(*P, 1);
  QWidget Host;
  Host.resize(640, 480);
  Host.show();
  P->SetFormParent(&Host);
  F = std::make_unique<TvzPrevForm>(nullptr);
  F->SetvzPrev(P.get());
  F->Show();
  Settle();
  EXPECT_EQ(F->parentWidget(), &Host);
  EXPECT_EQ(F->Align(), alClient);
  EXPECT_EQ(F->geometry(), Host.rect());
  EXPECT_FALSE(F->Image1->isHidden());
  F.reset();
}

TEST_F(PrevForm, ImageVisibleHidesAndShowsThePage) {
  TvzPrevForm* W = Open(2);
  P->SetImageVisible(false);
  EXPECT_TRUE(W->Image1->isHidden());
  EXPECT_TRUE(W->Shape1->isHidden());
  EXPECT_TRUE(W->Shape2->isHidden());
  P->SetPageNumber(2);
  P->SetImageVisible(true);
  EXPECT_FALSE(W->Image1->isHidden());
  EXPECT_FALSE(W->Shape1->isHidden());
  EXPECT_FALSE(W->Shape2->isHidden());
  EXPECT_EQ(W->StatusBar->PanelText(0), QStringLiteral(" Page  2/2  A4"));
}

// A key pressed where the user types: the window's focused control.
void PressKey(TvzPrevForm& W, int Key, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
  QWidget* Target = QApplication::focusWidget();
  if (!Target || Target->window() != W.window()) Target = W.ScrollBox1;
  QTest::keyClick(Target, Qt::Key(Key), Mods);
  Settle();
}

// ---- Keys and the PDF command: each key does what its button does, Escape
// closes only a window of its own, and "PDF保存..." asks for a file named
// after the title and writes every page there.

TEST_F(PrevForm, EachKeyIsNamedInItsButtonsToolTip) {
  TvzPrevForm W(nullptr);
  const std::pair<TvzSpeedButton*, const char*> Tips[] = {
      {W.PrintBtn, "印刷 (Ctrl+P)"},   {W.FirstPageBtn, "先頭頁 (Home)"},
      {W.PriorPageBtn, "前頁 (PgUp)"}, {W.NextPageBtn, "次頁 (PgDown)"},
      {W.LastPageBtn, "最終頁 (End)"}, {W.ZoomDownBtn, "縮小 (Ctrl+-)"},
      {W.ZoomUpBtn, "拡大 (Ctrl++)"},  {W.CloseBtn, "閉じる (Esc)"},
      {W.PageWholeBtn, "全体表示"}};
  for (auto [B, Tip] : Tips) EXPECT_EQ(B->toolTip(), QString::fromUtf8(Tip));
}

TEST_F(PrevForm, PageKeysZoomKeysAndPrintGoThroughTheirButtons) {
  TvzPrevForm* W = Open(5);
  struct TCase {
    int Key;
    Qt::KeyboardModifiers Mods;
    int Page;
  } const Pages[] = {{Qt::Key_PageDown, Qt::NoModifier, 2}, {Qt::Key_PageDown, Qt::NoModifier, 3},
                     {Qt::Key_End, Qt::NoModifier, 5},      {Qt::Key_PageDown, Qt::NoModifier, 5},
                     {Qt::Key_PageUp, Qt::NoModifier, 4},   {Qt::Key_Home, Qt::NoModifier, 1},
                     {Qt::Key_PageUp, Qt::NoModifier, 1}};
  // Past either end the disabled buttons, and so their keys, do nothing.
  for (const TCase& K : Pages) {
    PressKey(*F, K.Key, K.Mods);
    EXPECT_EQ(P->PageNumber(), K.Page) << K.Key;
  }
  const int Whole = W->Image1->width();
  PressKey(*F, Qt::Key_Plus, Qt::ControlModifier);
  const int Up = W->Image1->width();
  EXPECT_GT(Up, Whole);
  PressKey(*F, Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_LT(W->Image1->width(), Up);
  // Ctrl + P asks the print hook first, like the print button.
  std::vector<TObject*> Asked;
  P->OnPrintButtonClick = [&](TObject* Sender, bool& CanPrint) {
    Asked.push_back(Sender);
    CanPrint = false;
  };
  PressKey(*F, Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(Asked, std::vector<TObject*>{W});
}

TEST_F(PrevForm, EscapeClosesAWindowOfItsOwnButNotADockedOne) {
  QWidget Host;
  Host.resize(640, 480);
  Host.show();
  P->SetFormParent(&Host);
  TvzPrevForm* Docked = Open(1);
  ASSERT_EQ(Docked->parentWidget(), &Host);
  PressKey(*F, Qt::Key_Escape);
  EXPECT_TRUE(Docked->isVisible());
  F.reset();
  P->SetFormParent(nullptr);
  TvzPrevForm* Own = Open(1);
  ASSERT_TRUE(Own->isWindow());
  ASSERT_TRUE(Own->isVisible());
  PressKey(*F, Qt::Key_Escape);
  EXPECT_FALSE(Own->isVisible());
}

TEST_F(PrevForm, PdfSaveProposesTheTitleAndWritesEveryPage) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  P->SetTitle(QStringLiteral("見積書 A/B"));
  TvzPrevForm* W = Open(3);
  const QString Target = Dir.filePath(QStringLiteral("見積書.pdf"));
  QString Proposed;
  test::WhenReady([W] { return W->SaveDialog1->Window() != nullptr; },
                  [&] {
                    auto* D = qobject_cast<QFileDialog*>(W->SaveDialog1->Window());
                    ASSERT_NE(D, nullptr);
                    Proposed = QFileInfo(D->selectedFiles().value(0)).fileName();
                    D->selectFile(Target);
                    static_cast<QDialog*>(D)->accept();
                  });
  W->N5->trigger();
  Settle();
  EXPECT_EQ(Proposed, QStringLiteral("見積書 A_B.pdf"));
  ASSERT_TRUE(QFile::exists(Target));
  QProcess Info;
  Info.start(QStringLiteral("pdfinfo"), {Target});
  ASSERT_TRUE(Info.waitForFinished(60000));
  const QString Out = QString::fromUtf8(Info.readAllStandardOutput());
  EXPECT_TRUE(Out.contains(QRegularExpression(QStringLiteral("Pages: +3\\b"))))
      << Out.toStdString();
  EXPECT_TRUE(Out.contains(QStringLiteral("見積書 A/B"))) << Out.toStdString();
  EXPECT_EQ(P->PageNumber(), 1);

  // An unwritable place: a message box names the file, and nothing is written.
  test::TBoxes Boxes;
  const QString Missing = Dir.filePath(QStringLiteral("missing/x.pdf"));
  test::WhenReady([W] { return W->SaveDialog1->Window() != nullptr; },
                  [&] {
                    auto* D = qobject_cast<QFileDialog*>(W->SaveDialog1->Window());
                    ASSERT_NE(D, nullptr);
                    D->selectFile(Missing);
                    static_cast<QDialog*>(D)->accept();
                  });
  W->ActionPdfSaveExecute(nullptr);
  Settle();
  ASSERT_EQ(Boxes.Boxes.size(), 1u);
  EXPECT_TRUE(Boxes.Boxes[0].Text.contains(Missing)) << Boxes.Boxes[0].Text.toStdString();
  EXPECT_EQ(Boxes.Boxes[0].Caption, QStringLiteral("印刷プレビュー制御コンポーネント"));
  EXPECT_FALSE(QFile::exists(Missing));
}

TEST(PrevFormHardCopy, RectangleKeepsTheImageProportionsWithinTheMargins) {
  EXPECT_EQ(TvzPrevForm::HardCopyRect(4800, 1000, 800), Rect(480, 240, 4320, 3312));
  // A half goes to the even neighbour: 80 * 0.5 = 40; 90 * 0.25 = 22.5 -> 22.
  EXPECT_EQ(TvzPrevForm::HardCopyRect(100, 2, 1), Rect(10, 5, 90, 45));
  EXPECT_EQ(TvzPrevForm::HardCopyRect(112, 4, 1), Rect(11, 5, 101, 27));
  EXPECT_EQ(TvzPrevForm::HardCopyRect(4800, 0, 0), Rect(480, 240, 4320, 240));
}

}  // namespace
}  // namespace vz

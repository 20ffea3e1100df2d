// The main window read from its stored form, on a machine without a printer:
// layout, the preview component's settings and stored paper, the docked
// preview window, the sample page, the wheel and the exit button.
#include "DemoTestUtil.h"
#include "demo/DemoMain.h"
#include "printer_settings/vzSetPrinter.h"
#include "streaming/Streaming.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace vz {
namespace {

using namespace vz::test;

TEST(DemoForm, StoredFormLaysOutTheWindowAndItsControls) {
  auto F = ShownForm1();
  EXPECT_EQ(F->Name(), "Form1");
  EXPECT_EQ(F->ClientWidth(), 853);
  EXPECT_EQ(F->ClientHeight(), 616);
  EXPECT_EQ(F->BorderIcons(), TBorderIcons(biSystemMenu));
  EXPECT_EQ(F->Position(), poMainFormCenter);
  EXPECT_TRUE(F->KeyPreview());
  EXPECT_FALSE(F->Caption().isEmpty());
  EXPECT_EQ(F->Font()->Height(), -12);
  EXPECT_EQ(F->Font()->Name(), "ＭＳ Ｐゴシック");
  EXPECT_EQ(F->Font()->Charset(), SHIFTJIS_CHARSET);

  // Panels and buttons where the form puts them.
  struct {
    QWidget* W;
    QWidget* Parent;
    QRect Bounds;
  } Places[] = {
      {F->Panel0, F.get(), {0, 0, 177, 616}},
      {F->SpeedButton01, F->Panel0, {14, 49, 150, 28}},
      {F->SpeedButton02, F->Panel0, {14, 78, 150, 28}},
      {F->SpeedButton03, F->Panel0, {14, 107, 150, 28}},
      {F->SpeedButton10, F->Panel0, {14, 136, 150, 28}},
      {F->FormPanel1, F.get(), {177, 0, 676, 616}},
      {F->Panel1, F->FormPanel1, {50, 56, 573, 71}},
  };
  for (const auto& P : Places) {
    SCOPED_TRACE(P.W->objectName().toStdString());
    EXPECT_EQ(P.W->parentWidget(), P.Parent);
    EXPECT_EQ(P.W->geometry(), P.Bounds);
  }
  struct {
    TDemoSpeedButton* B;
    const char* Caption;
  } Buttons[] = {{F->SpeedButton01, "印刷プレビュー "},
                 {F->SpeedButton02, "クエリー印刷"},
                 {F->SpeedButton03, "タックシール印刷"},
                 {F->SpeedButton10, "終　了"}};
  for (const auto& B : Buttons) {
    EXPECT_EQ(B.B->Caption(), QString::fromUtf8(B.Caption));
    EXPECT_TRUE(B.B->Flat());
    EXPECT_EQ(B.B->Font()->Name(), "ＭＳ Ｐゴシック");  // the form's font
    EXPECT_TRUE(bool(B.B->OnClick));
  }

  EXPECT_EQ(F->Panel0->Align(), alLeft);
  EXPECT_EQ(F->Panel0->BevelInner(), bvRaised);
  EXPECT_EQ(F->Panel0->BevelOuter(), bvLowered);
  EXPECT_EQ(F->Panel0->Color(), RGB(230, 230, 204));

  EXPECT_EQ(F->FormPanel1->Align(), alClient);
  EXPECT_EQ(F->FormPanel1->BevelOuter(), bvNone);
  EXPECT_EQ(F->FormPanel1->Font()->Height(), -16);
  EXPECT_EQ(F->FormPanel1->Font()->Style(), TFontStyles(fsBold));
  EXPECT_EQ(F->FormPanel1->Font()->Name(), "ＭＳ ゴシック");

  EXPECT_EQ(F->Panel1->Anchors(), TAnchors(akLeft | akTop | akRight));
  EXPECT_EQ(F->Panel1->BevelOuter(), bvNone);
  EXPECT_EQ(F->Panel1->Color(), RGB(110, 110, 110));
  EXPECT_EQ(F->Panel1->Caption(), "印刷プレビュー制御コンポ関係サンプル");
  EXPECT_EQ(F->Panel1->Font()->Color(), clWhite);
  EXPECT_EQ(F->Panel1->Font()->Style(), TFontStyles(0));

  // The panel on the right follows the window; the caption panel keeps its
  // distances to the left and right edges.
  F->SetClientWidth(953);
  Settle();
  EXPECT_EQ(F->Panel0->geometry(), QRect(0, 0, 177, 616));
  EXPECT_EQ(F->FormPanel1->geometry(), QRect(177, 0, 776, 616));
  EXPECT_EQ(F->Panel1->geometry(), QRect(50, 56, 673, 71));
}

TEST(DemoForm, PreviewComponentHasTheStoredSettingsAndPaper) {
  auto F = std::make_unique<TForm1>(nullptr);
  TvzPrev* P = F->vzPrev1;
  EXPECT_EQ(P->LeftMargin(), 32);
  EXPECT_EQ(P->TopMargin(), 43);
  EXPECT_EQ(P->RightMargin(), 38);
  EXPECT_EQ(P->BottomMargin(), 139);
  EXPECT_EQ(P->HeaderMargin(), 0);
  EXPECT_EQ(P->FooterMargin(), 0);
  EXPECT_EQ(P->PageCount(), 1);
  EXPECT_EQ(
      P->BtnOptions(),
      TvzPrevBtnOptions(BtnBit(boPrintBtn) | BtnBit(boFirstPageBtn) | BtnBit(boPriorPageBtn) |
                        BtnBit(boNextPageBtn) | BtnBit(boLastPageBtn) | BtnBit(boZoomDownBtn) |
                        BtnBit(boZoomUpBtn) | BtnBit(boPageWholeBtn) | BtnBit(boPageWidthBtn)));
  EXPECT_EQ(P->Title(), "印刷プレビュー[Mr.QUIB]");
  EXPECT_EQ(P->Cursor(), crHourGlass);
  EXPECT_EQ(P->FormLeft(), 20);
  EXPECT_EQ(P->FormTop(), 20);
  EXPECT_EQ(P->FormWidth(), 853);
  EXPECT_EQ(P->FormHeight(), 682);
  EXPECT_TRUE(P->FormIconBar() && P->FormStatusBar() && P->FormCanMove() && P->FormCanResize() &&
              P->ViewClip());
  EXPECT_EQ(P->FormBorderIcons(), TBorderIcons(biSystemMenu | biMinimize | biMaximize));
  EXPECT_EQ(P->FormBorderStyle(), bsSizeable);
  EXPECT_EQ(P->FormPosition(), poDefault);
  EXPECT_EQ(P->FormWindowState(), fwNormal);
  EXPECT_EQ(P->PaperColor(), clWhite);
  EXPECT_EQ(P->PrintOffsetX(), 0);
  EXPECT_EQ(P->PrintOffsetY(), 0);
  EXPECT_EQ(P->ZoomType(), ztWholePage);
  EXPECT_FALSE(P->InversePrint());
  // Its own settings object, not one of the form's.
  ASSERT_NE(P->vzSetPrinter(), nullptr);
  EXPECT_EQ(P->vzSetPrinter()->Name(), "Default");
  EXPECT_EQ(P->vzSetPrinter()->Owner(), P);

  // Without a printer the stored paper record gives the page.
  ASSERT_TRUE(P->NoPrinter());
  EXPECT_EQ(P->StoredPaperName(), "A4 210 x 297 mm");
  EXPECT_EQ(P->BinNameValue(), "ｵｰﾄｼｰﾄﾌｨｰﾀﾞ");
  EXPECT_EQ(P->PaperWidth(), 2099);
  EXPECT_EQ(P->PaperHeight(), 2968);
  EXPECT_EQ(P->LeftOffset(), 32);
  EXPECT_EQ(P->RightOffset(), 2061);
  EXPECT_EQ(P->TopOffset(), 43);
  EXPECT_EQ(P->BottomOffset(), 2926);
}

TEST(DemoForm, StoredPrinterDataIsACompleteSettingsStream) {
  // The internal settings object's stream inside the stored form, read on its own.
  const QString Text = TForm1::StoredFormText();
  const int Start = Text.indexOf("PrinterData = {");
  ASSERT_GE(Start, 0);
  const int End = Text.indexOf('}', Start);
  QString Hex = Text.mid(Start + 15, End - Start - 15);
  Hex.remove(QRegularExpression("\\s"));
  const QByteArray Bytes = QByteArray::fromHex(Hex.toLatin1());
  ASSERT_GT(Bytes.size(), 0);
  const QString Settings = ObjectBinaryToText(Bytes);
  EXPECT_TRUE(Settings.startsWith("object Default: TvzSetPrinter"))
      << Settings.left(80).toStdString();
  EXPECT_TRUE(Settings.contains("DevDataSize"));
  EXPECT_TRUE(Settings.contains("ADevData"));
  EXPECT_TRUE(Settings.contains("DesignValue"));
}

TEST(DemoForm, StartDocksOneBlankPageWithoutCloseButton) {
  auto F = ShownForm1();
  TvzPrevForm* D = F->DockedPrevForm();
  ASSERT_NE(D, nullptr);
  EXPECT_EQ(PrevFormCount(F.get()), 1);
  EXPECT_EQ(F->FormPanel1->Form(), D);
  EXPECT_EQ(D->parentWidget(), F->FormPanel1);
  EXPECT_EQ(D->geometry(), F->FormPanel1->rect());
  EXPECT_TRUE(D->isVisible());
  EXPECT_EQ(D->vzPrev(), F->vzPrev1);
  EXPECT_FALSE(D->CloseBtn->isVisibleTo(D));

  // One blank page of the stored paper.
  TvzPrev* P = F->vzPrev1;
  EXPECT_EQ(P->DrawType(), dtCont);
  EXPECT_EQ(P->PageCount(), 1);
  TMetafile* Page = P->GetMetaImage(1);
  ASSERT_NE(Page, nullptr);
  EXPECT_EQ(Page->MMWidth(), 20990);
  EXPECT_EQ(Page->MMHeight(), 29680);
  const TPageRecorder Content(*Page, 2099, 2968);
  EXPECT_TRUE(Content.Segments().empty());
  EXPECT_TRUE(Content.Of(TShot::Text).empty());
  // Showing the window again docks nothing new.
  F->Hide();
  F->Show();
  Settle();
  EXPECT_EQ(F->DockedPrevForm(), D);
  EXPECT_EQ(PrevFormCount(F.get()), 1);
}

TEST(DemoForm, SampleButtonReplacesTheDockedWindow) {
  auto F = ShownForm1();
  QPointer<TvzPrevForm> Blank = F->DockedPrevForm();
  F->SpeedButton01->Click();
  Settle();
  QPointer<TvzPrevForm> First = F->DockedPrevForm();
  EXPECT_TRUE(Blank.isNull());
  ASSERT_FALSE(First.isNull());
  F->SpeedButton01->Click();
  Settle();
  EXPECT_TRUE(First.isNull());
  TvzPrevForm* Second = F->DockedPrevForm();
  ASSERT_NE(Second, nullptr);
  EXPECT_EQ(PrevFormCount(F.get()), 1);
  EXPECT_EQ(F->findChildren<TvzPrevForm*>().size(), 1);
  EXPECT_EQ(F->FormPanel1->Form(), Second);
  EXPECT_TRUE(Second->isVisible());
  EXPECT_EQ(Second->vzPrev(), F->vzPrev1);
  EXPECT_TRUE(F->Panel0->isEnabled());
  EXPECT_TRUE(F->updatesEnabled());
  EXPECT_EQ(F->vzPrev1->PageCount(), 1);

  // The list's button replaces it in turn.
  F->SpeedButton02->Click();
  Settle();
  ASSERT_NE(F->DockedPrevForm(), nullptr);
  EXPECT_EQ(F->DockedPrevForm()->vzPrev(), F->vzQueryPrev1);
  EXPECT_EQ(PrevFormCount(F.get()), 1);
}

TEST(DemoForm, SamplePageRecordsNineAnchoredTextsOnTheirLines) {
  auto F = ShownForm1();
  F->SpeedButton01->Click();
  Settle();
  TMetafile* Page = F->vzPrev1->GetMetaImage(1);
  ASSERT_NE(Page, nullptr);
  const TPageRecorder C(*Page, 2099, 2968);
  const std::vector<TSegment> Lines = C.Segments();
  const std::vector<TShot> Texts = C.Of(TShot::Text);

  struct TCell {
    const char* Text;
    int XA, XB, XT, YA, YB;
  };
  const TCell Cells[] = {
      {"TextOutLT", 150, 700, 300, 300, 550},     {"TextOutLC", 150, 700, 300, 600, 850},
      {"TextOutLB", 150, 700, 300, 900, 1150},    {"TextOutCT", 750, 1300, 1025, 300, 550},
      {"TextOutCC", 750, 1300, 1025, 600, 850},   {"TextOutCB", 750, 1300, 1025, 900, 1150},
      {"TextOutRT", 1350, 1900, 1750, 300, 550},  {"TextOutRC", 1350, 1900, 1750, 600, 850},
      {"TextOutRB", 1350, 1900, 1750, 900, 1150},
  };
  ASSERT_EQ(Lines.size(), 18u);
  ASSERT_EQ(Texts.size(), 9u);
  constexpr double Tol = 1.0;  // one unit of the page's integer rounding
  for (size_t I = 0; I < 9; ++I) {
    const TCell& E = Cells[I];
    SCOPED_TRACE(E.Text);
    const int YM = (E.YA + E.YB) / 2;
    // Column by column, top to bottom: horizontal line, vertical line, text.
    const TSegment& H = Lines[2 * I];
    const TSegment& V = Lines[2 * I + 1];
    EXPECT_NEAR(H.A.x(), E.XA, 1e-3);
    EXPECT_NEAR(H.B.x(), E.XB, 1e-3);
    EXPECT_NEAR(H.A.y(), YM, 1e-3);
    EXPECT_NEAR(H.B.y(), YM, 1e-3);
    EXPECT_NEAR(V.A.x(), E.XT, 1e-3);
    EXPECT_NEAR(V.A.y(), E.YA, 1e-3);
    EXPECT_NEAR(V.B.y(), E.YB, 1e-3);
    EXPECT_EQ(H.Color, clBlue);
    EXPECT_EQ(V.Color, clBlue);

    const TShot& T = Texts[I];
    EXPECT_EQ(T.Chars, E.Text);
    EXPECT_EQ(T.Font.FaceName(), "Courier New");
    // The anchor is the named point of the text's cell.
    const QString Name = QString::fromLatin1(E.Text);
    const QChar Hz = Name[7], Vt = Name[8];
    const double X = Hz == 'L' ? T.Cell.left() : Hz == 'C' ? T.Cell.center().x() : T.Cell.right();
    const double Y = Vt == 'T' ? T.Cell.top() : Vt == 'C' ? T.Cell.center().y() : T.Cell.bottom();
    EXPECT_NEAR(X, E.XT, Tol);
    EXPECT_NEAR(Y, YM, Tol);
    // FontSize(20): a 20-point character height is 71 tenths of a millimetre.
    EXPECT_NEAR(T.Cell.height(), 71 * 1.1, 71 * 0.1);
  }
  // The two the window is judged by.
  const TShot* CC = C.Text("TextOutCC");
  const TShot* RB = C.Text("TextOutRB");
  ASSERT_TRUE(CC && RB);
  EXPECT_NEAR(CC->Cell.center().x(), 1025, Tol);
  EXPECT_NEAR(CC->Cell.center().y(), 725, Tol);
  EXPECT_NEAR(RB->Cell.right(), 1750, Tol);
  EXPECT_NEAR(RB->Cell.bottom(), 1025, Tol);
}

TEST(DemoForm, SamplePageRenderingPutsTheTextsAtTheirAnchors) {
  auto F = ShownForm1();
  F->SpeedButton01->Click();
  Settle();
  TMetafile* Page = F->vzPrev1->GetMetaImage(1);
  ASSERT_NE(Page, nullptr);
  const QImage I = RenderPage(*Page, 2099, 2968);

  // TextOutCC: its ink straddles both reference lines around (1025, 725).
  const QRect CC = InkBox(I, 760, 610, 1290, 845, IsInk);
  ASSERT_FALSE(CC.isEmpty());
  EXPECT_NEAR(CC.center().x(), 1025, 4);
  EXPECT_LT(CC.top(), 725);
  EXPECT_GT(CC.bottom(), 725);
  EXPECT_GT(CC.left(), 1025 - 200);
  EXPECT_LT(CC.right(), 1025 + 200);

  // TextOutRB: the ink ends just left of x = 1750 and above y = 1025, nothing
  // passes the crossing.
  const QRect RB = InkBox(I, 1355, 905, 1895, 1145, IsInk);
  ASSERT_FALSE(RB.isEmpty());
  EXPECT_LE(RB.right(), 1750);
  EXPECT_GE(RB.right(), 1750 - 12);
  EXPECT_LT(RB.bottom(), 1025);
  EXPECT_GE(RB.bottom(), 1025 - 30);
  // Nine monospaced characters of 0.6 em at a 71 character height: the face's
  // own width, not a width left over from another font.
  EXPECT_GT(RB.width(), 330) << "the sample texts are drawn narrower than the face";
  EXPECT_GT(CC.width(), 330);

  // The blue lines cross at the anchor.
  auto BlueNear = [&](int X, int Y) {
    for (int Dy = -1; Dy <= 1; ++Dy)
      for (int Dx = -1; Dx <= 1; ++Dx)
        if (IsBlue(I.pixel(X + Dx, Y + Dy))) return true;
    return false;
  };
  EXPECT_TRUE(BlueNear(1850, 1025));
  EXPECT_TRUE(BlueNear(1750, 1120));
  EXPECT_TRUE(BlueNear(1200, 725));
  EXPECT_TRUE(BlueNear(1025, 620));
  EXPECT_FALSE(BlueNear(1850, 1060));
}

TEST(DemoForm, WheelOverThePageScrollsItAndOverTheButtonsDoesNothing) {
  auto F = ShownForm1();
  F->SpeedButton01->Click();
  Settle();
  TvzPrevForm* D = F->DockedPrevForm();
  ASSERT_NE(D, nullptr);
  D->PageWidthBtn->click();  // page width: taller than the window
  Settle();
  TvzScrollBox* Box = D->ScrollBox1;
  ASSERT_GT(Box->verticalScrollBar()->maximum(), 100);
  Box->SetVertScrollBarPosition(50);
  ASSERT_EQ(Box->VertScrollBarPosition(), 50);

  auto Wheel = [](QWidget* Over, int Delta) {
    const QPoint Local = Over->rect().center();
    const QPoint Global = Over->mapToGlobal(Local);
    QWidget* Target = QApplication::widgetAt(Global);
    EXPECT_NE(Target, nullptr);
    if (!Target) return;
    QWheelEvent E(Target->mapFromGlobal(QPointF(Global)), QPointF(Global), QPoint(),
                  QPoint(0, Delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Target, &E);
  };
  Wheel(D->Image1, -120);  // one notch towards the user: down the page
  EXPECT_EQ(Box->VertScrollBarPosition(), 74);
  Wheel(D->Image1, 120);
  EXPECT_EQ(Box->VertScrollBarPosition(), 50);
  Wheel(D->Image1, -60);  // half a notch: 12 pixels
  EXPECT_EQ(Box->VertScrollBarPosition(), 62);

  Wheel(F->SpeedButton01, -120);
  Wheel(F->Panel0, 120);
  EXPECT_EQ(Box->VertScrollBarPosition(), 62);
}

TEST(DemoForm, ExitButtonEndsTheProgram) {
  auto F = std::make_unique<TForm1>(nullptr);
  Application()->SetMainForm(F.get());
  bool Stuck = false;
  QTimer::singleShot(0, F.get(), [&] { F->SpeedButton10->Click(); });
  // A watchdog for a loop that would not end; it never decides the result by time.
  QTimer Watchdog;
  Watchdog.setSingleShot(true);
  QObject::connect(&Watchdog, &QTimer::timeout, [&] {
    Stuck = true;
    Application()->Terminate();
  });
  Watchdog.start(60000);
  Application()->Run();
  Watchdog.stop();
  Application()->SetMainForm(nullptr);
  EXPECT_FALSE(Stuck);
  EXPECT_FALSE(F->isVisible());
  EXPECT_NE(F->DockedPrevForm(), nullptr);  // it had been shown and docked its page
}

TEST(DemoForm, ExportWritesTheSamplePageOrNothing) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  auto F = ShownForm1();
  F->SpeedButton01->Click();
  Settle();
  QString Error;
  const QString Pdf = Dir.filePath("page.pdf");
  ASSERT_TRUE(ExportPagesToPdf(F->vzPrev1, Pdf, &Error)) << Error.toStdString();
  QFile File(Pdf);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  EXPECT_TRUE(File.read(5) == "%PDF-");

  // A directory that does not exist: an error and no file.
  const QString Bad = Dir.filePath("missing/page.pdf");
  EXPECT_FALSE(ExportPagesToPdf(F->vzPrev1, Bad, &Error));
  EXPECT_FALSE(Error.isEmpty());
  EXPECT_FALSE(QFile::exists(Bad));
  // No document: nothing is written.
  TvzPrev Empty(nullptr);
  EXPECT_FALSE(ExportPagesToPdf(&Empty, Dir.filePath("empty.pdf"), &Error));
  EXPECT_FALSE(QFile::exists(Dir.filePath("empty.pdf")));
}

TEST(DemoForm, ErrorInAButtonHandlerIsShownNotThrown) {
  TDemoSpeedButton B(nullptr);
  B.OnClick = [](TObject*) { throw EReadError("the document could not be made"); };
  QStringList Shown;
  const TMessageBoxHook Old =
      SetMessageBoxHook([&](const QString& Text, const QString&, unsigned Flags) {
        Shown << Text;
        EXPECT_EQ(Flags & MB_ICONMASK, unsigned(MB_ICONERROR));
        return IDOK;
      });
  B.Click();
  SetMessageBoxHook(Old);
  EXPECT_EQ(Shown, QStringList{"the document could not be made"});
}

TEST(DemoForm, StoredFormBindsEveryEventToTheWindowsHandlers) {
  auto F = ShownForm1();
  // Each event property as the stored form names it.
  const struct {
    TComponent* C;
    const char* Event;
    const char* Method;
  } Bound[] = {
      {F.get(), "OnShow", "FormShow"},
      {F.get(), "OnMouseWheel", "FormMouseWheel"},
      {F->SpeedButton01, "OnClick", "SpeedButton01Click"},
      {F->SpeedButton02, "OnClick", "SpeedButton02Click"},
      {F->SpeedButton03, "OnClick", "SpeedButton03Click"},
      {F->SpeedButton10, "OnClick", "SpeedButton10Click"},
      {F->vzTackPrev1, "OnFormClose", "vzTackPrev1FormClose"},
      {F->vzTackPrev1, "OnPrinterSetupDialog", "vzTackPrev1PrinterSetupDialog"},
  };
  for (const auto& B : Bound) {
    SCOPED_TRACE(B.Method);
    const TPropertyList L(B.C);
    const TPropertyInfo* P = L.Find(QString::fromLatin1(B.Event));
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(P->GetText(), QString::fromLatin1(B.Method));
  }
  // The list report and the sample page's component have no handlers.
  for (TComponent* C :
       {static_cast<TComponent*>(F->vzPrev1), static_cast<TComponent*>(F->vzQueryPrev1)}) {
    const TPropertyList L(C);
    for (const TPropertyInfo& P : L.Items()) {
      if (P.Kind == TPropertyKind::Ident) {
        EXPECT_EQ(P.GetText(), QString()) << P.Name.toStdString();
      }
    }
  }
  // The bound handler is the window's: closing the postcard preview ends the program.
  ASSERT_TRUE(bool(F->vzTackPrev1->OnFormClose));
  TCloseAction Action = caHide;
  F->vzTackPrev1->OnFormClose(F->vzTackPrev1, Action);
  Settle();
  EXPECT_FALSE(F->isVisible());
}

TEST(DemoForm, DamagedStoredFormIsRefused) {
  // The form reads what its stored text says; an unknown handler or a
  // property no control has stops the reading with a stream error.
  struct {
    const char* Text;
  } Cases[] = {
      {"object Form1: TForm1\n  OnShow = NoSuchHandler\nend\n"},
      {"object Form1: TForm1\n  object Panel0: TPanel\n    NoSuchProperty = 1\n  end\nend\n"},
      {"object Form1: TForm1\n  object Panel0: TSpeedButton\n  end\nend\n"},
  };
  auto F = std::make_unique<TForm1>(nullptr);
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    EXPECT_THROW(TextToComponent(QString::fromUtf8(C.Text), F.get()), EStreamError);
  }
}

}  // namespace
}  // namespace vz

// Printing through the private print server: the page range of Print, the job
// title, OnPrint, the printer mapping with inverse printing, a failing page;
// the window's print command with its dialog and the settings restore, the
// printer setup without a dialog, the screen hard copy, a job that the
// scheduler holds after the print, and a printer served without a window.
#include "PrevFormTestUtil.h"

#include "printer_settings/vzSetPrinter.h"
#include "core/Finally.h"
#include "printing/Printers.h"
#include "support/CupsServer.h"
#include "ui/Keyboard.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>

namespace vz {
namespace {

using test::CupsServer;
using test::Settle;
using test::TTestPrev;

test::CupsServer& Cups() { return test::SharedCupsServer(); }

QString RunTool(const QString& Program, const QStringList& Args) {
  QProcess P;
  P.start(Program, Args);
  if (!P.waitForFinished(60000)) return QString();
  return QString::fromUtf8(P.readAllStandardOutput());
}

// The job that Print sent, waited for; its PDF file.
QString JobPdf(int JobId) {
  EXPECT_TRUE(Cups().WaitJob(JobId)) << JobId;
  return Cups().JobOutputPath(JobId);
}

// The page numbers printed on the pages of a job, in page order ("Page n").
std::vector<int> PrintedPages(int JobId) {
  const QString Pdf = JobPdf(JobId);
  std::vector<int> Pages;
  if (Pdf.isEmpty()) return Pages;
  const QStringList Texts =
      RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), Pdf, QStringLiteral("-")})
          .split(QLatin1Char('\f'));
  static const QRegularExpression Re(QStringLiteral("Page\\s+(\\d+)"));
  for (const QString& T : Texts) {
    const auto M = Re.match(T);
    if (M.hasMatch()) Pages.push_back(M.captured(1).toInt());
  }
  return Pages;
}

QString JobTitle(int JobId) {
  return Cups().JobAttributes(JobId)[QStringLiteral("job-name")].value(0);
}

std::vector<int> Range(int First, int Last) {
  std::vector<int> R;
  for (int I = First; I <= Last; ++I) R.push_back(I);
  return R;
}

// The first page of a PDF as a grey image of Dpi dots per inch.
QImage FirstPageImage(const QString& Pdf, int Dpi) {
  QTemporaryDir Dir;
  const QString Base = Dir.filePath(QStringLiteral("page"));
  RunTool(QStringLiteral("pdftoppm"),
          {QStringLiteral("-r"), QString::number(Dpi), QStringLiteral("-f"), QStringLiteral("1"),
           QStringLiteral("-singlefile"), QStringLiteral("-png"), Pdf, Base});
  return QImage(Base + QStringLiteral(".png"));
}

// Whether any pixel of the rectangle (fractions of the image) is dark.
bool InkIn(const QImage& I, double X1, double Y1, double X2, double Y2) {
  for (int Y = int(Y1 * I.height()); Y < int(Y2 * I.height()); ++Y)
    for (int X = int(X1 * I.width()); X < int(X2 * I.width()); ++X)
      if (qGray(I.pixel(X, Y)) < 128) return true;
  return false;
}

// Whether the window has stopped looking at the job it sent, within a bounded wait.
bool JobWatchEnds(TvzPrevForm* W) {
  QElapsedTimer T;
  T.start();
  auto Watching = [W] {
    auto* Timer = W->findChild<QTimer*>(QStringLiteral("PrintJobTimer"));
    return Timer && Timer->isActive();
  };
  while (Watching() && T.elapsed() < 20000) QTest::qWait(50);
  return !Watching();
}

// Runs Step once a modal dialog is open (commands let pending messages run
// before they open theirs).
void WhenDialog(std::function<void()> Step) {
  test::WhenReady([] { return QApplication::activeModalWidget() != nullptr; }, std::move(Step));
}

class PrevPrint : public ::testing::Test {
protected:
  void SetUp() override {
    VZ_REQUIRE_CUPS();
    Printer()->SetPrinterIndex(
        int(Printer()->Printers().indexOf(QString::fromLatin1(CupsServer::kPdf))));
    P = std::make_unique<TTestPrev>(nullptr);
    P->SetName(QStringLiteral("vzPrev1"));
    ASSERT_FALSE(P->NoPrinter());
    P->vzSetPrinter()->SetPrinterName(QString::fromLatin1(CupsServer::kPdf));
    ASSERT_TRUE(P->vzSetPrinter()->SetPaperName(QStringLiteral("A4")));
    P->SetFormWidth(700);
    P->SetFormHeight(600);
    P->SetTitle(QStringLiteral("見積書"));
  }
  void TearDown() override {
    F.reset();
    P.reset();
    Settle();
  }
  TvzPrevForm* Open() {
    F = std::make_unique<TvzPrevForm>(nullptr);
    F->SetvzPrev(P.get());
    F->Show();
    Settle();
    return F.get();
  }
  // Prints and returns the id of the one job it sent (0 when none or more).
  template <class Fn>
  int OneJob(Fn&& Print) {
    const size_t Before = Cups().AllJobs().size();
    Print();
    const size_t After = Cups().AllJobs().size();
    EXPECT_EQ(After, Before + 1);
    return After == Before + 1 ? Printer()->LastJobId() : 0;
  }

  std::unique_ptr<TTestPrev> P;
  std::unique_ptr<TvzPrevForm> F;
};

struct RangeCase {
  int From, To;
  int First, Last;
};

TEST_F(PrevPrint, PageRangesArriveAsOneJobWithTheTitle) {
  test::Record(*P, 10);
  std::vector<int> Fired;
  P->OnPrint = [&](TObject* S, int Page) {
    EXPECT_EQ(S, P.get());
    EXPECT_TRUE(P->Printing());
    EXPECT_EQ(Screen()->Cursor(), crHourGlass);
    Fired.push_back(Page);
  };
  const RangeCase Cases[] = {
      {0, 0, 1, 10}, {5, 2, 2, 5}, {3, 0, 1, 3}, {12, 15, 10, 10}, {-3, -1, 1, 10}};
  for (const RangeCase& C : Cases) {
    Fired.clear();
    P->SetPrintFromPage(C.From);
    P->SetPrintToPage(C.To);
    P->SetPageNumber(1);
    const int Job = OneJob([&] { P->Print(); });
    ASSERT_NE(Job, 0);
    EXPECT_EQ(PrintedPages(Job), Range(C.First, C.Last)) << C.From << ".." << C.To;
    EXPECT_EQ(Fired, Range(C.First, C.Last)) << C.From << ".." << C.To;
    EXPECT_EQ(JobTitle(Job), QStringLiteral("見積書"));
    // Print leaves the range and the page as they were.
    EXPECT_EQ(P->PrintFromPage(), C.From);
    EXPECT_EQ(P->PrintToPage(), C.To);
    EXPECT_EQ(P->PageNumber(), 1);
    EXPECT_FALSE(P->Printing());
    EXPECT_EQ(Screen()->Cursor(), crDefault);
  }
  // Without a title the job is named after the application.
  const QString AppTitle = Application()->Title();
  Application()->SetTitle(QStringLiteral("販売管理"));
  P->SetTitle(QString());
  P->SetPrintFromPage(2);
  P->SetPrintToPage(2);
  const int Job = OneJob([&] { P->Print(); });
  Application()->SetTitle(AppTitle);
  EXPECT_EQ(JobTitle(Job), QStringLiteral("販売管理印刷"));
}

TEST_F(PrevPrint, InversePrintTurnsThePrintedPageButNotThePreview) {
  // One mark near the top-left corner of the paper.
  P->BeginDoc();
  P->BrushColor(clBlack);
  P->FillRect(100, 400, 100, 400);
  P->EndDoc();
  for (bool Inverse : {false, true}) {
    P->SetInversePrint(Inverse);
    const int Job = OneJob([&] { P->Print(); });
    const QImage I = FirstPageImage(JobPdf(Job), 20);
    ASSERT_FALSE(I.isNull());
    EXPECT_EQ(InkIn(I, 0.0, 0.0, 0.25, 0.2), !Inverse) << Inverse;
    EXPECT_EQ(InkIn(I, 0.75, 0.8, 1.0, 1.0), Inverse) << Inverse;
    // The preview shows the page upright either way.
    QImage Page(210, 297, QImage::Format_RGB32);
    Page.fill(Qt::white);
    {
      QPainter Painter(&Page);
      P->GetMetaImage(1)->Paint(Painter, QRectF(0, 0, 210, 297));
    }
    EXPECT_TRUE(InkIn(Page, 0.0, 0.0, 0.25, 0.2)) << Inverse;
    EXPECT_FALSE(InkIn(Page, 0.75, 0.8, 1.0, 1.0)) << Inverse;
  }
}

TEST_F(PrevPrint, AFailingPageStillEndsTheJobAndRestoresTheState) {
  test::Record(*P, 4);
  P->OnPrint = [](TObject*, int Page) {
    if (Page == 2) throw std::runtime_error("page 2 failed");
  };
  const int Job = OneJob([&] { EXPECT_THROW(P->Print(), std::runtime_error); });
  EXPECT_FALSE(P->Printing());
  EXPECT_FALSE(Printer()->Printing());
  EXPECT_EQ(Screen()->Cursor(), crDefault);
  ASSERT_NE(Job, 0);
  EXPECT_EQ(PrintedPages(Job), Range(1, 2));
  // The next print works as usual.
  P->OnPrint = nullptr;
  const int Next = OneJob([&] { P->Print(); });
  EXPECT_EQ(PrintedPages(Next), Range(1, 4));
}

struct DialogCase {
  const char* Radio;
  int From, To;          // typed into the dialog (page numbers only)
  int WantFrom, WantTo;  // PrintFromPage / PrintToPage afterwards
  int First, Last;       // pages printed
};

TEST_F(PrevPrint, PrintCommandTakesTheDialogRangeAndRestoresPageAndSettings) {
  test::Record(*P, 10);
  TvzPrevForm* W = Open();
  const QString Settings = P->Snapshot();
  ASSERT_FALSE(Settings.isEmpty());
  const DialogCase Cases[] = {
      {"AllPagesRadio", 0, 0, 1, 10, 1, 10},
      {"PageNumsRadio", 3, 5, 3, 5, 3, 5},
      // Not offered by the dialog; when chosen anyway both stay 0: every page.
      {"SelectionRadio", 0, 0, 0, 0, 1, 10},
  };
  for (const DialogCase& C : Cases) {
    ASSERT_TRUE(P->Display(4));
    int ShownFrom = 0, ShownMax = 0;
    bool PrintBtnOff = false;
    P->OnPrint = [&](TObject*, int) { PrintBtnOff = PrintBtnOff || !W->PrintBtn->isEnabled(); };
    WhenDialog([&] {
      QWidget* D = QApplication::activeModalWidget();
      ASSERT_NE(D, nullptr);
      ShownFrom = D->findChild<QSpinBox*>(QStringLiteral("FromPageSpin"))->value();
      ShownMax = D->findChild<QSpinBox*>(QStringLiteral("ToPageSpin"))->maximum();
      if (C.From > 0) {
        D->findChild<QSpinBox*>(QStringLiteral("FromPageSpin"))->setValue(C.From);
        D->findChild<QSpinBox*>(QStringLiteral("ToPageSpin"))->setValue(C.To);
      }
      D->findChild<QRadioButton*>(QString::fromLatin1(C.Radio))->setChecked(true);
      D->findChild<QPushButton*>(QStringLiteral("OkButton"))->click();
    });
    const int Job = OneJob([&] { W->PrintBtn->click(); });
    EXPECT_EQ(ShownFrom, 4) << C.Radio;
    EXPECT_EQ(ShownMax, 10) << C.Radio;
    EXPECT_EQ(P->PrintFromPage(), C.WantFrom) << C.Radio;
    EXPECT_EQ(P->PrintToPage(), C.WantTo) << C.Radio;
    EXPECT_EQ(PrintedPages(Job), Range(C.First, C.Last)) << C.Radio;
    EXPECT_TRUE(PrintBtnOff) << C.Radio;
    EXPECT_EQ(P->PageNumber(), 4) << C.Radio;
    EXPECT_TRUE(W->PrintBtn->isEnabled()) << C.Radio;
    EXPECT_EQ(W->StatusBar->PanelText(0), QStringLiteral(" Page  4/10  A4")) << C.Radio;
    P->OnPrint = nullptr;  // its captures end with this case
  }

  // A printer chosen in the dialog serves that print only.
  const size_t OfficeJobs = Cups().AllJobs(QString::fromLatin1(CupsServer::kOffice)).size();
  WhenDialog([&] {
    QWidget* D = QApplication::activeModalWidget();
    ASSERT_NE(D, nullptr);
    auto* Combo = D->findChild<QComboBox*>(QStringLiteral("PrinterCombo"));
    Combo->setCurrentIndex(Combo->findText(QString::fromLatin1(CupsServer::kOffice)));
    D->findChild<QRadioButton*>(QStringLiteral("PageNumsRadio"))->setChecked(true);
    D->findChild<QPushButton*>(QStringLiteral("OkButton"))->click();
  });
  // The component asks for the command itself: the hook sees the window.
  std::vector<TObject*> Asked;
  P->OnPrintButtonClick = [&](TObject* S, bool& CanPrint) {
    Asked.push_back(S);
    EXPECT_TRUE(CanPrint);
  };
  P->PrintWithDialog();
  EXPECT_EQ(Asked, std::vector<TObject*>{W});
  const auto Office = Cups().AllJobs(QString::fromLatin1(CupsServer::kOffice));
  ASSERT_EQ(Office.size(), OfficeJobs + 1);
  EXPECT_EQ(PrintedPages(Office.back()), Range(4, 4));
  EXPECT_EQ(P->vzSetPrinter()->PrinterName(), QString::fromLatin1(CupsServer::kPdf));
  EXPECT_EQ(P->Snapshot(), Settings);

  // A cancelled dialog prints nothing.
  WhenDialog([&] {
    QWidget* D = QApplication::activeModalWidget();
    ASSERT_NE(D, nullptr);
    D->findChild<QPushButton*>(QStringLiteral("CancelButton"))->click();
  });
  const size_t Before = Cups().AllJobs().size();
  W->PrintBtnClick(W->PrintBtn);
  EXPECT_EQ(Cups().AllJobs().size(), Before);
}

TEST_F(PrevPrint, PrinterSetupWithoutDialogReappliesTheSettingsAndRefits) {
  P->SetProcName([this] { P->TextOut(200, 200, QStringLiteral("Page %1").arg(P->PageNumber())); });
  P->SetPageCount(3);
  P->SetBtnOptions(DefaultBtnOptions | BtnBit(boPrinterSetBtn));
  TvzPrevForm* W = Open();
  ASSERT_FALSE(W->PrinterSetBtn->isHidden());
  QTest::mouseClick(W->ZoomUpBtn, Qt::LeftButton);
  ASSERT_EQ(P->ZoomType(), ztOther);
  // Landscape on the printer object: the setup adopts it.
  P->vzSetPrinter()->SetOrientation(poLandscape);
  std::vector<TObject*> Fired;
  P->OnPrinterSetupDialog = [&](TObject* S) { Fired.push_back(S); };
  W->PrinterSetBtnClick(nullptr);
  EXPECT_EQ(Fired, std::vector<TObject*>{W});
  EXPECT_EQ(P->ZoomType(), ztWholePage);
  EXPECT_GT(P->PaperWidth(), P->PaperHeight());
  EXPECT_EQ(P->ViewWidth(), P->PaperWidth());
  EXPECT_EQ(P->ViewHeight(), P->PaperHeight());
  EXPECT_EQ(P->Snapshot(), P->SettingsText());
  // The page is fitted whole in the new proportions.
  const QRect I = W->ScrollBox1->ControlBounds(W->Image1);
  EXPECT_EQ(I.height(), int(double(P->PaperHeight()) / P->PaperWidth() * I.width()));
  EXPECT_TRUE(W->PrinterSetBtn->isEnabled());
}

TEST_F(PrevPrint, ThePrintDialogOpensOnTheRangeItShows) {
  test::Record(*P, 10);
  TvzPrevForm* W = Open();
  ASSERT_TRUE(P->Display(4));
  bool PagesChecked = false, AllChecked = true;
  int From = 0, To = 0;
  WhenDialog([&] {
    QWidget* D = QApplication::activeModalWidget();
    ASSERT_NE(D, nullptr);
    PagesChecked = D->findChild<QRadioButton*>(QStringLiteral("PageNumsRadio"))->isChecked();
    AllChecked = D->findChild<QRadioButton*>(QStringLiteral("AllPagesRadio"))->isChecked();
    From = D->findChild<QSpinBox*>(QStringLiteral("FromPageSpin"))->value();
    To = D->findChild<QSpinBox*>(QStringLiteral("ToPageSpin"))->value();
    // One OK, as a user presses it.
    QTest::mouseClick(D->findChild<QPushButton*>(QStringLiteral("OkButton")), Qt::LeftButton);
  });
  const int Job = OneJob([&] { QTest::mouseClick(W->PrintBtn, Qt::LeftButton); });
  EXPECT_TRUE(PagesChecked);
  EXPECT_FALSE(AllChecked);
  EXPECT_EQ(From, 4);
  EXPECT_EQ(To, 4);
  EXPECT_EQ(P->PrintFromPage(), 4);
  EXPECT_EQ(P->PrintToPage(), 4);
  EXPECT_EQ(PrintedPages(Job), Range(4, 4));
}

TEST_F(PrevPrint, APrintThatCannotBeMadeSaysWhyUnderTheWindowsTitle) {
  const QString Q = QStringLiteral("Halted");
  ASSERT_TRUE(Cups().AddQueue(Q, CupsServer::FixtureDir() + QStringLiteral("/pdf.ppd")));
  TFinally DropQueue([&] { Cups().DeleteQueue(Q); });
  P->vzSetPrinter()->SetPrinterName(Q);
  test::Record(*P, 3);
  TvzPrevForm* W = Open();
  const struct {
    std::function<bool()> Break, Mend;
    const char* Reason;
  } Cases[] = {
      {[&] { return Cups().StopQueue(Q); }, [&] { return Cups().StartQueue(Q); }, "停止しています"},
      {[&] { return Cups().RejectJobs(Q); }, [&] { return Cups().AcceptJobs(Q); },
       "受け付けていません"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Reason);
    ASSERT_TRUE(C.Break());
    test::TBoxes Boxes;
    WhenDialog([&] {
      QWidget* D = QApplication::activeModalWidget();
      ASSERT_NE(D, nullptr);
      D->findChild<QPushButton*>(QStringLiteral("OkButton"))->click();
    });
    const size_t Before = Cups().AllJobs().size();
    QTest::mouseClick(W->PrintBtn, Qt::LeftButton);
    EXPECT_EQ(Cups().AllJobs().size(), Before) << "nothing is sent";
    ASSERT_EQ(Boxes.Boxes.size(), 1u);
    EXPECT_EQ(Boxes.Boxes[0].Caption, W->Caption());
    EXPECT_TRUE(Boxes.Boxes[0].Text.startsWith(QStringLiteral("印刷できませんでした")))
        << Boxes.Boxes[0].Text.toStdString();
    EXPECT_TRUE(Boxes.Boxes[0].Text.contains(QString::fromUtf8(C.Reason)))
        << Boxes.Boxes[0].Text.toStdString();
    EXPECT_TRUE(Boxes.Boxes[0].Text.contains(Q)) << Boxes.Boxes[0].Text.toStdString();
    EXPECT_EQ(Boxes.Boxes[0].Icon, unsigned(MB_ICONWARNING));
    // The window stays usable.
    EXPECT_TRUE(W->isVisible());
    EXPECT_TRUE(W->PrintBtn->isEnabled());
    ASSERT_TRUE(C.Mend());
  }
  // Mended, the same window prints.
  WhenDialog([&] {
    QWidget* D = QApplication::activeModalWidget();
    ASSERT_NE(D, nullptr);
    D->findChild<QRadioButton*>(QStringLiteral("AllPagesRadio"))->setChecked(true);
    D->findChild<QPushButton*>(QStringLiteral("OkButton"))->click();
  });
  const int Job = OneJob([&] { W->PrintBtn->click(); });
  EXPECT_EQ(PrintedPages(Job), Range(1, 3));
}

// Confirms the next print dialog with Printer chosen in it.
void PrintOn(const QString& Printer) {
  WhenDialog([Printer] {
    QWidget* D = QApplication::activeModalWidget();
    ASSERT_NE(D, nullptr);
    auto* Combo = D->findChild<QComboBox*>(QStringLiteral("PrinterCombo"));
    Combo->setCurrentIndex(Combo->findText(Printer));
    ASSERT_EQ(Combo->currentText(), Printer);
    D->findChild<QPushButton*>(QStringLiteral("OkButton"))->click();
  });
}

TEST_F(PrevPrint, AJobTheSchedulerHoldsIsReportedWithThePrinterAndTheReason) {
  const QString Q = QStringLiteral("Holding");
  ASSERT_TRUE(Cups().AddQueue(Q, CupsServer::FixtureDir() + QStringLiteral("/pdf.ppd")));
  TFinally DropQueue([&] { Cups().DeleteQueue(Q); });
  // Every job on this queue waits until someone releases it. The
  // administration tool lives outside an ordinary user's search path.
  QProcess Admin;
  const QString Lpadmin = QStandardPaths::findExecutable(
      QStringLiteral("lpadmin"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
  ASSERT_FALSE(Lpadmin.isEmpty()) << "lpadmin (cups-client) is not installed";
  Admin.start(Lpadmin, {QStringLiteral("-p"), Q, QStringLiteral("-o"),
                        QStringLiteral("job-hold-until-default=indefinite")});
  ASSERT_TRUE(Admin.waitForFinished(60000));
  ASSERT_EQ(Admin.exitCode(), 0) << Admin.readAllStandardError().toStdString();
  test::Record(*P, 2);
  TvzPrevForm* W = Open();
  const struct {
    QString Printer;
    bool Held;
    bool HardCopy;  // the screen hard copy instead of the print button
  } Cases[] = {{Q, true, false},
               {QString::fromLatin1(CupsServer::kPdf), false, false},
               {Q, true, true},
               {QString::fromLatin1(CupsServer::kPdf), false, true}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Printer.toStdString() + (C.HardCopy ? " hard copy" : " print"));
    test::TBoxes Boxes;
    if (C.HardCopy) {
      W->activateWindow();
      Settle();
    }
    PrintOn(C.Printer);
    const int Job = OneJob([&] {
      if (C.HardCopy) W->N3->trigger();
      else W->PrintBtn->click();
    });
    ASSERT_NE(Job, 0);
    if (!C.Held) {
      EXPECT_TRUE(Cups().WaitJob(Job));
    }
    EXPECT_TRUE(JobWatchEnds(W));
    if (!C.Held) {
      EXPECT_TRUE(Boxes.Boxes.empty()) << Boxes.Boxes[0].Text.toStdString();
      continue;
    }
    ASSERT_EQ(Boxes.Boxes.size(), 1u);
    const QString Text = Boxes.Boxes[0].Text;
    EXPECT_EQ(Text,
              QStringLiteral("印刷ジョブは保留されています (Holding: 保留が指定されています)"));
    EXPECT_EQ(Boxes.Boxes[0].Caption, W->Caption());
    EXPECT_EQ(Boxes.Boxes[0].Icon, unsigned(MB_ICONWARNING));
    EXPECT_EQ(Cups().JobAttributes(Job)[QStringLiteral("job-state")].value(0),
              QStringLiteral("pending-held"));
    EXPECT_TRUE(W->PrintBtn->isEnabled());
  }
}

TEST_F(PrevPrint, AJobThatStopsOnItsPrinterAfterThePrintIsReportedThen) {
  test::Record(*P, 1);
  TvzPrevForm* W = Open();
  const struct {
    const char* Queue;
    // What stands where the printer writes its next job's file.
    std::function<bool(const QString&)> Block;
    // What happens to the printer while the window watches the job.
    std::function<bool(const QString&)> Then;
    const char* Reason;  // as the window words it
  } Cases[] = {
      // A folder: the printer cannot write the job, and the scheduler holds it.
      {"Jammed", [](const QString& Path) { return QDir().mkpath(Path); }, nullptr,
       "用紙やフォントなど印刷に必要なものが準備できていません"},
      // A pipe that nobody reads: the job waits at the printer, which is then
      // stopped; the job goes back to wait for the printer to start again.
      {"Waiting",
       [](const QString& Path) { return ::mkfifo(QFile::encodeName(Path).constData(), 0666) == 0; },
       [](const QString& Queue) { return Cups().StopQueue(Queue); },
       "プリンターが一時停止されています"},
  };
  for (const auto& C : Cases) {
    const QString Q = QString::fromLatin1(C.Queue);
    SCOPED_TRACE(C.Queue);
    ASSERT_TRUE(Cups().AddQueue(Q, CupsServer::FixtureDir() + QStringLiteral("/pdf.ppd")));
    TFinally DropQueue([&] { Cups().DeleteQueue(Q); });
    const std::vector<int> Ids = Cups().AllJobs();
    const int Next = std::max(Printer()->LastJobId(),
                              Ids.empty() ? 0 : *std::max_element(Ids.begin(), Ids.end())) +
                     1;
    const QString Blocker = Cups().OutputDir() + QStringLiteral("/job-%1.pdf.part").arg(Next);
    ASSERT_TRUE(C.Block(Blocker));
    TFinally Unblock([&] {
      if (!QDir(Blocker).removeRecursively()) QFile::remove(Blocker);
    });
    test::TBoxes Boxes;
    PrintOn(Q);
    const int Job = OneJob([&] { W->PrintBtn->click(); });
    ASSERT_EQ(Job, Next);
    if (C.Then) {
      EXPECT_TRUE(Boxes.Boxes.empty()) << "the job is on its way";
      ASSERT_TRUE(C.Then(Q));
    }
    // Reported at once or a little later: the window keeps looking for a while.
    EXPECT_TRUE(JobWatchEnds(W));
    ASSERT_EQ(Boxes.Boxes.size(), 1u);
    const QString Text = Boxes.Boxes[0].Text;
    EXPECT_EQ(Text, QStringLiteral("印刷ジョブは保留されています (%1: %2)")
                        .arg(Q, QString::fromUtf8(C.Reason)));
    EXPECT_EQ(Boxes.Boxes[0].Caption, W->Caption());
    EXPECT_TRUE(W->PrintBtn->isEnabled());
  }
}

TEST_F(PrevPrint, WhenThePrintServiceStopsThePrintKeySaysSo) {
  test::Record(*P, 2);
  TvzPrevForm* W = Open();
  W->activateWindow();
  Settle();
  test::TBoxes Boxes;
  {
    // The scheduler goes away: nothing answers where the library looks for it.
    const QByteArray Server = qgetenv("CUPS_SERVER");
    TFinally Back([&] { qputenv("CUPS_SERVER", Server); });
    QTemporaryDir Gone;
    qputenv("CUPS_SERVER", QFile::encodeName(Gone.filePath(QStringLiteral("cups.sock"))));
    bool DialogShown = false;
    QTimer::singleShot(3000, [&] {
      if (QWidget* D = QApplication::activeModalWidget()) {
        DialogShown = true;
        D->close();
      }
    });
    QTest::keyClick(W, Qt::Key_P, Qt::ControlModifier);
    QTest::keyRelease(W, Qt::Key_Control);  // the modifier is up again afterwards
    Settle();
    EXPECT_FALSE(DialogShown);
  }
  ASSERT_EQ(Boxes.Boxes.size(), 1u);
  EXPECT_EQ(Boxes.Boxes[0].Caption, W->Caption());
  EXPECT_TRUE(Boxes.Boxes[0].Text.startsWith(QStringLiteral("印刷できませんでした")))
      << Boxes.Boxes[0].Text.toStdString();
  EXPECT_TRUE(Boxes.Boxes[0].Text.contains(QStringLiteral("印刷サービスが動作していません")))
      << Boxes.Boxes[0].Text.toStdString();
  EXPECT_TRUE(W->PrintBtn->isEnabled());
}

TEST_F(PrevPrint, HardCopyPrintsTheWindowImageOnOnePage) {
  Printer()->SetTitle(QString());  // as before any print
  test::Record(*P, 1);
  TvzPrevForm* W = Open();
  W->activateWindow();
  Settle();
  WhenDialog([&] {
    QWidget* D = QApplication::activeModalWidget();
    ASSERT_NE(D, nullptr);
    D->findChild<QPushButton*>(QStringLiteral("OkButton"))->click();
  });
  const int Job = OneJob([&] { W->N3->trigger(); });
  ASSERT_NE(Job, 0);
  const QString Pdf = JobPdf(Job);
  EXPECT_TRUE(RunTool(QStringLiteral("pdfinfo"), {Pdf})
                  .contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\b"))));
  // The image sits a tenth of the width in from each side.
  const QImage I = FirstPageImage(Pdf, 30);
  ASSERT_FALSE(I.isNull());
  EXPECT_FALSE(InkIn(I, 0.0, 0.0, 0.09, 1.0));
  EXPECT_TRUE(InkIn(I, 0.1, 0.05, 0.9, 0.6));
  EXPECT_EQ(P->Snapshot().isEmpty(), false);
  EXPECT_EQ(JobTitle(Job), W->Caption()) << "the job is titled by the window's caption";
}

TEST_F(PrevPrint, APrinterServedWithoutAWindowPrintsAtOnceWithTheControlKeyHeld) {
  ASSERT_TRUE(Cups().AddQueue(QStringLiteral("Acrobat Distiller"),
                              CupsServer::FixtureDir() + QStringLiteral("/pdf.ppd")));
  P->vzSetPrinter()->SetPrinterName(QStringLiteral("Acrobat Distiller"));
  ASSERT_TRUE(P->AcrobatOut());
  test::Record(*P, 3);
  uint8_t Seen = 0;
  P->OnPrint = [&](TObject*, int) {
    uint8_t Keys[256];
    GetKeyboardState(Keys);
    Seen = Keys[VK_CONTROL];
  };
  const int Job = OneJob([&] { P->ShowModal(); });
  EXPECT_EQ(P->Form(), nullptr);
  EXPECT_EQ(Seen, 0x81);
  uint8_t Keys[256];
  GetKeyboardState(Keys);
  EXPECT_EQ(Keys[VK_CONTROL] & 0x80, 0);
  EXPECT_EQ(PrintedPages(Job), Range(1, 3));
  // Close does nothing for such a printer; a document drawn on demand is not printed.
  P->Close();
  P->SetProcName([] {});
  const size_t Before = Cups().AllJobs().size();
  P->ShowModal();
  P->Show();
  EXPECT_EQ(Cups().AllJobs().size(), Before);
  EXPECT_EQ(P->Form(), nullptr);
  Cups().DeleteQueue(QStringLiteral("Acrobat Distiller"));
}

// The window follows a job on a driverless printer: the printer's problems
// in the status bar while the job waits for them, the end as completed, and
// a message box only for a job that failed. The preview component's
// OnPrintJobState sees the same states.
TEST_F(PrevPrint, TheWindowTellsWhatHappensToTheJobAtADriverlessPrinter) {
  VZ_REQUIRE_EVERYWHERE();
  test::Record(*P, 1);
  TvzPrevForm* W = Open();
  const QString Office = QString::fromLatin1(CupsServer::kEverywhere);
  const struct {
    QString Printer;
    QString Scenario;  // what the printer does with the job
    QString During;    // in the status bar while it waits
    QString End;       // at the end: in the status bar, or a box when Failed
    bool Failed;
  } Cases[] = {
      {Office, QStringLiteral("STATE: +media-empty\nsleep 4\nSTATE: -media-empty\n"),
       QStringLiteral("印刷しています (%1: 用紙がありません)").arg(Office),
       QStringLiteral("印刷が完了しました (%1)").arg(Office), false},
      {Office, QStringLiteral("STATE: +media-jam\nsleep 4\nSTATE: -media-jam\n"),
       QStringLiteral("印刷しています (%1: 紙詰まりが起きています)").arg(Office),
       QStringLiteral("印刷が完了しました (%1)").arg(Office), false},
      // The printer cancels the job: a box says so, with the printer's reason.
      {Office, QStringLiteral("sleep 5\n"), QString(),
       QStringLiteral("印刷ジョブは取り消されました (%1: ").arg(Office), true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Printer.toStdString() + " " + C.Scenario.toStdString());
    ASSERT_TRUE(Cups().SetScenario(C.Printer, C.Scenario));
    // The print system itself sometimes ends a job its printer cancelled as
    // completed (see PrinterCancelReadAsCompleted): then it is tried again.
    for (int Attempt = 1; Attempt <= 3; ++Attempt) {
      SCOPED_TRACE(Attempt);
      std::vector<JOB_INFO> Events;
      P->OnPrintJobState = [&](TObject* Sender, const JOB_INFO& J) {
        EXPECT_EQ(Sender, P.get());
        Events.push_back(J);
      };
      QStringList Shown;  // the status bar's job texts, in order
      QTimer Watch;
      QObject::connect(&Watch, &QTimer::timeout, [&] {
        const QString T = W->StatusBar->PanelText(1);
        if (Shown.isEmpty() || Shown.back() != T) Shown << T;
      });
      Watch.start(50);
      test::TBoxes Boxes;
      const size_t AtPrinter = Cups().SimulatorJobs(C.Printer).size();
      PrintOn(C.Printer);
      const int Job = OneJob([&] { W->PrintBtn->click(); });
      ASSERT_NE(Job, 0);
      // Someone cancels it at the printer's panel.
      if (C.Failed) {
        ASSERT_TRUE(Cups().CancelAtPrinterOnceItPrints(C.Printer, AtPrinter,
                                                       [](int Ms) { QTest::qWait(Ms); }));
      }
      QElapsedTimer T;
      T.start();
      while (T.elapsed() < 30000 &&
             (W->findChild<QTimer*>(QStringLiteral("PrintJobTimer"))->isActive()))
        QTest::qWait(50);
      Watch.stop();
      P->OnPrintJobState = nullptr;
      EXPECT_FALSE(W->findChild<QTimer*>(QStringLiteral("PrintJobTimer"))->isActive());
      if (C.Failed && Attempt < 3 && Cups().PrinterCancelReadAsCompleted(Job)) continue;
      std::string Told;  // the states the window was told, for a failure's message
      for (const JOB_INFO& E : Events)
        Told += JobStateText(E, C.Printer).toStdString() + " [" +
                E.Reasons.join(u',').toStdString() + "]\n";
      SCOPED_TRACE("states told:\n" + Told);
      if (!C.During.isEmpty()) {
        EXPECT_TRUE(Shown.contains(C.During)) << Shown.join(u'|').toStdString();
      }
      ASSERT_FALSE(Events.empty());
      EXPECT_EQ(Events.back().JobId, Job);
      if (C.Failed) {
        ASSERT_EQ(Boxes.Boxes.size(), 1u);
        EXPECT_TRUE(Boxes.Boxes[0].Text.startsWith(C.End)) << Boxes.Boxes[0].Text.toStdString();
        EXPECT_TRUE(Boxes.Boxes[0].Text.contains(C.Printer)) << Boxes.Boxes[0].Text.toStdString();
        EXPECT_TRUE(JobFailed(Events.back()));
      } else {
        EXPECT_TRUE(Boxes.Boxes.empty()) << Boxes.Boxes[0].Text.toStdString();
        EXPECT_EQ(W->StatusBar->PanelText(1), C.End);
        EXPECT_EQ(Events.back().State, jsCompleted);
      }
      break;
    }
  }
  ASSERT_TRUE(Cups().SetScenario(Office, QString()));
}

}  // namespace
}  // namespace vz

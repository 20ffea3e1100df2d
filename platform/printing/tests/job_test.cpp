// Print jobs on the private scheduler's PDF queue, read back from its output.

#include "PrintingTestUtil.h"
#include "support/SmallDisk.h"
#include "core/Exceptions.h"
#include "core/Finally.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace vz;
using vz::test::CupsServer;
using vz::test::SharedCupsServer;

namespace {

// A printer object on Queue whose block was edited by Edit and merged.
template <typename F>
void Prepare(TPrinter& P, const QString& Queue, F Edit) {
  // With no block given, the printer starts from the driver's defaults; GetPrinter then hands out
  // the handle of that block for editing.
  P.SetPrinter(Queue, {}, {}, nullptr);
  QString D, Dr, Po;
  HGLOBAL H = nullptr;
  P.GetPrinter(D, Dr, Po, H);
  auto* M = static_cast<TDevMode*>(GlobalLock(H));
  // Edit sets members only. The dmFields bits come from the default block, so they already cover
  // what this printer can do.
  Edit(*M);
  // Merges in place, so refused members are back at the driver's values before the printer sees
  // them. A failed ASSERT leaves only this function, not the calling test.
  ASSERT_EQ(DocumentProperties(nullptr, nullptr, D, M, M, DM_IN_BUFFER | DM_OUT_BUFFER), IDOK);
  GlobalUnlock(H);
  P.SetPrinter(D, Dr, Po, H);
}

// A printer object on a queue of its own on the private scheduler, for jobs
// that stay there; the queue goes again with the object.
struct TOwnQueue {
  explicit TOwnQueue(const QString& Queue) : Name(Queue) {
    // Added stays false when the queue could not be made. P then has no printer, so a test must
    // check Added before it prints.
    Added =
        SharedCupsServer().AddQueue(Name, CupsServer::FixtureDir() + QStringLiteral("/pdf.ppd"));
    if (Added) P.SetPrinter(Name, {}, {}, nullptr);
  }
  ~TOwnQueue() {
    // Runs before P is destroyed, since members go after the destructor's body.
    if (Added) SharedCupsServer().DeleteQueue(Name);
  }
  // A copy would delete the same queue a second time.
  TOwnQueue(const TOwnQueue&) = delete;
  TOwnQueue& operator=(const TOwnQueue&) = delete;
  // Sends a one-page job; its id.
  int Print() {
    P.BeginDoc();
    P.Canvas()->TextOut(100, 100, QStringLiteral("x"));
    P.EndDoc();
    return P.LastJobId();
  }
  const QString Name;
  bool Added = false;
  TPrinter P;
};

// Joins several values with commas. A missing attribute and one without values both give an empty
// string, so an expected value also proves that the attribute is there.
QString Single(const std::map<QString, QStringList>& A, const char* Key) {
  const auto It = A.find(QString::fromLatin1(Key));
  return It == A.end() || It->second.isEmpty() ? QString() : It->second.join(QLatin1Char(','));
}

// pdfinfo's "W x H pts" is the paper's size in points, to a tenth of a point.
bool SizeIs(const QString& Info, double W, double H) {
  // "595.3 x 841.9 pts" splits into the width at 0, the "x" at 1 and the height at 2. Output with
  // fewer than three parts, such as an empty string, counts as no match.
  const QStringList F = Info.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  return F.size() >= 3 && std::abs(F[0].toDouble() - W) < 0.1 &&
         std::abs(F[2].toDouble() - H) < 0.1;
}

// A canvas handed out outside a job is the printer object's for its whole
// life: re-selecting the printer, changing its device mode or printing a job
// keeps it, and it takes the new metrics when asked for again.
TEST(Job, TheMeasuringCanvasOutlivesChangesOfThePrinterAndFollowsTheirMetrics) {
  VZ_REQUIRE_CUPS();
  TPrinter P;
  P.SetPrinter(QStringLiteral("PDF"), {}, {}, nullptr);
  P.SetOrientation(poPortrait);
  TCanvas* C = P.Canvas();
  const int W = C->DeviceCaps().HorzRes, H = C->DeviceCaps().VertRes;
  ASSERT_GT(W, 0);
  ASSERT_NE(W, H);
  C->Font()->SetHeight(-60);
  const int Width = C->TextWidth(QStringLiteral("Hg"));
  ASSERT_GT(Width, 0);

  // The current printer with its own block again: nothing changed.
  QString D, Dr, Po;
  HGLOBAL Block = nullptr;
  P.GetPrinter(D, Dr, Po, Block);
  P.SetPrinter(D, Dr, Po, Block);
  EXPECT_EQ(C->TextWidth(QStringLiteral("Hg")), Width);
  EXPECT_EQ(P.Canvas(), C);
  P.SetPrinterIndex(P.PrinterIndex());
  EXPECT_EQ(C->TextWidth(QStringLiteral("Hg")), Width);
  EXPECT_EQ(P.Canvas(), C);

  // A changed device mode: the same canvas with the turned page's metrics.
  P.SetOrientation(poLandscape);
  EXPECT_EQ(P.Canvas(), C);
  EXPECT_EQ(C->DeviceCaps().HorzRes, H);
  EXPECT_EQ(C->DeviceCaps().VertRes, W);

  // A job draws on a canvas of its own; the measuring one stays.
  P.BeginDoc();
  TCanvas* Job = P.Canvas();
  EXPECT_NE(Job, C);
  EXPECT_TRUE(Job->HasDevice());
  EXPECT_EQ(C->TextWidth(QStringLiteral("Hg")), Width);
  P.Abort();
  EXPECT_EQ(P.Canvas(), C);
  EXPECT_FALSE(C->HasDevice());
}

TEST(Job, TwoPagesArriveAsOneJobWithTitleSizePagesAndCopies) {
  VZ_REQUIRE_CUPS();
  CupsServer& S = SharedCupsServer();
  // The scheduler is shared with other tests, so the new job is counted against the number already
  // there.
  const size_t Before = S.CompletedJobs(QStringLiteral("PDF")).size();
  TPrinter P;
  Prepare(P, QStringLiteral("PDF"), [](TDevMode& M) { M.dmCopies = 2; });
  P.SetTitle(QStringLiteral("請求書 2024年"));
  P.BeginDoc();
  EXPECT_TRUE(P.Printing());
  EXPECT_EQ(P.PageNumber(), 1);
  ASSERT_NE(P.Canvas(), nullptr);
  EXPECT_TRUE(P.Canvas()->HasDevice());
  EXPECT_EQ(P.Canvas()->DeviceCaps().LogPixelsX, 300);
  P.Canvas()->Font()->SetName(QStringLiteral("IPAexGothic"));
  // 60 pixels at 300 dpi are a fifth of an inch, 14.4 pt.
  P.Canvas()->Font()->SetHeight(-60);
  P.Canvas()->TextOut(300, 300, QStringLiteral("Page one"));
  P.NewPage();
  EXPECT_EQ(P.PageNumber(), 2);
  P.Canvas()->TextOut(300, 300, QStringLiteral("Page two"));
  P.EndDoc();
  EXPECT_FALSE(P.Printing());
  // Page numbers start at 1 with BeginDoc and return to 0 once the job has ended.
  EXPECT_EQ(P.PageNumber(), 0);
  const int Id = P.LastJobId();
  ASSERT_GT(Id, 0);

  const QString Out = S.JobOutputPath(Id);
  ASSERT_FALSE(Out.isEmpty()) << S.ErrorLog().right(2000).toStdString();
  EXPECT_EQ(S.CompletedJobs(QStringLiteral("PDF")).size(), Before + 1) << "one job";
  // Two pages, not four: on this queue the copies travel as a job attribute, checked below, and
  // are not drawn into the document.
  EXPECT_EQ(test::PdfInfo(Out, QStringLiteral("Pages")), QStringLiteral("2"));
  // A4 in points: 210 / 25.4 * 72 is 595.3 and 297 / 25.4 * 72 is 841.9.
  EXPECT_TRUE(SizeIs(test::PdfInfo(Out, QStringLiteral("Page size")), 595.3, 841.9))
      << test::PdfInfo(Out, QStringLiteral("Page size")).toStdString();
  const QString Text = test::RunTool(QStringLiteral("pdftotext"), {Out, QStringLiteral("-")});
  EXPECT_TRUE(Text.contains(QStringLiteral("Page one"))) << Text.toStdString();
  EXPECT_TRUE(Text.contains(QStringLiteral("Page two")));
  const auto A = S.JobAttributes(Id);
  EXPECT_EQ(Single(A, "job-name"), QStringLiteral("請求書 2024年"));
  EXPECT_EQ(Single(A, "copies"), QStringLiteral("2"));
  EXPECT_EQ(Single(A, "media"), QStringLiteral("A4"));
}

TEST(Job, CanvasOriginIsTheCornerOfThePrintableArea) {
  VZ_REQUIRE_CUPS();
  // Office prints A4 with 12 pt margins; a square drawn at the canvas origin
  // lands 12 pt from the paper's corner.
  TPrinter P;
  // The square's size in points depends on this: 100 pixels are 24 pt at 300 dpi but only 12 pt at
  // 600.
  Prepare(P, QStringLiteral("Office"),
          [](TDevMode& M) { M.dmPrintQuality = M.dmYResolution = 300; });
  P.BeginDoc();
  P.Canvas()->Brush()->SetColor(clBlack);
  P.Canvas()->FillRect(Rect(0, 0, 100, 100));  // 100 px at 300 dpi = 24 pt
  P.EndDoc();
  const QString Out = SharedCupsServer().JobOutputPath(P.LastJobId());
  ASSERT_FALSE(Out.isEmpty());
  QTemporaryDir Dir;
  // At 72 dpi one pixel is one point, so the coordinates probed below are points from the paper's
  // corner.
  test::RunTool(QStringLiteral("pdftoppm"),
                {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                 QStringLiteral("-singlefile"), Out, Dir.path() + QStringLiteral("/p")});
  QImage Img(Dir.path() + QStringLiteral("/p.png"));
  ASSERT_FALSE(Img.isNull());
  auto Dark = [&](int X, int Y) { return qGray(Img.pixel(X, Y)) < 128; };
  // The square covers 12 to 36 pt both ways. The probes lie 2 pt to either side of its edges,
  // where the softened pixels of the rendering cannot reach: 10 and 38 are outside, 14 and 34
  // inside.
  EXPECT_FALSE(Dark(10, 10));
  EXPECT_TRUE(Dark(14, 14));
  EXPECT_TRUE(Dark(34, 34));
  EXPECT_FALSE(Dark(38, 38));
}

TEST(Job, PaperSourceDuplexColourOrientationAndCustomSizeReachTheJob) {
  VZ_REQUIRE_CUPS();
  CupsServer& S = SharedCupsServer();
  TPrinter P;
  Prepare(P, QStringLiteral("PDF"), [](TDevMode& M) {
    M.dmDefaultSource = DMBIN_TRACTOR;
    M.dmDuplex = DMDUP_VERTICAL;
    M.dmColor = DMCOLOR_MONOCHROME;
    M.dmOrientation = DMORIENT_LANDSCAPE;
    M.dmCopies = 3;
    M.dmCollate = DMCOLLATE_TRUE;
    M.dmPaperSize = DMPAPER_USER;
    M.dmPaperWidth = 1000;  // 100 x 50 mm
    M.dmPaperLength = 500;
  });
  P.SetTitle(QStringLiteral("options"));
  P.BeginDoc();
  P.Canvas()->MoveTo(0, 0);
  P.Canvas()->LineTo(100, 100);
  P.EndDoc();
  const int Id = P.LastJobId();
  // Waits for the job to finish before its attributes and output are read.
  ASSERT_TRUE(S.WaitJob(Id));
  const auto A = S.JobAttributes(Id);
  EXPECT_EQ(Single(A, "InputSlot"), QStringLiteral("Tractor"));
  // DMDUP_VERTICAL is binding along the long edge; DMDUP_HORIZONTAL would be the short one.
  EXPECT_EQ(Single(A, "sides"), QStringLiteral("two-sided-long-edge"));
  EXPECT_EQ(Single(A, "print-color-mode"), QStringLiteral("monochrome"));
  // Colour is sent twice, as the general print-color-mode and as the ColorModel option of the
  // printer's description.
  EXPECT_EQ(Single(A, "ColorModel"), QStringLiteral("Gray"));
  EXPECT_EQ(Single(A, "orientation-requested"), QStringLiteral("landscape"));
  EXPECT_EQ(Single(A, "copies"), QStringLiteral("3"));
  EXPECT_EQ(Single(A, "multiple-document-handling"),
            QStringLiteral("separate-documents-collated-copies"));
  // The medium keeps its own 100 x 50 mm; the turn is told only by orientation-requested.
  EXPECT_EQ(Single(A, "media"), QStringLiteral("Custom.100x50mm"));
  // Read back, the page is 50 mm wide and 100 mm high: 50 / 25.4 * 72 is 141.7 pt and 100 / 25.4 *
  // 72 is 283.5 pt.
  const QString Out = S.JobOutputPath(Id);
  ASSERT_FALSE(Out.isEmpty());
  // 100 x 50 mm turned to landscape.
  EXPECT_TRUE(SizeIs(test::PdfInfo(Out, QStringLiteral("Page size")), 141.7, 283.5))
      << test::PdfInfo(Out, QStringLiteral("Page size")).toStdString();
}

TEST(Job, QueuesNamedInJapaneseOrWithReservedCharactersHaveTheirDriver) {
  VZ_REQUIRE_CUPS();
  CupsServer& S = SharedCupsServer();
  const QString Office = QStringLiteral("Office");
  const int Papers = DeviceCapabilities(Office, QString(), DC_PAPERS, nullptr);
  const int Bins = DeviceCapabilities(Office, QString(), DC_BINS, nullptr);
  // Fixed numbers first: if Office itself had no driver, the comparisons below could hold with
  // both sides equally empty.
  ASSERT_EQ(Papers, 4);
  ASSERT_EQ(Bins, 4);
  // Names that have to be escaped to stand in a printer's address. The last one ends in a percent
  // sign, which would itself read as the start of an escape if it were sent as it is.
  for (const QString& Q : {QStringLiteral("経理"), QStringLiteral("Sales(2F)"),
                           QStringLiteral("総務&4+5=6"), QStringLiteral("在庫50%")}) {
    SCOPED_TRACE(Q.toStdString());
    // The same description as Office, so papers, bins and their names must match those of the
    // plainly named queue.
    ASSERT_TRUE(S.AddQueue(Q, CupsServer::FixtureDir() + QStringLiteral("/office.ppd")));
    EXPECT_EQ(DeviceCapabilities(Q, QString(), DC_PAPERS, nullptr), Papers);
    EXPECT_EQ(DeviceCapabilities(Q, QString(), DC_BINS, nullptr), Bins);
    EXPECT_EQ(test::Names(Q, DC_PAPERNAMES, CCHPAPERNAME),
              test::Names(Office, DC_PAPERNAMES, CCHPAPERNAME));
    TPrinter P;
    // Neither value is the default, so a queue that lost its driver on the way would not deliver
    // them to the job.
    Prepare(P, Q, [](TDevMode& M) {
      M.dmPaperSize = DMPAPER_B5;
      M.dmDefaultSource = DMBIN_LOWER;
    });
    P.BeginDoc();
    P.Canvas()->LineTo(100, 100);
    P.EndDoc();
    ASSERT_TRUE(S.WaitJob(P.LastJobId()));
    const auto A = S.JobAttributes(P.LastJobId());
    EXPECT_EQ(Single(A, "media"), QStringLiteral("B5"));
    EXPECT_EQ(Single(A, "InputSlot"), QStringLiteral("Lower"));
    EXPECT_TRUE(S.DeleteQueue(Q));
  }
}

TEST(Job, TitlesAreKeptAsFarAsTheJobNameHoldsThem) {
  VZ_REQUIRE_CUPS();
  CupsServer& S = SharedCupsServer();
  const QString Kanji85 = QString(85, QChar(0x8ACB));           // 255 bytes in UTF-8
  // Used to show that the cut falls between characters: 84 kanji are 252 bytes and "ab" makes 254,
  // so the 4 bytes of the emoji would pass 255. It is dropped whole and the name ends at 254
  // bytes.
  const QString Emoji = QString::fromUtf8("\xF0\x9F\x93\x84");  // 4 bytes, two UTF-16 units
  const struct {
    QString Title, Want;
  } Cases[] = {
      {Kanji85, Kanji85},
      {QString(100, QChar(0x8ACB)), Kanji85},  // 300 bytes: cut to 255
      {QString(84, QChar(0x8ACB)) + QStringLiteral("ab") + Emoji,
       QString(84, QChar(0x8ACB)) + QStringLiteral("ab")},
      {QStringLiteral("　請求書\n2024年\t3月\r\n"),
       QStringLiteral("　請求書 2024年 3月  ")},  // controls to blanks
  };
  // In the last case each control character becomes one blank, so the closing CR and LF leave two,
  // while the ideographic space in front is kept.
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Title.toStdString());
    TPrinter P;
    P.SetPrinter(QStringLiteral("PDF"), {}, {}, nullptr);
    P.SetTitle(C.Title);
    P.BeginDoc();
    P.Canvas()->LineTo(10, 10);
    P.EndDoc();
    ASSERT_TRUE(S.WaitJob(P.LastJobId()));
    const auto A = S.JobAttributes(P.LastJobId());
    EXPECT_EQ(Single(A, "job-name"), C.Want);
    EXPECT_EQ(P.Title(), C.Title) << "the printer object keeps the title it was given";
  }
}

TEST(Job, FailuresRaiseAndLeaveNoTemporaryFile) {
  VZ_REQUIRE_CUPS();
  CupsServer& S = SharedCupsServer();
  QTemporaryDir Tmp;
  ASSERT_TRUE(Tmp.isValid());
  // Sends temporary files to a folder of this test's own, so that whatever is found there was left
  // by these jobs.
  test::TEnvGuard TmpDir("TMPDIR", QFile::encodeName(Tmp.path()));
  auto Leftovers = [&] { return QDir(Tmp.path()).entryList(QDir::Files | QDir::NoDotAndDotDot); };
  const QString Q = QStringLiteral("Doomed");
  ASSERT_TRUE(S.AddQueue(Q, CupsServer::FixtureDir() + QStringLiteral("/pdf.ppd")));
  TPrinter P;
  P.SetPrinter(Q, {}, {}, nullptr);

  // Stopped queue: refused at the start.
  ASSERT_TRUE(S.StopQueue(Q));
  // Caught by hand rather than with EXPECT_THROW because the wording is checked as well.
  try {
    P.BeginDoc();
    ADD_FAILURE() << "no error on a stopped queue";
  } catch (const EPrinter& E) {
    EXPECT_EQ(E.Message(), QStringLiteral("プリンタ「Doomed」は停止しています。"));
  }
  // A refused BeginDoc must not leave the object in a job, or the next BeginDoc would be refused
  // as out of order.
  EXPECT_FALSE(P.Printing());
  ASSERT_TRUE(S.StartQueue(Q));

  // Stopped while the job is drawn: EndDoc raises, nothing is queued.
  const auto JobsAtStart = S.AllJobs();
  P.BeginDoc();
  ASSERT_TRUE(S.StopQueue(Q));
  // The queue was fine at BeginDoc, so its state has to be checked again when the job is sent.
  EXPECT_THROW(P.EndDoc(), EPrinter);
  EXPECT_FALSE(P.Printing());
  ASSERT_TRUE(S.StartQueue(Q));

  // Not accepting jobs.
  ASSERT_TRUE(S.RejectJobs(Q));
  EXPECT_THROW(P.BeginDoc(), EPrinter);
  ASSERT_TRUE(S.AcceptJobs(Q));

  // Abort: nothing is sent.
  const auto JobsBefore = S.AllJobs();
  EXPECT_EQ(JobsBefore, JobsAtStart);
  P.BeginDoc();
  P.Abort();
  // Stays true after the job is over; the next BeginDoc clears it, as checked below.
  EXPECT_TRUE(P.Aborted());
  EXPECT_FALSE(P.Printing());
  EXPECT_TRUE(Leftovers().isEmpty());

  // The queue goes away during the job: EndDoc raises, the file is gone.
  P.BeginDoc();
  EXPECT_FALSE(P.Aborted());
  P.Canvas()->LineTo(50, 50);
  // Deleted while the job is being drawn, so the failure can only come out at EndDoc.
  ASSERT_TRUE(S.DeleteQueue(Q));
  try {
    P.EndDoc();
    ADD_FAILURE() << "no error for a deleted queue";
  } catch (const EPrinter& E) {
    EXPECT_TRUE(E.Message().contains(Q)) << E.Message().toStdString();
  }
  EXPECT_FALSE(P.Printing());
  EXPECT_TRUE(Leftovers().isEmpty());
  EXPECT_EQ(S.AllJobs(), JobsBefore);

  // Calls out of order.
  EXPECT_THROW(P.NewPage(), EPrinter);
  EXPECT_THROW(P.EndDoc(), EPrinter);
  TPrinter Q2;
  Q2.SetPrinter(QStringLiteral("PDF"), {}, {}, nullptr);
  Q2.BeginDoc();
  // A job is already open on Q2. It refuses both a second start and a change of orientation until
  // it has ended.
  EXPECT_THROW(Q2.BeginDoc(), EPrinter);
  EXPECT_THROW(Q2.SetOrientation(poLandscape), EPrinter);
  // Closes the open job without sending it.
  Q2.Abort();
}

}  // namespace

TEST(Job, TheSentJobsStateIsOfferedWithTheSchedulersReason) {
  VZ_REQUIRE_CUPS();
  CupsServer& S = SharedCupsServer();
  const QString Q = QStringLiteral("Stuck");
  TOwnQueue Own(Q);
  ASSERT_TRUE(Own.Added);
  Own.P.SetTitle(QStringLiteral("見積書"));
  // Printed: completed.
  const int Done = Own.Print();
  ASSERT_TRUE(S.WaitJob(Done));
  JOB_INFO J;
  ASSERT_TRUE(GetJob(Done, J));
  EXPECT_EQ(J.JobId, Done);
  EXPECT_EQ(J.State, jsCompleted);
  EXPECT_EQ(J.pPrinterName, Q);
  EXPECT_EQ(J.pDocument, QStringLiteral("見積書"));

  // The backend cannot write the next job's file: the scheduler accepts the
  // job, then stops there. Print() returned normally; the state says so.
  std::vector<int> Ids = S.AllJobs();
  // The blocker must be in place before the job exists, so its number is worked out ahead: one
  // above the highest known. With Done at 7 and a list ending at 9 that is 10; with an empty list
  // it is 8.
  const int Next =
      Ids.empty() ? Done + 1 : std::max(Done, *std::max_element(Ids.begin(), Ids.end())) + 1;
  // A directory under the name of the file that the backend is going to write makes its creation
  // fail.
  const QString Blocker = S.OutputDir() + QStringLiteral("/job-%1.pdf.part").arg(Next);
  ASSERT_TRUE(QDir().mkpath(Blocker));
  // Removes the directory even when an ASSERT below ends the test early, so that later jobs are
  // not blocked by it.
  const TFinally Unblock([&] { QDir(Blocker).removeRecursively(); });
  const int Stuck = Own.Print();
  // If the job had another number, the blocker would have missed it and the checks below would
  // mean nothing.
  ASSERT_EQ(Stuck, Next);
  // Waits up to 10 seconds, 200 times 50 ms, for the job to leave the processing state.
  for (int I = 0; I < 200 && GetJob(Stuck, J) && J.State == jsProcessing; ++I) QThread::msleep(50);
  ASSERT_TRUE(GetJob(Stuck, J));
  EXPECT_EQ(J.State, jsHeld);
  EXPECT_FALSE(J.pStatus.isEmpty());  // the scheduler's reason
  JOB_INFO None;
  // A job that the scheduler does not know gives false rather than an empty record with true.
  EXPECT_FALSE(GetJob(999999, None));
}

TEST(Job, AJobWaitingOnAStoppedPrinterSaysSo) {
  VZ_REQUIRE_CUPS();
  CupsServer& S = SharedCupsServer();
  TOwnQueue Own(QStringLiteral("Paused"));
  ASSERT_TRUE(Own.Added);
  const int Done = Own.Print();
  ASSERT_TRUE(S.WaitJob(Done));
  JOB_INFO J;
  ASSERT_TRUE(GetJob(Done, J));
  // The flag has to be false for a running printer, or finding it true further down would prove
  // nothing.
  EXPECT_FALSE(J.PrinterStopped);
  // The printer waits on a pipe that nobody reads: the next job stays at the printer.
  const QString Pipe = S.OutputDir() + QStringLiteral("/job-%1.pdf.part").arg(Done + 1);
  // Opening a pipe for writing blocks until somebody opens it for reading, which keeps the backend
  // busy without an error. Mode 0666 lets a backend under another user open it, as far as the
  // umask allows.
  ASSERT_EQ(::mkfifo(QFile::encodeName(Pipe).constData(), 0666), 0);
  const TFinally Unblock([&] { QFile::remove(Pipe); });
  const int Waiting = Own.Print();
  ASSERT_EQ(Waiting, Done + 1);
  ASSERT_TRUE(GetJob(Waiting, J));
  // Still false: the job is held up, but the printer itself has not been stopped.
  EXPECT_FALSE(J.PrinterStopped);
  // Stopped, the printer gives the job back: it waits for the printer to start again.
  ASSERT_TRUE(S.StopQueue(Own.Name));
  // Handing the job back takes the scheduler a moment, so the state is polled for up to 10
  // seconds.
  for (int I = 0; I < 200 && GetJob(Waiting, J) && J.State != jsPending; ++I) QThread::msleep(50);
  ASSERT_TRUE(GetJob(Waiting, J));
  EXPECT_EQ(J.State, jsPending);
  EXPECT_TRUE(J.PrinterStopped);
  // Reasons keeps the scheduler's raw keywords, while pStatus holds the text made for the user.
  EXPECT_TRUE(J.Reasons.contains(QStringLiteral("paused"))) << J.Reasons.join(u' ').toStdString();
  // Told in words; the job's "printing" no longer holds for a job given back.
  EXPECT_EQ(J.pStatus, QStringLiteral("プリンターが一時停止されています"))
      << J.pStatus.toStdString();
}

TEST(Job, TheSchedulersKeywordsAreToldInWords) {
  const struct {
    QStringList Reasons;
    QString Message;
    const char* Text;
  } Cases[] = {
      {{"job-hold-until-specified"}, {}, "保留が指定されています"},
      {{"resources-are-not-ready"}, {}, "用紙やフォントなど印刷に必要なものが準備できていません"},
      {{"printer-stopped"}, {}, "プリンターが停止しています"},
      {{"media-empty"}, {}, "用紙がありません"},
      // A printer's reason with its severity ending reads as the plain one.
      {{"media-empty-error"}, {}, "用紙がありません"},
      {{"toner-low-report"}, {}, "トナーが少なくなっています"},
      {{"cover-open-warning"}, {}, "カバーが開いています"},
      {{"media-jam"}, {}, "紙詰まりが起きています"},
      // Several reasons in order, each once.
      {{"job-printing", "paused"}, {}, "プリンターが一時停止されています"},
      {{"printer-stopped", "paused"}, {}, "プリンターが一時停止されています"},
      {{"media-empty", "media-empty-error", "cover-open"},
       {},
       "用紙がありません、カバーが開いています"},
      // Keywords that only restate the state say nothing.
      {{"none"}, {}, ""},
      {{"job-incoming", "job-queued", "job-printing"}, {}, ""},
      // An unknown keyword stays as it is; so does an unknown ending.
      {{"x-vendor-lid-ajar"}, {}, "x-vendor-lid-ajar"},
      {{"media-empty-fatal"}, {}, "media-empty-fatal"},
      // The printer's own message is kept, after the reasons.
      {{}, "Unable to write print data", "Unable to write print data"},
      {{"media-low"}, "  トレイ2  ", "用紙が少なくなっています: トレイ2"},
      {{"none"}, "Paused", "Paused"},
      // ...unless it only restates a reason told in words.
      {{"paused"}, "Paused", "プリンターが一時停止されています"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Reasons.join(u' ').toStdString());
    EXPECT_EQ(JobStatusText(C.Reasons, C.Message), QString::fromUtf8(C.Text));
  }
  EXPECT_EQ(JobReasonText(QStringLiteral("job-hold-until-specified")),
            QStringLiteral("保留が指定されています"));
  EXPECT_EQ(JobReasonText(QStringLiteral("-error")), QStringLiteral("-error"));
  EXPECT_EQ(JobReasonText(QString()), QString());
}

TEST(Job, AFullTemporaryFolderIsReportedWithThePathAndTheReason) {
  VZ_REQUIRE_CUPS();
  test::SmallDisk Disk(64);
  if (!Disk.Mounted()) GTEST_SKIP() << Disk.Reason().toStdString();
  test::TEnvGuard TmpDir("TMPDIR", QFile::encodeName(Disk.Folder()));
  // Filled only now, after TMPDIR points to it, so that the job's temporary file meets a full
  // disk.
  Disk.Fill();
  TPrinter P;
  P.SetPrinter(QStringLiteral("PDF"), {}, {}, nullptr);
  const auto JobsBefore = SharedCupsServer().AllJobs();
  QString Message;
  try {
    // The write may fail at the start, while drawing or at the end, depending on when data reaches
    // the disk, so one try block covers all three calls.
    P.BeginDoc();
    P.Canvas()->TextOut(100, 100, QString(2000, u'x'));
    P.EndDoc();
  } catch (const EPrinter& E) {
    Message = E.Message();
  }
  // Also fails when nothing was thrown, since Message is then still empty.
  EXPECT_TRUE(Message.contains(Disk.Folder())) << Message.toStdString();
  // The system's own text for ENOSPC, expected word for word in the message.
  EXPECT_TRUE(Message.contains(QStringLiteral("No space left on device"))) << Message.toStdString();
  EXPECT_FALSE(P.Printing());
  // The scheduler's list is unchanged, so no partly written document was sent.
  EXPECT_EQ(SharedCupsServer().AllJobs(), JobsBefore);
}

namespace {

// A scheduler that hangs (it accepts connections and answers nothing) is told
// as a print system that does not answer, not as a missing printer.
TEST(Job, AFrozenPrintSystemIsToldAsNotAnswering) {
  VZ_REQUIRE_CUPS();
  CupsServer& S = SharedCupsServer();
  TPrinter P;
  P.SetPrinter(QString::fromLatin1(CupsServer::kOffice), {}, {}, nullptr);
  ASSERT_TRUE(S.Freeze());
  const TFinally Thaw([&] { S.Thaw(); });
  const QString NoAnswer = QStringLiteral("印刷サービスが応答しません。");
  EXPECT_EQ(PrinterProblem(QString::fromLatin1(CupsServer::kOffice)), NoAnswer);
  QString Message;
  try {
    P.BeginDoc();
  } catch (const EPrinter& E) {
    Message = E.Message();
  }
  EXPECT_EQ(Message, NoAnswer);
  EXPECT_FALSE(P.Printing());
  // Choosing the printer anew says the same.
  TPrinter Other;
  Message.clear();
  try {
    Other.SetPrinter(QString::fromLatin1(CupsServer::kOffice), {}, {}, nullptr);
  } catch (const EPrinter& E) {
    Message = E.Message();
  }
  EXPECT_EQ(Message, NoAnswer);
}

// A spool that cannot take the document: the job could not be sent, and the
// message says whether it was cancelled (it is).
TEST(Job, AJobThatCannotBeSentIsCancelledAndSaysSo) {
  VZ_REQUIRE_CUPS();
  CupsServer& S = SharedCupsServer();
  TPrinter P;
  P.SetPrinter(QString::fromLatin1(CupsServer::kPdf), {}, {}, nullptr);
  const std::vector<int> Before = S.AllJobs();
  ASSERT_TRUE(S.FillSpool()) << "cannot mount a small spool: " << std::strerror(errno);
  QString Message;
  {
    const TFinally Unfill([&] { S.UnfillSpool(); });
    P.BeginDoc();
    for (int I = 0; I < 20; ++I) {
      if (I) P.NewPage();
      P.Canvas()->TextOut(100, 100, QString(400, QChar(u'請' + I)));
    }
    try {
      P.EndDoc();
    } catch (const EPrinter& E) {
      Message = E.Message();
    }
  }
  EXPECT_TRUE(Message.startsWith(QStringLiteral("印刷ジョブを「PDF」へ送れませんでした（")))
      << Message.toStdString();
  EXPECT_TRUE(Message.endsWith(QStringLiteral("ジョブは取り消しました。")))
      << Message.toStdString();
  // The job the scheduler had made is cancelled, not left waiting.
  for (int Id : S.AllJobs()) {
    if (std::find(Before.begin(), Before.end(), Id) != Before.end()) continue;
    EXPECT_EQ(S.JobAttributes(Id)[QStringLiteral("job-state")].value(0), QStringLiteral("canceled"))
        << "job " << Id;
  }
}

}  // namespace

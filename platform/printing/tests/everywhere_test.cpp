// Driverless printers: the scheduler's "everywhere" queue in front of an IPP
// printer simulator that presents a Japanese office printer. Each choice is
// checked where it arrives: the job's attributes at the printer and the
// document the printer kept.

#include "PrintingTestUtil.h"

#include <QThread>
#include <cmath>
#include <gtest/gtest.h>

using namespace vz;
using vz::test::CupsServer;
using vz::test::SharedCupsServer;

namespace {

const QString kQueue = QString::fromLatin1(CupsServer::kEverywhere);

QString Value(const std::map<QString, QStringList>& A, const char* Key) {
  const auto It = A.find(QString::fromLatin1(Key));
  return It == A.end() ? QString() : It->second.join(QLatin1Char(','));
}

// The number of a bin by its listed name (as a settings component finds it).
int BinByName(const QString& Printer, const QString& Name) {
  const QStringList N = test::Names(Printer, DC_BINNAMES, CCHBINNAME);
  const std::vector<int> B = test::Numbers(Printer, DC_BINS);
  for (int I = 0; I < N.size() && I < int(B.size()); ++I)
    if (N[I] == Name) return B[size_t(I)];
  return 0;
}

struct TArrived {
  int LocalJob = 0;
  std::map<QString, QStringList> Local, Remote;
  int Pages = 0;
  QString PageSize;  // pdfinfo's "W x H pts"
};

// Prints Pages pages on the queue with the block edited by Edit; what the
// printer received. Device metrics of the job are checked against Dpi.
template <typename F>
TArrived PrintOn(const QString& Queue, F Edit, const QString& Title, int Pages, int Dpi = 0) {
  TArrived Out;
  CupsServer& S = SharedCupsServer();
  const std::vector<int> Before = S.SimulatorJobs(Queue);
  TPrinter P;
  P.SetPrinter(Queue, {}, {}, nullptr);
  QString D, Dr, Po;
  HGLOBAL H = nullptr;
  P.GetPrinter(D, Dr, Po, H);
  {
    auto* M = static_cast<TDevMode*>(GlobalLock(H));
    Edit(*M);
    EXPECT_EQ(DocumentProperties(nullptr, nullptr, D, M, M, DM_IN_BUFFER | DM_OUT_BUFFER), IDOK);
    GlobalUnlock(H);
  }
  P.SetPrinter(D, Dr, Po, H);
  if (Dpi) {
    EXPECT_EQ(GetDeviceCaps(P.Handle(), LOGPIXELSX), Dpi);
    EXPECT_EQ(GetDeviceCaps(P.Handle(), LOGPIXELSY), Dpi);
  }
  P.SetTitle(Title);
  P.BeginDoc();
  for (int I = 0; I < Pages; ++I) {
    if (I) P.NewPage();
    P.Canvas()->TextOut(100, 100, QStringLiteral("ページ %1").arg(I + 1));
  }
  P.EndDoc();
  Out.LocalJob = P.LastJobId();
  EXPECT_TRUE(S.WaitJob(Out.LocalJob, 30000)) << S.ErrorLog().right(2000).toStdString();
  Out.Local = S.JobAttributes(Out.LocalJob);
  const std::vector<int> After = S.SimulatorJobs(Queue);
  EXPECT_EQ(After.size(), Before.size() + 1);
  if (After.size() != Before.size() + 1) return Out;
  const int Id = After.back();
  Out.Remote = S.SimulatorJob(Queue, Id);
  const QString Doc = S.SimulatorDocument(Queue, Id);
  EXPECT_FALSE(Doc.isEmpty()) << "the printer kept no document";
  Out.Pages = test::PdfInfo(Doc, QStringLiteral("Pages")).toInt();
  Out.PageSize = test::PdfInfo(Doc, QStringLiteral("Page size"));
  return Out;
}

bool SizeIs(const QString& Info, double W, double H) {
  const QStringList F = Info.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  return F.size() >= 3 && std::abs(F[0].toDouble() - W) < 0.6 &&
         std::abs(F[2].toDouble() - H) < 0.6;
}

TEST(Everywhere, EveryJapanesePaperOfThePrinterIsFoundByItsStandardNumber) {
  VZ_REQUIRE_EVERYWHERE();
  const std::vector<int> Papers = test::Numbers(kQueue, DC_PAPERS);
  for (int N : {DMPAPER_A3, DMPAPER_A4, DMPAPER_B4, DMPAPER_B5, DMPAPER_JAPANESE_POSTCARD,
                DMPAPER_DBL_JAPANESE_POSTCARD, DMPAPER_LETTER})
    EXPECT_NE(std::find(Papers.begin(), Papers.end(), N), Papers.end()) << "paper " << N;
  const std::vector<int> Bins = test::Numbers(kQueue, DC_BINS);
  for (int N : {DMBIN_AUTO, DMBIN_MANUAL, DMBIN_UPPER, DMBIN_LOWER})
    EXPECT_NE(std::find(Bins.begin(), Bins.end(), N), Bins.end()) << "bin " << N;
  // The printer's resolutions, both offered for choice.
  const int R = DeviceCapabilities(kQueue, QString(), DC_ENUMRESOLUTIONS, nullptr);
  ASSERT_EQ(R, 2);
  std::vector<int32_t> Res(4);
  DeviceCapabilities(kQueue, QString(), DC_ENUMRESOLUTIONS, Res.data());
  EXPECT_EQ(Res, (std::vector<int32_t>{300, 300, 600, 600}));
  EXPECT_TRUE(DeviceCapabilities(kQueue, QString(), DC_FIELDS, nullptr) & DM_PRINTQUALITY);
}

struct TJobCase {
  const char* What;
  int16_t Paper, Bin, Duplex, Color, Dpi, Copies;
  const char* BinName;  // chosen by its listed name instead of Bin
  const char* Size;     // "x-dimension=... y-dimension=..." at the printer
  const char* Source;   // media-source at the printer; nullptr: not named
  const char *Sides, *ColorMode, *Quality;
  double W, H;  // page of the kept document, points
};

TEST(Everywhere, EachChoiceArrivesAtThePrinterAndInTheDocument) {
  VZ_REQUIRE_EVERYWHERE();
  const TJobCase Cases[] = {
      {"はがき from the by-pass tray", DMPAPER_JAPANESE_POSTCARD, DMBIN_MANUAL, DMDUP_SIMPLEX,
       DMCOLOR_MONOCHROME, 300, 2, nullptr, "x-dimension=10000 y-dimension=14800", "by-pass-tray",
       "one-sided", "monochrome", "draft", 283.46, 419.53},
      {"往復はがき, long edge", DMPAPER_DBL_JAPANESE_POSTCARD, DMBIN_AUTO, DMDUP_VERTICAL,
       DMCOLOR_COLOR, 600, 1, nullptr, "x-dimension=14800 y-dimension=20000", "auto",
       "two-sided-long-edge", "color", "normal", 419.53, 566.93},
      {"A3 from tray 2, short edge", DMPAPER_A3, DMBIN_LOWER, DMDUP_HORIZONTAL, DMCOLOR_COLOR, 600,
       3, nullptr, "x-dimension=29700 y-dimension=42000", "tray-2", "two-sided-short-edge", "color",
       "normal", 841.89, 1190.55},
      {"JIS B5 from tray 1", DMPAPER_B5, DMBIN_UPPER, DMDUP_SIMPLEX, DMCOLOR_MONOCHROME, 600, 1,
       nullptr, "x-dimension=18200 y-dimension=25700", "tray-1", "one-sided", "monochrome",
       "normal", 515.91, 728.50},
      {"A4 from tray 2 by name", DMPAPER_A4, 0, DMDUP_SIMPLEX, DMCOLOR_COLOR, 300, 1, "Tray2",
       "x-dimension=21000 y-dimension=29700", "tray-2", "one-sided", "color", "draft", 595.28,
       841.89},
  };
  for (const TJobCase& C : Cases) {
    SCOPED_TRACE(C.What);
    const int16_t Bin =
        C.BinName ? int16_t(BinByName(kQueue, QString::fromUtf8(C.BinName))) : C.Bin;
    ASSERT_NE(Bin, 0) << "no bin named " << C.BinName;
    const TArrived A = PrintOn(
        kQueue,
        [&](TDevMode& M) {
          M.dmPaperSize = C.Paper;
          M.dmDefaultSource = Bin;
          M.dmDuplex = C.Duplex;
          M.dmColor = C.Color;
          M.dmPrintQuality = C.Dpi;
          M.dmYResolution = C.Dpi;
          M.dmCopies = C.Copies;
          M.dmFields |= DM_PAPERSIZE | DM_DEFAULTSOURCE | DM_DUPLEX | DM_COLOR | DM_PRINTQUALITY |
                        DM_YRESOLUTION | DM_COPIES;
        },
        QStringLiteral("請求書 %1").arg(QString::fromUtf8(C.What)), 2, C.Dpi);
    const QString Media = Value(A.Remote, "media-col");
    EXPECT_TRUE(Media.contains(QLatin1String(C.Size))) << Media.toStdString();
    if (C.Source) {
      EXPECT_TRUE(Media.contains(QStringLiteral("media-source=%1").arg(QLatin1String(C.Source))))
          << Media.toStdString();
    }
    EXPECT_EQ(Value(A.Remote, "sides"), QLatin1String(C.Sides));
    EXPECT_EQ(Value(A.Remote, "print-color-mode"), QLatin1String(C.ColorMode));
    EXPECT_EQ(Value(A.Remote, "print-quality"), QLatin1String(C.Quality));
    EXPECT_EQ(Value(A.Local, "printer-resolution"), QStringLiteral("%1dpi").arg(C.Dpi));
    // One copy is the printer's default, which the job need not name.
    const QString Copies = Value(A.Remote, "copies");
    EXPECT_EQ(Copies.isEmpty() ? QStringLiteral("1") : Copies, QString::number(C.Copies));
    EXPECT_EQ(Value(A.Remote, "job-name"),
              QStringLiteral("請求書 %1").arg(QString::fromUtf8(C.What)));
    EXPECT_EQ(A.Pages, 2);
    EXPECT_TRUE(SizeIs(A.PageSize, C.W, C.H)) << A.PageSize.toStdString();
  }
}

}  // namespace

namespace {

// Generated PPDs name papers and trays by English keywords only: in a
// Japanese locale the user sees the Japanese names, while the device mode
// keeps the printer's keyword as the paper's name.
TEST(Everywhere, PapersAndTraysHaveJapaneseNamesInAJapaneseLocale) {
  VZ_REQUIRE_EVERYWHERE();
  const struct {
    const char* Locale;
    QStringList Papers, Bins;
  } Cases[] = {
      {"ja_JP.UTF-8",
       {"A3", "A4", "B4 (JIS)", "B5 (JIS)", "往復はがき", "レター", "はがき"},
       {"自動選択", "トレイ1", "トレイ2", "手差しトレイ"}},
      {"C",
       {"A3", "A4", "B4", "B5", "DoublePostcardRotated", "Letter", "Postcard"},
       {"Auto", "Tray1", "Tray2", "ByPassTray"}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Locale);
    test::TEnvGuard Lc("LC_ALL", C.Locale);
    EXPECT_EQ(test::Names(kQueue, DC_PAPERNAMES, CCHPAPERNAME), C.Papers);
    EXPECT_EQ(test::Names(kQueue, DC_BINNAMES, CCHBINNAME), C.Bins);
    test::TBlock B(kQueue);
    B.Dm()->dmPaperSize = DMPAPER_JAPANESE_POSTCARD;
    B.Dm()->dmFields |= DM_PAPERSIZE;
    ASSERT_EQ(B.Merge(), IDOK);
    EXPECT_EQ(QString::fromUtf16(B.Dm()->dmFormName), QStringLiteral("Postcard"));
  }
}

}  // namespace

namespace {

// Sends a one-page job to Queue; its id.
int SendOnePage(const QString& Queue) {
  TPrinter P;
  P.SetPrinter(Queue, {}, {}, nullptr);
  P.SetTitle(QStringLiteral("納品書"));
  P.BeginDoc();
  P.Canvas()->TextOut(100, 100, QStringLiteral("納品書"));
  P.EndDoc();
  return P.LastJobId();
}

// Follows the job to its end (blocking); every state text seen on the way.
QStringList Follow(int Job, JOB_INFO& Last, int LimitMs = 30000) {
  QStringList Seen;
  EXPECT_TRUE(FollowJob(
      Job, LimitMs, [&](const JOB_INFO& J) { Seen << JobStateText(J); }, Last));
  return Seen;
}

bool AnyContains(const QStringList& L, const QString& Part) {
  for (const QString& S : L)
    if (S.contains(Part)) return true;
  return false;
}

// What the printer reports while it prints reaches the job, in words; the
// job then completes and reads as completed.
TEST(EverywhereJob, ThePrintersProblemsDuringAJobAreToldThenItCompletes) {
  VZ_REQUIRE_EVERYWHERE();
  CupsServer& S = SharedCupsServer();
  const struct {
    const char* Reason;  // what the printer reports
    const char* Text;    // in words
  } Cases[] = {
      {"media-empty", "用紙がありません"},
      {"media-jam", "紙詰まりが起きています"},
      {"cover-open", "カバーが開いています"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Reason);
    ASSERT_TRUE(S.SetScenario(
        kQueue, QStringLiteral("STATE: +%1\nsleep 4\nSTATE: -%1\n").arg(QLatin1String(C.Reason))));
    const int Job = SendOnePage(kQueue);
    JOB_INFO Last;
    const QStringList Seen = Follow(Job, Last);
    EXPECT_TRUE(AnyContains(
        Seen, QStringLiteral("印刷しています (%1: ").arg(kQueue) + QString::fromUtf8(C.Text)))
        << Seen.join(u'|').toStdString();
    EXPECT_EQ(Last.State, jsCompleted);
    EXPECT_EQ(JobStateText(Last), QStringLiteral("印刷が完了しました (%1)").arg(kQueue));
    EXPECT_FALSE(Last.pStatus.contains(QStringLiteral("中止"))) << Last.pStatus.toStdString();
  }
  ASSERT_TRUE(S.SetScenario(kQueue, QString()));
}

// A printer switched off: the job waits and says so; switched on, it prints.
TEST(EverywhereJob, APrinterSwitchedOffIsToldWhileTheJobWaits) {
  VZ_REQUIRE_EVERYWHERE();
  CupsServer& S = SharedCupsServer();
  ASSERT_TRUE(S.StopSimulator(kQueue));
  const int Job = SendOnePage(kQueue);
  JOB_INFO Last;
  const QStringList Seen = Follow(Job, Last, 8000);
  // It waits, and the print system's word on the printer comes with it (in
  // the language of the job: "The printer may not exist or is unavailable at
  // this time." / プリンターは現在存在しないか、使用できないようです。).
  EXPECT_FALSE(JobEnded(Last));
  EXPECT_FALSE(Last.pStatus.isEmpty());
  EXPECT_TRUE(JobStateText(Last).startsWith(QStringLiteral("印刷しています (%1: ").arg(kQueue)))
      << Seen.join(u'|').toStdString();
  ASSERT_TRUE(S.StartSimulator(kQueue));
  Follow(Job, Last, 60000);
  EXPECT_EQ(Last.State, jsCompleted);
}

// A job that the printer cancels: it fails and says why.
TEST(EverywhereJob, AJobThePrinterCancelsEndsAsAFailureWithTheReason) {
  VZ_REQUIRE_EVERYWHERE();
  const QString Q = kQueue;
  CupsServer& S = SharedCupsServer();
  ASSERT_TRUE(S.SetScenario(Q, QStringLiteral("sleep 5\n")));
  JOB_INFO Last;
  // The print system itself sometimes ends such a job as completed (see
  // PrinterCancelReadAsCompleted): then it is tried again.
  for (int Attempt = 1; Attempt <= 3; ++Attempt) {
    SCOPED_TRACE(Attempt);
    const size_t Before = S.SimulatorJobs(Q).size();
    const int Job = SendOnePage(Q);
    ASSERT_TRUE(S.CancelAtPrinterOnceItPrints(Q, Before, [](int Ms) { QThread::msleep(Ms); }));
    Follow(Job, Last);
    if (!S.PrinterCancelReadAsCompleted(Job)) break;
  }
  EXPECT_TRUE(JobFailed(Last)) << JobStateText(Last).toStdString() << " / "
                               << Last.Reasons.join(u' ').toStdString();
  EXPECT_FALSE(Last.pStatus.isEmpty());
  // The print system's words for it, in the job's language ("Print job
  // canceled at printer.").
  EXPECT_TRUE(
      JobStateText(Last).startsWith(QStringLiteral("印刷ジョブは取り消されました (%1: ").arg(Q)))
      << JobStateText(Last).toStdString();
  ASSERT_TRUE(S.SetScenario(Q, QString()));
}

// A queue stopped by an administrator with a reason: the reason is told
// before a print, and a job at the printer when it stopped waits on it.
TEST(EverywhereJob, AStoppedQueueTellsTheAdministratorsReason) {
  VZ_REQUIRE_EVERYWHERE();
  CupsServer& S = SharedCupsServer();
  ASSERT_TRUE(S.StopQueue(kQueue, QStringLiteral("トナー交換中です")));
  EXPECT_EQ(PrinterProblem(kQueue),
            QStringLiteral("プリンタ「%1」は停止しています: トナー交換中です").arg(kQueue));
  ASSERT_TRUE(S.StartQueue(kQueue));
  // The job is at the printer when the queue is stopped.
  ASSERT_TRUE(S.SetScenario(kQueue, QStringLiteral("sleep 5\n")));
  const int Job = SendOnePage(kQueue);
  JOB_INFO Last;
  for (int I = 0; I < 100 && GetJob(Job, Last) && Last.State != jsProcessing; ++I)
    QThread::msleep(50);
  ASSERT_TRUE(S.SetScenario(kQueue, QString()));
  ASSERT_TRUE(S.StopQueue(kQueue, QStringLiteral("トナー交換中です")));
  Follow(Job, Last, 10000);
  EXPECT_TRUE(JobWaitsOnSomeone(Last));
  EXPECT_TRUE(JobStateText(Last).startsWith(
      QStringLiteral("印刷ジョブは保留されています (%1: ").arg(kQueue)))
      << JobStateText(Last).toStdString();
  ASSERT_TRUE(S.StartQueue(kQueue));
  Follow(Job, Last, 30000);
  EXPECT_EQ(Last.State, jsCompleted);
}

}  // namespace

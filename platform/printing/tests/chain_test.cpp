// Jobs through the real filter chain (pdftopdf as the scheduler's user): the
// PDF read back is what a printer receives, turned for landscape and with its
// copies made.

#include "PrintingTestUtil.h"
#include "printing/src/DevMode.h"
#include "printing/src/Driver.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QRect>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <gtest/gtest.h>

using namespace vz;
using vz::test::CupsServer;
using vz::test::SharedCupsServer;

namespace {

// A printer object on Queue with A4 at 300 dpi in the given orientation.
void PrepareA4(TPrinter& P, const QString& Queue, int16_t Orientation, int16_t Copies = 1,
               int16_t Collate = DMCOLLATE_FALSE) {
  P.SetPrinter(Queue, {}, {}, nullptr);
  QString D, Dr, Po;
  HGLOBAL H = nullptr;
  P.GetPrinter(D, Dr, Po, H);
  auto* M = static_cast<TDevMode*>(GlobalLock(H));
  M->dmPaperSize = DMPAPER_A4;
  M->dmOrientation = Orientation;
  M->dmCopies = Copies;
  M->dmCollate = Collate;
  ASSERT_EQ(DocumentProperties(nullptr, nullptr, D, M, M, DM_IN_BUFFER | DM_OUT_BUFFER), IDOK);
  GlobalUnlock(H);
  P.SetPrinter(D, Dr, Po, H);
}

// The first page of a PDF rendered at Dpi, upright as the sheet comes out.
QImage Render(const QString& Pdf, int Dpi, int Page = 1) {
  QTemporaryDir Dir;
  const QString N = QString::number(Page);
  test::RunTool(QStringLiteral("pdftoppm"),
                {QStringLiteral("-r"), QString::number(Dpi), QStringLiteral("-gray"),
                 QStringLiteral("-png"), QStringLiteral("-f"), N, QStringLiteral("-l"), N,
                 QStringLiteral("-singlefile"), Pdf, Dir.path() + QStringLiteral("/p")});
  return QImage(Dir.path() + QStringLiteral("/p.png"));
}

// Bounding box of the dark pixels; empty when there are none.
QRect DarkBox(const QImage& Img) {
  QRect Box;
  for (int Y = 0; Y < Img.height(); ++Y)
    for (int X = 0; X < Img.width(); ++X)
      if (qGray(Img.pixel(X, Y)) < 160) Box |= QRect(X, Y, 1, 1);
  return Box;
}

struct TSheet {
  const char* Queue;
  double Left, Bottom, Right, Top;  // printable area of the upright A4 sheet, points from its edges
};
const TSheet kSheets[] = {{CupsServer::kSheetPlus90, 10, 20, 30, 40},
                          {CupsServer::kSheetMinus90, 22, 8, 14, 34}};

TEST(FilterChain, FrameInsideTheReportedAreaIsInsideTheSheetsPrintableArea) {
  VZ_REQUIRE_FILTERS();
  CupsServer& S = SharedCupsServer();
  for (const TSheet& Sheet : kSheets)
    for (const int16_t Orientation : {DMORIENT_PORTRAIT, DMORIENT_LANDSCAPE}) {
      const QString Queue = QString::fromLatin1(Sheet.Queue);
      SCOPED_TRACE(Sheet.Queue +
                   std::string(Orientation == DMORIENT_LANDSCAPE ? " landscape" : " portrait"));
      TPrinter P;
      PrepareA4(P, Queue, Orientation);
      const TDeviceCaps C = *P.Handle();
      ASSERT_EQ(C.LogPixelsX, 300);
      // A frame 1 mm inside the printable area that the printer reports.
      const int Mm = 12, Line = 4;  // device pixels at 300 dpi
      P.BeginDoc();
      TCanvas* Cv = P.Canvas();
      Cv->Brush()->SetColor(clBlack);
      const int L = Mm, T = Mm, R = C.HorzRes - Mm, B = C.VertRes - Mm;
      Cv->FillRect(Rect(L, T, R, T + Line));
      Cv->FillRect(Rect(L, B - Line, R, B));
      Cv->FillRect(Rect(L, T, L + Line, B));
      Cv->FillRect(Rect(R - Line, T, R, B));
      P.EndDoc();
      const QString Out = S.JobOutputPath(P.LastJobId());
      ASSERT_FALSE(Out.isEmpty()) << S.ErrorLog().right(2000).toStdString();
      EXPECT_EQ(test::PdfInfo(Out, QStringLiteral("Pages")), QStringLiteral("1"));

      // The sheet as it leaves the printer, 2 pixels per point.
      const QImage Img = Render(Out, 144);
      ASSERT_EQ(Img.width(), 1190);  // upright A4 in both orientations
      ASSERT_EQ(Img.height(), 1684);
      const QRect Box = DarkBox(Img);
      ASSERT_FALSE(Box.isEmpty());
      const double PxPerPt = 2.0, MmPt = 72.0 / 25.4;
      const double AreaL = Sheet.Left * PxPerPt, AreaT = Sheet.Top * PxPerPt;
      const double AreaR = Img.width() - Sheet.Right * PxPerPt,
                   AreaB = Img.height() - Sheet.Bottom * PxPerPt;
      // Inside the sheet's printable area, and 1 mm from each of its edges.
      EXPECT_GE(Box.left(), AreaL);
      EXPECT_GE(Box.top(), AreaT);
      EXPECT_LE(Box.right() + 1, AreaR);
      EXPECT_LE(Box.bottom() + 1, AreaB);
      const double Tol =
          3;  // pixels: rounding of the margins to device pixels and of the rendering
      EXPECT_NEAR(Box.left(), AreaL + MmPt * PxPerPt, Tol);
      EXPECT_NEAR(Box.top(), AreaT + MmPt * PxPerPt, Tol);
      EXPECT_NEAR(Box.right() + 1, AreaR - MmPt * PxPerPt, Tol);
      EXPECT_NEAR(Box.bottom() + 1, AreaB - MmPt * PxPerPt, Tol);
    }
}

TEST(FilterChain, LandscapeTurnsTheWayTheDriverSays) {
  VZ_REQUIRE_FILTERS();
  CupsServer& S = SharedCupsServer();
  // The first line of the landscape page (its top) lies along the sheet's
  // left edge when the driver turns anticlockwise, along its right edge when
  // it turns clockwise.
  const struct {
    const char* Queue;
    int Degrees;  // DC_ORIENTATION
    bool TopOnLeft;
    const char* Requested;
  } Cases[] = {{CupsServer::kSheetPlus90, 90, true, "landscape"},
               {CupsServer::kSheetMinus90, 270, false, "reverse-landscape"}};
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Queue);
    const QString Queue = QString::fromLatin1(K.Queue);
    EXPECT_EQ(DeviceCapabilities(Queue, QString(), DC_ORIENTATION, nullptr), K.Degrees);
    TPrinter P;
    PrepareA4(P, Queue, DMORIENT_LANDSCAPE);
    const TDeviceCaps C = *P.Handle();
    EXPECT_GT(C.PhysicalWidth, C.PhysicalHeight);
    P.BeginDoc();
    P.Canvas()->Brush()->SetColor(clBlack);
    P.Canvas()->FillRect(Rect(0, 0, C.HorzRes, 60));  // a band along the top of the page
    P.EndDoc();
    const int Id = P.LastJobId();
    const QString Out = S.JobOutputPath(Id);
    ASSERT_FALSE(Out.isEmpty()) << S.ErrorLog().right(2000).toStdString();
    const auto A = S.JobAttributes(Id);
    ASSERT_TRUE(A.count(QStringLiteral("orientation-requested")));
    EXPECT_EQ(A.at(QStringLiteral("orientation-requested")).join(QLatin1Char(',')),
              QLatin1String(K.Requested));
    const QImage Img = Render(Out, 72);
    const QRect Box = DarkBox(Img);
    ASSERT_FALSE(Box.isEmpty());
    EXPECT_GT(Box.height(), Img.height() / 2) << "the band runs down the sheet";
    if (K.TopOnLeft) EXPECT_LT(Box.right(), Img.width() / 4);
    else EXPECT_GT(Box.left(), Img.width() * 3 / 4);
  }
}

TEST(LandscapeTurn, FromThePpdElseAnticlockwiseAndTheMarginsFollow) {
  QFile F(CupsServer::FixtureDir() + QStringLiteral("/sheet_plus90.ppd"));
  ASSERT_TRUE(F.open(QIODevice::ReadOnly));
  const QByteArray Ppd = F.readAll();
  // The A4 sheet of the fixture: left 10, bottom 20, right 30, top 40 pt.
  const dm::TPage Page{
      .Width = 595, .Length = 842, .Left = 10, .Bottom = 20, .Right = 565, .Top = 802};
  const struct {
    const char* Line;
    bool Clockwise;
    double L, T, R, B;  // landscape margins, points
  } Cases[] = {{"*LandscapeOrientation: Plus90", false, 20, 10, 40, 30},
               {"*LandscapeOrientation: Minus90", true, 40, 30, 20, 10},
               {"*LandscapeOrientation: Any", false, 20, 10, 40, 30},
               {"", false, 20, 10, 40, 30}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Line);
    QByteArray Text = Ppd;
    Text.replace("*LandscapeOrientation: Plus90", C.Line);
    const auto D = drv::ParsePpd(Text);
    EXPECT_EQ(D->LandscapeClockwise(), C.Clockwise);
    const dm::TMargins Up = dm::PrintedMargins(*D, Page, DMORIENT_PORTRAIT);
    EXPECT_EQ(std::vector<double>({Up.Left, Up.Top, Up.Right, Up.Bottom}),
              std::vector<double>({10, 40, 30, 20}));
    const dm::TMargins Land = dm::PrintedMargins(*D, Page, DMORIENT_LANDSCAPE);
    EXPECT_EQ(std::vector<double>({Land.Left, Land.Top, Land.Right, Land.Bottom}),
              std::vector<double>({C.L, C.T, C.R, C.B}));
  }
}

TEST(FilterChain, CopiesAreMadeByTheChainInTheChosenOrder) {
  VZ_REQUIRE_FILTERS();
  CupsServer& S = SharedCupsServer();
  for (const int16_t Collate : {DMCOLLATE_TRUE, DMCOLLATE_FALSE}) {
    SCOPED_TRACE(Collate == DMCOLLATE_TRUE ? "collated" : "uncollated");
    TPrinter P;
    PrepareA4(P, QString::fromLatin1(CupsServer::kSheetPlus90), DMORIENT_PORTRAIT, 3, Collate);
    // Page 1 marked at the top of the sheet, page 2 at the bottom.
    P.BeginDoc();
    P.Canvas()->Brush()->SetColor(clBlack);
    P.Canvas()->FillRect(Rect(0, 0, 200, 200));
    P.NewPage();
    P.Canvas()->FillRect(Rect(0, P.PageHeight() - 200, 200, P.PageHeight()));
    P.EndDoc();
    const QString Out = S.JobOutputPath(P.LastJobId());
    ASSERT_FALSE(Out.isEmpty()) << S.ErrorLog().right(2000).toStdString();
    ASSERT_EQ(test::PdfInfo(Out, QStringLiteral("Pages")), QStringLiteral("6"));
    QString Order;
    for (int Page = 1; Page <= 6; ++Page) {
      const QImage Img = Render(Out, 18, Page);
      const QRect Box = DarkBox(Img);
      Order += Box.isEmpty()                  ? QLatin1Char('?')
               : Box.top() < Img.height() / 2 ? QLatin1Char('1')
                                              : QLatin1Char('2');
    }
    EXPECT_EQ(Order,
              Collate == DMCOLLATE_TRUE ? QStringLiteral("121212") : QStringLiteral("111222"));
  }
}

TEST(FilterChain, FiltersCanWriteTheSchedulersTemporaryDirectory) {
  VZ_REQUIRE_FILTERS();
  // Filters run as the scheduler's user: lp when it runs as root.
  if (::geteuid() != 0) GTEST_SKIP() << "the scheduler runs as this user";
  const passwd* Lp = ::getpwnam("lp");
  ASSERT_NE(Lp, nullptr);
  const QByteArray File =
      QFile::encodeName(SharedCupsServer().Directory() + QStringLiteral("/tmp/written-by-lp"));
  const pid_t Pid = ::fork();
  ASSERT_GE(Pid, 0);
  if (Pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(Lp->pw_gid) != 0 || ::setuid(Lp->pw_uid) != 0)
      ::_exit(2);
    const int Fd = ::open(File.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ::_exit(Fd >= 0 && ::write(Fd, "x", 1) == 1 ? 0 : 1);
  }
  int Status = 0;
  ASSERT_EQ(::waitpid(Pid, &Status, 0), Pid);
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 0) << "the scheduler's user cannot write its temporary directory";
  ::unlink(File.constData());
}

}  // namespace

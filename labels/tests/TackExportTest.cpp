// PDF export of label sheets and postcards on the export's worker threads
// (over the private print server's default queue): the same file to the byte
// as the sheets drawn one by one on the UI thread, for postcards, address
// labels from a start position, pictures from a file and stored with the
// form, sheets without a dataset and sheets after the labels; with a drawing
// event assigned the sheets are drawn on the UI thread as before. The dataset
// is read on the UI thread only and left where drawing leaves it; progress,
// cancelling and a sheet that fails behave as for any export.
#include "TackTestUtil.h"
#include "core/Exceptions.h"
#include "graphics/Picture.h"
#include "support/CupsServer.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

namespace vz {
namespace {

using test::TCountingDataSet;

// The file's bytes, its creation time (the only thing that differs between
// two runs) left out.
QByteArray FileBytes(const QString& Pdf) {
  QFile F(Pdf);
  if (!F.open(QIODevice::ReadOnly)) return {};
  static const QRegularExpression Date(QStringLiteral("/CreationDate \\(D:[0-9]+Z\\)"));
  return QString::fromLatin1(F.readAll())
      .replace(Date, QStringLiteral("/CreationDate ()"))
      .toLatin1();
}

TvzTackColumn* AddField(TvzTackPrev& P, const char* Method, const char* Field, int Height, int X1,
                        int X2, int Y1, int Y2, const QString& Text = QStringLiteral("%")) {
  TvzTackColumn* F = P.Columns()->Add();
  F->SetDrawMethod(QString::fromLatin1(Method));
  F->SetFieldName(QString::fromLatin1(Field));
  F->Font()->SetName(QStringLiteral("ＭＳ 明朝"));
  F->Font()->SetHeight(Height);
  F->SetX1(X1);
  F->SetX2(X2);
  F->SetY1(Y1);
  F->SetY2(Y2);
  F->SetText(Text);
  return F;
}

// A picture file of our own: a gradient that no two rows share.
QString LogoFile(const QTemporaryDir& Dir) {
  const QString Name = Dir.filePath(QStringLiteral("logo.png"));
  if (!QFileInfo::exists(Name)) {
    QImage I(120, 80, QImage::Format_RGB32);
    for (int Y = 0; Y < I.height(); ++Y)
      for (int X = 0; X < I.width(); ++X) I.setPixel(X, Y, qRgb(2 * X, 3 * Y, (X * Y) & 255));
    I.save(Name, "PNG");
  }
  return Name;
}

void Postcards(TvzTackPrev& P, const QTemporaryDir&) {
  P.DesignedPaperSize(1000, 1480);
  P.SetSealType(stNoCut);
  AddField(P, "ZipOut", "Zip", -78, 0, 0, 0, 0);
  AddField(P, "TextRectJustTate", "Address", -53, 780, 880, 260, 1200);
  AddField(P, "TextRectJustTate", "Name", -70, 450, 560, 300, 1100, QStringLiteral("%　様"));
}

void AddressLabels(TvzTackPrev& P, const QTemporaryDir&) {
  P.SetStartRow(2);
  P.SetStartCol(2);
  P.SetLabelFrameR(30);
  P.SetAddPageCount(1);
  AddField(P, "TextOutLT", "Zip", -35, 40, 0, 30, 0, QStringLiteral("〒%"));
  AddField(P, "TextRectLT", "Address", -35, 40, 800, 90, 200);
  AddField(P, "TextRectLC", "Name", -45, 40, 800, 220, 380, QStringLiteral("%　様"));
  AddField(P, "TextRectJust", "", -30, 40, 800, 380, 410, QStringLiteral("株式会社サンプル商事"))
      ->RectLine()
      ->SetColor(clBlack);
}

void PostcardsWithLogos(TvzTackPrev& P, const QTemporaryDir& Dir) {
  Postcards(P, Dir);
  AddField(P, "StretchDrawImage", "", 0, 80, 480, 1000, 1400)->SetImageFile(LogoFile(Dir));
  TBitmap Stamp(QImage(LogoFile(Dir)).mirrored());
  AddField(P, "StretchDrawImage", "", 0, 600, 900, 1200, 1400)->ImagePict()->SetGraphic(&Stamp);
}

struct TCase {
  const char* Name;
  int Records;  // 0: no dataset, LabelCount labels of fixed texts
  std::function<void(TvzTackPrev&, const QTemporaryDir&)> Setup;
};

void PrintTo(const TCase& C, std::ostream* Os) { *Os << C.Name; }

class TackExport : public ::testing::TestWithParam<TCase> {
protected:
  void SetUp() override {
    VZ_REQUIRE_CUPS();
    ASSERT_TRUE(Dir.isValid());
    if (GetParam().Records > 0) D = std::make_unique<TCountingDataSet>(GetParam().Records);
    P = std::make_unique<TvzTackPrev>(nullptr);
    if (D) P->SetDataSet(D.get());
    else P->SetLabelCount(23);
    GetParam().Setup(*P, Dir);
  }
  // Exports every sheet with Threads; the pages the progress event saw.
  QByteArray Export(int Threads, std::vector<int>* Seen = nullptr) {
    P->SetExportThreads(Threads);
    P->OnExportPage = [Seen](TObject*, int Page, int, int, bool&) {
      EXPECT_EQ(QThread::currentThread(), qApp->thread());
      if (Seen) Seen->push_back(Page);
    };
    const QString Pdf = Dir.filePath(QStringLiteral("sheets%1.pdf").arg(Threads));
    EXPECT_TRUE(P->ExportPdf(Pdf));
    return FileBytes(Pdf);
  }
  QTemporaryDir Dir;
  std::unique_ptr<TCountingDataSet> D;
  std::unique_ptr<TvzTackPrev> P;
};

TEST_P(TackExport, WorkerThreadsWriteTheFileThatTheUIThreadDraws) {
  const QByteArray Serial = Export(1);
  ASSERT_FALSE(Serial.isEmpty());
  const int Pages = P->PageCount();
  ASSERT_GT(Pages, 2);
  const int RecNoAfterSerial = D ? D->RecNo() : 0;
  std::vector<int> Want(static_cast<size_t>(Pages));
  for (int I = 0; I < Pages; ++I) Want[size_t(I)] = I + 1;
  for (int Threads : {4, 0}) {
    SCOPED_TRACE(Threads);
    const int OffThread = D ? D->OffThreadFetches : 0;
    std::vector<int> Seen;
    EXPECT_TRUE(Export(Threads, &Seen) == Serial) << "the file differs from the serial export's";
    EXPECT_EQ(Seen, Want);
    if (D) {
      EXPECT_EQ(D->OffThreadFetches, OffThread);
      EXPECT_EQ(D->RecNo(), RecNoAfterSerial);
    }
  }

  // An assigned event draws on the UI thread: the same file for any number of threads.
  int Labels = 0;
  P->OnAfterLabelDraw = [&](TObject*, TRect, int, int, int) {
    EXPECT_EQ(QThread::currentThread(), qApp->thread());
    ++Labels;
  };
  const QByteArray WithEvent = Export(1);
  const int LabelsSerial = Labels;
  EXPECT_GT(LabelsSerial, 0);
  EXPECT_TRUE(Export(4) == WithEvent) << "the file differs from the serial export's";
  EXPECT_EQ(Labels, 2 * LabelsSerial);
}

INSTANTIATE_TEST_SUITE_P(Sheets, TackExport,
                         ::testing::Values(TCase{"Postcards", 40, Postcards},
                                           TCase{"AddressLabels", 40, AddressLabels},
                                           TCase{"PostcardsWithLogos", 12, PostcardsWithLogos},
                                           TCase{"LabelsWithoutDataset", 0, AddressLabels}),
                         [](const ::testing::TestParamInfo<TCase>& I) {
                           return std::string(I.param.Name);
                         });

// A sheet that fails on a worker (a picture file that is gone) fails the
// export naming the file, and leaves the old file as it was; cancelling from
// the progress event leaves no new file either.
TEST(TackExportFailures, AFailingSheetOrACancelLeavesTheOldFile) {
  VZ_REQUIRE_CUPS();
  QTemporaryDir Dir;
  TCountingDataSet D(30);
  TvzTackPrev P(nullptr);
  P.SetDataSet(&D);
  P.SetExportThreads(4);
  Postcards(P, Dir);
  const QString Pdf = Dir.filePath(QStringLiteral("cards.pdf"));
  {
    QFile Old(Pdf);
    ASSERT_TRUE(Old.open(QIODevice::WriteOnly));
    Old.write("old file");
  }
  P.OnExportPage = [](TObject*, int Page, int, int, bool& Cancel) { Cancel = Page == 5; };
  EXPECT_FALSE(P.ExportPdf(Pdf));
  P.OnExportPage = nullptr;
  const QString Missing = Dir.filePath(QStringLiteral("gone.png"));
  AddField(P, "StretchDrawImage", "", 0, 80, 480, 1000, 1400)->SetImageFile(Missing);
  try {
    P.ExportPdf(Pdf);
    ADD_FAILURE() << "the export did not fail";
  } catch (const Exception& E) {
    EXPECT_TRUE(E.Message().contains(QStringLiteral("gone.png"))) << E.Message().toStdString();
  }
  QFile Old(Pdf);
  ASSERT_TRUE(Old.open(QIODevice::ReadOnly));
  EXPECT_EQ(Old.readAll(), QByteArray("old file"));
}

}  // namespace
}  // namespace vz

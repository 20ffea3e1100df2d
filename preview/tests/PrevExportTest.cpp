// PDF export of the component's documents, read back with the poppler tools:
// pages, their sizes and texts, ranges, drawing on demand, cancelling, and
// the failures that leave no file behind.
#include "PdfTools.h"
#include "PrevTestUtil.h"
#include "core/Exceptions.h"
#include "graphics/MetafileData.h"
#include "support/LostFiles.h"
#include "support/SmallDisk.h"
#include "support/RecordedPagesIn.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <malloc.h>
#include <stdexcept>

#if defined(__SANITIZE_ADDRESS__)
#define VZ_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VZ_ADDRESS_SANITIZER 1
#endif
#endif
#if VZ_ADDRESS_SANITIZER
// The sanitizer runtime's count of the bytes in live allocations (its
// allocator interface; GCC installs no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace vz {
namespace {

using test::InOrder;
using test::PageText;
using test::RunTool;
using test::TTestPrev;

// Page sizes in points, as pdfinfo reports them, rounded to 5 points (the
// writer rounds them to whole points: A4 is 595 x 841 or 842).
std::vector<QSize> PageSizes(const QString& Pdf) {
  std::vector<QSize> Out;
  // The range runs to page 9999, which makes pdfinfo print one size line per page and still covers
  // the 5000-page document below.
  const QString Info =
      RunTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                          QStringLiteral("-l"), QStringLiteral("9999"), Pdf});
  static const QRegularExpression Size(
      QStringLiteral("Page +\\d+ size: +([0-9.]+) x ([0-9.]+) pts"));
  for (auto It = Size.globalMatch(Info); It.hasNext();) {
    const auto M = It.next();
    // Rounding to multiples of 5 evens out the whole-point difference: both 841 and 842 become
    // 840, and 595 stays 595.
    Out.push_back(
        QSize(qRound(M.captured(1).toDouble() / 5) * 5, qRound(M.captured(2).toDouble() / 5) * 5));
  }
  return Out;
}

QString InfoField(const QString& Pdf, const QString& Field) {
  const QString Info = RunTool(QStringLiteral("pdfinfo"), {Pdf});
  const auto M = QRegularExpression(QStringLiteral("^%1: +(.*)$").arg(Field),
                                    QRegularExpression::MultilineOption)
                     .match(Info);
  // A missing field and a failed tool both give an empty string, so a comparison with a non-empty
  // value fails instead of passing unnoticed.
  return M.hasMatch() ? M.captured(1).trimmed() : QString();
}

// KiB of the heap in use by live allocations. Not the resident size: an
// address sanitizer holds freed blocks back for hundreds of megabytes before
// it reuses them, so the resident size grows with every page dropped; the
// live bytes are the same measure whichever allocator serves them.
long HeapInUseKiB() {
#if VZ_ADDRESS_SANITIZER
  return long(__sanitizer_get_current_allocated_bytes() / 1024);
#else
  const struct mallinfo2 M = ::mallinfo2();
  return long((M.uordblks + M.hblkhd) / 1024);  // small blocks in use and mapped ones
#endif
}

class Export : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    P = std::make_unique<TTestPrev>(nullptr);
    // No document is begun here, so a test can either record its pages first or have them drawn on
    // demand during the export.
    P->UseStoredPaper(2100, 2970, 43, 43, 2058, 2928);
  }
  QString Path(const char* Name) const { return Dir.filePath(QString::fromUtf8(Name)); }
  // Four pages: portrait, landscape, landscape, portrait, each with a
  // heading and two lines of text.
  void RecordMixed() {
    P->SetTitle(QStringLiteral("請求書 2026年12月"));
    P->BeginDoc();
    for (int Page = 1; Page <= 4; ++Page) {
      if (Page > 1) {
        // The size is set before NewPage, so it applies to the page about to begin. Page 1 keeps
        // the portrait size from SetUp, and page 4 has to be set back to portrait explicitly.
        const bool Landscape = Page == 2 || Page == 3;
        P->SetViewWidth(Landscape ? 2970 : 2100);
        P->SetViewHeight(Landscape ? 2100 : 2970);
        P->NewPage();
      }
      P->FontSize(16);
      P->TextOut(200, 200, QStringLiteral("請求書 第%1頁").arg(Page));
      P->FontSize(10.5);
      P->TextOut(200, 400, QStringLiteral("株式会社サンプル商事 御中"));
      P->TextOut(200, 500, QStringLiteral("合計金額 ¥%1").arg(Page * 1000));
      P->Line(200, 1800, 600, 600);
    }
    P->EndDoc();
  }
  // Declared before P and therefore destroyed after it, so the folder outlives the component that
  // writes into it.
  QTemporaryDir Dir;
  std::unique_ptr<TTestPrev> P;
};

TEST_F(Export, MixedOrientationsEachPageAtItsSizeWithItsTexts) {
  RecordMixed();
  const QString Pdf = Path("mixed.pdf");
  P->SetExportCreator(QStringLiteral("export test"));
  ASSERT_TRUE(P->ExportPdf(Pdf));
  // A4 is 595 x 842 points, which PageSizes rounds to 595 x 840; the two middle pages have the
  // sides swapped.
  const std::vector<QSize> Want = {{595, 840}, {840, 595}, {840, 595}, {595, 840}};
  EXPECT_EQ(PageSizes(Pdf), Want);
  for (int Page = 1; Page <= 4; ++Page)
    EXPECT_TRUE(InOrder(PageText(Pdf, Page), {QStringLiteral("請求書 第%1頁").arg(Page),
                                              QStringLiteral("株式会社サンプル商事 御中"),
                                              QStringLiteral("合計金額 ¥%1").arg(Page * 1000)}));
  EXPECT_EQ(InfoField(Pdf, QStringLiteral("Title")), QStringLiteral("請求書 2026年12月"));
  EXPECT_EQ(InfoField(Pdf, QStringLiteral("Creator")), QStringLiteral("export test"));
  const QString Fonts = RunTool(QStringLiteral("pdffonts"), {Pdf});
  // Looks for a row with an IPA font name followed by a "yes" in one of the flag columns that
  // pdffonts prints.
  EXPECT_TRUE(Fonts.contains(QRegularExpression(QStringLiteral("IPA\\S*\\s.*\\byes\\b"))))
      << Fonts.toStdString();
  // The view keeps its own settings.
  EXPECT_EQ(P->ViewWidth(), 2100);
  EXPECT_EQ(P->PageNumber(), 1);
}

TEST_F(Export, APageRangeInEitherOrder) {
  RecordMixed();
  const QString Pdf = Path("range.pdf");
  // The bounds are given backwards, but the pages must still come out in document order: page 2
  // first, then page 3.
  ASSERT_TRUE(P->ExportPdf(Pdf, 3, 2));
  EXPECT_EQ(PageSizes(Pdf), (std::vector<QSize>{{840, 595}, {840, 595}}));
  EXPECT_TRUE(InOrder(PageText(Pdf, 1), {QStringLiteral("請求書 第2頁")}));
  EXPECT_TRUE(InOrder(PageText(Pdf, 2), {QStringLiteral("請求書 第3頁")}));
  // The end of 12 is cut to the last page, 4, leaving a single page. The export also replaces the
  // file written just above under the same name.
  ASSERT_TRUE(P->ExportPdf(Pdf, 4, 12));
  EXPECT_EQ(PageSizes(Pdf).size(), 1u);
  EXPECT_TRUE(InOrder(PageText(Pdf, 1), {QStringLiteral("請求書 第4頁")}));
}

// Thousands of pages drawn on demand: each page is composed, written and
// dropped, memory stays where it was after the first pages, and no window
// message runs in between.
TEST_F(Export, DrawnOnDemandManyPagesWithFlatMemory) {
  P->SetProcName([this] {
    P->FontSize(12);
    P->TextOut(200, 200, QStringLiteral("宛名ラベル %1").arg(P->PageNumber()));
    P->Rectangle(150, 1950, 150, 900);
  });
  P->SetPageCount(5000);
  bool Delivered = false;
  // A timer of the test's own: it goes with the test, so that a message the
  // export did not let run cannot reach the test's frame after it is gone.
  QTimer Message;
  Message.setSingleShot(true);
  QObject::connect(&Message, &QTimer::timeout, [&] { Delivered = true; });
  Message.start(0);
  long At500 = 0, AtEnd = 0;
  bool DeliveredMeanwhile = false;
  P->OnExportPage = [&](TObject* Sender, int Page, int Done, int Total, bool&) {
    EXPECT_EQ(Sender, P.get());
    EXPECT_EQ(Total, 5000);
    EXPECT_EQ(Done, Page);
    if (Page == 500) At500 = HeapInUseKiB();
    if (Page == 5000) AtEnd = HeapInUseKiB();
    DeliveredMeanwhile = DeliveredMeanwhile || Delivered;
  };
  const QString Pdf = Path("labels.pdf");
  ASSERT_TRUE(P->ExportPdf(Pdf));
  EXPECT_FALSE(DeliveredMeanwhile);
  EXPECT_LT(AtEnd - At500, 16 * 1024)
      << At500 << " KiB after 500 pages, " << AtEnd << " KiB after 5000";
  EXPECT_EQ(PageSizes(Pdf).size(), 5000u);
  EXPECT_TRUE(InOrder(PageText(Pdf, 4321), {QStringLiteral("宛名ラベル 4321")}));
}

// The file's bytes, its creation time (the only thing that differs between
// two runs) left out.
QByteArray FileBytes(const QString& Pdf) {
  QFile F(Pdf);
  if (!F.open(QIODevice::ReadOnly)) return {};
  QByteArray B = F.readAll();
  static const QRegularExpression Date(QStringLiteral("/CreationDate \\(D:[0-9]+Z\\)"));
  return QString::fromLatin1(B).replace(Date, QStringLiteral("/CreationDate ()")).toLatin1();
}

// Pages replayed and compressed on any number of worker threads make the
// same file to the byte, with the progress event for every page in order:
// recorded pages with texts in two faces, bold, rules, hatched and solid
// fills, and pages drawn on demand.
TEST_F(Export, TheSameFileForAnyNumberOfThreads) {
  const int Pages = 30;
  P->BeginDoc();
  for (int Page = 1; Page <= Pages; ++Page) {
    if (Page > 1) P->NewPage();
    P->FontName(QStringLiteral("ＭＳ 明朝"));
    P->FontSize(Page % 3 == 0 ? 14 : 10.5);
    P->TextOut(200, 200, QStringLiteral("明細書 第%1頁 ＡＢＣ").arg(Page));
    P->FontName(QStringLiteral("ＭＳ ゴシック"));
    P->FontStyle(Page % 2 ? TFontStyles(fsBold) : TFontStyles());
    for (int Row = 0; Row < 20; ++Row) {
      P->TextOut(200, 400 + Row * 80, QStringLiteral("品目%1 数量 %2").arg(Row).arg(Page * Row));
      P->Line(150, 1900, 460 + Row * 80, 460 + Row * 80);
    }
    P->FontStyle(TFontStyles());
    P->BrushStyle(Page % 2 ? bsCross : bsSolid);
    P->BrushColor(TColor(0x00C0FFC0));
    P->Rectangle(1200, 1800, 2200, 2600);
  }
  P->EndDoc();
  std::vector<int> Seen;
  P->OnExportPage = [&](TObject*, int Page, int Done, int Total, bool&) {
    EXPECT_EQ(Total, Pages);
    EXPECT_EQ(Done, Page);
    Seen.push_back(Page);
  };
  std::vector<int> Want(Pages);
  for (int I = 0; I < Pages; ++I) Want[size_t(I)] = I + 1;
  QByteArray Serial;
  for (int Threads : {1, 2, 3, 8, 0}) {
    SCOPED_TRACE(Threads);
    P->SetExportThreads(Threads);
    Seen.clear();
    const QString Pdf = Path("threads.pdf");
    ASSERT_TRUE(P->ExportPdf(Pdf));
    EXPECT_EQ(Seen, Want);
    const QByteArray Bytes = FileBytes(Pdf);
    if (Threads == 1) Serial = Bytes;
    EXPECT_FALSE(Bytes.isEmpty());
    EXPECT_TRUE(Bytes == Serial) << "the file differs from the serial export's";
    EXPECT_TRUE(InOrder(PageText(Pdf, 17), {QStringLiteral("明細書 第17頁 ＡＢＣ"),
                                            QStringLiteral("品目19 数量 323")}));
  }

  // Drawn on demand: the drawing procedure runs on this thread, page by page.
  P = std::make_unique<TTestPrev>(nullptr);
  P->UseStoredPaper(2100, 2970, 43, 43, 2058, 2928);
  P->OnExportPage = [&](TObject*, int Page, int Done, int, bool&) {
    EXPECT_EQ(Done, Page);
    Seen.push_back(Page);
  };
  P->SetProcName([this] {
    EXPECT_EQ(QThread::currentThread(), qApp->thread());
    P->FontSize(12);
    P->TextOut(200, 200, QStringLiteral("宛名 %1").arg(P->PageNumber()));
    P->Rectangle(150, 1950, 150, 900);
  });
  P->SetPageCount(Pages);
  for (int Threads : {1, 4}) {
    SCOPED_TRACE(Threads);
    P->SetExportThreads(Threads);
    Seen.clear();
    const QString Pdf = Path("ondemand.pdf");
    ASSERT_TRUE(P->ExportPdf(Pdf));
    EXPECT_EQ(Seen, Want);
    const QByteArray Bytes = FileBytes(Pdf);
    if (Threads == 1) Serial = Bytes;
    EXPECT_TRUE(Bytes == Serial) << "the file differs from the serial export's";
    EXPECT_TRUE(InOrder(PageText(Pdf, 23), {QStringLiteral("宛名 23")}));
  }
}

TEST_F(Export, CancelledFromTheProgressEventLeavesNoFile) {
  RecordMixed();
  const QString Pdf = Path("cancelled.pdf");
  std::vector<int> Seen;
  P->OnExportPage = [&](TObject*, int Page, int, int, bool& Cancel) {
    Seen.push_back(Page);
    // Set on page 2 of 4. Seen ending at 2 shows that the export stops right after the event and
    // does not go on to page 3.
    Cancel = Page == 2;
  };
  EXPECT_FALSE(P->ExportPdf(Pdf));
  EXPECT_EQ(Seen, (std::vector<int>{1, 2}));
  EXPECT_FALSE(QFile::exists(Pdf));
  // Hidden files are listed too, so a temporary file left beside the target would also be noticed.
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

TEST_F(Export, FailuresLeaveNoFileAndNameThePath) {
  RecordMixed();
  // A folder that does not exist.
  const QString Missing = Path("missing/out.pdf");
  try {
    P->ExportPdf(Missing);
    // Reached only when the export returns normally. An exception of another type is not caught
    // here and fails the test as well.
    ADD_FAILURE() << "no error";
  } catch (const EFileError& E) {
    EXPECT_TRUE(E.Message().contains(Missing)) << E.Message().toStdString();
  }
  // A drawing procedure that fails: the old file stays as it was.
  const QString Old = Path("old.pdf");
  {
    // The inner scope closes the file, so its contents are on disk before the export is started on
    // the same path.
    QFile F(Old);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write("the export before");
  }
  P->SetProcName([this] {
    // Pages 1 and 2 are already drawn when page 3 throws, so the failure comes in the middle of
    // the output. The exception has to reach the caller with its own type.
    if (P->PageNumber() == 3) throw std::runtime_error("the data went away");
    P->TextOut(100, 100, QStringLiteral("頁"));
  });
  P->SetPageCount(5);
  EXPECT_THROW(P->ExportPdf(Old), std::runtime_error);
  QFile F(Old);
  ASSERT_TRUE(F.open(QIODevice::ReadOnly));
  EXPECT_EQ(F.readAll(), QByteArray("the export before"));
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("old.pdf")});
  // Nothing to draw.
  TTestPrev Empty(nullptr);
  // This component has neither recorded pages nor a drawing procedure, which must be an error and
  // not an empty PDF.
  EXPECT_THROW(Empty.ExportPdf(Path("empty.pdf")), EComponentError);
  EXPECT_FALSE(QFile::exists(Path("empty.pdf")));
}

TEST_F(Export, AFullDiskIsAWriteErrorAndLeavesNoFile) {
  test::SmallDisk Disk(64);
  // Where the small disk cannot be mounted, the test is skipped with the reason instead of
  // failing.
  if (!Disk.Mounted()) GTEST_SKIP() << Disk.Reason().toStdString();
  RecordMixed();
  Disk.Fill();
  const QString Pdf = Disk.FilePath(QStringLiteral("full.pdf"));
  try {
    P->ExportPdf(Pdf);
    ADD_FAILURE() << "no error";
  } catch (const Exception& E) {
    EXPECT_TRUE(E.Message().contains(Pdf)) << E.Message().toStdString();
    // The system's own text for a full disk must be part of the message, next to the path, so that
    // the cause is not lost on the way up.
    EXPECT_TRUE(E.Message().contains(QStringLiteral("No space left on device")))
        << E.Message().toStdString();
  }
  EXPECT_FALSE(QFile::exists(Pdf));
  // The filler that used up the space is the only file allowed to remain; a partly written
  // temporary file would show up in this list.
  EXPECT_EQ(QDir(Disk.Folder()).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("filler")});
}

// A recorded page that can no longer be read back from the temporary file
// (cut short under the component) fails the export with the folder named,
// on the UI thread and on the workers alike; the old file stays as it was.
TEST_F(Export, AnUnreadableRecordedPageFailsTheExportNamingTheFolder) {
  QTemporaryDir Spill;
  ASSERT_TRUE(Spill.isValid());
  test::RecordedPagesIn InFolder(Spill.path());
  P->BeginDoc();
  for (int Page = 1; Page <= 6; ++Page) {
    if (Page > 1) P->NewPage();
    for (int Y = 100; Y < 2800; Y += 50)
      P->TextOut(100, Y, QStringLiteral("第%1頁 第%2行 明細").arg(Page).arg(Y));
  }
  P->EndDoc();
  ASSERT_GT(test::TruncateUnlinkedFilesIn(Spill.path()), 0);
  const QString Old = Path("old.pdf");
  {
    QFile F(Old);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write("the export before");
  }
  for (int Threads : {1, 0}) {
    SCOPED_TRACE(Threads);
    P->SetExportThreads(Threads);
    try {
      P->ExportPdf(Old);
      ADD_FAILURE() << "no error";
    } catch (const EReadError& E) {
      EXPECT_TRUE(E.Message().contains(QDir::toNativeSeparators(Spill.path())))
          << E.Message().toStdString();
    }
    QFile F(Old);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    EXPECT_EQ(F.readAll(), QByteArray("the export before"));
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("old.pdf")});
  }
}

}  // namespace
}  // namespace vz

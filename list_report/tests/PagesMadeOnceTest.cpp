// The list report's pages made once: an export or a print after MakePages
// takes the pages made, and makes them again after each kind of change that
// they show; the export that makes the pages itself hands each page to its
// workers as it is made, and writes the same file as the serial path.
#include "ReportTestUtil.h"

#include "preview/tests/PdfTools.h"
#include "core/Exceptions.h"
#include "graphics/MetafileData.h"
#include "printer_settings/vzSetPrinter.h"
#include "support/SmallDisk.h"
#include "support/RecordedPagesIn.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <vector>

namespace vz {
namespace {

using test::AddColumn;
using test::NewReport;
using test::RunTool;

// Rows of a group column and a number column; Rows may change between two
// openings, as the rows behind a query do.
class TRowsData : public TDataSet {
public:
  TRowsData(TComponent* Owner, int Rows) : TDataSet(Owner), Rows(Rows) {}
  ~TRowsData() override { CloseCursor(); }
  int Rows;

protected:
  class TSource : public TRowSource {
  public:
    explicit TSource(int Rows) : FRows(Rows) {}
    std::vector<TColumnInfo> Columns() const override {
      return {{QStringLiteral("grp"), ftString, 10}, {QStringLiteral("n"), ftInteger}};
    }
    bool Fetch(TRow& Row) override {
      if (FNext >= FRows) return false;
      Row = {QVariant(QStringLiteral("G%1").arg(FNext / 7)), QVariant(FNext + 1)};
      ++FNext;
      return true;
    }
    void Restart() override { FNext = 0; }

  private:
    int FRows, FNext = 0;
  };
  std::unique_ptr<TRowSource> CreateRowSource() override { return std::make_unique<TSource>(Rows); }
};

QByteArray FileBytes(const QString& Path) {
  QFile F(Path);
  return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// The file without its creation time (seconds, which two exports may not share).
QByteArray Timeless(QByteArray Pdf) {
  static const QRegularExpression Created(QStringLiteral("/CreationDate \\(D:[0-9]{14}Z\\)"));
  return QString::fromLatin1(Pdf).replace(Created, QStringLiteral("/CreationDate ()")).toLatin1();
}

class PagesMadeOnce : public ::testing::Test {
public:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    Fresh();
  }
  // A new report over 120 rows (the one before goes with its form).
  void Fresh() {
    Runs = 0;
    Form = std::make_unique<TComponent>(nullptr);
    R = NewReport(Form.get(), 2100, 2968);
    D = new TRowsData(Form.get(), 120);
    D->SetName(QStringLiteral("Rows1"));
    R->SetDataSet(D);
    R->SetTopMargin(150);
    R->SetBottomMargin(200);
    R->SetLeftMargin(100);
    R->SetRightMargin(100);
    R->SetCellHeight(81);
    AddColumn(*R, QStringLiteral("grp"), 300)->SetGrouping(true);
    AddColumn(*R, QStringLiteral("n"), 300)->SetSumPrint(true);
    R->SetTotalPrint(true);
    R->OnReportStart = [this](TObject*, int&) { ++Runs; };
  }
  QString Path(const QString& Name) const { return Dir.filePath(Name); }
  QTemporaryDir Dir;
  std::unique_ptr<TComponent> Form;
  TvzQueryPrev* R = nullptr;
  TRowsData* D = nullptr;
  int Runs = 0;
};

TEST_F(PagesMadeOnce, TakenUntilSomethingThePagesShowChanges) {
  const struct {
    const char* Name;
    std::function<void(PagesMadeOnce&)> Change;
    bool Remade;
    bool Open = true;  // the dataset open when the pages are made
  } kCases[] = {
      {"nothing", [](PagesMadeOnce&) {}, false},
      {"nothing, the dataset closed as the run found it", [](PagesMadeOnce&) {}, false, false},
      {"an export before", [](PagesMadeOnce& T) { T.R->ExportPdf(T.Path("before.pdf")); }, false},
      {"the dataset closed", [](PagesMadeOnce& T) { T.D->Close(); }, true},
      {"a column's width", [](PagesMadeOnce& T) { T.R->Columns()->Items(1)->SetWidth(350); }, true},
      {"a column's font", [](PagesMadeOnce& T) { T.R->Columns()->Items(0)->Font()->SetSize(14); },
       true},
      {"a pen", [](PagesMadeOnce& T) { T.R->CellHorzLine()->SetWidth(5); }, true},
      {"the grand total", [](PagesMadeOnce& T) { T.R->SetTotalPrint(false); }, true},
      {"a margin", [](PagesMadeOnce& T) { T.R->SetTopMargin(250); }, true},
      {"the cell height", [](PagesMadeOnce& T) { T.R->SetCellHeight(90); }, true},
      {"the logical page", [](PagesMadeOnce& T) { T.R->SetViewHeight(2000); }, true},
      {"the paper's orientation",
       [](PagesMadeOnce& T) { T.R->vzSetPrinter()->SetOrientation(poLandscape); }, true},
      {"the dataset moved", [](PagesMadeOnce& T) { T.D->MoveBy(3); }, true},
      {"other rows behind the dataset",
       [](PagesMadeOnce& T) {
         T.D->Close();
         T.D->Rows = 200;
         T.D->Open();
       },
       true},
      {"another dataset",
       [](PagesMadeOnce& T) {
         auto* Other = new TRowsData(T.Form.get(), 60);
         Other->SetName(QStringLiteral("Rows2"));
         Other->Open();
         T.R->SetDataSet(Other);
       },
       true},
      {"a cell event assigned",
       [](PagesMadeOnce& T) {
         T.R->OnPrintCell = [](TObject*, TRect, int, int, int, const QString&, bool) {};
       },
       true},
      {"a header event assigned",
       [](PagesMadeOnce& T) { T.R->OnHeader = [](TObject*, int, int) {}; }, true},
      {"the pages to draw", [](PagesMadeOnce& T) { T.R->SetDrawnPages(1, 2); }, true},
      {"pages recorded in code",
       [](PagesMadeOnce& T) {
         T.R->BeginDoc();
         T.R->EndDoc();
       },
       true},
      {"told by PagesChanged", [](PagesMadeOnce& T) { T.R->PagesChanged(); }, true},
  };
  for (const auto& Case : kCases) {
    SCOPED_TRACE(Case.Name);
    Fresh();
    if (Case.Open) D->Open();
    ASSERT_TRUE(R->MakePages());
    ASSERT_EQ(Runs, 1);
    const int Made = R->PageCount();
    Case.Change(*this);
    const QString Pdf = Path(QStringLiteral("list.pdf"));
    ASSERT_TRUE(R->ExportPdf(Pdf));
    EXPECT_EQ(Runs, Case.Remade ? 2 : 1);
    // What the file holds is what the pages show now.
    EXPECT_TRUE(
        RunTool(QStringLiteral("pdfinfo"), {Pdf})
            .contains(QRegularExpression(QStringLiteral("Pages: +%1\\b").arg(R->PageCount()))));
    if (!Case.Remade) {
      EXPECT_EQ(R->PageCount(), Made);
    }
    // A second export after it makes nothing again.
    const int After = Runs;
    ASSERT_TRUE(R->ExportPdf(Pdf));
    EXPECT_EQ(Runs, After);
  }
}

TEST_F(PagesMadeOnce, OtherRowsAreExported) {
  D->Open();
  ASSERT_TRUE(R->MakePages());
  const int Made = R->PageCount();
  D->Close();
  D->Rows = 400;
  D->Open();
  const QString Pdf = Path(QStringLiteral("more.pdf"));
  ASSERT_TRUE(R->ExportPdf(Pdf));
  EXPECT_GT(R->PageCount(), Made);
  const QString Last = test::PageText(Pdf, R->PageCount());
  EXPECT_TRUE(Last.contains(QStringLiteral("400"))) << Last.toStdString();
}

// Made by the export itself, each page goes to the workers as it is made:
// the file is the one the serial path writes from the pages made before,
// for any number of threads and any range; the dataset is put back.
TEST_F(PagesMadeOnce, MadeWhileExportedTheSameFileAsFromThePagesMade) {
  D->Rows = 900;
  D->Open();
  D->MoveBy(4);
  const struct { int From, To; } kRanges[] = {{0, 0}, {3, 7}, {7, 3}, {0, 5}, {500, 0}, {500, 600}};
  for (const auto& Range : kRanges) {
    SCOPED_TRACE(testing::Message() << Range.From << ".." << Range.To);
    R->SetExportThreads(1);
    ASSERT_TRUE(R->MakePages());
    ASSERT_GT(R->PageCount(), 7);
    const QString Serial = Path(QStringLiteral("serial.pdf"));
    const int Before = Runs;
    ASSERT_TRUE(R->ExportPdf(Serial, Range.From, Range.To));
    ASSERT_EQ(Runs, Before);  // from the pages made
    const QByteArray Want = Timeless(FileBytes(Serial));
    ASSERT_FALSE(Want.isEmpty());
    // The pages packed by other reports alive.
    const size_t Others = RecordedPagesUse().Pages - size_t(R->PageCount());
    for (int Threads : {1, 2, 4, 0}) {
      SCOPED_TRACE(Threads);
      R->SetExportThreads(Threads);
      R->PagesChanged();
      const QString Pdf = Path(QStringLiteral("made.pdf"));
      const int Runs0 = Runs;
      ASSERT_TRUE(R->ExportPdf(Pdf, Range.From, Range.To));
      EXPECT_EQ(Runs, Runs0 + 1);
      EXPECT_TRUE(Timeless(FileBytes(Pdf)) == Want) << "the file differs from the serial one";
      // Every page made is kept packed, as the pages MakePages makes.
      EXPECT_EQ(RecordedPagesUse().Pages, Others + size_t(R->PageCount()));
      EXPECT_TRUE(D->Active());
      EXPECT_EQ(D->RecNo(), 5);
    }
  }
  // With a progress handler the pages are all made first; the same file.
  std::vector<int> Seen;
  int Total = 0;
  R->OnExportPage = [&](TObject*, int Page, int, int All, bool&) {
    Seen.push_back(Page);
    Total = All;
  };
  R->SetExportThreads(1);
  ASSERT_TRUE(R->MakePages());
  const QString Serial = Path(QStringLiteral("serial.pdf"));
  ASSERT_TRUE(R->ExportPdf(Serial));
  R->PagesChanged();
  Seen.clear();
  R->SetExportThreads(0);
  const QString Pdf = Path(QStringLiteral("made.pdf"));
  ASSERT_TRUE(R->ExportPdf(Pdf));
  EXPECT_EQ(Total, R->PageCount());
  ASSERT_EQ(int(Seen.size()), R->PageCount());
  for (int I = 0; I < int(Seen.size()); ++I) EXPECT_EQ(Seen[size_t(I)], I + 1);
  EXPECT_TRUE(Timeless(FileBytes(Pdf)) == Timeless(FileBytes(Serial)));
}

// A run that fails while the export makes the pages leaves no file, and
// the dataset is put back.
TEST_F(PagesMadeOnce, AFailureWhileMadeAndExportedLeavesNoFile) {
  D->Rows = 900;
  D->Open();
  R->SetExportThreads(0);
  int Footers = 0;
  R->OnFooter = [&](TObject*, int Page, int) {
    ++Footers;
    if (Page == 6) throw EDatabaseError(QStringLiteral("the connection went away"));
  };
  const QString Pdf = Path(QStringLiteral("failed.pdf"));
  EXPECT_THROW(R->ExportPdf(Pdf), EDatabaseError);
  EXPECT_EQ(Footers, 6);
  EXPECT_FALSE(QFile::exists(Pdf));
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
  EXPECT_TRUE(D->Active());
  EXPECT_FALSE(D->ControlsDisabled());
}

// A temporary folder that cannot take the pages packed beside the page
// making fails the export with the folder named, and leaves no file.
TEST_F(PagesMadeOnce, AFullTemporaryFolderWhileMadeAndExportedIsAnErrorNamingIt) {
  test::SmallDisk Disk(64);
  if (!Disk.Mounted()) GTEST_SKIP() << Disk.Reason().toStdString();
  Disk.Fill();
  test::RecordedPagesIn InFolder(Disk.Folder());
  D->Rows = 900;
  D->Open();
  R->SetExportThreads(0);
  const QString Pdf = Path(QStringLiteral("full.pdf"));
  try {
    R->ExportPdf(Pdf);
    ADD_FAILURE() << "no error";
  } catch (const EWriteError& E) {
    EXPECT_TRUE(E.Message().contains(Disk.Folder())) << E.Message().toStdString();
  }
  EXPECT_FALSE(QFile::exists(Pdf));
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
  EXPECT_TRUE(D->Active());
  EXPECT_FALSE(D->ControlsDisabled());
}

}  // namespace
}  // namespace vz

// Recorded pages held compactly: the grouped list report over 100,000 and
// 1,000,000 generated customers (a real SQLite file, 40 rows a page on A4),
// made and exported to one PDF (on one export thread and on every core),
// with the process's resident high-water mark
// over the run, the bytes each recorded page keeps in memory and what went to
// the temporary file; then the time to show a page of the finished document
// in the preview window (composing the page, painting it at 800 pixels wide),
// pages taken from all over the document so that most come back from the
// temporary file.
//
// Runs without a printer (the pages are recorded against the screen, the
// paper comes from a stored A4 record).
#include "support/StoredPaper.h"
#include "data/Tables.h"
#include "graphics/MetafileData.h"
#include "graphics/Picture.h"
#include "list_report/vzQueryPrev.h"
#include "preview_window/VZPREVFRM.h"
#include "text/Fonts.h"

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <fstream>
#include <malloc.h>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

namespace {

using namespace vz;

const char* const kPrefectures[] = {"北海道", "青森県", "東京都", "神奈川県", "愛知県",
                                    "京都府", "大阪府", "兵庫県", "広島県",   "福岡県"};
const char* const kNames[] = {"山田", "中央", "東邦", "北斗", "日本", "富士", "大和", "朝日"};
const char* const kTrades[] = {"商事", "工業", "電機", "物産", "建設", "印刷", "製作所"};
const char* const kTowns[] = {"中央", "本町", "栄町", "緑が丘", "旭町", "港町", "桜木町"};

QTemporaryDir& Dir() {
  static QTemporaryDir D;
  return D;
}

// A SQLite file of Rows customers in prefecture order.
QString MakeCustomers(int Rows) {
  static std::map<int, QString> Made;
  if (Made.count(Rows)) return Made[Rows];
  const QString Path = Dir().filePath(QStringLiteral("customers%1.sqlite").arg(Rows));
  const QString Conn = QStringLiteral("bench.pages.%1").arg(Rows);
  {
    QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Conn);
    Db.setDatabaseName(Path);
    if (!Db.open()) throw std::runtime_error(Db.lastError().text().toStdString());
    QSqlQuery Q(Db);
    Q.exec(
        QStringLiteral("CREATE TABLE customer (CustNo INTEGER PRIMARY KEY, Pref VARCHAR(8), "
                       "Company VARCHAR(40), Addr VARCHAR(60), Amount INTEGER)"));
    Db.transaction();
    Q.prepare(QStringLiteral("INSERT INTO customer VALUES (?, ?, ?, ?, ?)"));
    std::mt19937 Rng(20270104);
    auto Pick = [&Rng](auto& Array) { return QString::fromUtf8(Array[Rng() % std::size(Array)]); };
    const int Prefs = int(std::size(kPrefectures));
    for (int I = 1; I <= Rows; ++I) {
      const QString Pref = QString::fromUtf8(kPrefectures[int64_t(I - 1) * Prefs / Rows]);
      Q.addBindValue(I);
      Q.addBindValue(Pref);
      Q.addBindValue(QStringLiteral("株式会社") + Pick(kNames) + Pick(kNames) + Pick(kTrades));
      Q.addBindValue(Pref + Pick(kTowns) + QStringLiteral("市") + Pick(kTowns) +
                     QStringLiteral("%1丁目%2番%3号")
                         .arg(Rng() % 9 + 1)
                         .arg(Rng() % 30 + 1)
                         .arg(Rng() % 20 + 1));
      Q.addBindValue(int(Rng() % 500000) + 1000);
      if (!Q.exec()) throw std::runtime_error(Q.lastError().text().toStdString());
    }
    Db.commit();
  }
  QSqlDatabase::removeDatabase(Conn);
  return Made[Rows] = Path;
}

class TBenchReport : public TvzQueryPrev {
public:
  using TvzQueryPrev::TvzQueryPrev;
  void UseA4() { UseStoredPaper(test::StoredA4(), StoredPaperName(), BinNameValue()); }
  size_t BytesHeld() const {
    size_t N = 0;
    for (const auto& M : RecordedPages()) N += M ? M->ByteSize() : 0;
    return N;
  }
};

// A report of five columns grouped by prefecture, the amounts summed.
struct TListDocument {
  explicit TListDocument(int Rows) {
    Query = new TQuery(&Owner);
    const QString Alias = QStringLiteral("PAGESBENCH%1").arg(Rows);
    Session()->AddAlias(Alias, QStringLiteral("QSQLITE"),
                        {{QStringLiteral("DatabaseName"), MakeCustomers(Rows)}});
    Query->SetDatabaseName(Alias);
    Query->SetSQL(
        QStringLiteral("SELECT Pref, CustNo, Company, Addr, Amount FROM customer ORDER BY CustNo"));
    Report = new TBenchReport(&Owner);
    Report->UseA4();
    Report->SetDataSet(Query);
    Report->SetLeftMargin(200);
    Report->SetTopMargin(150);
    Report->SetRightMargin(160);
    Report->SetBottomMargin(200);
    Report->SetCellHeight(65);
    Report->SetTotalPrint(true);
    const struct {
      const char* Field;
      int Width;
    } Cols[] = {{"Pref", 230}, {"CustNo", 150}, {"Company", 560}, {"Addr", 520}, {"Amount", 270}};
    Query->Open();
    for (const auto& C : Cols) {
      TvzQueryColumn* Q = Report->Columns()->Add();
      Q->SetFieldName(QString::fromUtf8(C.Field));
      Q->SetWidth(C.Width);
      Q->Font()->SetName(QStringLiteral("ＭＳ Ｐゴシック"));
      Q->Font()->SetHeight(-31);
      Q->TitleFont()->Assign(Q->Font());
    }
    Query->Close();
    Report->Columns()->Items(0)->SetGrouping(true);
    Report->Columns()->Items(0)->SetContValuesPrint(false);
    Report->Columns()->Items(4)->SetSumPrint(true);
  }
  TComponent Owner{nullptr};
  TQuery* Query = nullptr;
  TBenchReport* Report = nullptr;
};

// The documents made so far, kept for the page-showing benchmark.
std::map<int, std::unique_ptr<TListDocument>>& Documents() {
  static std::map<int, std::unique_ptr<TListDocument>> D;
  return D;
}

long PeakRssKiB() {
  std::ifstream Status("/proc/self/status");
  for (std::string Line; std::getline(Status, Line);)
    if (Line.rfind("VmHWM:", 0) == 0) return std::stol(Line.substr(6));
  return 0;
}

void ResetPeakRss() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

// ExportPdf makes the pages (no window shows them) and writes them all, on
// Threads export threads (0: every core).
void BM_ListMadeAndExported(benchmark::State& State) {
  const int Rows = int(State.range(0));
  const int Threads = int(State.range(1));
  MakeCustomers(Rows);
  Documents().erase(Rows);
  auto Doc = std::make_unique<TListDocument>(Rows);
  Doc->Report->SetExportThreads(Threads);
  const QString Pdf = Dir().filePath(QStringLiteral("list%1.pdf").arg(Rows));
  const long Before = PeakRssKiB();
  ResetPeakRss();
  const long Baseline = PeakRssKiB();
  for (auto _ : State) {
    if (!Doc->Report->ExportPdf(Pdf)) State.SkipWithError("export cancelled");
  }
  const int Pages = Doc->Report->PageCount();
  State.counters["pages"] = Pages;
  State.counters["export_threads"] = Threads;
  State.counters["peak_rss_MiB"] = double(PeakRssKiB()) / 1024.0;
  State.counters["start_rss_MiB"] = double(Baseline) / 1024.0;
  State.counters["earlier_peak_MiB"] = double(Before) / 1024.0;
  State.counters["held_bytes/page"] = double(Doc->Report->BytesHeld()) / Pages;
#ifndef BASELINE
  const TRecordedPagesUse Use = RecordedPagesUse();
  State.counters["in_memory_MiB"] = double(Use.MemoryBytes) / 1048576.0;
  State.counters["spilled_MiB"] = double(Use.SpilledBytes) / 1048576.0;
  State.counters["plain_bytes/page"] = double(Use.PlainBytes) / std::max<size_t>(1, Use.Pages);
#endif
  State.counters["pdf_MiB"] = double(QFileInfo(Pdf).size()) / 1048576.0;
  Documents()[Rows] = std::move(Doc);
}
BENCHMARK(BM_ListMadeAndExported)
    ->ArgNames({"rows", "threads"})
    ->Args({100000, 1})
    ->Args({100000, 0})
    ->Args({1000000, 1})
    ->Args({1000000, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Showing a page of the document that the benchmark above made: the window
// composes the page's picture and paints it 800 pixels wide.
void BM_ShowPage(benchmark::State& State) {
  const int Rows = int(State.range(0));
  auto& Docs = Documents();
  if (!Docs.count(Rows)) {
    Docs[Rows] = std::make_unique<TListDocument>(Rows);
    if (!Docs[Rows]->Report->MakePages()) State.SkipWithError("no pages");
  }
  TBenchReport& R = *Docs[Rows]->Report;
  TvzPrevForm Form(nullptr);
  Form.SetvzPrev(&R);
  Form.Show();
  QCoreApplication::processEvents();
  const QSize Size(800, int(800 * 2970.0 / 2100.0));
  Form.Image1->resize(Size);
  QImage Target(Size, QImage::Format_ARGB32_Premultiplied);
  std::mt19937 Rng(7);
  const int Pages = R.PageCount();
  for (auto _ : State) {
    R.SetPageNumber(int(Rng() % unsigned(Pages)) + 1);
    Form.DrawMetaImage();
    Target.fill(Qt::white);
    Form.Image1->render(&Target);
    benchmark::DoNotOptimize(Target.constBits());
  }
  State.counters["pages"] = Pages;
  Form.SetvzPrev(nullptr);
}
BENCHMARK(BM_ShowPage)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qputenv("CUPS_SERVER", "/nonexistent/vz-bench-no-print-server.sock");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  vz::text::InitFonts();
  QApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Documents().clear();
  return 0;
}

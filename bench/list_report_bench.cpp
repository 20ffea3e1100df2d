// The list report over a generated customer table: 10,000 and 100,000 rows of
// Japanese company names and addresses in a real SQLite file, grouped by the
// 47 prefectures with a summed amount and a grand total, on A4 with 40 rows
// a page. MakePages alone: rows a second, bytes per recorded page and the
// peak memory; and MakePages with every page written to one PDF through the
// component's export. The peak is the process's resident high-water mark,
// reset before each benchmark (its baseline holds the program and Qt).
//
// With threads: the 100,000-row list made and exported with 1, 2, 4, 8 and
// every core's threads (the export's setting; 0 is every core), the page
// content of the 10,000-row list before compression, and the reference a
// C++ developer would write instead: the same rows drawn page by page with
// QPainter on QPdfWriter (one drawText a cell, one drawLine a rule).
//
// Runs without a printer (the pages are recorded against the screen, the
// paper comes from a stored A4 record), so the figures do not depend on the
// machine's print system.
#include "NoPrinterMain.h"
#include "support/StoredPaper.h"
#include "data/Tables.h"
#include "graphics/PdfDocument.h"
#include "list_report/vzQueryPrev.h"
#include "text/Fonts.h"

#include <QApplication>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <fstream>
#include <malloc.h>
#include <string>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>

namespace {

using namespace vz;

const char* const kPrefectures[47] = {
    "北海道", "青森県", "岩手県", "宮城県", "秋田県", "山形県",   "福島県", "茨城県",
    "栃木県", "群馬県", "埼玉県", "千葉県", "東京都", "神奈川県", "新潟県", "富山県",
    "石川県", "福井県", "山梨県", "長野県", "岐阜県", "静岡県",   "愛知県", "三重県",
    "滋賀県", "京都府", "大阪府", "兵庫県", "奈良県", "和歌山県", "鳥取県", "島根県",
    "岡山県", "広島県", "山口県", "徳島県", "香川県", "愛媛県",   "高知県", "福岡県",
    "佐賀県", "長崎県", "熊本県", "大分県", "宮崎県", "鹿児島県", "沖縄県"};
const char* const kNameParts[] = {"山田", "中央", "東邦", "北斗", "日本",   "富士", "大和", "朝日",
                                  "青葉", "若葉", "光",   "松竹", "三ツ星", "丸和", "新星", "瑞穂"};
const char* const kTrades[] = {"商事", "工業", "電機", "物産",   "建設",
                               "印刷", "食品", "運輸", "製作所", "興産"};
const char* const kForms[] = {"株式会社", "有限会社", "合同会社"};
const char* const kTowns[] = {"中央", "本町",   "栄町", "緑が丘", "旭町",
                              "東町", "西新町", "港町", "桜木町", "八幡"};

// A SQLite file with Rows customers, numbered by prefecture.
QString MakeCustomers(const QTemporaryDir& Dir, int Rows) {
  const QString Path = Dir.filePath(QStringLiteral("customers%1.sqlite").arg(Rows));
  const QString Conn = QStringLiteral("bench.make.%1").arg(Rows);
  {
    QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Conn);
    Db.setDatabaseName(Path);
    if (!Db.open()) throw std::runtime_error(Db.lastError().text().toStdString());
    QSqlQuery Q(Db);
    Q.exec(QStringLiteral(
        "CREATE TABLE customer (CustNo INTEGER PRIMARY KEY, PrefNo INTEGER, Pref VARCHAR(8), "
        "Company VARCHAR(40), Addr VARCHAR(60), Amount INTEGER)"));
    Db.transaction();
    Q.prepare(QStringLiteral("INSERT INTO customer VALUES (?, ?, ?, ?, ?, ?)"));
    std::mt19937 Rng(20261225);
    auto Pick = [&Rng](auto& Array) { return QString::fromUtf8(Array[Rng() % std::size(Array)]); };
    // Customer numbers run by prefecture (about Rows / 47 each, at random),
    // so the table lies on the file in the order the report reads it.
    std::vector<int> Prefs(static_cast<size_t>(Rows));
    for (int& P : Prefs) P = int(Rng() % 47);
    std::sort(Prefs.begin(), Prefs.end());
    for (int I = 1; I <= Rows; ++I) {
      const int Pref = Prefs[size_t(I - 1)];
      const QString Form = Pick(kForms);
      const QString Name = Pick(kNameParts) + Pick(kNameParts) + Pick(kTrades);
      Q.addBindValue(I);
      Q.addBindValue(Pref);
      Q.addBindValue(QString::fromUtf8(kPrefectures[Pref]));
      Q.addBindValue(Rng() % 2 ? Form + Name : Name + Form);
      Q.addBindValue(QString::fromUtf8(kPrefectures[Pref]) + Pick(kTowns) + QStringLiteral("市") +
                     Pick(kTowns) +
                     QStringLiteral("%1丁目%2番%3号")
                         .arg(Rng() % 9 + 1)
                         .arg(Rng() % 30 + 1)
                         .arg(Rng() % 20 + 1));
      Q.addBindValue(int(Rng() % 500000) + 1000);
      if (!Q.exec()) throw std::runtime_error(Q.lastError().text().toStdString());
    }
    Db.commit();
    // The report reads the customers in prefecture order, as an index gives them.
    Q.exec(QStringLiteral("CREATE INDEX customer_pref ON customer (PrefNo, CustNo)"));
  }
  QSqlDatabase::removeDatabase(Conn);
  return Path;
}

class TBenchReport : public TvzQueryPrev {
public:
  using TvzQueryPrev::TvzQueryPrev;
  void UseA4() { UseStoredPaper(test::StoredA4(), StoredPaperName(), BinNameValue()); }
  // Page content before compression, the recorded pages written as the
  // export writes them (serially).
  double ContentKiBPerPage(const QString& Pdf) const {
    TPdfDocument Doc(Pdf, QStringLiteral("list"), QStringLiteral("bench"), 1);
    for (const auto& M : RecordedPages())
      if (M) Doc.AddPage(*M);
    Doc.Flush();
    const double KiB = double(Doc.ContentBytes()) / 1024.0 / double(RecordedPages().size());
    Doc.Commit();
    return KiB;
  }
  size_t BytesHeld() const {
    size_t N = 0;
    for (const auto& M : RecordedPages()) N += M ? M->ByteSize() : 0;
    return N;
  }
};

struct TSetup {
  std::unique_ptr<TComponent> Form;
  TQuery* Query = nullptr;
  TBenchReport* Report = nullptr;
};

// The customers of one file in a report of five columns: prefecture (the
// group), number, company, address and the summed amount.
TSetup MakeReport(const QString& Path, int Rows) {
  TSetup S;
  S.Form = std::make_unique<TComponent>(nullptr);
  const QString Alias = QStringLiteral("LRBENCH%1").arg(Rows);
  Session()->AddAlias(Alias, QStringLiteral("QSQLITE"), {{QStringLiteral("DatabaseName"), Path}});
  S.Query = new TQuery(S.Form.get());
  S.Query->SetName(QStringLiteral("Query1"));
  S.Query->SetDatabaseName(Alias);
  S.Query->SetSQL(QStringLiteral(
      "SELECT Pref, CustNo, Company, Addr, Amount FROM customer ORDER BY PrefNo, CustNo"));
  S.Report = new TBenchReport(S.Form.get());
  TBenchReport& R = *S.Report;
  R.UseA4();
  R.SetDataSet(S.Query);
  R.SetLeftMargin(200);
  R.SetTopMargin(150);
  R.SetRightMargin(160);
  R.SetBottomMargin(200);
  R.SetCellHeight(65);  // 40 rows a page, the title row included
  R.SetTotalPrint(true);
  const struct {
    const char* Field;
    int Width;
  } Cols[] = {{"Pref", 230}, {"CustNo", 150}, {"Company", 560}, {"Addr", 520}, {"Amount", 270}};
  S.Query->Open();
  for (const auto& C : Cols) {
    TvzQueryColumn* Q = R.Columns()->Add();
    Q->SetFieldName(QString::fromUtf8(C.Field));
    Q->SetWidth(C.Width);
    Q->Font()->SetName(QStringLiteral("ＭＳ Ｐゴシック"));
    Q->Font()->SetHeight(-31);
    Q->TitleFont()->Assign(Q->Font());
  }
  S.Query->Close();
  R.Columns()->Items(0)->SetGrouping(true);
  R.Columns()->Items(0)->SetContValuesPrint(false);
  R.Columns()->Items(4)->SetSumPrint(true);
  return S;
}

// The resident high-water mark, in KiB.
long PeakRssKiB() {
  std::ifstream Status("/proc/self/status");
  for (std::string Line; std::getline(Status, Line);)
    if (Line.rfind("VmHWM:", 0) == 0) return std::stol(Line.substr(6));
  return 0;
}

// Starts the high-water mark again from what is resident now.
void ResetPeakRss() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

std::map<int, QString>& Files() {
  static std::map<int, QString> F;
  return F;
}

QTemporaryDir& Dir() {
  static QTemporaryDir D;
  return D;
}

const QString& CustomerFile(int Rows) {
  auto& F = Files();
  if (!F.count(Rows)) F[Rows] = MakeCustomers(Dir(), Rows);
  return F[Rows];
}

void Report(benchmark::State& State, TBenchReport& R, int Rows) {
  const int Pages = R.PageCount();
  State.counters["rows/s"] =
      benchmark::Counter(double(Rows), benchmark::Counter::kIsIterationInvariantRate);
  State.counters["pages"] = Pages;
  State.counters["bytes/page"] = double(R.BytesHeld()) / Pages;
  State.counters["peak_rss_MiB"] = double(PeakRssKiB()) / 1024.0;
}

void BM_MakePages(benchmark::State& State) {
  const int Rows = int(State.range(0));
  TSetup S = MakeReport(CustomerFile(Rows), Rows);
  ResetPeakRss();
  for (auto _ : State) {
    if (!S.Report->MakePages()) State.SkipWithError("no pages");
  }
  Report(State, *S.Report, Rows);
}
BENCHMARK(BM_MakePages)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// ExportPdf makes the pages itself (no window shows them) and writes them all.
void BM_MakePagesToPdf(benchmark::State& State) {
  const int Rows = int(State.range(0));
  TSetup S = MakeReport(CustomerFile(Rows), Rows);
  const QString Pdf = Dir().filePath(QStringLiteral("list%1.pdf").arg(Rows));
  ResetPeakRss();
  for (auto _ : State) {
    // The pages of the export before would still stand: made anew each time.
    S.Report->PagesChanged();
    if (!S.Report->ExportPdf(Pdf)) State.SkipWithError("export cancelled");
  }
  Report(State, *S.Report, Rows);
  State.counters["pdf_KiB/page"] = double(QFileInfo(Pdf).size()) / 1024.0 / S.Report->PageCount();
}
BENCHMARK(BM_MakePagesToPdf)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The same list with Threads threads (0: every core), made and exported.
void BM_MakePagesToPdfThreads(benchmark::State& State) {
  const int Rows = int(State.range(0)), Threads = int(State.range(1));
  TSetup S = MakeReport(CustomerFile(Rows), Rows);
  S.Report->SetExportThreads(Threads);
  const QString Pdf = Dir().filePath(QStringLiteral("list%1t%2.pdf").arg(Rows).arg(Threads));
  ResetPeakRss();
  for (auto _ : State) {
    S.Report->PagesChanged();
    if (!S.Report->ExportPdf(Pdf)) State.SkipWithError("export cancelled");
  }
  Report(State, *S.Report, Rows);
  State.counters["threads"] = TPdfDocument::ThreadsFor(Threads);
  State.counters["pdf_KiB/page"] = double(QFileInfo(Pdf).size()) / 1024.0 / S.Report->PageCount();
}
BENCHMARK(BM_MakePagesToPdfThreads)
    ->ArgsProduct({{100000}, {1, 2, 4, 8, 0}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// MakePages, then ExportPdf on every core: the export takes the pages made.
void BM_MakePagesThenExport(benchmark::State& State) {
  const int Rows = int(State.range(0));
  TSetup S = MakeReport(CustomerFile(Rows), Rows);
  const QString Pdf = Dir().filePath(QStringLiteral("list%1made.pdf").arg(Rows));
  ResetPeakRss();
  for (auto _ : State) {
    if (!S.Report->MakePages()) State.SkipWithError("no pages");
    if (!S.Report->ExportPdf(Pdf)) State.SkipWithError("export cancelled");
  }
  Report(State, *S.Report, Rows);
}
BENCHMARK(BM_MakePagesThenExport)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// Page content of the 10,000-row list before compression.
void BM_PageContent(benchmark::State& State) {
  const int Rows = int(State.range(0));
  TSetup S = MakeReport(CustomerFile(Rows), Rows);
  if (!S.Report->MakePages()) State.SkipWithError("no pages");
  const QString Pdf = Dir().filePath(QStringLiteral("content%1.pdf").arg(Rows));
  double KiB = 0;
  for (auto _ : State) KiB = S.Report->ContentKiBPerPage(Pdf);
  State.counters["content_KiB/page"] = KiB;
  State.counters["pdf_KiB/page"] = double(QFileInfo(Pdf).size()) / 1024.0 / S.Report->PageCount();
}
BENCHMARK(BM_PageContent)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The reference: the same rows, grouped by prefecture with a summed amount
// per group and a grand total, 40 rows a page under a title row, drawn
// with QPainter on QPdfWriter in tenths of a millimetre (254 dpi).
void BM_QPainterOnQPdfWriter(benchmark::State& State) {
  const int Rows = int(State.range(0));
  const QString Path = CustomerFile(Rows);
  const QString Pdf = Dir().filePath(QStringLiteral("peer%1.pdf").arg(Rows));
  int Pages = 0;
  ResetPeakRss();
  for (auto _ : State) {
    const QString Conn = QStringLiteral("bench.peer");
    {
      QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Conn);
      Db.setDatabaseName(Path);
      if (!Db.open()) State.SkipWithError("no database");
      QSqlQuery Q(Db);
      Q.setForwardOnly(true);
      Q.exec(QStringLiteral(
          "SELECT Pref, CustNo, Company, Addr, Amount FROM customer ORDER BY PrefNo, CustNo"));
      QPdfWriter W(Pdf);
      W.setPageSize(QPageSize(QPageSize::A4));
      W.setPageMargins(QMarginsF(0, 0, 0, 0));
      W.setResolution(254);
      W.setTitle(QStringLiteral("list"));
      QPainter P(&W);
      QFont F(QStringLiteral("IPAPGothic"));
      F.setPixelSize(31);
      P.setFont(F);
      P.setPen(QPen(Qt::black, 0));
      constexpr int Left = 200, Top = 150, Cell = 65, PerPage = 40;
      constexpr int Widths[] = {230, 150, 560, 520, 270};
      const char* const Titles[] = {"Pref", "CustNo", "Company", "Addr", "Amount"};
      int Row = 0;
      Pages = 1;
      auto RowOf = [&](const QString(&Cells)[5]) {
        if (Row == PerPage) {
          W.newPage();
          ++Pages;
          Row = 0;
        }
        const int Y = Top + Row * Cell;
        int X = Left;
        P.drawLine(Left, Y, Left + 1730, Y);
        for (int C = 0; C < 5; ++C) {
          P.drawLine(X, Y, X, Y + Cell);
          P.drawText(QRect(X + 10, Y, Widths[C] - 20, Cell),
                     (C == 1 || C == 4 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                     Cells[C]);
          X += Widths[C];
        }
        P.drawLine(X, Y, X, Y + Cell);
        P.drawLine(Left, Y + Cell, Left + 1730, Y + Cell);
        ++Row;
      };
      auto Title = [&] {
        QString Cells[5];
        for (int C = 0; C < 5; ++C) Cells[C] = QString::fromLatin1(Titles[C]);
        RowOf(Cells);
      };
      Title();
      QString Group;
      qint64 GroupSum = 0, Total = 0;
      while (Q.next()) {
        const QString Pref = Q.value(0).toString();
        if (!Group.isEmpty() && Pref != Group) {
          const QString Sum[5] = {
              Group + QStringLiteral(" 計"), {}, {}, {}, QString::number(GroupSum)};
          RowOf(Sum);
          GroupSum = 0;
        }
        if (Row == PerPage) Title();
        const qint64 Amount = Q.value(4).toLongLong();
        const QString Cells[5] = {Pref == Group ? QString() : Pref, Q.value(1).toString(),
                                  Q.value(2).toString(), Q.value(3).toString(),
                                  QString::number(Amount)};
        RowOf(Cells);
        Group = Pref;
        GroupSum += Amount;
        Total += Amount;
      }
      const QString Sum[5] = {Group + QStringLiteral(" 計"), {}, {}, {}, QString::number(GroupSum)};
      RowOf(Sum);
      const QString Grand[5] = {QStringLiteral("総計"), {}, {}, {}, QString::number(Total)};
      RowOf(Grand);
      P.end();
    }
    QSqlDatabase::removeDatabase(Conn);
  }
  State.counters["pages"] = Pages;
  State.counters["rows/s"] =
      benchmark::Counter(double(Rows), benchmark::Counter::kIsIterationInvariantRate);
  State.counters["peak_rss_MiB"] = double(PeakRssKiB()) / 1024.0;
  State.counters["pdf_KiB/page"] = double(QFileInfo(Pdf).size()) / 1024.0 / Pages;
}
BENCHMARK(BM_QPainterOnQPdfWriter)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return vz::bench::NoPrinterMain(argc, argv); }

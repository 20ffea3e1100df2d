// The list report over a generated customer table: 10,000 and 100,000 rows of
// Japanese company names and addresses in a real SQLite file, grouped by the
// 47 prefectures with a summed amount and a grand total, on A4 with 40 rows
// a page. MakePages alone: rows a second, bytes per recorded page and the
// peak memory; and MakePages with every page written to one PDF through the
// component's export. The peak is the process's resident high-water mark,
// reset before each benchmark (its baseline holds the program and Qt).
//
// Runs without a printer (the pages are recorded against the screen, the
// paper comes from a stored A4 record), so the figures do not depend on the
// machine's print system.
#include "NoPrinterMain.h"
#include "support/StoredPaper.h"
#include "data/Tables.h"
#include "list_report/vzQueryPrev.h"
#include "text/Fonts.h"

#include <QApplication>
#include <QFileInfo>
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

}  // namespace

int main(int argc, char** argv) { return vz::bench::NoPrinterMain(argc, argv); }

// Label sheets and postcards over generated SQLite tables of Japanese
// addresses, drawn sheet by sheet and written to one PDF:
//   - 10,000 address labels on A4 sheets of 2 x 6,
//   - 10,000 and 100,000 postcards: postal-code boxes with their digits, a
//     vertical address, the name followed by "様",
//   - 10,000 postcards as above with a 40 mm PNG logo from a file
//     (StretchDrawImage), drawn on every card.
// The 100,000 postcards also with 1, 2, 4, 8 and every core's threads for
// the export (0 is every core: the default). Reports time per run, sheets per second, and the peak resident memory of
// the process (which must stay flat in the number of records).
//
// Runs without a printer: the paper comes from the system's default (A4) or,
// for postcards, from the designed paper size.
#include "data/Tables.h"
#include "graphics/PdfDocument.h"
#include "labels/vzTackPrev.h"
#include "NoPrinterMain.h"
#include "PhotoFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

using namespace vz;

const char16_t* const kPrefectures[] = {
    u"北海道", u"青森県", u"岩手県", u"宮城県", u"秋田県", u"山形県",   u"福島県", u"茨城県",
    u"栃木県", u"群馬県", u"埼玉県", u"千葉県", u"東京都", u"神奈川県", u"新潟県", u"富山県",
    u"石川県", u"福井県", u"山梨県", u"長野県", u"岐阜県", u"静岡県",   u"愛知県", u"三重県",
    u"滋賀県", u"京都府", u"大阪府", u"兵庫県", u"奈良県", u"和歌山県", u"鳥取県", u"島根県",
    u"岡山県", u"広島県", u"山口県", u"徳島県", u"香川県", u"愛媛県",   u"高知県", u"福岡県",
    u"佐賀県", u"長崎県", u"熊本県", u"大分県", u"宮崎県", u"鹿児島県", u"沖縄県"};
const char16_t* const kTowns[] = {u"中央区本町", u"緑ヶ丘", u"桜台", u"港町",
                                  u"東山",       u"西新町", u"北野"};
const char16_t* const kNames[] = {u"山田商事株式会社",   u"有限会社佐藤工務店", u"鈴木太郎",
                                  u"株式会社高橋製作所", u"田中花子",           u"伊藤電機株式会社",
                                  u"渡辺一郎",           u"中村食品有限会社"};

// A SQLite file with Rows addresses, registered under the alias LABELBENCH.
QString MakeTable(const QTemporaryDir& Dir, int Rows) {
  const QString Path = Dir.filePath(QStringLiteral("addr%1.sqlite").arg(Rows));
  const QString Conn = QStringLiteral("labels.bench.%1").arg(Rows);
  {
    QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Conn);
    Db.setDatabaseName(Path);
    Db.open();
    QSqlQuery Q(Db);
    Q.exec(QStringLiteral(
        "CREATE TABLE addr (id INTEGER PRIMARY KEY, name TEXT, zip TEXT, address TEXT)"));
    Db.transaction();
    Q.prepare(QStringLiteral("INSERT INTO addr (id, name, zip, address) VALUES (?, ?, ?, ?)"));
    for (int I = 0; I < Rows; ++I) {
      Q.addBindValue(I + 1);
      Q.addBindValue(QString::fromUtf16(kNames[I % 8]));
      Q.addBindValue(QStringLiteral("%1-%2")
                         .arg(100 + I % 900, 3, 10, QLatin1Char('0'))
                         .arg(I % 10000, 4, 10, QLatin1Char('0')));
      Q.addBindValue(
          QString::fromUtf16(kPrefectures[I % 47]) + QString::fromUtf16(kTowns[I % 7]) +
          QStringLiteral("%1丁目%2番%3号").arg(1 + I % 9).arg(1 + I % 30).arg(1 + I % 20));
      Q.exec();
    }
    Db.commit();
  }
  QSqlDatabase::removeDatabase(Conn);
  const QString Alias = QStringLiteral("LABELBENCH%1").arg(Rows);
  Session()->AddAlias(Alias, QStringLiteral("QSQLITE"), {{QStringLiteral("DatabaseName"), Path}});
  return Alias;
}

long PeakKiB() {
  rusage U{};
  getrusage(RUSAGE_SELF, &U);
  return U.ru_maxrss;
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

void Run(benchmark::State& State, int Rows, bool Postcards, bool Logo = false, int Threads = 0) {
  static QTemporaryDir Dir;
  const QString Alias = MakeTable(Dir, Rows);
  TQuery Query(nullptr);
  Query.SetDatabaseName(Alias);
  Query.SetSQL(QStringLiteral("select name, zip, address from addr order by id"));
  TvzTackPrev P(nullptr);
  P.SetDataSet(&Query);
  P.SetExportThreads(Threads);
  if (Postcards) {
    P.DesignedPaperSize(1000, 1480);
    P.SetSealType(stNoCut);
    AddField(P, "ZipOut", "zip", -78, 0, 0, 0, 0);
    AddField(P, "TextRectJustTate", "address", -53, 780, 880, 260, 1200);
    AddField(P, "TextRectJustTate", "name", -70, 450, 560, 300, 1100, QStringLiteral("%　様"));
    if (Logo) {
      const QString Photo = bench::PhotoFile(Dir.filePath(QStringLiteral("logo.png")));
      AddField(P, "StretchDrawImage", "", 0, 80, 480, 1000, 1400)->SetImageFile(Photo);
    }
  } else {
    AddField(P, "TextOutLT", "zip", -35, 40, 0, 30, 0, QStringLiteral("〒%"));
    AddField(P, "TextRectLT", "address", -35, 40, 800, 90, 200);
    AddField(P, "TextRectLC", "name", -45, 40, 800, 220, 380, QStringLiteral("%　様"));
  }
  const QString Out = Dir.filePath(QStringLiteral("out.pdf"));
  int Sheets = 0;
  for (auto _ : State) {
    P.MakePages();
    Sheets = P.PageCount();
    if (!P.ExportPdf(Out)) State.SkipWithError("export cancelled");
  }
  State.counters["records"] = Rows;
  State.counters["sheets"] = Sheets;
  State.counters["sheets/s"] =
      benchmark::Counter(double(Sheets), benchmark::Counter::kIsIterationInvariantRate);
  State.counters["peak_MiB"] = double(PeakKiB()) / 1024.0;
  State.counters["pdf_KiB"] = double(QFileInfo(Out).size()) / 1024.0;
  State.counters["threads"] = TPdfDocument::ThreadsFor(Threads);
}

void BM_Labels10k(benchmark::State& S) { Run(S, 10000, false); }
void BM_Postcards10k(benchmark::State& S) { Run(S, 10000, true); }
void BM_Postcards100k(benchmark::State& S) { Run(S, 100000, true); }
void BM_PostcardsWithLogo10k(benchmark::State& S) { Run(S, 10000, true, true); }
void BM_Postcards100kThreads(benchmark::State& S) { Run(S, 100000, true, false, int(S.range(0))); }

BENCHMARK(BM_Labels10k)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Postcards10k)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Postcards100k)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PostcardsWithLogo10k)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Postcards100kThreads)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return vz::bench::NoPrinterMain(argc, argv); }

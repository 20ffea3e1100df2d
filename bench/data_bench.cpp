// Walking a large table: with Next record by record, and with MoveBy(12) jumps
// as the label sheets do. Besides the time, each run reports the heap held by
// the walk per row visited (malloc's bytes in use at the end of the walk, less
// those before the dataset was opened) and the dataset's own row buffers.

#include "data/Tables.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <memory>

namespace {

constexpr int kRows = 100000;

// A customer-like table of kRows rows in a temporary SQLite file, made once.
const QString& BenchAlias() {
  static const QString alias = [] {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.sqlite"));
    {
      QSqlDatabase db =
          QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench.make"));
      db.setDatabaseName(path);
      db.open();
      QSqlQuery q(db);
      q.exec(QStringLiteral(
          "CREATE TABLE customer (CustNo REAL PRIMARY KEY, Company VARCHAR(30), "
          "Addr1 VARCHAR(30), Zip VARCHAR(10), Phone VARCHAR(15), Country VARCHAR(20))"));
      db.transaction();
      q.prepare(QStringLiteral("INSERT INTO customer VALUES (?, ?, ?, ?, ?, ?)"));
      for (int i = 0; i < kRows; ++i) {
        q.addBindValue(double(1000 + i));
        q.addBindValue(QStringLiteral("株式会社サンプル商事 第%1営業所").arg(i));
        q.addBindValue(QStringLiteral("東京都千代田区丸の内%1丁目").arg(i % 9 + 1));
        q.addBindValue(QStringLiteral("100-%1").arg(i % 10000, 4, 10, QLatin1Char('0')));
        q.addBindValue(QStringLiteral("03-3201-%1").arg(i % 10000, 4, 10, QLatin1Char('0')));
        q.addBindValue(i % 7 ? QStringLiteral("日本") : QStringLiteral("米国"));
        q.exec();
      }
      db.commit();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench.make"));
    vz::Session()->AddAlias(QStringLiteral("BENCH"), QStringLiteral("QSQLITE"),
                            {{QStringLiteral("DatabaseName"), path},
                             {QStringLiteral("ReadOnly"), QStringLiteral("1")}});
    return QStringLiteral("BENCH");
  }();
  return alias;
}

size_t HeapInUse() { return mallinfo2().uordblks; }

void Walk(benchmark::State& State, int Step) {
  const QString alias = BenchAlias();
  int64_t visited = 0;
  double held = 0, heldPerRow = 0, bufferedPerRow = 0;
  for (auto _ : State) {
    const size_t before = HeapInUse();
    auto t = std::make_unique<vz::TTable>(nullptr);
    t->SetDatabaseName(alias);
    t->SetTableName(QStringLiteral("customer"));
    t->Open();
    vz::TField* company = t->FieldByName(QStringLiteral("Company"));
    int64_t rows = 0;
    qsizetype chars = 0;
    while (!t->Eof()) {
      chars += company->DisplayText().size();
      ++rows;
      if (Step == 1) t->Next();
      else t->MoveBy(Step);
    }
    benchmark::DoNotOptimize(chars);
    const size_t after = HeapInUse();
    held = double(after > before ? after - before : 0);
    heldPerRow = held / double(rows);
    bufferedPerRow = double(t->BufferedBytes()) / double(rows);
    visited += rows;
  }
  State.SetItemsProcessed(visited);
  State.counters["rows_visited"] = double(visited) / double(State.iterations());
  State.counters["heap_bytes_held"] = held;  // includes SQLite's bounded page cache
  State.counters["heap_bytes_per_row"] = heldPerRow;
  State.counters["buffer_bytes_per_row"] = bufferedPerRow;
}

void BM_WalkNext(benchmark::State& State) { Walk(State, 1); }
void BM_WalkMoveBy12(benchmark::State& State) { Walk(State, 12); }

BENCHMARK(BM_WalkNext)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkMoveBy12)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

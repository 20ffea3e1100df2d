// The vzreport program run as an operator runs it: over a real SQLite file,
// CSV files in each encoding and the private PostgreSQL server, its PDF files
// read back by poppler. Shards joined are the one-shot report page for page.
#include "ReportTestUtil.h"

#include "PgServer.h"
#include "core/Encoding.h"
#include "support/CupsServer.h"
#include "support/PdfArchive.h"
#include "support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <csignal>
#include <gtest/gtest.h>

using namespace vz::test;

namespace {

constexpr int kRows = 3000;

class ReportTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    gDir = new QTemporaryDir();
    MakeOrdersDb(Db(), kRows);
  }
  static void TearDownTestSuite() {
    delete gDir;
    gDir = nullptr;
  }
  static QString Db() { return gDir->filePath(QStringLiteral("orders.sqlite")); }
  static QString Path(const QString& Name) { return gDir->filePath(Name); }
  static QJsonObject Json(const TRun& R) {
    return QJsonDocument::fromJson(R.Out.toUtf8()).object();
  }
  static void WriteFile(const QString& Name, const QByteArray& Bytes) {
    QFile F(Path(Name));
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Bytes);
  }
  static QTemporaryDir* gDir;
};
QTemporaryDir* ReportTest::gDir = nullptr;

std::string Show(const TRun& R) {
  return QStringLiteral("exit %1\nstdout: %2\nstderr: %3")
      .arg(R.Code)
      .arg(R.Out, R.Err)
      .toStdString();
}

// ---- Shards --------------------------------------------------------------------------

struct ShardCase {
  const char* Component;
  int Shards;
};

class ShardTest : public ReportTest, public ::testing::WithParamInterface<ShardCase> {};

TEST_P(ShardTest, JoinedShardsAreTheOneShotReportPageForPage) {
  const ShardCase C = GetParam();
  const QString Name = QString::fromLatin1(C.Component);
  const QString Whole = Path(Name + QStringLiteral("-whole.pdf"));
  const TRun One = RunReport(
      {"render", OrdersForm(), "--component", Name, "--data", Db(), "-o", Whole, "--json"});
  ASSERT_EQ(One.Code, 0) << Show(One);
  const QJsonObject OneJ = Json(One);
  const int Pages = OneJ["pages"].toInt();
  ASSERT_GT(Pages, C.Shards);
  EXPECT_EQ(OneJ["records"].toInt(), kRows);

  QStringList Parts;
  int Records = 0, Next = 1;
  double Sum = 0;
  for (int I = 0; I < C.Shards; ++I) {
    const QString Part = Path(QStringLiteral("%1-part-{shard}.pdf").arg(Name));
    const TRun R =
        RunReport({"render", OrdersForm(), "--component", Name, "--data", Db(), "-o", Part,
                   "--shard", QStringLiteral("%1/%2").arg(I).arg(C.Shards), "--json"});
    ASSERT_EQ(R.Code, 0) << Show(R);
    const QJsonObject J = Json(R);
    EXPECT_EQ(J["first_page"].toInt(), Next) << "shards are contiguous";
    Next = J["last_page"].toInt() + 1;
    EXPECT_EQ(J["document_pages"].toInt(), Pages);
    Records += J["records"].toInt();
    Sum += J["sums"].toObject()["Amount"].toDouble();
    Parts << J["output"].toString();
    EXPECT_TRUE(QFileInfo(Parts.last()).fileName().endsWith(QStringLiteral("-%1.pdf").arg(I)));
    EXPECT_EQ(PdfPages(Parts.last()), J["pages"].toInt());
  }
  EXPECT_EQ(Next, Pages + 1);
  EXPECT_EQ(Records, kRows);
  EXPECT_DOUBLE_EQ(Sum, OneJ["sums"].toObject()["Amount"].toDouble());

  const QString Joined = Path(Name + QStringLiteral("-joined.pdf"));
  QStringList MergeArgs{"merge"};
  MergeArgs << Parts << "-o" << Joined << "--json";
  const TRun M = RunReport(MergeArgs);
  ASSERT_EQ(M.Code, 0) << Show(M);
  EXPECT_EQ(Json(M)["pages"].toInt(), Pages);

  // A strict reader finds nothing wrong with the joined file.
  QProcess Check;
  Check.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), Joined});
  ASSERT_TRUE(Check.waitForFinished(120000));
  EXPECT_EQ(Check.exitCode(), 0) << Check.readAllStandardOutput().toStdString();

  const std::vector<QString> A = PageTexts(Whole), B = PageTexts(Joined);
  ASSERT_EQ(int(A.size()), Pages);
  ASSERT_EQ(A.size(), B.size());
  for (size_t P = 0; P < A.size(); ++P) ASSERT_EQ(A[P], B[P]) << "page " << P + 1;
  // Pixels of the first and last page and of the pages on each side of the
  // first shard boundary.
  const int Boundary = Pages / C.Shards;
  for (int P : {1, Boundary, Boundary + 1, Pages}) {
    const QByteArray PA = PagePixels(Whole, P), PB = PagePixels(Joined, P);
    ASSERT_GT(PA.size(), 1000);
    EXPECT_EQ(PA, PB) << "page " << P;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Components, ShardTest,
    ::testing::Values(ShardCase{"OrdersList", 4}, ShardCase{"AddressLabels", 4},
                      ShardCase{"OffsetLabels", 3}, ShardCase{"OrdersList", 3}),
    [](const auto& Info) {
      return std::string(Info.param.Component) + "_" + std::to_string(Info.param.Shards);
    });

TEST_F(ReportTest, ListShardsFromAPagePlanAreTheOneShotReport) {
  const QString Plan = Path("orders.plan.json");
  const TRun P = RunReport(
      {"plan", OrdersForm(), "--component", "OrdersList", "--data", Db(), "-o", Plan, "--json"});
  ASSERT_EQ(P.Code, 0) << Show(P);
  const int Pages = Json(P)["document_pages"].toInt();
  EXPECT_EQ(Json(P)["records"].toInt(), kRows);
  QStringList Parts{"merge"};
  int Records = 0;
  for (int I = 0; I < 4; ++I) {
    const TRun R = RunReport({"render", OrdersForm(), "--component", "OrdersList", "--data", Db(),
                              "--shard", QStringLiteral("%1/4").arg(I), "--plan", Plan, "-o",
                              Path(QStringLiteral("planned-%1.pdf").arg(I)), "--json"});
    ASSERT_EQ(R.Code, 0) << Show(R);
    EXPECT_EQ(Json(R)["document_pages"].toInt(), Pages);
    EXPECT_FALSE(Json(R)["timings"].toObject().contains("count_pages"))
        << "the plan has the page count";
    Records += Json(R)["records"].toInt();
    Parts << Path(QStringLiteral("planned-%1.pdf").arg(I));
  }
  EXPECT_EQ(Records, kRows);
  Parts << "-o" << Path("planned.pdf");
  ASSERT_EQ(RunReport(Parts).Code, 0);
  const QString Whole = Path("planned-whole.pdf");
  ASSERT_EQ(
      RunReport({"render", OrdersForm(), "--component", "OrdersList", "--data", Db(), "-o", Whole})
          .Code,
      0);
  EXPECT_EQ(PageTexts(Path("planned.pdf")), PageTexts(Whole));
  EXPECT_EQ(PagePixels(Path("planned.pdf"), Pages / 2 + 1), PagePixels(Whole, Pages / 2 + 1));

  // A plan of other data, a plan of labels, a plan without a shard.
  MakeOrdersDb(Path("other.sqlite"), 100);
  const TRun Other =
      RunReport({"render", OrdersForm(), "--component", "OrdersList", "--data",
                 Path("other.sqlite"), "--shard", "1/4", "--plan", Plan, "-o", Path("no.pdf")});
  EXPECT_EQ(Other.Code, 1) << Show(Other);
  EXPECT_TRUE(Other.Err.contains("orders.plan.json")) << Show(Other);
  const TRun Labels = RunReport(
      {"plan", OrdersForm(), "--component", "AddressLabels", "--data", Db(), "-o", Path("l.json")});
  EXPECT_EQ(Labels.Code, 1) << Show(Labels);
  const TRun NoShard = RunReport({"render", OrdersForm(), "--component", "OrdersList", "--data",
                                  Db(), "--plan", Plan, "-o", Path("no.pdf")});
  EXPECT_EQ(NoShard.Code, 2) << Show(NoShard);
  EXPECT_FALSE(QFileInfo::exists(Path("no.pdf")));
  EXPECT_FALSE(QFileInfo::exists(Path("l.json")));
}

TEST_F(ReportTest, MergeJoinsPartsOfAnyStructure) {
  // Shards as the export writes them, one of them rewritten with object
  // streams (as other tools write PDF files), and a part that is cut short.
  QStringList Parts;
  for (int I = 0; I < 3; ++I) {
    Parts << Path(QStringLiteral("any-%1.pdf").arg(I));
    const TRun R = RunReport({"render", OrdersForm(), "--component", "OrdersList", "--data", Db(),
                              "-o", Parts.last(), "--shard", QStringLiteral("%1/3").arg(I)});
    ASSERT_EQ(R.Code, 0) << Show(R);
  }
  const QString Whole = Path("any-whole.pdf");
  ASSERT_EQ(
      RunReport({"render", OrdersForm(), "--component", "OrdersList", "--data", Db(), "-o", Whole})
          .Code,
      0);
  const QString Streams = Path("any-1-objstm.pdf");
  ASSERT_EQ(QProcess::execute(QStringLiteral("qpdf"),
                              {QStringLiteral("--object-streams=generate"), Parts[1], Streams}),
            0);
  const QString Joined = Path("any-joined.pdf");
  const TRun M = RunReport({"merge", Parts[0], Streams, Parts[2], "-o", Joined, "--json"});
  ASSERT_EQ(M.Code, 0) << Show(M);
  EXPECT_EQ(PageTexts(Joined), PageTexts(Whole));
  EXPECT_EQ(PagePixels(Joined, 2), PagePixels(Whole, 2));

  QFile In(Parts[2]);
  ASSERT_TRUE(In.open(QIODevice::ReadOnly));
  WriteFile("any-cut.pdf", In.readAll().left(int(In.size() / 2)));
  const TRun Cut = RunReport({"merge", Parts[0], Path("any-cut.pdf"), "-o", Path("any-bad.pdf")});
  EXPECT_EQ(Cut.Code, 1) << Show(Cut);
  EXPECT_TRUE(Cut.Err.contains("any-cut.pdf")) << Show(Cut);
  EXPECT_FALSE(QFileInfo::exists(Path("any-bad.pdf")));
}

TEST_F(ReportTest, PagesAndShardsFromTheClusterEnvironment) {
  struct Case {
    QStringList Args, Env;
    int First, Last;
  };
  // OrdersList has 70 pages over 3000 rows; see the first run.
  const TRun All = RunReport({"render", OrdersForm(), "--component", "OrdersList", "--data", Db(),
                              "-o", Path("env-all.pdf"), "--json"});
  ASSERT_EQ(All.Code, 0) << Show(All);
  const int N = Json(All)["pages"].toInt();
  const Case Cases[] = {
      {{"--pages", "3-5"}, {}, 3, 5},
      {{"--pages", "7"}, {}, 7, 7},
      {{"--pages", "5-"}, {}, 5, N},
      {{"--pages", "-2"}, {}, 1, 2},
      {{"--shard", "auto"},
       {"SLURM_ARRAY_TASK_ID=2", "SLURM_ARRAY_TASK_COUNT=4"},
       N / 2 + 1,
       3 * N / 4},
      {{"--shard", "auto"},
       {"SLURM_ARRAY_TASK_ID=5", "SLURM_ARRAY_TASK_MIN=4", "SLURM_ARRAY_TASK_MAX=7"},
       N / 4 + 1,
       N / 2},
      {{"--shard", "auto", "--shards", "3"}, {"JOB_COMPLETION_INDEX=0"}, 1, N / 3},
  };
  for (const Case& C : Cases) {
    QStringList Args{"render", OrdersForm(), "--component",   "OrdersList", "--data",
                     Db(),     "-o",         Path("env.pdf"), "--json"};
    Args << C.Args;
    const TRun R = RunReport(Args, C.Env);
    ASSERT_EQ(R.Code, 0) << C.Args.join(' ').toStdString() << "\n" << Show(R);
    EXPECT_EQ(Json(R)["first_page"].toInt(), C.First) << C.Args.join(' ').toStdString();
    EXPECT_EQ(Json(R)["last_page"].toInt(), C.Last) << C.Args.join(' ').toStdString();
    EXPECT_EQ(PdfPages(Path("env.pdf")), C.Last - C.First + 1);
  }
  // More shards than pages: the empty shards write nothing and succeed.
  const TRun Empty =
      RunReport({"render", OrdersForm(), "--component", "OrdersList", "--data", Db(), "-o",
                 Path("empty.pdf"), "--shard", QStringLiteral("0/%1").arg(N + 1), "--json"});
  EXPECT_EQ(Empty.Code, 0) << Show(Empty);
  EXPECT_EQ(Json(Empty)["pages"].toInt(), 0);
  EXPECT_FALSE(QFileInfo::exists(Path("empty.pdf")));
}

// ---- Data sources ---------------------------------------------------------------------

TEST_F(ReportTest, CsvInEveryEncodingGivesTheSameReportAsTheDatabase) {
  const QString Ref = Path("csv-ref.pdf");
  ASSERT_EQ(
      RunReport({"render", OrdersForm(), "--component", "OrdersList", "--data", Db(), "-o", Ref})
          .Code,
      0);
  const std::vector<QString> Expected = PageTexts(Ref);
  const QByteArray Utf8 = OrdersCsv(kRows);
  const QString Text = QString::fromUtf8(Utf8);
  struct Case {
    const char* File;
    QByteArray Bytes;
    QStringList Extra;
  };
  const Case Cases[] = {
      {"orders-utf8.csv", Utf8, {}},
      {"orders-bom.csv", vz::EncodeText(Text, vz::TTextEncoding::UTF8BOM), {}},
      {"orders-cp932.csv", vz::EncodeText(Text, vz::TTextEncoding::CP932), {}},
      {"orders-forced.csv",
       vz::EncodeText(Text, vz::TTextEncoding::CP932),
       {"--csv-encoding", "cp932"}},
      // Only ASCII in the first rows, CP932 further on: decided over the whole file.
      {"orders-late.txt",
       "Region,Customer,Id,Amount,Zip\n" +
           vz::EncodeText(Text.section(u'\n', 1), vz::TTextEncoding::CP932),
       {}},
  };
  for (const Case& C : Cases) {
    WriteFile(C.File, C.Bytes);
    const QString Out = Path(QStringLiteral("%1.pdf").arg(C.File));
    QStringList Args{"render",     OrdersForm(), "--component", "OrdersList", "--data",
                     Path(C.File), "-o",         Out,           "--json"};
    Args << C.Extra;
    const TRun R = RunReport(Args);
    ASSERT_EQ(R.Code, 0) << C.File << "\n" << Show(R);
    EXPECT_EQ(Json(R)["records"].toInt(), kRows) << C.File;
    EXPECT_EQ(PageTexts(Out), Expected) << C.File;
  }
}

TEST_F(ReportTest, LabelShardsOverCsvMoveOnToTheirFirstRecord) {
  // A CSV file is read front to back: a shard passes over the records of the
  // sheets before its own; a query gets them counted and skipped by the
  // database. Both give the sheets of the one-shot run.
  WriteFile("labels.csv", OrdersCsv(kRows));
  for (const QString& Data : {Path("labels.csv"), Db()}) {
    const QString Whole = Path("labels-whole.pdf");
    ASSERT_EQ(RunReport({"render", OrdersForm(), "--component", "OffsetLabels", "--data", Data,
                         "-o", Whole})
                  .Code,
              0);
    const std::vector<QString> All = PageTexts(Whole);
    for (const char* Shard : {"1/3", "2/3"}) {
      const TRun R = RunReport({"render", OrdersForm(), "--component", "OffsetLabels", "--data",
                                Data, "-o", Path("labels-part.pdf"), "--shard", Shard, "--json"});
      ASSERT_EQ(R.Code, 0) << Show(R);
      const QJsonObject J = Json(R);
      EXPECT_EQ(J["document_pages"].toInt(), int(All.size()));
      const std::vector<QString> Part = PageTexts(Path("labels-part.pdf"));
      ASSERT_EQ(int(Part.size()), J["last_page"].toInt() - J["first_page"].toInt() + 1);
      for (size_t I = 0; I < Part.size(); ++I)
        EXPECT_EQ(Part[I], All[size_t(J["first_page"].toInt() - 1) + I])
            << Data.toStdString() << " " << Shard;
    }
  }
}

TEST_F(ReportTest, PostgreSqlWithThePasswordLeftToTheClientLibrary) {
  VZ_REQUIRE_PG();
  PgServer& Pg = SharedPgServer();
  {
    QSqlDatabase Db =
        QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("report-pg"));
    Db.setHostName(Pg.SocketDir());
    Db.setPort(Pg.Port());
    Db.setUserName(PgServer::User());
    Db.setDatabaseName(PgServer::Database());
    ASSERT_TRUE(Db.open()) << Db.lastError().text().toStdString();
    QSqlQuery Q(Db);
    Q.exec(QStringLiteral("drop table if exists orders"));
    ASSERT_TRUE(
        Q.exec(QStringLiteral("create table orders (Id integer primary key, Region text, "
                              "Customer text, Amount integer, Zip text)")));
    Db.transaction();
    for (int I = 1; I <= 500; ++I) {
      const TOrder O = Order(I);
      Q.prepare(QStringLiteral("insert into orders values (?, ?, ?, ?, ?)"));
      Q.addBindValue(O.Id);
      Q.addBindValue(O.Region);
      Q.addBindValue(O.Customer);
      Q.addBindValue(O.Amount);
      Q.addBindValue(O.Zip);
      ASSERT_TRUE(Q.exec()) << Q.lastError().text().toStdString();
    }
    Db.commit();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("report-pg"));
  const QString Sql = QStringLiteral(
      "select Region, Customer, Id, Amount, Zip from orders where Id <= 500 "
      "order by Region collate \"C\", Id");
  const QString Url = QStringLiteral("postgresql://%1@/%2?host=%3&port=%4")
                          .arg(PgServer::User(), PgServer::Database(), Pg.SocketDir())
                          .arg(Pg.Port());
  const TRun R = RunReport({"render", OrdersForm(), "--component", "OrdersList", "--data", Url,
                            "--sql", Sql, "-o", Path("pg.pdf"), "--json"});
  ASSERT_EQ(R.Code, 0) << Show(R);
  const TRun S = RunReport(
      {"render", OrdersForm(), "--component", "OrdersList", "--data", Db(), "--sql",
       "select Region, Customer, Id, Amount, Zip from orders where Id <= 500 order by Region, Id",
       "-o", Path("pg-sqlite.pdf")});
  ASSERT_EQ(S.Code, 0) << Show(S);
  EXPECT_EQ(PageTexts(Path("pg.pdf")), PageTexts(Path("pg-sqlite.pdf")));

  // A password in the address is refused before anything connects, and is
  // not repeated in the message.
  const TRun P = RunReport({"render", OrdersForm(), "--component", "OrdersList", "--data",
                            "postgresql://vz:s3cret-pw@localhost/postgres", "-o", Path("pw.pdf")});
  EXPECT_EQ(P.Code, 2) << Show(P);
  EXPECT_TRUE(P.Err.contains("PGPASSWORD")) << Show(P);
  EXPECT_FALSE(P.Err.contains("s3cret-pw"));
}

// ---- Bad input --------------------------------------------------------------------------

// --pdfa writes shards as archival files, and the joined file is one too.
TEST_F(ReportTest, ArchivalShardsJoinIntoAnArchivalFile) {
  VZ_REQUIRE_PDFA_VALIDATOR();
  QStringList Parts;
  for (int I = 0; I < 2; ++I) {
    const QString Part = Path(QStringLiteral("archival-%1.pdf").arg(I));
    const TRun R =
        RunReport({"render", OrdersForm(), "--component", "OrdersList", "--data", Db(), "--shard",
                   QStringLiteral("%1/2").arg(I), "--pdfa", "1b", "-o", Part});
    ASSERT_EQ(R.Code, 0) << Show(R);
    EXPECT_TRUE(vz::test::ArchivalStructure(Part, 1, 'B'));
    Parts << Part;
  }
  EXPECT_TRUE(vz::test::ValidPdfA1b(Parts[0]));
  const QString Joined = Path("archival-joined.pdf");
  QStringList MergeArgs{"merge"};
  MergeArgs << Parts << "-o" << Joined;
  const TRun M = RunReport(MergeArgs);
  ASSERT_EQ(M.Code, 0) << Show(M);
  EXPECT_TRUE(vz::test::ValidPdfA1b(Joined));

  for (const QStringList& Bad : {QStringList{"--pdfa", "3x", "-o", Path("archival-bad.pdf")},
                                 QStringList{"--pdfa", "1b", "-p", "AnyPrinter"}}) {
    QStringList Args{"render", OrdersForm(), "--component", "OrdersList", "--data", Db()};
    const TRun R = RunReport(Args << Bad);
    EXPECT_EQ(R.Code, 2) << Show(R);
    EXPECT_TRUE(R.Err.contains(QStringLiteral("--pdfa"))) << Show(R);
  }
  EXPECT_FALSE(QFileInfo::exists(Path("archival-bad.pdf")));
}

// The export's threads change how fast the file comes, not what it holds.
TEST_F(ReportTest, TheFileIsTheSameForAnyNumberOfThreads) {
  QByteArray First;
  for (const char* Threads : {"1", "4", "0"}) {
    const QString Out = Path(QStringLiteral("threads-%1.pdf").arg(QLatin1String(Threads)));
    const TRun R = RunReport({"render", OrdersForm(), "--component", "OrdersList", "--data", Db(),
                              "-o", Out, "--threads", Threads});
    ASSERT_EQ(R.Code, 0) << Show(R);
    QFile F(Out);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    // The runs may fall into different seconds: the clock's fields aside.
    QByteArray Bytes = F.readAll();
    ASSERT_GT(Bytes.size(), 1000);
    static const QRegularExpression Stamp(
        QStringLiteral("\\(D:[0-9]{14}Z\\)|/ID \\[<[0-9A-Fa-f]*><[0-9A-Fa-f]*>\\]"));
    Bytes = QString::fromLatin1(Bytes).replace(Stamp, QStringLiteral("#")).toLatin1();
    if (First.isEmpty()) First = Bytes;
    else EXPECT_EQ(Bytes, First) << Threads << " threads";
  }
  const TRun Bad = RunReport({"render", OrdersForm(), "--component", "OrdersList", "--data", Db(),
                              "-o", Path("threads-bad.pdf"), "--threads", "-2"});
  EXPECT_EQ(Bad.Code, 2) << Show(Bad);
  EXPECT_TRUE(Bad.Err.contains(QStringLiteral("--threads"))) << Show(Bad);
  EXPECT_FALSE(QFileInfo::exists(Path("threads-bad.pdf")));
}

TEST_F(ReportTest, BadInputGetsOneClearLineAndLeavesNothingWritten) {
  QString Csv = QString::fromUtf8(OrdersCsv(20));
  QStringList Lines = Csv.split(QStringLiteral("\r\n"));
  QStringList Short = Lines, NotNumber = Lines;
  Short[5] = QStringLiteral("関東,\"x\",5");
  NotNumber[7] = QStringLiteral("関東,\"x\",7,twelve,100-0007");
  WriteFile("short.csv", Short.join(QStringLiteral("\r\n")).toUtf8());
  WriteFile("nan.csv", NotNumber.join(QStringLiteral("\r\n")).toUtf8());
  // Row 9 holds its customer in CP932 bytes.
  QByteArray Bad;
  for (int I = 0; I < Lines.size(); ++I) {
    QByteArray L = Lines[I].toUtf8();
    if (I == 9)
      L.replace(QStringLiteral("得意先").toUtf8(), vz::EncodeCp932(QStringLiteral("得意先")));
    Bad += L + "\r\n";
  }
  WriteFile("cp932-row.csv", Bad);
  WriteFile("nocolumn.csv", QByteArray("Region,Customer,Id,Zip\n関東,a,1,100-0001\n"));
  WriteFile("broken.dfm.txt",
            QByteArray("object F: TForm\n  object L: TvzQueryPrev\n    Columns = <\n"));
  WriteFile("old.pdf", QByteArray("the old file"));
  {
    const QString Conn = QStringLiteral("bad-amount");
    QSqlDatabase D = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Conn);
    D.setDatabaseName(Path("text-amount.sqlite"));
    ASSERT_TRUE(D.open());
    QSqlQuery Q(D);
    Q.exec(QStringLiteral(
        "create table orders (Id integer, Region text, Customer text, Amount, Zip text)"));
    Q.exec(QStringLiteral(
        "insert into orders values (1, '関東', 'a', 10, '1'), (2, '関東', 'b', 'ten', '2')"));
    D.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("bad-amount"));

  struct Case {
    QStringList Args;
    int Code;
    QStringList Says;  // every one appears in the message
  };
  const QString Out = Path("bad.pdf");
  const QString Form = OrdersForm();
  const Case Cases[] = {
      {{"render", Form, "--component", "Nothing", "--data", Db(), "-o", Out},
       1,
       {"Nothing", "OrdersList", "AddressLabels"}},
      {{"render", Path("missing.dfm"), "--component", "OrdersList", "--data", Db(), "-o", Out},
       1,
       {"missing.dfm"}},
      {{"render", Path("broken.dfm.txt"), "--data", Db(), "-o", Out}, 1, {"broken.dfm.txt"}},
      {{"render", Form, "--component", "OrdersList", "--data", Path("nocolumn.csv"), "-o", Out},
       1,
       {"nocolumn.csv", "Amount", "OrdersList"}},
      {{"render", Form, "--component", "OrdersList", "--data", Path("nan.csv"), "-o", Out},
       1,
       {"nan.csv", "row 7", "line 8", "Amount", "twelve"}},
      {{"render", Form, "--component", "OrdersList", "--data", Path("text-amount.sqlite"), "-o",
        Out},
       1,
       {"record 2", "Amount", "ten"}},
      {{"render", Form, "--component", "OrdersList", "--data", Path("short.csv"), "-o", Out},
       1,
       {"short.csv", "row 5", "3 fields", "5"}},
      {{"render", Form, "--component", "OrdersList", "--data", Path("cp932-row.csv"),
        "--csv-encoding", "utf-8", "-o", Out},
       1,
       {"cp932-row.csv", "row 9", "UTF-8", "Customer"}},
      {{"render", Form, "--component", "OrdersList", "--data", Db(), "--sql",
        "select nonsense from nowhere", "-o", Out},
       1,
       {"nowhere"}},
      {{"render", Form, "--component", "OrdersList", "--data",
        "postgresql://vz@127.0.0.1:1/postgres?connect_timeout=3", "-o", Out},
       1,
       {"127.0.0.1"}},
      {{"render", Form, "--component", "OrdersList", "--data", Path("nothing.sqlite"), "-o", Out},
       1,
       {"nothing.sqlite"}},
      {{"render", Form, "--component", "OrdersList", "--data", Db(), "-o",
        Path("no/such/folder/out.pdf")},
       1,
       {"no/such/folder/out.pdf"}},
      {{"render", Form, "--component", "OrdersList", "--data", Db(), "-p", "NoSuchPrinter"},
       1,
       {"NoSuchPrinter"}},
      // Usage.
      {{"render", Form, "--data", Db(), "-o", Out}, 2, {"--component", "OrdersList"}},
      {{"render", Form, "--component", "OrdersList", "-o", Out}, 2, {"--data"}},
      {{"render", Form, "--component", "OrdersList", "--data", Db()}, 2, {"-o"}},
      {{"render", Form, "--component", "OrdersList", "--data", Db(), "-o", Out, "--shard", "4/4"},
       2,
       {"--shard"}},
      {{"render", Form, "--component", "OrdersList", "--data", Db(), "-o", Out, "--pages", "5-2"},
       2,
       {"--pages"}},
      {{"render", Form, "--component", "OrdersList", "--data", Db(), "-o", Out, "--shard", "auto"},
       2,
       {"SLURM_ARRAY_TASK_ID"}},
      {{"render", Form, "--component", "OrdersList", "--data", Db(), "-o", Out, "--copies", "2"},
       2,
       {"-p"}},
      {{"render", Form, "--component", "OrdersList", "--data", Path("nan.csv"), "--table", "orders",
        "-o", Out},
       2,
       {"CSV"}},
      {{"render", Form, "--component", "OrdersList", "--data", Db(), "-o", Out, "--frobnicate"},
       2,
       {"--frobnicate"}},
      {{"frobnicate"}, 2, {"frobnicate"}},
      {{"merge", Path("nan.csv"), "-o", Out}, 1, {"nan.csv"}},
      {{"merge", Path("none.pdf"), "-o", Out}, 1, {"none.pdf"}},
      {{"merge", Path("old.pdf")}, 2, {"-o"}},
  };
  for (const Case& C : Cases) {
    const TRun R = RunReport(C.Args);
    const std::string What = C.Args.join(' ').toStdString();
    EXPECT_EQ(R.Code, C.Code) << What << "\n" << Show(R);
    const QString First = R.Err.section(u'\n', 0, 0);
    EXPECT_TRUE(First.startsWith(QLatin1String("vzreport: "))) << What << "\n" << Show(R);
    for (const QString& S : C.Says)
      EXPECT_TRUE(First.contains(S)) << What << ": '" << S.toStdString() << "' in\n" << Show(R);
    EXPECT_FALSE(QFileInfo::exists(Out)) << What;
  }
  // A failed run leaves an old file of the name as it was.
  const TRun R = RunReport({"render", Form, "--component", "OrdersList", "--data", Path("nan.csv"),
                            "-o", Path("old.pdf")});
  EXPECT_EQ(R.Code, 1);
  QFile Old(Path("old.pdf"));
  ASSERT_TRUE(Old.open(QIODevice::ReadOnly));
  EXPECT_EQ(Old.readAll(), QByteArray("the old file"));
  // Usage from --help alone.
  const TRun H = RunReport({"--help"});
  EXPECT_EQ(H.Code, 0);
  for (const char* Word :
       {"render", "info", "merge", "--shard", "--pages", "--data", "--csv-encoding", "--json"})
    EXPECT_TRUE(H.Out.contains(QLatin1String(Word))) << Word;
}

TEST_F(ReportTest, AFullDiskIsAFailedRunWithNoFileLeft) {
  SmallDisk Disk(64);
  if (!Disk.Mounted()) GTEST_SKIP() << Disk.Reason().toStdString();
  const TRun R = RunReport({"render", OrdersForm(), "--component", "OrdersList", "--data", Db(),
                            "-o", Disk.FilePath("orders.pdf")});
  EXPECT_EQ(R.Code, 1) << Show(R);
  EXPECT_TRUE(R.Err.contains("No space left on device")) << Show(R);
  EXPECT_EQ(QDir(Disk.Folder()).entryList(QDir::Files | QDir::Hidden).size(), 0);
  // Joining onto the full disk fails the same way.
  ASSERT_EQ(RunReport({"render", OrdersForm(), "--component", "OrdersList", "--data", Db(), "-o",
                       Path("part.pdf")})
                .Code,
            0);
  const TRun M =
      RunReport({"merge", Path("part.pdf"), Path("part.pdf"), "-o", Disk.FilePath("joined.pdf")});
  EXPECT_EQ(M.Code, 1) << Show(M);
  EXPECT_TRUE(M.Err.contains("No space left on device")) << Show(M);
  EXPECT_EQ(QDir(Disk.Folder()).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

TEST_F(ReportTest, InterruptedRunStopsCleanlyWithNoOutput) {
  const QString Big = Path("big.sqlite");
  MakeOrdersDb(Big, 40000);
  for (const char* Component : {"OrdersList", "AddressLabels"}) {
    const QString Out = Path(QStringLiteral("interrupted-%1.pdf").arg(Component));
    QProcess P;
    P.start(ReportProgram(), {"render", OrdersForm(), "--component", Component, "--data", Big, "-o",
                              Out, "--progress"});
    ASSERT_TRUE(P.waitForStarted());
    // The first progress line comes with the first records.
    QByteArray Err;
    while (!Err.contains("vzreport: ") && P.state() == QProcess::Running) {
      P.waitForReadyRead(100);
      Err += P.readAllStandardError();
    }
    ASSERT_EQ(P.state(), QProcess::Running) << Err.toStdString();
    ::kill(pid_t(P.processId()), SIGINT);
    ASSERT_TRUE(P.waitForFinished(60000));
    Err += P.readAllStandardError();
    EXPECT_EQ(P.exitCode(), 130) << Err.toStdString();
    EXPECT_TRUE(Err.contains("interrupted")) << Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Out));
    // No temporary file either.
    EXPECT_EQ(QDir(gDir->path())
                  .entryList({QStringLiteral("*interrupted*")}, QDir::Files | QDir::Hidden)
                  .size(),
              0);
  }
}

TEST_F(ReportTest, PrintsAShardOnThePrintServer) {
  VZ_REQUIRE_CUPS();
  CupsServer& Server = SharedCupsServer();
  const std::vector<int> Before = Server.AllJobs();
  const TRun R =
      RunReport({"render", OrdersForm(), "--component", "OrdersList", "--data", Db(), "-p",
                 QString::fromUtf8(CupsServer::kDuplexColor), "--copies", "2", "--duplex", "long",
                 "--paper", "A4", "--bin", "Lower Tray", "--pages", "2-4", "--json"});
  ASSERT_EQ(R.Code, 0) << Show(R);
  EXPECT_EQ(Json(R)["pages"].toInt(), 3);
  // The run followed its job to the end.
  EXPECT_GT(Json(R)["job"].toInt(), 0);
  EXPECT_TRUE(Json(R)["job_state"].toString().startsWith(QStringLiteral("印刷が完了しました")))
      << Show(R);
  std::vector<int> Jobs = Server.AllJobs();
  std::erase_if(
      Jobs, [&](int Id) { return std::find(Before.begin(), Before.end(), Id) != Before.end(); });
  ASSERT_EQ(Jobs.size(), 1u);
  ASSERT_TRUE(Server.WaitJob(Jobs[0]));
  const auto Attrs = Server.JobAttributes(Jobs[0]);
  EXPECT_EQ(Attrs.at(QStringLiteral("copies")).join(','), QStringLiteral("2"));
  EXPECT_EQ(Attrs.at(QStringLiteral("sides")).join(','), QStringLiteral("two-sided-long-edge"));
  const QString Printed = Server.JobOutputPath(Jobs[0]);
  ASSERT_FALSE(Printed.isEmpty());
  // The job holds the report's pages 2 to 4.
  const TRun Ref = RunReport({"render", OrdersForm(), "--component", "OrdersList", "--data", Db(),
                              "-o", Path("print-ref.pdf"), "--pages", "2-4"});
  ASSERT_EQ(Ref.Code, 0) << Show(Ref);
  const std::vector<QString> Want = PageTexts(Path("print-ref.pdf")), Got = PageTexts(Printed);
  ASSERT_EQ(Got.size(), 3u);
  for (size_t I = 0; I < Got.size(); ++I)
    EXPECT_EQ(Got[I].simplified(), Want[I].simplified()) << "page " << I + 2;
  // Choices the printer does not have are errors before anything prints.
  for (const QStringList& Bad : {QStringList{"--paper", "Tabloid"}, QStringList{"--bin", "Roof"}}) {
    QStringList Args{
        "render", OrdersForm(), "--component", "OrdersList",
        "--data", Db(),         "-p",          QString::fromUtf8(CupsServer::kDuplexColor)};
    Args << Bad;
    const TRun E = RunReport(Args);
    EXPECT_EQ(E.Code, 1) << Show(E);
    EXPECT_TRUE(E.Err.contains(Bad[1])) << Show(E);
  }
  EXPECT_EQ(Server.AllJobs().size(), Before.size() + 1);
}

// A print job that waits on someone (held here) ends the run with a status of
// its own, saying why.
TEST_F(ReportTest, APrintJobThatWaitsIsTold) {
  VZ_REQUIRE_CUPS();
  CupsServer& Server = SharedCupsServer();
  const QString Queue = QString::fromUtf8(CupsServer::kPdf);
  ASSERT_TRUE(Server.HoldNewJobs(Queue, true));
  const TRun R = RunReport({"render", OrdersForm(), "--component", "OrdersList", "--data", Db(),
                            "-p", Queue, "--pages", "1", "--follow", "10", "--json"});
  Server.HoldNewJobs(Queue, false);
  EXPECT_EQ(R.Code, 3) << Show(R);
  EXPECT_TRUE(R.Err.contains(QStringLiteral("保留"))) << Show(R);
  const int Job = Json(R)["job"].toInt();
  ASSERT_GT(Job, 0) << Show(R);
  EXPECT_TRUE(Server.CancelJob(Job));
}

TEST_F(ReportTest, InfoListsComponentsFieldsAndPaper) {
  const TRun R = RunReport({"info", DemoForm()});
  ASSERT_EQ(R.Code, 0) << Show(R);
  for (const char* Line : {"vzQueryPrev1: TvzQueryPrev", "vzTackPrev1: TvzTackPrev",
                           "table customer", "needs from the data: CustNo, Company, Addr1, Country",
                           "needs from the data: Zip, Addr1, Company", "1 x 1 labels of 940 x 1420",
                           "ﾊｶﾞｷ 100 x 148 mm"})
    EXPECT_TRUE(R.Out.contains(QString::fromUtf8(Line))) << Line << "\n" << Show(R);
  // The demo's postcards over the orders data, as the binary form of the demo's window.
  QProcess Conv;
  const TRun Cards = RunReport({"render", DemoForm(), "--component", "vzTackPrev1", "--data", Db(),
                                "-o", Path("cards.pdf"), "--pages", "2-3", "--json"});
  ASSERT_EQ(Cards.Code, 0) << Show(Cards);
  const std::vector<QString> T = PageTexts(Path("cards.pdf"));
  ASSERT_EQ(T.size(), 2u);
  EXPECT_TRUE(T[0].contains(QStringLiteral("得意先00002 株式会社"))) << T[0].toStdString();
  EXPECT_TRUE(T[1].contains(QStringLiteral("様"))) << T[1].toStdString();
}

}  // namespace

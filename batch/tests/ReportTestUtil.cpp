/*
 * Runs the report program as a child process, builds the data for it and examines PDF files with
 * command-line tools. Order derives each row from its number alone, so the SQLite file and the CSV
 * text hold the same orders without any stored data. A test builds its data first, then runs the
 * program, then reads the pages back.
 */
#include "ReportTestUtil.h"

#include "core/Encoding.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <gtest/gtest.h>

namespace vz::test {

QString ReportProgram() { return QStringLiteral(VZREPORT_PROGRAM); }
QString OrdersForm() {
  // The macro must be a string literal, since it is joined to the path at compile time.
  return QStringLiteral(VZ_SOURCE_DIR "/batch/tests/fixtures/orders.dfm.txt");
}
QString DemoForm() { return QStringLiteral(VZ_SOURCE_DIR "/demo/Unit1.dfm.txt"); }

TRun RunReport(const QStringList& Args, const QStringList& Env) {
  QProcess P;
  QProcessEnvironment E = QProcessEnvironment::systemEnvironment();
  for (const QString& V : Env) {
    // Split at the first '=', so a value may itself contain one: "A=b=c" sets A to "b=c".
    const qsizetype Eq = V.indexOf(u'=');
    E.insert(V.left(Eq), V.mid(Eq + 1));
  }
  P.setProcessEnvironment(E);
  P.start(ReportProgram(), Args);
  TRun R;
  // On a timeout the child is killed and waited for before P goes away; Code keeps its initial -1.
  if (!P.waitForStarted(20000) || !P.waitForFinished(300000)) {
    P.kill();
    P.waitForFinished();
    R.Err = QStringLiteral("vzreport did not finish");
    return R;
  }
  // A crash also gives -1, as its exit code would mean nothing.
  R.Code = P.exitStatus() == QProcess::NormalExit ? P.exitCode() : -1;
  R.Out = QString::fromUtf8(P.readAllStandardOutput());
  R.Err = QString::fromUtf8(P.readAllStandardError());
  return R;
}

TOrder Order(int I) {
  static const char* const Regions[] = {"北海道", "東北", "関東", "中部", "近畿", "九州"};
  TOrder O;
  O.Id = I;
  O.Region = QString::fromUtf8(Regions[(I * 7) % 6]);
  O.Customer = QStringLiteral("得意先%1 株式会社").arg(I, 5, 10, QChar(u'0'));
  O.Zip = QStringLiteral("%1-%2").arg(100 + I % 900).arg(I % 10000, 4, 10, QChar(u'0'));
  O.Amount = (I * 37) % 1000 + 1;
  return O;
}

// ASSERT_TRUE returns from the function on failure, which is why it returns void.
void MakeOrdersDb(const QString& Path, int Rows) {
  QFile::remove(Path);
  const QString Conn = QStringLiteral("make-orders-%1").arg(Path);
  {
    // The handle and the queries live in this block because removeDatabase needs them gone first.
    QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Conn);
    Db.setDatabaseName(Path);
    ASSERT_TRUE(Db.open()) << Db.lastError().text().toStdString();
    QSqlQuery Q(Db);
    ASSERT_TRUE(
        Q.exec(QStringLiteral("create table orders (Id integer primary key, Region text, "
                              "Customer text, Amount integer, Zip text)")));
    ASSERT_TRUE(
        Q.exec(QStringLiteral("create table customer (CustNo integer primary key, Company "
                              "text, Zip text, Addr1 text, Country text, Phone text)")));
    // One transaction for all rows spares SQLite a commit per insert.
    Db.transaction();
    QSqlQuery Ins(Db), Cust(Db);
    Ins.prepare(QStringLiteral("insert into orders values (?, ?, ?, ?, ?)"));
    Cust.prepare(QStringLiteral("insert into customer values (?, ?, ?, ?, ?, ?)"));
    for (int I = 1; I <= Rows; ++I) {
      const TOrder O = Order(I);
      // Values bind by position, so this order must match the columns of the table, not the fields
      // of TOrder.
      Ins.addBindValue(O.Id);
      Ins.addBindValue(O.Region);
      Ins.addBindValue(O.Customer);
      Ins.addBindValue(O.Amount);
      Ins.addBindValue(O.Zip);
      ASSERT_TRUE(Ins.exec()) << Ins.lastError().text().toStdString();
      Cust.addBindValue(1000 + I);
      Cust.addBindValue(O.Customer);
      // Relies on the three-digit prefix that Order gives: 100 to 999.
      Cust.addBindValue(QStringLiteral("%1-%2").arg(O.Zip.left(3), O.Zip.mid(4)));
      Cust.addBindValue(QStringLiteral("%1県 中央区 %2丁目").arg(O.Region).arg(I % 9 + 1));
      Cust.addBindValue(QStringLiteral("日本"));
      Cust.addBindValue(QStringLiteral("03-%1").arg(I, 8, 10, QChar(u'0')));
      ASSERT_TRUE(Cust.exec()) << Cust.lastError().text().toStdString();
    }
    Db.commit();
  }
  QSqlDatabase::removeDatabase(Conn);
}

QByteArray OrdersCsv(int Rows) {
  std::vector<TOrder> All;
  for (int I = 1; I <= Rows; ++I) All.push_back(Order(I));
  // SQLite's order of text is by bytes: UTF-8 bytes compare as code points.
  std::stable_sort(All.begin(), All.end(), [](const TOrder& A, const TOrder& B) {
    // Ids settle ties within a region.
    const QByteArray RA = A.Region.toUtf8(), RB = B.Region.toUtf8();
    return RA != RB ? RA < RB : A.Id < B.Id;
  });
  QString Text = QStringLiteral("Region,Customer,Id,Amount,Zip\r\n");
  for (const TOrder& O : All)
    Text += QStringLiteral("%1,\"%2\",%3,%4,%5\r\n")
                .arg(O.Region, O.Customer)
                .arg(O.Id)
                .arg(O.Amount)
                .arg(O.Zip);
  return Text.toUtf8();
}

std::vector<QString> PageTexts(const QString& Pdf) {
  QProcess P;
  P.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), Pdf, QStringLiteral("-")});
  P.waitForFinished(120000);
  QString All = QString::fromUtf8(P.readAllStandardOutput());
  QStringList Pages = All.split(u'\f');
  // pdftotext ends each page with a form feed, so "A\fB\f" splits into three parts and the last is
  // dropped. A blank final page still counts.
  if (!Pages.isEmpty() && Pages.last().trimmed().isEmpty()) Pages.removeLast();
  return std::vector<QString>(Pages.begin(), Pages.end());
}

// The result starts with the PGM header, and is empty if the tool fails.
QByteArray PagePixels(const QString& Pdf, int Page) {
  QProcess P;
  P.start(
      QStringLiteral("pdftoppm"),
      {QStringLiteral("-gray"), QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-f"),
       QString::number(Page), QStringLiteral("-l"), QString::number(Page), Pdf});
  P.waitForFinished(120000);
  return P.readAllStandardOutput();
}

int PdfPages(const QString& Pdf) {
  QProcess P;
  P.start(QStringLiteral("pdfinfo"), {Pdf});
  P.waitForFinished(60000);
  for (const QString& L : QString::fromUtf8(P.readAllStandardOutput()).split(u'\n'))
    if (L.startsWith(QLatin1String("Pages:"))) return L.mid(6).trimmed().toInt();
  // Also reached when pdfinfo gives no output.
  return -1;
}

}  // namespace vz::test

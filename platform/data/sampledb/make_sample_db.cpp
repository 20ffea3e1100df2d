// Writes the sample database from the tab-separated rows in customer.tsv.
// Usage: vz_make_sample_db <customer.tsv> <output.sqlite>
// The file is written under a temporary name and renamed when complete, so a
// failed run never leaves a half-written database behind.

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTextStream>
#include <cstdio>

namespace {

// Builds the SQLite sample file from a tab-separated text. main clears any leftover temporary
// file, then has Write create the table and insert the rows into that file; only after Write
// returns is the old output removed and the new one renamed over it. Errors travel as a thrown
// Failure, which main turns into a message and exit code 1, while wrong usage gives 2.
struct Failure {
  QString Message;
};

void Exec(QSqlQuery& q, const QString& sql) {
  if (!q.exec(sql)) throw Failure{sql + QStringLiteral(": ") + q.lastError().text()};
}

void Write(const QString& tsvPath, const QString& dbPath) {
  QFile tsv(tsvPath);
  if (!tsv.open(QIODevice::ReadOnly | QIODevice::Text))
    throw Failure{tsvPath + QStringLiteral(": ") + tsv.errorString()};
  QTextStream in(&tsv);
  in.setEncoding(QStringConverter::Utf8);

  const QString connection = QStringLiteral("sample");
  {
    // The inner block ends the life of db and q before removeDatabase runs; Qt expects no handle
    // or query to be using a connection when it is removed.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(dbPath);
    if (!db.open()) throw Failure{dbPath + QStringLiteral(": ") + db.lastError().text()};
    QSqlQuery q(db);
    Exec(q, QStringLiteral("CREATE TABLE customer ("
                           " CustNo REAL NOT NULL PRIMARY KEY,"
                           " Company VARCHAR(30) NOT NULL,"
                           " Addr1 VARCHAR(30),"
                           " Zip VARCHAR(10),"
                           " Phone VARCHAR(15),"
                           " Country VARCHAR(20))"));
    // One transaction spans all inserts, since SQLite would otherwise commit each row separately,
    // which is far slower.
    db.transaction();
    if (!q.prepare(QStringLiteral("INSERT INTO customer (CustNo, Company, Addr1, Zip, Phone, "
                                  "Country) VALUES (?, ?, ?, ?, ?, ?)")))
      throw Failure{q.lastError().text()};
    bool header = true;
    int line = 0, rows = 0;
    while (!in.atEnd()) {
      const QString text = in.readLine();
      ++line;
      // Skipped lines are still counted in line, so error messages give the position in the text
      // file.
      if (text.isEmpty() || text.startsWith(QLatin1Char('#'))) continue;
      const QStringList cells = text.split(QLatin1Char('\t'));
      if (cells.size() != 6)
        throw Failure{QStringLiteral("%1:%2: expected 6 columns").arg(tsvPath).arg(line)};
      // The first line left after blanks and # lines is taken as the header; it needs six columns
      // too, but its names are not compared.
      if (header) {  // the column names
        header = false;
        continue;
      }
      bool ok = false;
      const double custNo = cells[0].toDouble(&ok);
      if (!ok)
        throw Failure{QStringLiteral("%1:%2: CustNo is not a number").arg(tsvPath).arg(line)};
      q.addBindValue(custNo);
      // A cell holding \N becomes NULL, while an empty cell stays an empty string. In Company, \N
      // therefore breaks NOT NULL and the insert reports the line.
      for (int i = 1; i < 6; ++i)
        q.addBindValue(cells[i] == QLatin1String("\\N") ? QVariant(QMetaType(QMetaType::QString))
                                                        : QVariant(cells[i]));
      if (!q.exec())
        throw Failure{QStringLiteral("%1:%2: %3").arg(tsvPath).arg(line).arg(q.lastError().text())};
      ++rows;
    }
    // A file with only a header counts as a failure.
    if (rows == 0) throw Failure{tsvPath + QStringLiteral(": no rows")};
    if (!db.commit()) throw Failure{db.lastError().text()};
    db.close();
  }
  QSqlDatabase::removeDatabase(connection);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() != 3) {
    std::fprintf(stderr, "usage: %s <customer.tsv> <output.sqlite>\n", argv[0]);
    return 2;
  }
  const QString out = args[2];
  const QString temp = out + QStringLiteral(".part");
  // CREATE TABLE would fail on a leftover file that already has the table.
  QFile::remove(temp);
  try {
    Write(args[1], temp);
  } catch (const Failure& f) {
    QFile::remove(temp);
    std::fprintf(stderr, "vz_make_sample_db: %s\n", qPrintable(f.Message));
    return 1;
  }
  // QFile::rename does not overwrite an existing file, so the old output has to go first.
  QFile::remove(out);
  if (!QFile::rename(temp, out)) {
    QFile::remove(temp);
    std::fprintf(stderr, "vz_make_sample_db: cannot rename %s to %s\n", qPrintable(temp),
                 qPrintable(out));
    return 1;
  }
  return 0;
}

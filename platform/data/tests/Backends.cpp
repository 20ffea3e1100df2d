/*
 * Sets up the SQLite and PostgreSQL databases that tests run against, and offers direct SQL access
 * and a guard for environment variables. PrepareBackend must succeed for a backend before ExecOn
 * can use it: it fills the tables over a named connection, then registers an alias in the default
 * session that leads to the same database. Both the named connections and the outcome of the setup
 * last for the rest of the process, so tests share the data and see each other's changes.
 */
#include "Backends.h"

#include "PgServer.h"
#include "data/Tables.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <stdexcept>

namespace vz::test {

namespace {

const QString kSqliteConnection = QStringLiteral("vz.test.sqlite");
const QString kPgConnection = QStringLiteral("vz.test.pg");

// Turns a failed statement into an exception that includes the SQL text; during setup
// PrepareBackend catches it and keeps the message.
void Run(QSqlQuery& q, const QString& Sql) {
  if (!q.exec(Sql))
    throw std::runtime_error((Sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
}

// kinds and numbers, with the same statements on both servers.
void CreateTestTables(QSqlDatabase& Db) {
  QSqlQuery q(Db);
  Run(q,
      QStringLiteral(
          "CREATE TABLE kinds (id INTEGER PRIMARY KEY, i INTEGER, si SMALLINT, f DOUBLE PRECISION, "
          "amount NUMERIC(12,2), d DATE, t TIME, dt TIMESTAMP, b BOOLEAN, s VARCHAR(20))"));
  Run(q, QStringLiteral(
             "INSERT INTO kinds VALUES (1, 42, 7, 1234.5, 1234.50, '2024-03-05', '13:45:30', "
             "'2024-03-05 13:45:30', TRUE, 'abc')"));
  // Every column but the key is null here, giving tests a row for null handling in each type.
  Run(q, QStringLiteral("INSERT INTO kinds (id) VALUES (2)"));
  // Covers negative numbers, midnight, FALSE and a string with trailing blanks.
  Run(q, QStringLiteral(
             "INSERT INTO kinds VALUES (3, -7, -1, -0.25, -99.99, '1999-12-31', '00:00:00', "
             "'1999-12-31 00:00:00', FALSE, 'xyz  ')"));
  Run(q, QStringLiteral("CREATE TABLE numbers (n INTEGER PRIMARY KEY, label VARCHAR(10))"));
  // One transaction around the 300 inserts avoids a separate commit, and on a file database a
  // separate disk sync, per row.
  Db.transaction();
  if (!q.prepare(QStringLiteral("INSERT INTO numbers (n, label) VALUES (?, ?)")))
    throw std::runtime_error(q.lastError().text().toStdString());
  for (int n = 1; n <= 300; ++n) {
    q.addBindValue(n);
    q.addBindValue(QStringLiteral("r%1").arg(n));
    if (!q.exec()) throw std::runtime_error(q.lastError().text().toStdString());
  }
  Db.commit();
}

// The sample rows, copied from the generated SQLite file.
void CopyCustomers(QSqlDatabase& Target) {
  const QString src = QStringLiteral("vz.test.copy");
  {
    QSqlDatabase from = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), src);
    from.setDatabaseName(QStringLiteral(VZ_DBDEMOS_PATH));
    from.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!from.open()) throw std::runtime_error(from.lastError().text().toStdString());
    QSqlQuery in(from), out(Target);
    Run(out,
        QStringLiteral(
            "CREATE TABLE customer (CustNo DOUBLE PRECISION NOT NULL PRIMARY KEY, "
            "Company VARCHAR(30) NOT NULL, Addr1 VARCHAR(30), Zip VARCHAR(10), Phone VARCHAR(15), "
            "Country VARCHAR(20))"));
    Run(in,
        QStringLiteral(
            "SELECT CustNo, Company, Addr1, Zip, Phone, Country FROM customer ORDER BY CustNo"));
    if (!out.prepare(QStringLiteral("INSERT INTO customer VALUES (?, ?, ?, ?, ?, ?)")))
      throw std::runtime_error(out.lastError().text().toStdString());
    while (in.next()) {
      // A null is bound with its column's type, double for CustNo at index 0 and string for the
      // other five, so the driver knows what kind of null it gets.
      for (int i = 0; i < 6; ++i)
        out.addBindValue(in.isNull(i) ? QVariant(i == 0 ? QMetaType(QMetaType::Double)
                                                        : QMetaType(QMetaType::QString))
                                      : in.value(i));
      if (!out.exec()) throw std::runtime_error(out.lastError().text().toStdString());
    }
  }
  QSqlDatabase::removeDatabase(src);
}

// Setup result of one backend. Tried is set before the work begins, so a failed setup is
// remembered with its Error and not repeated.
struct State {
  bool Tried = false;
  bool Ok = false;
  QString Error;
};

}  // namespace

std::string BackendName(Backend Which) {
  return Which == Backend::SQLite ? "SQLite" : "PostgreSQL";
}

bool PrepareBackend(Backend Which, BackendInfo& Info, QString* Error) {
  static State sqlite, pg;
  static QTemporaryDir* dir = nullptr;  // lives for the whole process
  State& st = Which == Backend::SQLite ? sqlite : pg;
  if (Which == Backend::SQLite) {
    // SQLite uses two databases, the sample file and the temporary test file. On PostgreSQL one
    // database holds both the copied customers and the test tables, so the two names are equal.
    Info = {QStringLiteral("DBDEMOS"), QStringLiteral("TESTDB")};
  } else {
    Info = {QStringLiteral("PGDEMOS"), QStringLiteral("PGDEMOS")};
  }
  // The work happens on the first call for a backend; later calls return the stored result and
  // still fill Info.
  if (!st.Tried) {
    st.Tried = true;
    try {
      if (Which == Backend::SQLite) {
        dir = new QTemporaryDir();
        const QString path = dir->filePath(QStringLiteral("test.sqlite"));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kSqliteConnection);
        db.setDatabaseName(path);
        if (!db.open()) throw std::runtime_error(db.lastError().text().toStdString());
        CreateTestTables(db);
        // The alias opens its own connections to this file, while kSqliteConnection stays open for
        // ExecOn. Data is therefore shared through the file, not through a connection.
        Session()->AddAlias(Info.TestAlias, QStringLiteral("QSQLITE"),
                            {{QStringLiteral("DatabaseName"), path}});
      } else {
        PgServer& server = SharedPgServer();
        // Start writes its message to st.Error; throwing it leads to the same handler as the other
        // failures.
        if (!server.Start(&st.Error)) throw std::runtime_error(st.Error.toStdString());
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), kPgConnection);
        db.setHostName(server.SocketDir());
        db.setPort(server.Port());
        db.setUserName(PgServer::User());
        db.setDatabaseName(PgServer::Database());
        if (!db.open()) throw std::runtime_error(db.lastError().text().toStdString());
        CreateTestTables(db);
        CopyCustomers(db);
        Session()->AddAlias(Info.TestAlias, QStringLiteral("QPSQL"),
                            {{QStringLiteral("HostName"), server.SocketDir()},
                             {QStringLiteral("Port"), QString::number(server.Port())},
                             {QStringLiteral("UserName"), PgServer::User()},
                             {QStringLiteral("DatabaseName"), PgServer::Database()}});
      }
      st.Ok = true;
    } catch (const std::exception& e) {
      st.Error = QString::fromStdString(e.what());
    }
  }
  if (!st.Ok && Error) *Error = st.Error;
  return st.Ok;
}

void ExecOn(Backend Which, const QString& Sql) {
  // The false argument means the connection is not opened here, so it must still be open from
  // PrepareBackend.
  QSqlDatabase db =
      QSqlDatabase::database(Which == Backend::SQLite ? kSqliteConnection : kPgConnection, false);
  QSqlQuery q(db);
  Run(q, Sql);
}

// Remembers the old value before overwriting it. FHad is stored separately because qgetenv returns
// an empty array both for an unset variable and for an empty one.
EnvGuard::EnvGuard(const char* Name, const QByteArray& Value)
    : FName(Name), FOld(qgetenv(Name)), FHad(qEnvironmentVariableIsSet(Name)) {
  qputenv(Name, Value);
}

EnvGuard::~EnvGuard() {
  // A variable that did not exist is removed again, not left set to an empty value.
  if (FHad) qputenv(FName.constData(), FOld);
  else qunsetenv(FName.constData());
}

}  // namespace vz::test

// Aliases, table names, the sample database, declared types and the lifetime
// of fields and datasets, on real SQLite files.

#include "Backends.h"
#include "core/Exceptions.h"
#include "data/Tables.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <memory>

using namespace vz;

namespace {

// The table has no owner, so the returned pointer alone keeps it alive. Its name is fixed because
// the error tests look for "Table1" in messages. If Open throws, the table is freed and the
// exception reaches the caller.
std::unique_ptr<TTable> OpenTable(const QString& Alias, const QString& TableName) {
  auto t = std::make_unique<TTable>(nullptr);
  t->SetName(QStringLiteral("Table1"));
  t->SetDatabaseName(Alias);
  t->SetTableName(TableName);
  t->Open();
  return t;
}

// Gives the message of the failed open, or a fixed text when the table opens, so a caller's search
// for expected words then fails with a readable result. Exceptions other than EDatabaseError pass
// through.
QString OpenError(const QString& Alias, const QString& TableName) {
  try {
    OpenTable(Alias, TableName);
  } catch (const EDatabaseError& e) {
    return e.Message();
  }
  return QStringLiteral("(no error)");
}

// A writable SQLite file with the given statements run in it.
QString MakeDb(const QTemporaryDir& Dir, const QString& Name, const QStringList& Statements) {
  const QString path = Dir.filePath(Name);
  // The connection name is derived from the file name, which keeps it apart from Qt's default
  // connection and gives removeDatabase the same key below.
  const QString conn = QStringLiteral("vz.test.make.") + Name;
  {
    // The handle and the query live in their own block because Qt requires both to be gone before
    // removeDatabase is called on their connection.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
    db.setDatabaseName(path);
    // EXPECT is used rather than ASSERT because ASSERT returns without a value and so does not
    // compile in a function that returns a QString.
    EXPECT_TRUE(db.open());
    QSqlQuery q(db);
    for (const QString& s : Statements)
      EXPECT_TRUE(q.exec(s)) << s.toStdString() << q.lastError().text().toStdString();
  }
  QSqlDatabase::removeDatabase(conn);
  return path;
}

TEST(SampleDatabase, CustomerTableServesTheReports) {
  // The table is asked for with a file extension. BaseTableName shows that it is dropped before
  // the name reaches SQLite.
  auto t = OpenTable(QStringLiteral("DBDEMOS"), QStringLiteral("customer.db"));
  EXPECT_EQ(t->BaseTableName(), QStringLiteral("customer"));
  EXPECT_EQ(t->GetFieldNames(), QStringList({QStringLiteral("CustNo"), QStringLiteral("Company"),
                                             QStringLiteral("Addr1"), QStringLiteral("Zip"),
                                             QStringLiteral("Phone"), QStringLiteral("Country")}));
  TField* custNo = t->FieldByName(QStringLiteral("CustNo"));
  EXPECT_EQ(custNo->DataType(), ftFloat);
  EXPECT_EQ(custNo->Alignment(), taRightJustify);
  EXPECT_EQ(custNo->DisplayText(), QStringLiteral("1221"));
  EXPECT_EQ(t->FieldByName(QStringLiteral("Company"))->Size(), 30);
  EXPECT_EQ(t->FieldByName(QStringLiteral("Zip"))->Size(), 10);

  int rows = 0, fullWidthZips = 0, emptyAddr = 0, nullAddr = 0, longest = 0;
  std::map<QString, int> runs;  // country → number of separate runs
  QString prevCountry;
  int longestRun = 0, run = 0;
  for (t->First(); !t->Eof(); t->Next()) {
    ++rows;
    const int no = custNo->AsInteger();
    EXPECT_GE(no, 1000);
    EXPECT_LE(no, 9999);
    const QString zip = t->FieldByName(QStringLiteral("Zip"))->AsString();
    // U+FF10 to U+FF19 are the full-width digits 0 to 9. Looking at the first character is enough
    // to count a postcode as written in full width.
    if (!zip.isEmpty() && zip[0].unicode() >= 0xFF10 && zip[0].unicode() <= 0xFF19) ++fullWidthZips;
    // QChar::isDigit accepts full-width digits as well as ASCII ones, so both spellings count the
    // same and separators drop out: "100-0001" leaves seven digits.
    QString digits;
    for (QChar c : zip)
      if (c.isDigit()) digits += c;
    EXPECT_EQ(digits.size(), 7) << zip.toStdString();
    TField* addr = t->FieldByName(QStringLiteral("Addr1"));
    // A null address and an empty one are different values and are counted apart. AsString alone
    // could not tell them from each other, so IsNull is asked first.
    if (addr->IsNull()) ++nullAddr;
    else if (addr->AsString().isEmpty()) ++emptyAddr;
    longest = std::max(longest, int(t->FieldByName(QStringLiteral("Company"))->AsString().size()));
    const QString country = t->FieldByName(QStringLiteral("Country"))->AsString();
    // A change of country starts a new run. For the sequence A, A, B, A the map ends with A at 2
    // and B at 1, and longestRun is 2. The counter is set to 0 here because the line below the
    // block adds the current row.
    if (country != prevCountry) {
      ++runs[country];
      run = 0;
    }
    longestRun = std::max(longestRun, ++run);
    prevCountry = country;
  }
  EXPECT_EQ(rows, 96);
  EXPECT_GE(fullWidthZips, 3);
  EXPECT_EQ(nullAddr, 1);
  EXPECT_EQ(emptyAddr, 1);
  EXPECT_GE(longest, 20);
  EXPECT_LE(longest, 30);
  EXPECT_GE(longestRun, 5) << "a long group of one country";
  // Indexing the map adds a missing country with 0, so its absence shows up as a failed
  // comparison.
  EXPECT_GE(runs[QStringLiteral("米国")], 2) << "a country that comes back later";
}

TEST(SampleDatabase, LocationComesFromTheEnvironmentFirst) {
  QTemporaryDir dir;
  const QString copy = dir.filePath(QStringLiteral("copy.sqlite"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(VZ_DBDEMOS_PATH), copy));
  {
    // The copy is cut down so that its row count differs from the 96 of the original. The count at
    // the end then tells which file was opened.
    QSqlDatabase db =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("vz.test.trim"));
    db.setDatabaseName(copy);
    ASSERT_TRUE(db.open());
    QSqlQuery(db).exec(QStringLiteral("DELETE FROM customer WHERE CustNo > 2000"));
  }
  QSqlDatabase::removeDatabase(QStringLiteral("vz.test.trim"));
  EXPECT_EQ(TSession::DefaultDemoPath(), QStringLiteral(VZ_DBDEMOS_PATH));
  // The path without the variable is checked first, since the guard changes what DefaultDemoPath
  // returns from here on. encodeName gives the path in the byte encoding used for file names.
  vz::test::EnvGuard env("VZ_DBDEMOS", QFile::encodeName(copy));
  EXPECT_EQ(TSession::DefaultDemoPath(), copy);
  auto t = OpenTable(QStringLiteral("DBDEMOS"), QStringLiteral("customer.DB"));
  EXPECT_EQ(t->RecordCount(), 20);
}

TEST(Aliases, ErrorsNameWhatIsWrong) {
  QTemporaryDir dir;
  const QString missing = dir.filePath(QStringLiteral("missing.sqlite"));
  QFile junk(dir.filePath(QStringLiteral("junk.sqlite")));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  // The file exists and can be read, but its bytes are not a SQLite header. This separates a wrong
  // file from a missing one.
  junk.write(QByteArray(4096, 'x'));
  junk.close();
  Session()->AddAlias(QStringLiteral("MISSINGFILE"), QStringLiteral("QSQLITE"),
                      {{QStringLiteral("Path"), missing}});
  Session()->AddAlias(QStringLiteral("JUNKFILE"), QStringLiteral("QSQLITE"),
                      {{QStringLiteral("Path"), junk.fileName()}});
  Session()->AddAlias(QStringLiteral("NODRIVER"), QStringLiteral("QNOPE"), {});

  // Every string in Mentions has to appear in the error message. Most rows want the alias or table
  // name plus the detail that helps to find the cause, such as the path or the driver.
  struct Case {
    QString Alias, Table;
    QStringList Mentions;
  };
  // An unknown alias has to be answered with the known ones, hence DBDEMOS in the first row.
  // 'orders' in quotes shows the name after its extension is dropped. The row with a semicolon
  // expects the whole string to be taken as one table name, so it is merely not found.
  const Case cases[] = {
      {QStringLiteral("NOSUCH"),
       QStringLiteral("customer"),
       {QStringLiteral("NOSUCH"), QStringLiteral("DBDEMOS")}},
      {QStringLiteral("MISSINGFILE"),
       QStringLiteral("customer"),
       {QStringLiteral("MISSINGFILE"), missing}},
      {QStringLiteral("JUNKFILE"),
       QStringLiteral("customer"),
       {QStringLiteral("JUNKFILE"), junk.fileName()}},
      {QStringLiteral("NODRIVER"),
       QStringLiteral("customer"),
       {QStringLiteral("NODRIVER"), QStringLiteral("QNOPE")}},
      {QStringLiteral("DBDEMOS"),
       QStringLiteral("orders.db"),
       {QStringLiteral("Table1"), QStringLiteral("'orders'")}},
      {QStringLiteral("DBDEMOS"),
       QStringLiteral("customer; DROP TABLE customer"),
       {QStringLiteral("does not exist")}},
      {QString(), QStringLiteral("customer"), {QStringLiteral("Table1"), QStringLiteral("alias")}},
  };
  for (const Case& c : cases) {
    const QString message = OpenError(c.Alias, c.Table);
    for (const QString& m : c.Mentions)
      EXPECT_TRUE(message.contains(m)) << c.Alias.toStdString() << ": " << message.toStdString();
  }
  // SQLite by default creates a missing file when it opens one, so a mistyped path would otherwise
  // turn into an empty database.
  EXPECT_FALSE(QFileInfo::exists(missing)) << "opening must not create the file";
  EXPECT_EQ(OpenTable(QStringLiteral("dbdemos"), QStringLiteral("customer"))->RecordCount(), 96)
      << "alias names are not case-sensitive, and the table is still there";
  // The session outlives this test, so aliases added here would stay visible to the tests that
  // follow.
  Session()->DeleteAlias(QStringLiteral("MISSINGFILE"));
  Session()->DeleteAlias(QStringLiteral("JUNKFILE"));
  Session()->DeleteAlias(QStringLiteral("NODRIVER"));
}

TEST(Aliases, FileConfiguresAliasesButNotPasswords) {
  QTemporaryDir dir;
  MakeDb(
      dir, QStringLiteral("local.sqlite"),
      {QStringLiteral("CREATE TABLE t (a INTEGER)"), QStringLiteral("INSERT INTO t VALUES (5)")});
  const QString ini = dir.filePath(QStringLiteral("aliases.ini"));
  // Each call replaces the whole file. The QFile closes when the lambda ends, so the text is on
  // disk before the alias file is reloaded. A failed ASSERT leaves only the lambda, not the test.
  auto write = [&](const QByteArray& text) {
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
  };
  vz::test::EnvGuard env("VZ_ALIASES_FILE", QFile::encodeName(ini));
  // Declared after env, so it is destroyed first. It unsets the variable and reloads, so that the
  // session lets go of the aliases from this temporary file. Exceptions are swallowed because one
  // leaving a destructor would end the program.
  struct Restore {
    ~Restore() {
      qunsetenv("VZ_ALIASES_FILE");
      try {
        Session()->ReloadAliasFile();
      } catch (...) {}
    }
  } restore;

  // The second section uses lower-case keys and the short form "host" on purpose. The checks below
  // expect the parameter under HostName and find the section as "other" too.
  write(
      "; local "
      "data\n[LOCAL]\nDriver=QSQLITE\nDatabaseName=local.sqlite\nReadOnly=1\n\n[Other]\ndriver = "
      "QPSQL\nhost=db.invalid\n");
  Session()->ReloadAliasFile();
  EXPECT_EQ(Session()->AliasFileName(), ini);
  EXPECT_TRUE(Session()->GetAliasNames().contains(QStringLiteral("LOCAL")));
  EXPECT_TRUE(Session()->GetAliasNames().contains(QStringLiteral("DBDEMOS")));
  EXPECT_EQ(Session()->GetAliasDriverName(QStringLiteral("other")), QStringLiteral("QPSQL"));
  EXPECT_EQ(Session()->GetAliasParams(QStringLiteral("Other")).value(QStringLiteral("HostName")),
            QStringLiteral("db.invalid"));
  EXPECT_EQ(OpenTable(QStringLiteral("LOCAL"), QStringLiteral("t"))
                ->FieldByName(QStringLiteral("a"))
                ->AsInteger(),
            5)
      << "a relative path is taken from the file's directory";

  // An alias of the application wins over the file's.
  Session()->AddAlias(QStringLiteral("LOCAL"), QStringLiteral("QNOPE"), {});
  // The name is now defined twice, with QSQLITE in the file and QNOPE here, so the driver name
  // shows which definition is used.
  EXPECT_EQ(Session()->GetAliasDriverName(QStringLiteral("LOCAL")), QStringLiteral("QNOPE"));
  Session()->DeleteAlias(QStringLiteral("LOCAL"));

  // Each text is paired with a word the error must contain. Line numbers count from 1: the unknown
  // key Colour is on the third line. A password is refused as a key of its own and also inside the
  // value of Options.
  const std::pair<QByteArray, QString> bad[] = {
      {"[PG]\nDriver=QPSQL\nPassword=secret\n", QStringLiteral("password")},
      {"[PG]\nDriver=QPSQL\nOptions=password=secret\n", QStringLiteral("password")},
      {"[PG]\nDriver=QPSQL\nColour=blue\n", QStringLiteral("line 3")},
      {"Driver=QPSQL\n", QStringLiteral("line 1")},
      {"[PG\n", QStringLiteral("line 1")},
      {"[PG]\nHostName=x\n", QStringLiteral("Driver")},
  };
  for (const auto& [text, mention] : bad) {
    write(text);
    try {
      Session()->ReloadAliasFile();
      // ADD_FAILURE records the failure and goes on, so one accepted text does not hide the
      // results of the rest.
      ADD_FAILURE() << "accepted: " << text.toStdString();
    } catch (const EDatabaseError& e) {
      EXPECT_TRUE(e.Message().contains(ini)) << e.what();
      // Case is ignored because the message may repeat the key as the file spells it, "Password",
      // while the expected word is in lower case.
      EXPECT_TRUE(e.Message().contains(mention, Qt::CaseInsensitive)) << e.what();
    }
  }
  QFile::remove(ini);
  // The variable still names the file, so its absence is an error and not the same as having no
  // alias file configured.
  EXPECT_THROW(Session()->ReloadAliasFile(), EDatabaseError) << "a configured file that is missing";
}

TEST(Tables, DeclaredTypesGiveFieldKinds) {
  // The expected texts for money, dates and times depend on the format settings, so these are
  // fixed for the test and not taken from the machine's locale.
  vz::test::FormatSettingsGuard japanese(TFormatSettings::Japanese());
  QTemporaryDir dir;
  const QString path = MakeDb(
      dir, QStringLiteral("types.sqlite"),
      {QStringLiteral(
           "CREATE TABLE k (a VARCHAR(30), b CHAR(5), c TEXT, d INTEGER PRIMARY KEY, e BIGINT, "
           "f SMALLINT, g REAL, h MONEY, i NUMERIC(10,2), j DATE, k TIME, l DATETIME, m BOOLEAN, "
           "n BLOB, o MEMO, p)"),
       QStringLiteral(
           "INSERT INTO k VALUES ('x', 'ab   ', 't', 1, 5000000000, 2, 0.5, 1234.5, 9.99, "
           "'2001-02-03', '04:05:06', '2001-02-03 04:05:06', 1, x'00ff', 'long text', 'any')")});
  Session()->AddAlias(QStringLiteral("TYPES"), QStringLiteral("QSQLITE"),
                      {{QStringLiteral("DatabaseName"), path}});
  auto t = OpenTable(QStringLiteral("TYPES"), QStringLiteral("k"));
  // Size is the declared length for text columns and the number of decimals for ftBCD. It is 0 for
  // the other kinds, including TEXT, which declares no length.
  struct Case {
    const char* Name;
    TFieldType Type;
    int Size;
    const char* Text;
  };
  // Some rows test more than the type. The padded 'ab   ' loses its trailing blanks, 5000000000
  // does not fit in 32 bits, 1234.5 is shown without decimals as ¥1,235, NUMERIC(10,2) gives size
  // 2, and a column with no declared type becomes a string.
  const Case cases[] = {
      {"a", ftString, 30, "x"},
      {"b", ftFixedChar, 5, "ab"},
      {"c", ftString, 0, "t"},
      {"d", ftInteger, 0, "1"},
      {"e", ftLargeint, 0, "5000000000"},
      {"f", ftSmallint, 0, "2"},
      {"g", ftFloat, 0, "0.5"},
      {"h", ftCurrency, 0, "¥1,235"},
      {"i", ftBCD, 2, "9.99"},
      {"j", ftDate, 0, "2001/02/03"},
      {"k", ftTime, 0, "4:05:06"},
      {"l", ftDateTime, 0, "2001/02/03 4:05:06"},
      {"m", ftBoolean, 0, "True"},
      {"n", ftBlob, 0, "(BLOB)"},
      {"o", ftMemo, 0, "(MEMO)"},
      {"p", ftString, 0, "any"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TField* f = t->FieldByName(QString::fromLatin1(c.Name));
    EXPECT_EQ(f->DataType(), c.Type);
    EXPECT_EQ(f->Size(), c.Size);
    EXPECT_EQ(f->DisplayText(), QString::fromUtf8(c.Text));
  }
  // A memo or blob displays only a marker, so its content is read through AsString or Value
  // instead.
  EXPECT_EQ(t->FieldByName(QStringLiteral("o"))->AsString(), QStringLiteral("long text"));
  // The length is given because the first byte is zero. Without it the literal would be read as an
  // empty string.
  EXPECT_EQ(t->FieldByName(QStringLiteral("n"))->Value().toByteArray(), QByteArray("\x00\xff", 2));

  t->Close();

  // Computed columns take the kind of their values.
  auto q = std::make_unique<TQuery>(nullptr);
  q->SetDatabaseName(QStringLiteral("TYPES"));
  // These columns have no declared type in SQLite, so the kind can come only from the value: 0.5 *
  // 2 is a real number and gives ftFloat.
  q->SetSQL(QStringLiteral("select d + 1 as next, g * 2 as twice, upper(a) as big from k"));
  q->Open();
  EXPECT_EQ(q->FieldByName(QStringLiteral("twice"))->DataType(), ftFloat);
  EXPECT_EQ(q->FieldByName(QStringLiteral("next"))->AsInteger(), 2);
  EXPECT_EQ(q->FieldByName(QStringLiteral("big"))->AsString(), QStringLiteral("X"));
  q->Close();
  // No row has d = 99, so the statement would delete nothing even if it ran, and the row is still
  // there for the ExecSQL check below.
  q->SetSQL(QStringLiteral("delete from k where d = 99"));
  EXPECT_THROW(q->Open(), EDatabaseError) << "a statement without rows cannot be opened";
  q->SetSQL(QStringLiteral("delete from k where a = :a"));
  q->SetParamValue(QStringLiteral("a"), QStringLiteral("x"));
  // ExecSQL returns the number of affected rows: the table's single row has a = 'x'.
  EXPECT_EQ(q->ExecSQL(), 1);
  Session()->DeleteAlias(QStringLiteral("TYPES"));
}

// Watches another component for its removal.
class Watcher : public TComponent {
public:
  using TComponent::TComponent;
  // Holds the address from the last removal notice. The object is being destroyed by then, so the
  // pointer may be compared but not followed.
  TComponent* Removed = nullptr;

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove) Removed = AComponent;
  }
};

TEST(Lifetime, FieldsAndDataSetsLetGoOfEachOther) {
  TComponent form(nullptr);
  auto* t = new TTable(&form);
  t->SetName(QStringLiteral("Table1"));
  t->SetDatabaseName(QStringLiteral("DBDEMOS"));
  t->SetTableName(QStringLiteral("customer"));
  // The form owns the fields, and SetDataSet only links them to the table. This is why they can
  // outlive it further down.
  auto* no = new TFloatField(&form);
  no->SetFieldName(QStringLiteral("CustNo"));
  no->SetDataSet(t);
  auto* company = new TStringField(&form);
  company->SetFieldName(QStringLiteral("Company"));
  company->SetDataSet(t);
  t->Open();
  // While the dataset is open, a field can neither be detached nor pointed at another column; both
  // calls throw and leave the link as it was.
  EXPECT_THROW(company->SetDataSet(nullptr), EDatabaseError);
  EXPECT_THROW(company->SetFieldName(QStringLiteral("Zip")), EDatabaseError);
  delete company;  // an open dataset loses the field and goes on
  EXPECT_EQ(t->FieldCount(), 1);
  t->Next();
  // The first row is 1221 and the next 1231, so the remaining field still follows the cursor after
  // the other one was deleted.
  EXPECT_EQ(no->AsInteger(), 1231);

  Watcher watcher(nullptr);
  // The watcher is outside the form's ownership, so it has to ask for the table's removal notice
  // explicitly.
  watcher.FreeNotification(t);
  delete t;
  EXPECT_EQ(watcher.Removed, t) << "the removal notice names the dataset";
  // The field survives the table and must drop its pointer to it. With no dataset behind it, its
  // value reads as null instead of reaching into freed memory.
  EXPECT_EQ(no->DataSet(), nullptr);
  EXPECT_TRUE(no->IsNull());
}

TEST(Lifetime, ActiveIsAppliedWhenLoaded) {
  auto t = std::make_unique<TTable>(nullptr);
  t->SetDatabaseName(QStringLiteral("DBDEMOS"));
  t->SetTableName(QStringLiteral("customer.db"));
  int opened = 0;
  t->AfterOpen = [&](TDataSet* D) {
    EXPECT_EQ(D, t.get());
    ++opened;
  };
  // Sets the state a component has while it is being read from a stored form, when its other
  // properties may not have arrived yet.
  t->SetComponentStateFlag(csLoading, true);
  // During loading the request is only remembered, so Active stays false. Loaded then carries it
  // out, and the counter shows that the table was opened exactly once.
  t->SetActive(true);
  EXPECT_FALSE(t->Active());
  t->Loaded();
  EXPECT_TRUE(t->Active());
  EXPECT_EQ(opened, 1);
}

}  // namespace

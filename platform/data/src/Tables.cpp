// Sessions, aliases and the Qt SQL row source behind tables and queries.
#include "data/Tables.h"

#include "core/Exceptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTextStream>
#include <algorithm>
#include <vector>

namespace vz {

namespace {

const QString kDefaultSession = QStringLiteral("Default");
const QString kDemoAlias = QStringLiteral("DBDEMOS");

// Holds plain pointers that the list does not own: the TSession constructor adds itself and the
// destructor removes itself. As a function-local static it is built on first use, so sessions
// created during static initialization find it ready.
std::vector<TSession*>& SessionList() {
  static std::vector<TSession*> list;
  return list;
}

// An empty name counts as the default session, so "", "default" and "DEFAULT" all give true.
bool IsDefaultSessionName(const QString& Name) {
  return Name.isEmpty() || Name.compare(kDefaultSession, Qt::CaseInsensitive) == 0;
}

// Canonical spelling of an alias parameter, or empty for an unknown one.
QString CanonicalKey(const QString& Key) {
  // Several spellings share one canonical key, so code that reads parameters needs to look up just
  // that key. For example "host" and " HostName " both become "HostName", and "path" becomes
  // "DatabaseName".
  static const QHash<QString, QString> keys = {
      {QStringLiteral("DRIVER"), QStringLiteral("Driver")},
      {QStringLiteral("DATABASENAME"), QStringLiteral("DatabaseName")},
      {QStringLiteral("DATABASE"), QStringLiteral("DatabaseName")},
      {QStringLiteral("PATH"), QStringLiteral("DatabaseName")},
      {QStringLiteral("HOSTNAME"), QStringLiteral("HostName")},
      {QStringLiteral("HOST"), QStringLiteral("HostName")},
      {QStringLiteral("PORT"), QStringLiteral("Port")},
      {QStringLiteral("USERNAME"), QStringLiteral("UserName")},
      {QStringLiteral("USER"), QStringLiteral("UserName")},
      {QStringLiteral("PASSWORD"), QStringLiteral("Password")},
      {QStringLiteral("CONNECTOPTIONS"), QStringLiteral("ConnectOptions")},
      {QStringLiteral("OPTIONS"), QStringLiteral("ConnectOptions")},
      {QStringLiteral("READONLY"), QStringLiteral("ReadOnly")},
      {QStringLiteral("CREATE"), QStringLiteral("Create")},
  };
  // The lookup yields an empty string for a key that is not in the table; AddAlias and
  // ParseAliasFile turn that into an error.
  return keys.value(Key.trimmed().toUpper());
}

// Anything outside the four accepted words is false, including an empty value, so a missing
// parameter reads as switched off.
bool IsTrue(const QString& Value) {
  const QString v = Value.trimmed().toLower();
  return v == QLatin1String("1") || v == QLatin1String("true") || v == QLatin1String("yes") ||
         v == QLatin1String("on");
}

bool MentionsPassword(const QString& Options) {
  return Options.contains(QStringLiteral("password"), Qt::CaseInsensitive);
}

// Field type from a declared column type ("VARCHAR(30)", "DATE", "NUMERIC(10,2)").
bool FromDeclaredType(const QString& Declared, TColumnInfo& Info) {
  // Group 1 is the type name, groups 2 and 3 the optional numbers. The lazy first group leaves
  // trailing blanks to the following \s*, so "NUMERIC (10,2)" gives the base "NUMERIC" without a
  // space.
  static const QRegularExpression re(
      QStringLiteral(R"(^\s*([A-Z ]*?)\s*(?:\(\s*(\d+)\s*(?:,\s*(\d+)\s*)?\))?\s*$)"));
  const QRegularExpressionMatch m = re.match(Declared.toUpper());
  if (!m.hasMatch()) return false;
  const QString base = m.captured(1);
  // A group that took no part in the match converts to 0, so hasArgs is needed to tell "no length
  // given" from a number.
  const int a = m.captured(2).toInt(), b = m.captured(3).toInt();
  const bool hasArgs = !m.captured(2).isEmpty();
  // Fills the three type fields together and returns true, so a branch can set the result and
  // leave in one statement. Size and precision fall back to 0.
  auto set = [&](TFieldType t, int size = 0, int precision = 0) {
    Info.DataType = t;
    Info.Size = size;
    Info.Precision = precision;
    return true;
  };
  // The exact names are tested inside the broader "INT" test, so BIGINT becomes ftLargeint and
  // SMALLINT ftSmallint, while INTEGER or MEDIUMINT fall through to ftInteger.
  if (base.contains(QLatin1String("INT"))) {
    if (base == QLatin1String("BIGINT") || base == QLatin1String("INT8")) return set(ftLargeint);
    if (base == QLatin1String("SMALLINT") || base == QLatin1String("INT2") ||
        base == QLatin1String("TINYINT"))
      return set(ftSmallint);
    return set(ftInteger);
  }
  if (base.startsWith(QLatin1String("BOOL"))) return set(ftBoolean);
  if (base == QLatin1String("MONEY") || base == QLatin1String("CURRENCY")) return set(ftCurrency);
  // For ftBCD, Size carries the decimals and Precision the total digits: NUMERIC(10,2) has a=10
  // and b=2, giving Size 2 and Precision 10. Without arguments there is no scale to keep, so the
  // column is treated as ftFloat.
  if (base == QLatin1String("NUMERIC") || base == QLatin1String("DECIMAL") ||
      base == QLatin1String("NUMBER"))
    return hasArgs ? set(ftBCD, b, a) : set(ftFloat);
  if (base == QLatin1String("REAL") || base.startsWith(QLatin1String("FLOA")) ||
      base.startsWith(QLatin1String("DOUB")))
    return set(ftFloat);
  if (base == QLatin1String("DATETIME") || base.startsWith(QLatin1String("TIMESTAMP")))
    return set(ftDateTime);
  if (base == QLatin1String("DATE")) return set(ftDate);
  if (base == QLatin1String("TIME")) return set(ftTime);
  // Must come before the fixed-length test in spirit of the broader match: CHARACTER VARYING(20)
  // ends here as ftString with Size 20, whereas plain CHARACTER goes on to the next test. Size 0
  // means no declared length.
  if (base.contains(QLatin1String("VAR")) || base.contains(QLatin1String("VARYING")))
    return set(ftString, hasArgs ? a : 0);
  // A fixed-length type without a number has length 1, as in standard SQL.
  if (base == QLatin1String("CHAR") || base == QLatin1String("CHARACTER") ||
      base == QLatin1String("NCHAR"))
    return set(ftFixedChar, hasArgs ? a : 1);
  if (base == QLatin1String("MEMO") || base == QLatin1String("LONGTEXT")) return set(ftMemo);
  // An empty base is a column declared without a type, which SQLite permits; it is shown as a
  // string of no stated length.
  if (base == QLatin1String("TEXT") || base == QLatin1String("CLOB") ||
      base == QLatin1String("STRING") || base.isEmpty())
    return set(ftString, 0);
  if (base == QLatin1String("BLOB") || base == QLatin1String("BYTEA") ||
      base.contains(QLatin1String("BINARY")))
    return set(ftBlob);
  // Info's type fields are untouched at this point, and DescribeColumns then falls back to
  // FromValueType.
  return false;
}

// Field type from PostgreSQL's type number (as the QPSQL driver reports it).
bool FromPostgresType(const QSqlField& F, TColumnInfo& Info) {
  // Drivers can report a negative length when none is known; it is folded to 0, which the cases
  // below treat as "not stated".
  const int len = F.length() > 0 ? int(F.length()) : 0;
  switch (F.typeID()) {
    case 16: Info.DataType = ftBoolean; return true;
    case 17: Info.DataType = ftBlob; return true;
    case 18:
      Info.DataType = ftFixedChar;
      Info.Size = 1;
      return true;
    case 19:
      Info.DataType = ftString;
      Info.Size = 63;
      return true;
    case 20: Info.DataType = ftLargeint; return true;
    case 21: Info.DataType = ftSmallint; return true;
    case 23: Info.DataType = ftInteger; return true;
    case 25: Info.DataType = ftString; return true;
    case 700:
    case 701: Info.DataType = ftFloat; return true;
    case 1042:
      Info.DataType = ftFixedChar;
      Info.Size = len;
      return true;
    case 1043:
      Info.DataType = ftString;
      Info.Size = len;
      return true;
    case 1082: Info.DataType = ftDate; return true;
    case 1083: Info.DataType = ftTime; return true;
    case 1114:
    case 1184: Info.DataType = ftDateTime; return true;
    case 1700:
      // A reported length means the column has a declared precision. Length 12 with precision 2
      // gives Precision 12 and Size 2 as ftBCD; without a length the value is handled as ftFloat.
      if (len > 0) {
        Info.DataType = ftBCD;
        Info.Precision = len;
        Info.Size = F.precision() > 0 ? int(F.precision()) : 0;
      } else {
        Info.DataType = ftFloat;
      }
      return true;
    default: return false;
  }
}

// Field type from the value type the driver reports.
void FromValueType(const QSqlField& F, TColumnInfo& Info) {
  // The last resort, used for computed columns and for types the other two functions do not
  // recognize. It looks at the value type in the field's metadata, not at the rows.
  switch (F.metaType().id()) {
    case QMetaType::Bool: Info.DataType = ftBoolean; break;
    case QMetaType::Short:
    case QMetaType::UShort: Info.DataType = ftSmallint; break;
    case QMetaType::Int:
    case QMetaType::UInt: Info.DataType = ftInteger; break;
    case QMetaType::LongLong:
    case QMetaType::ULongLong: Info.DataType = ftLargeint; break;
    case QMetaType::Double:
    case QMetaType::Float: Info.DataType = ftFloat; break;
    case QMetaType::QDate: Info.DataType = ftDate; break;
    case QMetaType::QTime: Info.DataType = ftTime; break;
    case QMetaType::QDateTime: Info.DataType = ftDateTime; break;
    case QMetaType::QByteArray: Info.DataType = ftBlob; break;
    default:
      // Types not listed above are presented as text, with the driver's length if it is positive
      // and 0 otherwise.
      Info.DataType = ftString;
      Info.Size = F.length() > 0 ? int(F.length()) : 0;
      break;
  }
}

// Rows of one statement on one connection, read forward only.
class TSqlRowSource final : public TRowSource {
public:
  TSqlRowSource(const QString& Connection, const QString& Statement, const QVariantMap& Bind,
                const QString& Who)
      : FConnection(Connection), FStatement(Statement), FBind(Bind), FWho(Who) {
    // The statement has to run first, because DescribeColumns reads the record of the executed
    // query. Either step may throw, so a constructed source has an executed query behind it.
    Run();
    DescribeColumns();
  }

  std::vector<TColumnInfo> Columns() const override { return FColumns; }

  bool Fetch(TRow& Row) override {
    // A false result from next() means either the end of the rows or a failure. The last error
    // tells them apart, so a connection lost halfway is not mistaken for a short result.
    if (!FQuery->next()) {
      const QSqlError err = FQuery->lastError();
      if (err.isValid() && err.type() != QSqlError::NoError)
        throw EDatabaseError(
            QStringLiteral("%1: reading the rows failed: %2").arg(FWho, err.text()));
      return false;
    }
    Row.resize(size_t(FCount));
    // SQL nulls are stored as an invalid QVariant, not as the typed null that value() may return,
    // so nulls look the same whatever the column type.
    for (int i = 0; i < FCount; ++i)
      Row[size_t(i)] = FQuery->isNull(i) ? QVariant() : FQuery->value(i);
    return true;
  }

  void Restart() override {
    // Drops the old query before the statement is run again, which frees its cursor on the
    // connection. The column descriptions from construction are kept, and the stored bindings are
    // reused.
    FQuery.reset();
    Run();
  }

private:
  void Run() {
    // The false argument stops Qt from opening the connection by itself; it is expected to have
    // been opened by OpenConnection.
    QSqlDatabase db = QSqlDatabase::database(FConnection, false);
    FQuery = std::make_unique<QSqlQuery>(db);
    // Has to be set before execution to take effect. It spares the driver from keeping earlier
    // rows, and is why going back requires Restart.
    FQuery->setForwardOnly(true);
    bool ok;
    if (FBind.isEmpty()) {
      ok = FQuery->exec(FStatement);
    } else {
      // Values can be bound only to a prepared statement. A failed prepare skips the binding and
      // reaches the shared error check below with its error still in FQuery.
      ok = FQuery->prepare(FStatement);
      if (ok) {
        for (auto it = FBind.cbegin(); it != FBind.cend(); ++it)
          FQuery->bindValue(it.key(), it.value());
        ok = FQuery->exec();
      }
    }
    if (!ok)
      throw EDatabaseError(
          QStringLiteral("%1: the statement failed: %2").arg(FWho, FQuery->lastError().text()));
    // Only an executed query can tell whether it is a SELECT, so this check follows the execution.
    // Statements without a result set belong in TQuery::ExecSQL.
    if (!FQuery->isSelect())
      throw EDatabaseError(QStringLiteral("%1: the statement returns no rows").arg(FWho));
    FCount = FQuery->record().count();
  }

  void DescribeColumns() {
    const QSqlRecord rec = FQuery->record();
    QSqlDatabase db = QSqlDatabase::database(FConnection, false);
    const QString driver = db.driverName();
    // Caches the declared columns per table for the length of this call, so a result with twenty
    // columns from one table reads that table's schema once.
    QHash<QString, QHash<QString, QPair<QString, bool>>>
        declared;  // table → column → (type, not null)
    for (int i = 0; i < rec.count(); ++i) {
      const QSqlField f = rec.field(i);
      TColumnInfo info;
      info.Name = f.name();
      info.Required = f.requiredStatus() == QSqlField::Required;
      bool known = false;
      if (driver == QLatin1String("QPSQL")) {
        known = FromPostgresType(f, info);
      } else if (driver == QLatin1String("QSQLITE") && !f.tableName().isEmpty()) {
        const QString table = f.tableName();
        if (!declared.contains(table)) {
          // The entry is created before the lookup runs. If the lookup fails, the empty entry
          // stops it from being repeated for the next column of the same table.
          auto& columns = declared[table];
          QSqlQuery q(db);
          q.setForwardOnly(true);
          if (q.prepare(
                  QStringLiteral("SELECT name, type, \"notnull\" FROM pragma_table_info(?)"))) {
            q.addBindValue(table);
            if (q.exec())
              while (q.next())
                columns.insert(q.value(0).toString().toUpper(),
                               {q.value(1).toString(), q.value(2).toInt() != 0});
          }
        }
        // Both sides are upper-cased because SQLite treats column names as case-insensitive. A
        // column renamed with AS may not be found here and then takes its value type.
        const auto it = declared[table].constFind(f.name().toUpper());
        if (it != declared[table].cend()) {
          known = FromDeclaredType(it->first, info);
          // The schema's NOT NULL flag replaces the driver's answer even when the declared type
          // was not recognized.
          info.Required = it->second;
        }
      }
      if (!known) FromValueType(f, info);
      FColumns.push_back(info);
    }
  }

  QString FConnection, FStatement;
  // A copy taken at construction, so later changes to a query's parameters do not reach a source
  // that is already open, not even through Restart.
  QVariantMap FBind;
  // Starts each error message, so the text names the dataset that failed.
  QString FWho;
  std::unique_ptr<QSqlQuery> FQuery;
  std::vector<TColumnInfo> FColumns;
  int FCount = 0;
};

// Reads an alias file: [NAME] sections of Key=Value lines; ';' or '#' start comments.
QMap<QString, TAliasParams> ParseAliasFile(const QString& Path) {
  QFile file(Path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    throw EDatabaseError(
        QStringLiteral("Alias file '%1' cannot be read: %2").arg(Path, file.errorString()));
  QMap<QString, TAliasParams> out;
  QString section;
  QTextStream in(&file);
  in.setEncoding(QStringConverter::Utf8);
  int lineNo = 0;
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    ++lineNo;
    if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
      continue;
    auto bad = [&](const QString& why) {
      return EDatabaseError(
          QStringLiteral("Alias file '%1', line %2: %3").arg(Path).arg(lineNo).arg(why));
    };
    // The length test rejects "[]" at once; "[ ]" has three characters, passes it, and is caught
    // by the empty-name check after trimming.
    if (line.startsWith(QLatin1Char('['))) {
      if (!line.endsWith(QLatin1Char(']')) || line.size() < 3)
        throw bad(QStringLiteral("malformed section header"));
      section = line.mid(1, line.size() - 2).trimmed();
      if (section.isEmpty()) throw bad(QStringLiteral("empty alias name"));
      // Indexing creates the entry even when no parameter follows, so LoadFileOnce can report a
      // section that names no driver. A repeated section adds to the same entry.
      out[section];
      continue;
    }
    // Splits at the first '=', so a value may contain more of them: "Options=a=1;b=2" gives the
    // value "a=1;b=2". Position 0 means an empty key and -1 no '=' at all; both are refused.
    const int eq = int(line.indexOf(QLatin1Char('=')));
    if (eq <= 0) throw bad(QStringLiteral("expected Key=Value"));
    if (section.isEmpty()) throw bad(QStringLiteral("a parameter outside an [alias] section"));
    const QString key = CanonicalKey(line.left(eq));
    if (key.isEmpty())
      throw bad(QStringLiteral("unknown parameter '%1'").arg(line.left(eq).trimmed()));
    const QString value = line.mid(eq + 1).trimmed();
    // Connection options are checked as well, because a driver can take a password there. The test
    // uses the canonical key, so the synonym "Options" is covered too.
    if (key == QLatin1String("Password") ||
        (key == QLatin1String("ConnectOptions") && MentionsPassword(value)))
      throw bad(
          QStringLiteral("passwords are not read from alias files; use the database driver's own "
                         "credential store (for PostgreSQL a password file)"));
    out[section][key] = value;
  }
  return out;
}

}  // namespace

// ---- TSession --------------------------------------------------------------

TSession::TSession(TComponent* AOwner) : TComponent(AOwner) { SessionList().push_back(this); }

// Leaves the list before the object is gone, so FindSession cannot return a dangling pointer.
TSession::~TSession() {
  auto& list = SessionList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void TSession::SetSessionName(const QString& Value) {
  // Handled apart so that a session can change the case of its own name; the duplicate test below
  // would find the session itself and refuse.
  if (Value.compare(FSessionName, Qt::CaseInsensitive) == 0) {
    FSessionName = Value;
    return;
  }
  // The default name and the empty name are reserved for the session returned by Session(), even
  // if that one has not been created yet.
  if (IsDefaultSessionName(Value) || FindSession(Value))
    throw EDatabaseError(QStringLiteral("Duplicate session name '%1'").arg(Value));
  FSessionName = Value;
}

void TSession::AddAlias(const QString& Name, const QString& Driver, const TAliasParams& Params) {
  if (Name.trimmed().isEmpty()) throw EDatabaseError(QStringLiteral("An alias needs a name"));
  if (Driver.trimmed().isEmpty())
    throw EDatabaseError(QStringLiteral("Alias '%1' needs a database driver").arg(Name));
  // The alias is built in a local and stored only after its parameters have passed, so an error
  // leaves an existing alias of the same name unchanged.
  TAlias a;
  a.Name = Name.trimmed();
  a.Driver = Driver.trimmed();
  for (auto it = Params.cbegin(); it != Params.cend(); ++it) {
    const QString key = CanonicalKey(it.key());
    if (key.isEmpty())
      throw EDatabaseError(
          QStringLiteral("Alias '%1': unknown parameter '%2'").arg(Name, it.key()));
    // The Driver argument wins over a driver given among the parameters, which is dropped here.
    if (key != QLatin1String("Driver")) a.Params[key] = it.value();
  }
  // The upper-cased key makes lookup case-insensitive, while a.Name keeps the caller's spelling
  // for display. Adding the same name again replaces the earlier alias.
  FAliases[a.Name.toUpper()] = a;
}

// Removes just the alias added by code. An alias of that name from the file, or the built-in demo
// alias, becomes visible again through FindAlias.
void TSession::DeleteAlias(const QString& Name) { FAliases.remove(Name.trimmed().toUpper()); }

// Fills the file alias table on first need. It is const because the lookups that trigger it are,
// and it works on cached state.
void TSession::LoadFileOnce() const {
  if (FFileLoaded) return;
  FFileLoaded = true;
  FFileAliases.clear();
  FFileName = AliasFileName();
  if (FFileName.isEmpty()) return;
  const QMap<QString, TAliasParams> parsed = ParseAliasFile(FFileName);
  const QString dir = QFileInfo(FFileName).absolutePath();
  for (auto it = parsed.cbegin(); it != parsed.cend(); ++it) {
    TAlias a;
    a.Name = it.key();
    a.Params = it.value();
    // take() moves the driver out of the parameters, so it is held in one place, as with AddAlias.
    a.Driver = a.Params.take(QStringLiteral("Driver"));
    a.Origin = FFileName;
    if (a.Driver.isEmpty())
      throw EDatabaseError(
          QStringLiteral("Alias file '%1': alias '%2' names no Driver").arg(FFileName, a.Name));
    // A relative SQLite path is meant relative to the alias file, not to the working directory:
    // "data/a.sqlite" beside /home/x/aliases.ini becomes /home/x/data/a.sqlite. ":memory:" is not
    // a file name and stays as it is.
    if (a.Driver == QLatin1String("QSQLITE")) {
      const QString path = a.Params.value(QStringLiteral("DatabaseName"));
      if (!path.isEmpty() && path != QLatin1String(":memory:") && QFileInfo(path).isRelative())
        a.Params[QStringLiteral("DatabaseName")] = QDir(dir).absoluteFilePath(path);
    }
    FFileAliases[a.Name.toUpper()] = a;
  }
}

// Rereads the file on the spot, so its errors reach the caller. Aliases added by code and
// connections already open are not affected.
void TSession::ReloadAliasFile() {
  FFileLoaded = false;
  LoadFileOnce();
}

QString TSession::AliasFileName() const {
  // A file named by the environment must exist, since naming it shows it is wanted. The file in
  // the user's configuration directory is optional, and its absence gives an empty name, meaning
  // no file aliases.
  const QString env = qEnvironmentVariable("VZ_ALIASES_FILE");
  if (!env.isEmpty()) {
    if (!QFileInfo::exists(env))
      throw EDatabaseError(
          QStringLiteral("Alias file '%1' (VZ_ALIASES_FILE) does not exist").arg(env));
    return env;
  }
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  if (base.isEmpty()) return QString();
  const QString path = base + QStringLiteral("/vzprint/aliases.ini");
  return QFileInfo::exists(path) ? path : QString();
}

QString TSession::DefaultDemoPath() {
  // The environment wins, then a file beside the program, then the path fixed at build time. The
  // result may be empty or name a missing file; OpenConnection reports both.
  const QString env = qEnvironmentVariable("VZ_DBDEMOS");
  if (!env.isEmpty()) return env;
  // applicationDirPath needs an application object, so this place is skipped when none exists.
  if (QCoreApplication::instance()) {
    const QString beside =
        QCoreApplication::applicationDirPath() + QStringLiteral("/dbdemos.sqlite");
    if (QFileInfo::exists(beside)) return beside;
  }
#ifdef VZ_DBDEMOS_PATH
  return QStringLiteral(VZ_DBDEMOS_PATH);
#else
  return QString();
#endif
}

// Looks in order at aliases added by code, the alias file and the built-in demo alias. The first
// group is searched before the file is read, so those aliases work without it. The result is a
// copy.
std::optional<TSession::TAlias> TSession::FindAlias(const QString& Name) const {
  const QString key = Name.trimmed().toUpper();
  if (auto it = FAliases.constFind(key); it != FAliases.cend()) return *it;
  LoadFileOnce();
  if (auto it = FFileAliases.constFind(key); it != FFileAliases.cend()) return *it;
  // Reached only if neither table defines the name, so both can override the demo database. It is
  // opened read-only, which keeps the sample rows unchanged.
  if (key == kDemoAlias) {
    TAlias a;
    a.Name = kDemoAlias;
    a.Driver = QStringLiteral("QSQLITE");
    a.Params[QStringLiteral("DatabaseName")] = DefaultDemoPath();
    a.Params[QStringLiteral("ReadOnly")] = QStringLiteral("1");
    return a;
  }
  return std::nullopt;
}

bool TSession::IsAlias(const QString& Name) const { return FindAlias(Name).has_value(); }

QStringList TSession::GetAliasNames() const {
  LoadFileOnce();
  QStringList names;
  for (const TAlias& a : FAliases) names << a.Name;
  // Follows the precedence of FindAlias: a name hidden by an alias added by code is listed once,
  // in that alias's spelling.
  for (const TAlias& a : FFileAliases)
    if (!FAliases.contains(a.Name.toUpper())) names << a.Name;
  if (!FAliases.contains(kDemoAlias) && !FFileAliases.contains(kDemoAlias)) names << kDemoAlias;
  names.sort(Qt::CaseInsensitive);
  return names;
}

QString TSession::GetAliasDriverName(const QString& Name) const {
  const auto a = FindAlias(Name);
  if (!a) throw EDatabaseError(QStringLiteral("Unknown database alias '%1'").arg(Name));
  return a->Driver;
}

TAliasParams TSession::GetAliasParams(const QString& Name) const {
  const auto a = FindAlias(Name);
  if (!a) throw EDatabaseError(QStringLiteral("Unknown database alias '%1'").arg(Name));
  TAliasParams p = a->Params;
  // Works on a copy, so the stored password remains available to OpenConnection while callers do
  // not see it.
  p.remove(QStringLiteral("Password"));
  return p;
}

// Opens a new connection and returns its Qt name. The caller owns it and must pass the name to
// ReleaseConnection after its queries are gone. Configuration is checked before Qt registers
// anything, so those errors leave nothing to undo.
QString TSession::OpenConnection(const QString& AliasName) {
  const auto alias = FindAlias(AliasName);
  if (!alias)
    throw EDatabaseError(QStringLiteral("Unknown database alias '%1' (known: %2)")
                             .arg(AliasName, GetAliasNames().join(QStringLiteral(", "))));
  const QString& driver = alias->Driver;
  const QString who = QStringLiteral("Alias '%1'").arg(alias->Name);
  if (!QSqlDatabase::isDriverAvailable(driver))
    throw EDatabaseError(
        QStringLiteral("%1: the database driver '%2' is not installed (installed: %3)")
            .arg(who, driver, QSqlDatabase::drivers().join(QStringLiteral(", "))));
  const TAliasParams& p = alias->Params;
  const QString database = p.value(QStringLiteral("DatabaseName"));
  QStringList options;
  if (!p.value(QStringLiteral("ConnectOptions")).isEmpty())
    options << p.value(QStringLiteral("ConnectOptions"));
  if (driver == QLatin1String("QSQLITE")) {
    if (database.isEmpty())
      throw EDatabaseError(QStringLiteral("%1: no database file is configured").arg(who));
    // SQLite would create a missing file, turning a mistyped path into an empty database. The
    // Create parameter allows that on purpose.
    if (database != QLatin1String(":memory:") && !IsTrue(p.value(QStringLiteral("Create"))) &&
        !QFileInfo(database).isFile())
      throw EDatabaseError(
          QStringLiteral("%1: the database file '%2' does not exist").arg(who, database));
    if (IsTrue(p.value(QStringLiteral("ReadOnly"))))
      options << QStringLiteral("QSQLITE_OPEN_READONLY");
  }
  // -1 means no port was given and leaves the driver's default in place. Given values must lie in
  // 1 to 65535, so "0", "70000" and "abc" are refused.
  int port = -1;
  if (!p.value(QStringLiteral("Port")).isEmpty()) {
    bool ok = false;
    port = p.value(QStringLiteral("Port")).toInt(&ok);
    if (!ok || port <= 0 || port > 65535)
      throw EDatabaseError(
          QStringLiteral("%1: invalid port '%2'").arg(who, p.value(QStringLiteral("Port"))));
  }

  // The counter is shared by all sessions and makes the name unique, as Qt replaces an existing
  // connection when a name is reused. The first one may be "vz.Default.DBDEMOS.1".
  static int counter = 0;
  const QString name = QStringLiteral("vz.%1.%2.%3").arg(FSessionName, alias->Name).arg(++counter);
  // Carries the message out of the block below. The database handle and the probe query must be
  // destroyed before ReleaseConnection removes the connection, so nothing is thrown inside.
  QString error;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, name);
    db.setDatabaseName(database);
    if (!p.value(QStringLiteral("HostName")).isEmpty())
      db.setHostName(p.value(QStringLiteral("HostName")));
    if (port > 0) db.setPort(port);
    if (!p.value(QStringLiteral("UserName")).isEmpty())
      db.setUserName(p.value(QStringLiteral("UserName")));
    if (!p.value(QStringLiteral("Password")).isEmpty())
      db.setPassword(p.value(QStringLiteral("Password")));
    // Options take effect when the connection opens, so they are set before open(). Qt separates
    // them with semicolons.
    db.setConnectOptions(options.join(QLatin1Char(';')));
    if (!db.open()) {
      error = db.lastError().text();
    } else if (driver == QLatin1String("QSQLITE")) {
      // SQLite opens any file lazily: make sure it is a database.
      QSqlQuery probe(db);
      if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
        error = probe.lastError().text();
    }
  }
  if (!error.isEmpty()) {
    ReleaseConnection(name);
    throw EDatabaseError(
        QStringLiteral("%1: the database '%2' cannot be opened: %3").arg(who, database, error));
  }
  return name;
}

// Closes and unregisters a connection. An empty name is ignored, so callers need not check whether
// they ever connected.
void TSession::ReleaseConnection(const QString& ConnectionName) noexcept {
  if (ConnectionName.isEmpty()) return;
  {
    // This handle lives in its own block because removeDatabase expects no QSqlDatabase copy to
    // remain in use. The false argument keeps a closed connection from being opened again.
    QSqlDatabase db = QSqlDatabase::database(ConnectionName, false);
    if (db.isValid()) db.close();
  }
  QSqlDatabase::removeDatabase(ConnectionName);
}

TSession* Session() {
  // Never destroyed: datasets may outlive any static of ours.
  static TSession* session = [] {
    auto* s = new TSession(nullptr);
    // Set directly, because SetSessionName refuses the reserved default name.
    s->FSessionName = kDefaultSession;
    return s;
  }();
  return session;
}

// Ignores case, and returns null for an unknown name. The default session is created on demand
// through Session().
TSession* FindSession(const QString& SessionName) {
  if (IsDefaultSessionName(SessionName)) return Session();
  for (TSession* s : SessionList())
    if (s->SessionName().compare(SessionName, Qt::CaseInsensitive) == 0) return s;
  return nullptr;
}

// ---- TDBDataSet ------------------------------------------------------------

TDBDataSet::TDBDataSet(TComponent* AOwner) : TDataSet(AOwner) {}

TDBDataSet::~TDBDataSet() {
  // The row source must go before its connection.
  CloseCursor();
  TSession::ReleaseConnection(FConnection);
}

void TDBDataSet::SetDatabaseName(const QString& Value) {
  // The name is read when the connection is made, so changing it on an open dataset would leave
  // the property and the open rows in disagreement.
  CheckInactive();
  FDatabaseName = Value;
}

void TDBDataSet::SetSessionName(const QString& Value) {
  CheckInactive();
  FSessionName = Value;
}

TSession* TDBDataSet::DBSession() const {
  TSession* s = FindSession(FSessionName);
  if (!s)
    throw EDatabaseError(
        QStringLiteral("%1: Session '%2' not found").arg(DisplayNameForErrors(), FSessionName));
  return s;
}

QString TDBDataSet::Connect() {
  if (FDatabaseName.trimmed().isEmpty())
    throw EDatabaseError(
        QStringLiteral("%1: no database alias is set").arg(DisplayNameForErrors()));
  // The dataset keeps one connection and reuses it until CloseRowSource, so TTable can inspect the
  // schema and then read its rows on the same connection.
  if (FConnection.isEmpty()) FConnection = DBSession()->OpenConnection(FDatabaseName);
  return FConnection;
}

void TDBDataSet::CloseRowSource() {
  const QString name = FConnection;
  // The member is cleared first, so the dataset no longer refers to the connection being removed
  // and the next Connect opens a new one.
  FConnection.clear();
  TSession::ReleaseConnection(name);
}

std::unique_ptr<TRowSource> TDBDataSet::MakeSource(const QString& Statement,
                                                   const QVariantMap& Bind) {
  return std::make_unique<TSqlRowSource>(Connect(), Statement, Bind, DisplayNameForErrors());
}

// ---- TTable ----------------------------------------------------------------

TTable::TTable(TComponent* AOwner) : TDBDataSet(AOwner) {}

void TTable::SetTableName(const QString& Value) {
  CheckInactive();
  FTableName = Value;
}

QString TTable::BaseTableName() const {
  QString name = FTableName.trimmed();
  // Accepts table names written as files: "customer.db" and "CUSTOMER.DB" lose the last three
  // characters.
  if (name.endsWith(QLatin1String(".db"), Qt::CaseInsensitive)) name.chop(3);
  return name;
}

std::unique_ptr<TRowSource> TTable::CreateRowSource() {
  const QString wanted = BaseTableName();
  if (wanted.isEmpty())
    throw EDatabaseError(QStringLiteral("%1: no table name is set").arg(DisplayNameForErrors()));
  const QString connection = Connect();
  QSqlDatabase db = QSqlDatabase::database(connection, false);
  // Only a table the database lists can be named, and its name is quoted.
  const QStringList tables = db.tables(QSql::Tables) + db.tables(QSql::Views);
  QString actual;
  // Case is ignored, but an exact match wins. With "ORDERS" and "Orders" in the database and
  // "Orders" wanted, the first is taken provisionally and then replaced.
  for (const QString& t : tables)
    if (t.compare(wanted, Qt::CaseInsensitive) == 0 && (actual.isEmpty() || t == wanted))
      actual = t;
  if (actual.isEmpty())
    throw EDatabaseError(QStringLiteral("%1: Table '%2' does not exist in database '%3'")
                             .arg(DisplayNameForErrors(), wanted, DatabaseName()));
  QSqlDriver* driver = db.driver();
  QString sql =
      QStringLiteral("SELECT * FROM ") + driver->escapeIdentifier(actual, QSqlDriver::TableName);
  // Sorting by the primary key gives a stable row order, e.g. SELECT * FROM "customer" ORDER BY
  // "CustNo" where names are quoted this way. A view or a table without a key is read in the order
  // the database returns.
  const QSqlIndex key = db.primaryIndex(actual);
  if (!key.isEmpty()) {
    QStringList cols;
    for (int i = 0; i < key.count(); ++i)
      cols << driver->escapeIdentifier(key.fieldName(i), QSqlDriver::FieldName) +
                  (key.isDescending(i) ? QStringLiteral(" DESC") : QString());
    sql += QStringLiteral(" ORDER BY ") + cols.join(QStringLiteral(", "));
  }
  return MakeSource(sql, {});
}

// ---- TQuery ----------------------------------------------------------------

TQuery::TQuery(TComponent* AOwner) : TDBDataSet(AOwner) {}

void TQuery::SetSQL(const QString& Value) {
  // Setting the same text keeps an open query open. New text closes it but leaves the parameter
  // values in place.
  if (Value == FSQL) return;
  Close();
  FSQL = Value;
}

// Lets callers write a parameter with or without its colon: "id" and ":id" both become ":id", the
// form bindValue expects.
static QString ParamKey(const QString& Name) {
  return Name.startsWith(QLatin1Char(':')) ? Name : QLatin1Char(':') + Name;
}

// Takes effect the next time a row source is created or ExecSQL runs; an open source holds its own
// copy of the values.
void TQuery::SetParamValue(const QString& Name, const QVariant& Value) {
  FParams[ParamKey(Name)] = Value;
}

QVariant TQuery::ParamValue(const QString& Name) const { return FParams.value(ParamKey(Name)); }

std::unique_ptr<TRowSource> TQuery::CreateRowSource() {
  if (FSQL.trimmed().isEmpty())
    throw EDatabaseError(QStringLiteral("%1: no SQL statement is set").arg(DisplayNameForErrors()));
  return MakeSource(FSQL, FParams);
}

// Runs a statement for its effect and returns the affected row count, which Qt gives as -1 if it
// cannot be determined. The dataset must be closed.
int TQuery::ExecSQL() {
  CheckInactive();
  if (FSQL.trimmed().isEmpty())
    throw EDatabaseError(QStringLiteral("%1: no SQL statement is set").arg(DisplayNameForErrors()));
  if (DatabaseName().trimmed().isEmpty())
    throw EDatabaseError(
        QStringLiteral("%1: no database alias is set").arg(DisplayNameForErrors()));
  // Uses a connection of its own for this one call, not the one Connect keeps. Temporary tables
  // and connection settings made by the statement therefore end with it.
  const QString connection = DBSession()->OpenConnection(DatabaseName());
  int affected = 0;
  // The error text is kept until the query's block has ended, so the connection is released on
  // failure too before the exception is thrown.
  QString error;
  {
    QSqlQuery q(QSqlDatabase::database(connection, false));
    bool ok = FParams.isEmpty() ? q.exec(FSQL) : q.prepare(FSQL);
    if (ok && !FParams.isEmpty()) {
      for (auto it = FParams.cbegin(); it != FParams.cend(); ++it)
        q.bindValue(it.key(), it.value());
      ok = q.exec();
    }
    if (!ok) error = q.lastError().text();
    else affected = q.numRowsAffected();
  }
  TSession::ReleaseConnection(connection);
  if (!error.isEmpty())
    throw EDatabaseError(
        QStringLiteral("%1: the statement failed: %2").arg(DisplayNameForErrors(), error));
  return affected;
}

}  // namespace vz

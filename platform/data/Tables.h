#pragma once
// Database datasets over Qt SQL: sessions with their database aliases, the
// table dataset and the query dataset.
//
// An alias names a Qt SQL driver and its connection parameters. Aliases come
// from, in this order of precedence:
//  1. TSession::AddAlias (the application's own),
//  2. the alias file: $VZ_ALIASES_FILE, else <config dir>/vzprint/aliases.ini
//     (QStandardPaths::GenericConfigLocation), one [section] per alias:
//         [SALES]
//         Driver=QPSQL
//         HostName=db.example.local
//         Port=5432
//         DatabaseName=sales
//         UserName=report
//         ConnectOptions=connect_timeout=5
//     Relative SQLite paths are taken from the file's directory. Passwords are
//     not read from the file (use the driver's own credential store, for
//     PostgreSQL a password file); a file that holds one is rejected.
//  3. the built-in "DBDEMOS": the sample SQLite database, found at $VZ_DBDEMOS,
//     else <executable dir>/dbdemos.sqlite, else the build tree's copy.
//
// Parameter names (case-insensitive): Driver, DatabaseName (Database, Path),
// HostName (Host), Port, UserName (User), Password (AddAlias only),
// ConnectOptions (Options), ReadOnly (SQLite: open read-only), Create
// (SQLite: allow creating a missing file; off by default).

#include "data/DataSet.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>

class QSqlDatabase;

namespace vz {

/// An alias's connection parameters by name (Driver, DatabaseName, HostName,
/// Port, UserName, Password, ConnectOptions, ReadOnly, Create).
using TAliasParams = QMap<QString, QString>;

/// A set of database aliases: the application's own, those of the alias file
/// and the built-in sample database (see the top of this header).
class TSession : public TComponent {
public:
  /// A session with no aliases of its own; AOwner (may be nullptr) destroys it.
  explicit TSession(TComponent* AOwner);
  ~TSession() override;
  /// "TSession".
  QString ClassName() const override { return QStringLiteral("TSession"); }

  ///@{
  /// The session's name, by which datasets find it (their SessionName);
  /// "Default" for the session of Session().
  QString SessionName() const { return FSessionName; }
  void SetSessionName(const QString& Value);
  ///@}

  /// Adds or replaces an alias of this session. Raises EDatabaseError for an
  /// empty name or driver.
  void AddAlias(const QString& Name, const QString& Driver, const TAliasParams& Params);
  /// Removes an alias that AddAlias added (names are case-insensitive).
  void DeleteAlias(const QString& Name);
  /// True when the alias is known: added, in the alias file or the built-in one.
  bool IsAlias(const QString& Name) const;
  /// The names of every alias known, of all three kinds.
  QStringList GetAliasNames() const;
  /// The Qt SQL driver of the alias ("QSQLITE", "QPSQL"); EDatabaseError for
  /// an unknown alias.
  QString GetAliasDriverName(const QString& Name) const;
  /// The alias's parameters (keys in their canonical spelling), without the
  /// password; EDatabaseError for an unknown alias.
  TAliasParams GetAliasParams(const QString& Name) const;

  /// Reads the alias file again (raises EDatabaseError naming a file that
  /// cannot be read, is malformed or holds a password).
  void ReloadAliasFile();
  /// The file that was (or would be) read; empty when there is none.
  QString AliasFileName() const;

  /// Opens a new connection for the alias and returns its Qt SQL connection
  /// name. Raises EDatabaseError naming the alias for an unknown alias, a
  /// driver that is not installed, or a database that cannot be opened. The
  /// caller closes it with ReleaseConnection.
  QString OpenConnection(const QString& AliasName);
  /// Closes and removes a connection that OpenConnection opened.
  static void ReleaseConnection(const QString& ConnectionName) noexcept;

  /// The path used for the built-in sample database.
  static QString DefaultDemoPath();

private:
  struct TAlias {
    QString Name;
    QString Driver;
    TAliasParams Params;
    QString Origin;  // file it came from, for messages; empty for AddAlias
  };
  std::optional<TAlias> FindAlias(const QString& Name) const;
  void LoadFileOnce() const;
  friend TSession* Session();

  QString FSessionName;
  QMap<QString, TAlias> FAliases;  // key: upper-case name
  mutable QMap<QString, TAlias> FFileAliases;
  mutable bool FFileLoaded = false;
  mutable QString FFileName;
};

/// The default session ("Default").
TSession* Session();
/// The session of that name ("" and "Default" name the default session), or nullptr.
TSession* FindSession(const QString& SessionName);

/// A dataset that reads from an alias's database.
class TDBDataSet : public TDataSet {
public:
  /// A closed dataset with no alias; AOwner (may be nullptr) destroys it.
  explicit TDBDataSet(TComponent* AOwner);
  ~TDBDataSet() override;
  /// "TDBDataSet".
  QString ClassName() const override { return QStringLiteral("TDBDataSet"); }
  /// Publishes DatabaseName and SessionName besides the dataset's own.
  void Publish(TPropertyList& Properties) override;

  ///@{
  /// The alias; changing it while open raises EDatabaseError.
  QString DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const QString& Value);
  ///@}
  ///@{
  /// The session whose aliases DatabaseName names (empty: the default session).
  QString SessionName() const { return FSessionName; }
  void SetSessionName(const QString& Value);
  ///@}

protected:
  /// The session of SessionName; raises EDatabaseError when there is none.
  TSession* DBSession() const;
  /// Opens the connection (kept until the dataset closes) and returns its name.
  QString Connect();
  /// Closes the connection that Connect opened.
  void CloseRowSource() override;
  /// Reads the statement's rows; Bind adds the bound values before it runs.
  std::unique_ptr<TRowSource> MakeSource(const QString& Statement, const QVariantMap& Bind);

private:
  QString FDatabaseName;
  QString FSessionName;
  QString FConnection;
};

/// All rows of one table, in the order of its primary key when it has one.
/// "customer.db" names the table customer (a trailing .db is dropped).
class TTable : public TDBDataSet {
public:
  /// A closed table dataset with no table; AOwner (may be nullptr) destroys it.
  explicit TTable(TComponent* AOwner);
  /// "TTable".
  QString ClassName() const override { return QStringLiteral("TTable"); }
  /// Publishes TableName besides the dataset's own.
  void Publish(TPropertyList& Properties) override;
  ///@{
  /// The table as the form names it ("customer" or "customer.db").
  QString TableName() const { return FTableName; }
  void SetTableName(const QString& Value);
  ///@}
  /// The table's name in the database.
  QString BaseTableName() const;

protected:
  /// Reads every row of the table.
  std::unique_ptr<TRowSource> CreateRowSource() override;

private:
  QString FTableName;
};

/// The rows of an SQL statement, run exactly as the application wrote it.
/// Values from outside come in only as bound parameters (":name" in the text).
class TQuery : public TDBDataSet {
public:
  /// A closed query dataset with no statement; AOwner (may be nullptr) destroys it.
  explicit TQuery(TComponent* AOwner);
  /// "TQuery".
  QString ClassName() const override { return QStringLiteral("TQuery"); }
  /// Publishes SQL besides the dataset's own; SQL is stored as its lines
  /// (SQL.Strings), joined by line breaks.
  void Publish(TPropertyList& Properties) override;
  ///@{
  /// The statement. Changing the text closes the dataset.
  QString SQL() const { return FSQL; }
  void SetSQL(const QString& Value);
  ///@}
  ///@{
  /// A bound parameter; Name without or with the leading colon.
  void SetParamValue(const QString& Name, const QVariant& Value);
  QVariant ParamValue(const QString& Name) const;
  ///@}
  /// Forgets every bound parameter.
  void ClearParams() { FParams.clear(); }
  /// Runs a statement that returns no rows; returns the number of rows affected.
  int ExecSQL();

protected:
  /// Runs the statement with its bound parameters and reads its rows.
  std::unique_ptr<TRowSource> CreateRowSource() override;

private:
  QString FSQL;
  QVariantMap FParams;
  std::unique_ptr<TPersistent> FSQLLines;  // the stored form of SQL
};

}  // namespace vz

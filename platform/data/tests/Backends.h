#pragma once
// The databases the dataset tests run against: SQLite files and a private
// PostgreSQL server, each holding the sample customer rows and two tables of
// our own: kinds (one column per field kind) and numbers (300 rows).

#include "data/Format.h"

#include <QString>
#include <string>

namespace vz::test {

enum class Backend { SQLite, PostgreSQL };

struct BackendInfo {
  QString CustomerAlias;  // holds the table customer
  QString TestAlias;      // holds kinds and numbers
};

// Prepares the backend once per process; false and the reason when it is unavailable.
bool PrepareBackend(Backend Which, BackendInfo& Info, QString* Error);
// Runs a statement on the backend's test database (raises on failure).
void ExecOn(Backend Which, const QString& Sql);
std::string BackendName(Backend Which);

// Restores the process-wide format settings on scope exit.
class FormatSettingsGuard {
public:
  FormatSettingsGuard() : FSaved(FormatSettings()) {}
  explicit FormatSettingsGuard(const TFormatSettings& Use) : FSaved(FormatSettings()) {
    FormatSettings() = Use;
  }
  ~FormatSettingsGuard() { FormatSettings() = FSaved; }
  FormatSettingsGuard(const FormatSettingsGuard&) = delete;
  FormatSettingsGuard& operator=(const FormatSettingsGuard&) = delete;

private:
  TFormatSettings FSaved;
};

// Sets an environment variable for the scope; the old value comes back after.
class EnvGuard {
public:
  EnvGuard(const char* Name, const QByteArray& Value);
  ~EnvGuard();
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

private:
  QByteArray FName, FOld;
  bool FHad;
};

}  // namespace vz::test

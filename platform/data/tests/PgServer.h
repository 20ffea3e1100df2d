#pragma once
// A private PostgreSQL server for tests: initdb and postgres from Debian's
// package, run as children of the test process with their data directory and
// unix socket in a temporary directory (no TCP listener, so parallel test
// programs never collide). When the test runs as root the server runs as the
// "postgres" system user (else "nobody"), since postgres refuses root.
//
// Use in a test:   VZ_REQUIRE_PG();
// Without the server binaries, or when it cannot start, the test is skipped
// with the reason, or fails when VZ_REQUIRE_SERVERS=1 (set by CI).

#include <QString>
#include <memory>

class QTemporaryDir;

namespace vz::test {

class PgServer {
public:
  PgServer();
  ~PgServer();  // stops the server
  PgServer(const PgServer&) = delete;
  PgServer& operator=(const PgServer&) = delete;

  // Creates the cluster and starts the server (once; later calls report the
  // first outcome).
  bool Start(QString* Error = nullptr);
  void Stop() noexcept;
  bool Running() const { return FPid > 0; }

  QString SocketDir() const;
  int Port() const { return FPort; }
  static QString User() { return QStringLiteral("vz"); }
  static QString Database() { return QStringLiteral("postgres"); }
  // The server's log so far, for failure messages.
  QString Log() const;

private:
  bool StartOnce(QString* Error);
  std::unique_ptr<QTemporaryDir> FDir;
  long FPid = 0;
  int FPort = 0;
  bool FTried = false, FOk = false;
  QString FError;
};

// One server per test process, started on first use, stopped at exit.
PgServer& SharedPgServer();
bool PgServersRequired();

}  // namespace vz::test

#define VZ_REQUIRE_PG()                                                                          \
  do {                                                                                           \
    QString VzPgError_;                                                                          \
    if (!::vz::test::SharedPgServer().Start(&VzPgError_)) {                                      \
      if (::vz::test::PgServersRequired())                                                       \
        FAIL() << "private PostgreSQL server required but not available: "                       \
               << VzPgError_.toStdString();                                                      \
      else                                                                                       \
        GTEST_SKIP() << "private PostgreSQL server not available: " << VzPgError_.toStdString(); \
    }                                                                                            \
  } while (0)

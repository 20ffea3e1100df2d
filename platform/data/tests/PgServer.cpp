/*
 * Runs a private PostgreSQL server for the test process, reachable only through a Unix socket in a
 * temporary directory. Start makes a single attempt and remembers its outcome: it finds the newest
 * installed binaries, creates the directory, runs initdb, launches postgres and polls until a
 * connection succeeds. Both programs run as children under an unprivileged account when the tests
 * run as root, and both append to one log that error texts quote. Stop ends the server before it
 * deletes the directory, and it also cleans up after a failed start.
 */
#include "PgServer.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTemporaryDir>
#include <QThread>
#include <QVersionNumber>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vz::test {

namespace {

// The newest installed server's bin directory, e.g. /usr/lib/postgresql/15/bin.
QString FindBinDir() {
  QDir root(QStringLiteral("/usr/lib/postgresql"));
  QString best;
  QVersionNumber bestVersion;
  for (const QString& v : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QString bin = root.filePath(v + QStringLiteral("/bin"));
    if (!QFile::exists(bin + QStringLiteral("/postgres")) ||
        !QFile::exists(bin + QStringLiteral("/initdb")))
      continue;
    const QVersionNumber n = QVersionNumber::fromString(v);
    // Versions are compared as numbers, because as text "9.6" would rank above "15".
    if (best.isEmpty() || n > bestVersion) {
      best = bin;
      bestVersion = n;
    }
  }
  return best;
}

// Switch false means that the child keeps the current user, and the two ids are then unused.
struct Identity {
  bool Switch = false;
  uid_t Uid = 0;
  gid_t Gid = 0;
};

// postgres refuses to run as root: pick an unprivileged account then.
bool PickIdentity(Identity& Id, QString* Error) {
  if (geteuid() != 0) return true;
  for (const char* name : {"postgres", "nobody"}) {
    if (const passwd* pw = getpwnam(name)) {
      Id.Switch = true;
      Id.Uid = pw->pw_uid;
      Id.Gid = pw->pw_gid;
      return true;
    }
  }
  if (Error) *Error = QStringLiteral("running as root and neither 'postgres' nor 'nobody' exists");
  return false;
}

// Starts Program with Args as a child, output appended to LogPath.
pid_t Spawn(const QString& Program, const QStringList& Args, const QString& LogPath,
            const Identity& Id) {
  // All strings and the argument array are built before the fork, since the child must not
  // allocate memory. argv points into store, which therefore has to stay alive and unchanged until
  // execv.
  std::vector<QByteArray> store;
  store.push_back(QFile::encodeName(Program));
  for (const QString& a : Args) store.push_back(a.toLocal8Bit());
  std::vector<char*> argv;
  for (QByteArray& b : store) argv.push_back(b.data());
  argv.push_back(nullptr);
  const QByteArray log = QFile::encodeName(LogPath);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  // A failed fork returns -1 here as well, so callers have to test for a negative result.
  if (pid != 0) return pid;
  // Child: only async-signal-safe calls from here on.
  const int fd = open(log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd >= 0) {
    dup2(fd, 1);
    dup2(fd, 2);
    close(fd);
  }
  const int nul = open("/dev/null", O_RDONLY);
  if (nul >= 0) {
    dup2(nul, 0);
    close(nul);
  }
  if (Id.Switch) {
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups.
    if (setgroups(0, nullptr) != 0 || setgid(Id.Gid) != 0 || setuid(Id.Uid) != 0) _exit(126);
  }
  // The server goes when the test process goes, whatever the reason.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // If the parent died before prctl took effect, no signal would ever arrive. A changed parent pid
  // reveals that case.
  if (getppid() != parent) _exit(125);
  execv(argv[0], argv.data());
  // Reached only when execv fails.
  _exit(127);
}

// Waits through interruptions and folds both kinds of ending into one number, as shells do: the
// exit code, or 128 plus the signal, so SIGKILL gives 137.
int WaitExit(pid_t Pid) {
  int status = 0;
  while (waitpid(Pid, &status, 0) < 0 && errno == EINTR) {}
  return WIFEXITED(status) ? WEXITSTATUS(status)
                           : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace

PgServer::PgServer() = default;

PgServer::~PgServer() { Stop(); }

QString PgServer::SocketDir() const { return FDir ? FDir->path() : QString(); }

QString PgServer::Log() const {
  if (!FDir) return QString();
  QFile f(FDir->filePath(QStringLiteral("server.log")));
  if (!f.open(QIODevice::ReadOnly)) return QString();
  const QByteArray all = f.readAll();
  // Just the last 4000 bytes, where the reason for a failure usually stands.
  return QString::fromLocal8Bit(all.right(4000));
}

bool PgServer::Start(QString* Error) {
  if (!FTried) {
    // Set before the attempt, so that a failed start isn't repeated by each test; later calls get
    // the stored reason.
    FTried = true;
    FOk = StartOnce(&FError);
    // Deletes the log with the directory, which is why StartOnce has already copied the log text
    // into its error.
    if (!FOk) Stop();
  }
  if (!FOk && Error) *Error = FError;
  return FOk;
}

bool PgServer::StartOnce(QString* Error) {
  const QString bin = FindBinDir();
  if (bin.isEmpty()) {
    *Error = QStringLiteral(
        "no PostgreSQL server under /usr/lib/postgresql (Debian package postgresql)");
    return false;
  }
  if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
    *Error = QStringLiteral("the Qt PostgreSQL driver QPSQL is not installed (libqt6sql6-psql)");
    return false;
  }
  Identity id;
  if (!PickIdentity(id, Error)) return false;
  // A short path: the socket's full name must stay below ~107 bytes.
  FDir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/vzpg-XXXXXX"));
  if (!FDir->isValid()) {
    *Error = QStringLiteral("cannot create a temporary directory");
    return false;
  }
  const QString dir = FDir->path();
  const QString data = dir + QStringLiteral("/data");
  const QString log = dir + QStringLiteral("/server.log");
  // The temporary directory is open to its owner alone, so without this the unprivileged initdb
  // couldn't create the data directory in it.
  if (id.Switch && chown(QFile::encodeName(dir).constData(), id.Uid, id.Gid) != 0) {
    *Error = QStringLiteral("cannot hand %1 to the server's user: %2")
                 .arg(dir, QString::fromLocal8Bit(strerror(errno)));
    return false;
  }
  {
    QFile f(log);  // created here so that the unprivileged child can append
    f.open(QIODevice::WriteOnly);
  }
  if (id.Switch && chown(QFile::encodeName(log).constData(), id.Uid, id.Gid) != 0) {
    *Error = QStringLiteral("cannot hand the log to the server's user");
    return false;
  }

  const pid_t init =
      Spawn(bin + QStringLiteral("/initdb"),
            {QStringLiteral("-D"), data, QStringLiteral("-U"), User(), QStringLiteral("-A"),
             QStringLiteral("trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
             QStringLiteral("--no-locale"), QStringLiteral("--no-sync")},
            log, id);
  if (init < 0 || WaitExit(init) != 0) {
    *Error = QStringLiteral("initdb failed:\n") + Log();
    return false;
  }

  // Gives 20000 to 59999, so pid 41234 uses 21234. With listen_addresses empty no TCP port is
  // opened, and the number just becomes part of the socket's name.
  FPort = 20000 + int(getpid() % 40000);
  const pid_t pid =
      Spawn(bin + QStringLiteral("/postgres"),
            {QStringLiteral("-D"), data, QStringLiteral("-k"), dir, QStringLiteral("-p"),
             QString::number(FPort), QStringLiteral("-c"), QStringLiteral("listen_addresses="),
             QStringLiteral("-c"), QStringLiteral("fsync=off"), QStringLiteral("-c"),
             QStringLiteral("full_page_writes=off"), QStringLiteral("-c"),
             QStringLiteral("shared_buffers=16MB"), QStringLiteral("-c"),
             QStringLiteral("max_connections=40")},
            log, id);
  if (pid < 0) {
    *Error = QStringLiteral("cannot start postgres");
    return false;
  }
  // Stored before the polling, so that Stop can end a server that runs but never accepts a
  // connection.
  FPid = pid;

  // Ready when a connection succeeds; give up when the server exits or after a while.
  const QString probe = QStringLiteral("vz.pgserver.probe");
  QString lastError;
  bool ready = false;
  // 300 tries with pauses of 100 ms allow about 30 seconds.
  for (int attempt = 0; attempt < 300 && !ready; ++attempt) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      // waitpid has collected the child, and its pid may be reused; zero keeps Stop from
      // signalling a stranger.
      FPid = 0;
      *Error = QStringLiteral("postgres exited during start-up:\n") + Log();
      return false;
    }
    {
      // The handle lives in its own block because removeDatabase requires that no copy of the
      // connection is left.
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), probe);
      // The PostgreSQL client library takes a host name that starts with a slash as the socket
      // directory.
      db.setHostName(dir);
      db.setPort(FPort);
      db.setUserName(User());
      db.setDatabaseName(Database());
      ready = db.open();
      if (!ready) lastError = db.lastError().text();
      db.close();
    }
    QSqlDatabase::removeDatabase(probe);
    if (!ready) QThread::msleep(100);
  }
  if (!ready) {
    *Error = QStringLiteral("postgres did not accept connections: %1\n%2").arg(lastError, Log());
    return false;
  }
  return true;
}

void PgServer::Stop() noexcept {
  if (FPid > 0) {
    const pid_t pid = pid_t(FPid);
    // Cleared first, so a second Stop, such as the one from the destructor, sends no signal.
    FPid = 0;
    kill(pid, SIGINT);  // fast shutdown
    int status = 0;
    bool gone = false;
    // Allows about 10 seconds, 200 checks 50 ms apart, before the server is killed.
    for (int i = 0; i < 200 && !gone; ++i) {
      if (waitpid(pid, &status, WNOHANG) == pid) gone = true;
      else usleep(50 * 1000);
    }
    if (!gone) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
  }
  // Comes last because a running server still uses the files in this directory.
  FDir.reset();
}

PgServer& SharedPgServer() {
  // Created on first use and destroyed at normal process exit, where the destructor stops the
  // server.
  static PgServer server;
  return server;
}

// Only the exact value "1" counts; unset or any other text means false.
bool PgServersRequired() { return qgetenv("VZ_REQUIRE_SERVERS") == "1"; }

}  // namespace vz::test

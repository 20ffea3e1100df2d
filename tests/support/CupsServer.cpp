/*
 * Runs a private CUPS scheduler for the printing tests, with its own configuration, spool, logs
 * and queues in one temporary directory. Start forks cupsd, waits until its unix socket answers,
 * points libcups at that socket and installs the queues, whose backend stores each job's document
 * as a PDF file. StartEverywhere needs that running scheduler and adds driverless queues, each
 * backed by a simulated IPP printer that is a child process of its own. Queries open a short
 * connection, send their IPP requests and turn the answer into plain Qt values. The stored process
 * ids are the shared state: zero or less means not running, and it makes the IPP calls return
 * false or an empty result. Stop ends the simulators, then the scheduler, then removes the
 * directory.
 */
#include "support/CupsServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QProcess>
#include <QThread>

#include <cups/cups.h>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vz::test {

namespace {
constexpr const char* kCupsd = "/usr/sbin/cupsd";
// Linked into the private ServerBin, because the scheduler looks for its helper programs there and
// not in the system's directory.
constexpr const char* kCupsExec = "/usr/lib/cups/daemon/cups-exec";
// The filter of the real chain that the filtered queues run (cups-filters).
constexpr const char* kPdfToPdf = "/usr/lib/cups/filter/pdftopdf";

// The backend of every test queue: copies the job's document to
// <dir>/job-<id>.pdf (dir from the device URI "vzpdf:<dir>"), through a
// temporary name so that a reader never sees half a file.
const char kBackend[] = R"(#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct vzpdf "Unknown" "Test PDF output"'; exit 0; fi
umask 022
dir="${DEVICE_URI#vzpdf:}"
out="$dir/job-$1.pdf"
if [ -n "$6" ]; then cat "$6" > "$out.part" || exit 1; else cat > "$out.part" || exit 1; fi
mv "$out.part" "$out"
)";

constexpr const char* kSimulator = "/usr/sbin/ippeveprinter";
constexpr const char* kLpadmin = "/usr/sbin/lpadmin";
// Needed by the driverless queues only; StartEverywhere links it beside the vzpdf backend.
constexpr const char* kIppBackend = "/usr/lib/cups/backend/ipp";

// The simulator's job script: plays <dir>/scenario for every job.
const char kSimulatorScript[] = R"SH(#!/bin/sh
dir="$(dirname "$0")"
[ -f "$dir/scenario" ] || exit 0
while IFS= read -r line; do
  case "$line" in
    "sleep "*) sleep "${line#sleep }" ;;
    "exit "*) exit "${line#exit }" ;;
    *) echo "$line" >&2 ;;
  esac
done < "$dir/scenario"
exit 0
)SH";

// A loopback port that nothing listens on now.
int FreePort() {
  // Binding to port 0 lets the kernel pick a free port, and getsockname reads back which one it
  // was. The port is released again before the return, so another process may take it meanwhile;
  // LaunchSimulator therefore picks a new one for each attempt. Returns 0 when no socket or port
  // could be had.
  const int Fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (Fd < 0) return 0;
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t Len = sizeof A;
  int Port = 0;
  if (::bind(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) == 0 &&
      ::getsockname(Fd, reinterpret_cast<sockaddr*>(&A), &Len) == 0)
    Port = ntohs(A.sin_port);
  ::close(Fd);
  return Port;
}

// The scheduler's own user: lp when it runs as root, else the user running
// the tests (then nothing needs to change).
bool MakeSchedulerWritable(const QString& Dir) {
  const QByteArray Path = QFile::encodeName(Dir);
  // Scheduler and tests are the same user here, so owner access is enough.
  if (::geteuid() != 0) return ::chmod(Path.constData(), 0700) == 0;
  const group* Lp = ::getgrnam("lp");
  // Without an lp group the directory is opened to everyone; the sticky bit keeps users from
  // deleting each other's files.
  if (!Lp) return ::chmod(Path.constData(), 01777) == 0;
  // Root stays the owner and the lp group gets full access, again with the sticky bit; others get
  // none.
  return ::chown(Path.constData(), 0, Lp->gr_gid) == 0 && ::chmod(Path.constData(), 01770) == 0;
}

// Replaces an existing file. The permissions are set after the bytes are written and do not depend
// on the umask, so the scripts really become executable and the configuration readable.
bool WriteFile(const QString& Path, const QByteArray& Bytes, QFile::Permissions Perm) {
  QFile F(Path);
  if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  if (F.write(Bytes) != Bytes.size()) return false;
  F.close();
  return F.setPermissions(Perm);
}

// libcups takes a host name that starts with a slash as the path of a unix socket. The connection
// is blocking, gives up after 2000 ms and is nullptr on failure; the caller closes it with
// httpClose.
http_t* ConnectTo(const QString& Socket) {
  return httpConnect2(Socket.toLocal8Bit().constData(), ippPort(), nullptr, AF_UNSPEC,
                      HTTP_ENCRYPTION_NEVER, 1, 2000, nullptr);
}

// Queue names hold no spaces: "Office Laser" is the queue "Office_Laser"
// described "Office Laser", which the library lists under its description.
QString QueueName(const QString& Name) {
  // Names that differ only in a space versus an underscore end up as the same queue.
  QString Q = Name;
  return Q.replace(QLatin1Char(' '), QLatin1Char('_'));
}

// The URI only names the queue, with special characters percent-encoded; which scheduler gets the
// request is decided by the connection from ConnectTo. "Office Laser" gives the path
// /printers/Office_Laser.
QString PrinterUri(const QString& Name) {
  char Uri[1024];
  httpAssembleURIf(HTTP_URI_CODING_ALL, Uri, sizeof Uri, "ipp", nullptr, "localhost", ippPort(),
                   "/printers/%s", QueueName(Name).toUtf8().constData());
  return QString::fromUtf8(Uri);
}
}  // namespace

// Only the exact value "1" counts; an unset variable or any other text reads as false.
bool ServersRequired() { return qgetenv("VZ_REQUIRE_SERVERS") == "1"; }

QString CupsServer::FixtureDir() {
  return QStringLiteral(VZ_SOURCE_DIR) + QStringLiteral("/platform/printing/tests/fixtures");
}

CupsServer::CupsServer() = default;

CupsServer::~CupsServer() { Stop(); }

// Both parts are needed: FPid is set right after the fork, FOk only once the queues and the
// default printer are in place.
bool CupsServer::Running() const { return FPid > 0 && FOk; }

// Empty before Start and after Stop, so the paths built on it below are meaningful only in
// between.
QString CupsServer::Directory() const { return FDir ? FDir->path() : QString(); }
QString CupsServer::SocketPath() const { return Directory() + QStringLiteral("/cups.sock"); }
QString CupsServer::OutputDir() const { return Directory() + QStringLiteral("/out"); }

QString CupsServer::ErrorLog() const {
  QFile F(Directory() + QStringLiteral("/log/error_log"));
  return F.open(QIODevice::ReadOnly) ? QString::fromUtf8(F.readAll()) : QString();
}

// The scheduler is launched at most once per object: later calls repeat the first result and its
// error text, and after a Stop they return false without a new launch. On failure the text is
// complete before Stop removes the directory with the logs it quotes.
bool CupsServer::Start(QString* Error) {
  if (!FTried) {
    FTried = true;
    FOk = StartLocked(&FError);
    if (!FOk) Stop();
  }
  if (Error) *Error = FError;
  return FOk;
}

// Every failure leaves through Fail with the work half done; Start then calls Stop, which ends the
// process if there is one and removes the directory.
bool CupsServer::StartLocked(QString* Error) {
  auto Fail = [&](const QString& Why) {
    *Error = Why;
    return false;
  };
  if (!QFileInfo(QString::fromLatin1(kCupsd)).isExecutable())
    return Fail(QStringLiteral("%1 is not installed").arg(QLatin1String(kCupsd)));
  // A short directory: unix socket paths are limited to about 100 bytes.
  QString Base = QDir::tempPath();
  // With 60 characters at most, "/vzcups-XXXXXX" adds 14 and "/cups.sock" 10, so the socket path
  // stays within 84.
  if (Base.size() > 60) Base = QStringLiteral("/tmp");
  // QTemporaryDir deletes the whole tree when FDir is reset, so nothing in it outlives Stop.
  FDir = std::make_unique<QTemporaryDir>(Base + QStringLiteral("/vzcups-XXXXXX"));
  if (!FDir->isValid()) return Fail(QStringLiteral("cannot create a temporary directory"));
  const QString D = FDir->path();
  // These names must match the paths written to cups-files.conf below. ServerBin points at bin, so
  // the scheduler sees only the backends and filters that are put there.
  for (const char* Sub : {"conf", "spool", "cache", "state", "tmp", "log", "out", "bin/backend",
                          "bin/filter", "bin/daemon"})
    if (!QDir().mkpath(D + QLatin1Char('/') + QLatin1String(Sub)))
      return Fail(QStringLiteral("cannot create %1").arg(QLatin1String(Sub)));
  // The temporary directory is private to us; the scheduler's helpers that run
  // as another user only need to pass through it.
  ::chmod(QFile::encodeName(D).constData(), 0711);
  ::chmod(QFile::encodeName(D + QStringLiteral("/out")).constData(), 0777);
  // Filters run as the scheduler's user (lp when it runs as root) and keep
  // their temporary files (TMPDIR, HOME) in the scheduler's TempDir.
  if (!MakeSchedulerWritable(D + QStringLiteral("/tmp")))
    return Fail(QStringLiteral("cannot open the scheduler's temporary directory to its user"));
  // The real filter is optional: if it is missing or cannot be linked, Start still succeeds, but
  // the two sheet queues are not installed.
  FFiltered =
      QFileInfo(QString::fromLatin1(kPdfToPdf)).isExecutable() &&
      QFile::link(QString::fromLatin1(kPdfToPdf), D + QStringLiteral("/bin/filter/pdftopdf"));
  if (!QFile::link(QString::fromLatin1(kCupsExec), D + QStringLiteral("/bin/daemon/cups-exec")))
    return Fail(QStringLiteral("cannot link cups-exec"));
  // Only the owner may run the backend. A scheduler running as root starts such a backend as root,
  // while one open to group and others would run as lp.
  if (!WriteFile(D + QStringLiteral("/bin/backend/vzpdf"), kBackend,
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
    return Fail(QStringLiteral("cannot write the backend"));

  const QString Sock = SocketPath();
  // The unix socket is the only listener, and the policy allows every operation without a login,
  // which the administrative requests in Ipp rely on. PreserveJobHistory keeps finished jobs, so
  // that WaitJob and JobAttributes can still read their final state; MaxJobs 0 lifts the limit on
  // how many are kept.
  const QByteArray Conf = QStringLiteral(
                              "LogLevel info\n"
                              "Listen %1\n"
                              "Browsing No\n"
                              "BrowseLocalProtocols none\n"
                              "DefaultShared No\n"
                              "WebInterface No\n"
                              "PreserveJobFiles No\n"
                              "PreserveJobHistory Yes\n"
                              "MaxJobs 0\n"
                              "DefaultAuthType None\n"
                              "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                              "<Policy default>\n  JobPrivateAccess all\n  JobPrivateValues none\n "
                              " SubscriptionPrivateAccess all\n  <Limit All>\n    Order "
                              "deny,allow\n    Allow all\n  </Limit>\n</Policy>\n")
                              .arg(Sock)
                              .toLocal8Bit();
  // A single arg call replaces every %1, so all of these paths follow the temporary directory.
  QString Files = QStringLiteral(
                      "ServerRoot %1/conf\n"
                      "RequestRoot %1/spool\n"
                      "CacheDir %1/cache\n"
                      "StateDir %1/state\n"
                      "TempDir %1/tmp\n"
                      "AccessLog %1/log/access_log\n"
                      "ErrorLog %1/log/error_log\n"
                      "PageLog %1/log/page_log\n"
                      "ServerBin %1/bin\n"
                      "DataDir /usr/share/cups\n"
                      "FileDevice Yes\n"
                      "Sandboxing Relaxed\n")
                      .arg(D);
  if (::geteuid() != 0) {
    // Not root: the scheduler runs as this user and group.
    if (const group* G = ::getgrgid(::getgid()))
      Files += QStringLiteral("SystemGroup %1\n").arg(QString::fromLocal8Bit(G->gr_name));
  }
  if (!WriteFile(D + QStringLiteral("/conf/cupsd.conf"), Conf,
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther) ||
      !WriteFile(D + QStringLiteral("/conf/cups-files.conf"), Files.toLocal8Bit(),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther))
    return Fail(QStringLiteral("cannot write the configuration"));

  // The paths are encoded before the fork, so the child only makes plain system calls until it
  // becomes cupsd; allocating there could hang if another thread held the heap's lock at the fork.
  const QByteArray ConfPath = QFile::encodeName(D + QStringLiteral("/conf/cupsd.conf"));
  const QByteArray FilesPath = QFile::encodeName(D + QStringLiteral("/conf/cups-files.conf"));
  const QByteArray OutLog = QFile::encodeName(D + QStringLiteral("/log/cupsd.out"));
  const pid_t Pid = ::fork();
  if (Pid < 0) return Fail(QStringLiteral("fork failed"));
  // The option -f keeps cupsd in the foreground, so Pid remains the scheduler's own and kill and
  // waitpid reach it. The death signal is tied to the thread that forked, so that thread must live
  // as long as the scheduler is needed. If exec fails, the child exits with 127 and the wait loop
  // below reports it.
  if (Pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive the test process
    // Messages printed before the error log exists land in this file, and the early-exit error
    // below quotes it.
    const int Fd = ::open(OutLog.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (Fd >= 0) {
      ::dup2(Fd, 1);
      ::dup2(Fd, 2);
      ::close(Fd);
    }
    ::execl(kCupsd, kCupsd, "-f", "-c", ConfPath.constData(), "-s", FilesPath.constData(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  FPid = Pid;

  // Wait (bounded) for the socket to answer.
  QElapsedTimer T;
  T.start();
  bool Up = false;
  while (!Up && T.elapsed() < 15000) {
    int Status = 0;
    // The call does not block; getting the pid back means that cupsd has ended and is reaped. FPid
    // must be cleared then, or Stop would signal an id that the system may have given to another
    // process.
    if (::waitpid(pid_t(FPid), &Status, WNOHANG) == pid_t(FPid)) {
      FPid = 0;
      QFile Out(QString::fromLocal8Bit(OutLog));
      Out.open(QIODevice::ReadOnly);
      return Fail(QStringLiteral("cupsd exited: %1 %2")
                      .arg(QString::fromUtf8(Out.readAll()).trimmed(), ErrorLog().right(800)));
    }
    // The socket file can appear before cupsd listens on it, so only a successful connection
    // counts as up.
    if (QFileInfo::exists(Sock))
      if (http_t* H = ConnectTo(Sock)) {
        httpClose(H);
        Up = true;
        break;
      }
    QThread::msleep(50);
  }
  if (!Up) return Fail(QStringLiteral("cupsd did not answer on %1").arg(Sock));

  // From now on the library and libcups use only this scheduler.
  qputenv("CUPS_SERVER", QFile::encodeName(Sock));
  // The variable reaches child processes and later readers, while this call changes the server
  // libcups already holds in this thread.
  cupsSetServer(QFile::encodeName(Sock).constData());
  qputenv("VZ_FORMS_FILE", QFile::encodeName(D + QStringLiteral("/forms.json")));

  const QString Fx = FixtureDir();
  // Queues may share a printer description: kOffice and kOfficeLaser both use office.ppd. AddQueue
  // already works here because Ipp checks FPid and not FOk.
  const struct {
    const char* Name;
    const char* Ppd;
  } Queues[] = {{kOffice, "office.ppd"},        {kOfficeLaser, "office.ppd"},
                {kPostcard, "postcard_jp.ppd"}, {kDuplexColor, "duplex_color.ppd"},
                {kNoPaper, "nopaper.ppd"},      {kPdf, "pdf.ppd"},
                {kHidden, "hidden.ppd"}};
  for (const auto& Q : Queues)
    if (!AddQueue(QString::fromUtf8(Q.Name), Fx + QLatin1Char('/') + QLatin1String(Q.Ppd)))
      return Fail(QStringLiteral("cannot install queue %1: %2")
                      .arg(QString::fromUtf8(Q.Name), QString::fromUtf8(cupsLastErrorString())));
  // These two queues run the real pdftopdf filter, so they exist only when it could be linked.
  if (FFiltered)
    for (const auto& Q : {std::pair{kSheetPlus90, "sheet_plus90.ppd"},
                          std::pair{kSheetMinus90, "sheet_minus90.ppd"}})
      if (!AddQueue(QString::fromUtf8(Q.first), Fx + QLatin1Char('/') + QLatin1String(Q.second)))
        return Fail(QStringLiteral("cannot install queue %1: %2")
                        .arg(QString::fromUtf8(Q.first), QString::fromUtf8(cupsLastErrorString())));
  // Has to follow the installation, as only an existing queue can become the default.
  if (!SetDefault(QString::fromLatin1(kPdf)))
    return Fail(QStringLiteral("cannot set the default printer: %1")
                    .arg(QString::fromUtf8(cupsLastErrorString())));
  return true;
}

// Does nothing harmful when called twice or after a failed start, since each step checks its own
// state first.
void CupsServer::Stop() {
  // StopSimulator clears the pid but leaves the entry in the list, so the loop stays valid.
  for (TSimulator& S : FSimulators) StopSimulator(S.Queue);
  FSimulators.clear();
  // Without this a later StartEverywhere would repeat its old success; now it reports that the
  // scheduler is not running.
  FEverywhereTried = FEverywhereOk = false;
  if (FPid > 0) {
    ::kill(pid_t(FPid), SIGTERM);
    int Status = 0;
    // Bounded wait, then force.
    for (int I = 0; I < 100; ++I) {
      // Up to 100 polls of 50 ms give cupsd about 5 seconds to end by itself.
      if (::waitpid(pid_t(FPid), &Status, WNOHANG) == pid_t(FPid)) {
        FPid = 0;
        break;
      }
      ::usleep(50'000);
    }
    // SIGKILL also ends a scheduler that Freeze has stopped and that therefore never handled
    // SIGTERM.
    if (FPid > 0) {
      ::kill(pid_t(FPid), SIGKILL);
      ::waitpid(pid_t(FPid), &Status, 0);
      FPid = 0;
    }
  }
  FOk = false;
  FFiltered = false;
  // Comes last because the processes ended above use files in this directory.
  FDir.reset();
}

// Sends one request about one printer, with File as its body when a name is given, such as the PPD
// in AddQueue. False means no scheduler, no connection, no answer or an IPP error status; the
// reason is then in libcups' last error.
bool CupsServer::Ipp(int Op, const QString& Printer, const char* Resource, const QString& File,
                     std::map<QString, QString> Extra) {
  if (FPid <= 0) return false;
  http_t* H = ConnectTo(SocketPath());
  if (!H) return false;
  ipp_t* Req = ippNewRequest(ipp_op_t(Op));
  ippAddString(Req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
               PrinterUri(Printer).toUtf8().constData());
  // IPP attributes are typed, so the name selects how the text is sent: "printer-state" with "3"
  // becomes the enum 3, "true" for accepting jobs a boolean. A name without a branch goes out as
  // text; a new attribute of another type needs its own branch.
  for (const auto& [K, V] : Extra) {
    const QByteArray Key = K.toUtf8(), Val = V.toUtf8();
    if (K == QLatin1String("device-uri"))
      ippAddString(Req, IPP_TAG_PRINTER, IPP_TAG_URI, Key.constData(), nullptr, Val.constData());
    else if (K == QLatin1String("printer-is-accepting-jobs"))
      ippAddBoolean(Req, IPP_TAG_PRINTER, Key.constData(), V == QLatin1String("true"));
    else if (K == QLatin1String("job-hold-until-default"))
      ippAddString(Req, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, Key.constData(), nullptr,
                   Val.constData());
    else if (K == QLatin1String("printer-state"))
      ippAddInteger(Req, IPP_TAG_PRINTER, IPP_TAG_ENUM, Key.constData(), V.toInt());
    else
      ippAddString(Req, IPP_TAG_PRINTER, IPP_TAG_TEXT, Key.constData(), nullptr, Val.constData());
  }
  // Both calls free Req, even when they fail, so it must not be deleted here.
  ipp_t* Resp = File.isEmpty()
                    ? cupsDoRequest(H, Req, Resource)
                    : cupsDoFileRequest(H, Req, Resource, QFile::encodeName(File).constData());
  // The successful status codes are the lowest ones, ending with this constant; a null response
  // counts as failure.
  const bool Ok = Resp && ippGetStatusCode(Resp) <= IPP_STATUS_OK_EVENTS_COMPLETE;
  ippDelete(Resp);
  httpClose(H);
  return Ok;
}

// The operation creates the queue or changes an existing one, so calling it again with the same
// name replaces the PPD and settings. An empty Info keeps the name with its spaces as the
// description.
bool CupsServer::AddQueue(const QString& Name, const QString& PpdPath, const QString& Info) {
  return Ipp(IPP_OP_CUPS_ADD_MODIFY_PRINTER, Name, "/admin/", PpdPath,
             {{QStringLiteral("device-uri"), QStringLiteral("vzpdf:") + OutputDir()},
              {QStringLiteral("printer-is-accepting-jobs"), QStringLiteral("true")},
              {QStringLiteral("printer-state"), QStringLiteral("3")},
              {QStringLiteral("printer-info"), Info.isEmpty() ? Name : Info}});
}

// A stopped scheduler keeps its socket, so clients can still connect but wait for an answer until
// Thaw.
bool CupsServer::Freeze() { return FPid > 0 && ::kill(pid_t(FPid), SIGSTOP) == 0; }
bool CupsServer::Thaw() { return FPid > 0 && ::kill(pid_t(FPid), SIGCONT) == 0; }

// Mounts a small memory file system over the spool directory and fills it up. Mounting needs the
// privilege to do so, and without it the result is false. What the spool held before is hidden
// until UnfillSpool.
bool CupsServer::FillSpool(int KiB) {
  if (FPid <= 0) return false;
  const QByteArray Spool = QFile::encodeName(Directory() + QStringLiteral("/spool"));
  const QByteArray Options = QStringLiteral("size=%1k,mode=0755").arg(KiB).toLatin1();
  if (::mount("tmpfs", Spool.constData(), "tmpfs", MS_NOSUID | MS_NODEV, Options.constData()) != 0)
    return false;
  // The rest of the room taken: the next document does not fit.
  QFile Filler(Directory() + QStringLiteral("/spool/filler"));
  if (!Filler.open(QIODevice::WriteOnly)) return false;
  const QByteArray Block(4096, 'x');
  // The flush makes each block reach the file system at once, so the loop ends at the first one
  // that does not fit; KiB = 64 leaves room for about 16 blocks of 4096 bytes.
  while (Filler.write(Block) == Block.size() && Filler.flush()) {}
  return true;
}

bool CupsServer::UnfillSpool() {
  const QByteArray Spool = QFile::encodeName(Directory() + QStringLiteral("/spool"));
  // Detaching works even while the scheduler has files open there; the filler goes away with the
  // mount.
  return ::umount2(Spool.constData(), MNT_DETACH) == 0;
}

bool CupsServer::DeleteQueue(const QString& Name) { return Ipp(IPP_OP_CUPS_DELETE_PRINTER, Name); }
bool CupsServer::SetDefault(const QString& Name) { return Ipp(IPP_OP_CUPS_SET_DEFAULT, Name); }
bool CupsServer::StopQueue(const QString& Name, const QString& Reason) {
  // Without a reason the message attribute is left out altogether and not sent empty.
  if (Reason.isEmpty()) return Ipp(IPP_OP_PAUSE_PRINTER, Name);
  return Ipp(IPP_OP_PAUSE_PRINTER, Name, "/admin/", QString(),
             {{QStringLiteral("printer-state-message"), Reason}});
}
bool CupsServer::StartQueue(const QString& Name) { return Ipp(IPP_OP_RESUME_PRINTER, Name); }
bool CupsServer::HoldNewJobs(const QString& Name, bool Hold) {
  // Changes the queue's default hold for jobs submitted from now on; the PPD is not sent again and
  // stays as it is.
  return Ipp(IPP_OP_CUPS_ADD_MODIFY_PRINTER, Name, "/admin/", QString(),
             {{QStringLiteral("job-hold-until-default"),
               Hold ? QStringLiteral("indefinite") : QStringLiteral("no-hold")}});
}
bool CupsServer::CancelJob(int JobId) {
  // Ids of zero and below are refused because cupsCancelJob2 gives some of them a special meaning,
  // such as the current job or all jobs.
  if (FPid <= 0 || JobId <= 0) return false;
  http_t* H = ConnectTo(SocketPath());
  if (!H) return false;
  // The last argument 0 cancels without purging, so the job can still be queried as canceled.
  const bool Ok = cupsCancelJob2(H, nullptr, JobId, 0) == IPP_STATUS_OK;
  httpClose(H);
  return Ok;
}
// A rejecting queue still prints what it has, whereas one paused by StopQueue still takes new
// jobs.
bool CupsServer::RejectJobs(const QString& Name) { return Ipp(IPP_OP_CUPS_REJECT_JOBS, Name); }
bool CupsServer::AcceptJobs(const QString& Name) { return Ipp(IPP_OP_CUPS_ACCEPT_JOBS, Name); }

namespace {
// Text values of a response's job attributes (CupsServer::JobAttributes, SimulatorJob).
std::map<QString, QStringList> JobValues(ipp_t* Resp) {
  std::map<QString, QStringList> Out;
  for (ipp_attribute_t* A = ippFirstAttribute(Resp); A; A = ippNextAttribute(Resp)) {
    // Skips the nameless separators between groups and everything outside the job group, such as
    // the operation attributes of the answer.
    if (ippGetGroupTag(A) != IPP_TAG_JOB || !ippGetName(A)) continue;
    QStringList Values;
    const char* Name = ippGetName(A);
    for (int I = 0; I < ippGetCount(A); ++I) {
      switch (ippGetValueTag(A)) {
        case IPP_TAG_INTEGER: Values << QString::number(ippGetInteger(A, I)); break;
        case IPP_TAG_ENUM:
          // Enums become their IPP keywords, so job-state 9 reads "completed", the text that
          // WaitJob compares with.
          Values << QString::fromUtf8(ippEnumString(Name, ippGetInteger(A, I)));
          break;
        case IPP_TAG_BOOLEAN:
          Values << QString::fromLatin1(ippGetBoolean(A, I) ? "true" : "false");
          break;
        case IPP_TAG_RANGE: {
          int Upper = 0;
          const int Lower = ippGetRange(A, I, &Upper);
          Values << QStringLiteral("%1-%2").arg(Lower).arg(Upper);
          break;
        }
        default: {
          if (const char* S = ippGetString(A, I, nullptr)) {
            Values << QString::fromUtf8(S);
          } else if (ippGetCount(A) == 1) {
            // Values without a string form, such as collections, are formatted by libcups. That
            // call prints the whole attribute, so it is used only for a single value; with
            // several, these values are left out.
            char Buf[2048];
            ippAttributeString(A, Buf, sizeof Buf);
            Values << QString::fromUtf8(Buf);
          }
        }
      }
    }
    // The name is entered even if no value could be read, so callers must check for an empty list
    // before taking the first value.
    Out[QString::fromUtf8(Name)] = Values;
  }
  return Out;
}
}  // namespace

// Every failure gives an empty map, which WaitJob treats as not finished yet.
std::map<QString, QStringList> CupsServer::JobAttributes(int JobId) {
  std::map<QString, QStringList> Out;
  if (FPid <= 0 || JobId <= 0) return Out;
  http_t* H = ConnectTo(SocketPath());
  if (!H) return Out;
  ipp_t* Req = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  char Uri[256];
  snprintf(Uri, sizeof Uri, "ipp://localhost/jobs/%d", JobId);
  ippAddString(Req, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, Uri);
  ippAddString(Req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "all");
  ipp_t* Resp = cupsDoRequest(H, Req, "/");
  if (Resp && ippGetStatusCode(Resp) <= IPP_STATUS_OK_EVENTS_COMPLETE) Out = JobValues(Resp);
  ippDelete(Resp);
  httpClose(H);
  return Out;
}

// Asks at least once, even with a timeout of 0. False means canceled, aborted or still unfinished
// at the timeout; the time is checked only between queries, so a slow answer can exceed it.
bool CupsServer::WaitJob(int JobId, int TimeoutMs) {
  QElapsedTimer T;
  T.start();
  do {
    const auto A = JobAttributes(JobId);
    const auto It = A.find(QStringLiteral("job-state"));
    if (It != A.end() && !It->second.isEmpty()) {
      const QString S = It->second.front();
      if (S == QLatin1String("completed")) return true;
      if (S == QLatin1String("canceled") || S == QLatin1String("aborted")) return false;
    }
    QThread::msleep(50);
  } while (T.elapsed() < TimeoutMs);
  return false;
}

std::vector<int> CupsServer::CompletedJobs(const QString& Queue) {
  return Jobs(Queue, "completed");
}
std::vector<int> CupsServer::AllJobs(const QString& Queue) { return Jobs(Queue, "all"); }

// Returns job ids in ascending order; an empty Queue asks for the jobs of all queues. Which is
// passed on as the IPP which-jobs keyword.
std::vector<int> CupsServer::Jobs(const QString& Queue, const char* Which) {
  std::vector<int> Out;
  if (FPid <= 0) return Out;
  http_t* H = ConnectTo(SocketPath());
  if (!H) return Out;
  ipp_t* Req = ippNewRequest(IPP_OP_GET_JOBS);
  ippAddString(Req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
               Queue.isEmpty() ? "ipp://localhost/" : PrinterUri(Queue).toUtf8().constData());
  ippAddString(Req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, Which);
  ippAddString(Req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-id");
  ipp_t* Resp = cupsDoRequest(H, Req, "/");
  // Each job in the answer carries its own job-id attribute, so the search goes on from the last
  // hit until none is left.
  if (Resp)
    for (ipp_attribute_t* A = ippFindAttribute(Resp, "job-id", IPP_TAG_INTEGER); A;
         A = ippFindNextAttribute(Resp, "job-id", IPP_TAG_INTEGER))
      Out.push_back(ippGetInteger(A, 0));
  ippDelete(Resp);
  httpClose(H);
  std::sort(Out.begin(), Out.end());
  return Out;
}

QString CupsServer::JobOutputPath(int JobId) {
  if (!WaitJob(JobId)) return {};
  // The name matches the one the backend builds from its job id. The backend renames the finished
  // file before it exits, so a completed job's file is whole.
  const QString P = OutputDir() + QStringLiteral("/job-%1.pdf").arg(JobId);
  return QFileInfo::exists(P) ? P : QString();
}

// ---- Driverless queues -------------------------------------------------------

QString CupsServer::SimulatorDir(const QString& Queue) const {
  return Directory() + QStringLiteral("/ipp-") + QueueName(Queue);
}

CupsServer::TSimulator* CupsServer::Simulator(const QString& Queue) {
  // Queue is compared exactly as it was registered, without the change from spaces to underscores.
  // The pointer is valid only until FSimulators changes.
  for (TSimulator& S : FSimulators)
    if (S.Queue == Queue) return &S;
  return nullptr;
}

// Makes up to three attempts, each on a fresh port, and succeeds as soon as the simulator accepts
// a connection. Port and Pid are left in S for the caller to store.
bool CupsServer::LaunchSimulator(TSimulator& S, QString* Error) {
  const QString Dir = SimulatorDir(S.Queue);
  const QByteArray Shim = QByteArrayLiteral(VZ_AVAHI_SHIM);
  const QByteArray Conf = QFile::encodeName(S.Conf);
  const QByteArray Spool = QFile::encodeName(Dir + QStringLiteral("/spool"));
  const QByteArray Script = QFile::encodeName(Dir + QStringLiteral("/job.sh"));
  const QByteArray Log = QFile::encodeName(Dir + QStringLiteral("/simulator.log"));
  for (int Attempt = 0; Attempt < 3; ++Attempt) {
    S.Port = FreePort();
    const QByteArray Port = QByteArray::number(S.Port);
    const QByteArray Name = QueueName(S.Queue).toUtf8();
    const pid_t Pid = ::fork();
    if (Pid < 0) break;
    // The preload variable is set in the child only, so the tests' own environment stays
    // unchanged. The option -k keeps the received documents in the spool directory, where
    // SimulatorDocument looks for them.
    if (Pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      const int Fd = ::open(Log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (Fd >= 0) {
        ::dup2(Fd, 1);
        ::dup2(Fd, 2);
        ::close(Fd);
      }
      ::setenv("LD_PRELOAD", Shim.constData(), 1);
      ::execl(kSimulator, kSimulator, "-a", Conf.constData(), "-c", Script.constData(), "-k", "-d",
              Spool.constData(), "-n", "localhost", "-p", Port.constData(), "-r", "off",
              Name.constData(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    S.Pid = Pid;
    QElapsedTimer T;
    T.start();
    while (T.elapsed() < 10000) {
      int Status = 0;
      // An early exit, for example because the port was taken meanwhile, moves on to the next
      // attempt without waiting out the 10 seconds.
      if (::waitpid(Pid, &Status, WNOHANG) == Pid) {
        S.Pid = 0;
        break;
      }
      if (http_t* H = httpConnect2("127.0.0.1", S.Port, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1,
                                   1000, nullptr)) {
        httpClose(H);
        return true;
      }
      QThread::msleep(50);
    }
    if (S.Pid > 0) StopSimulator(S.Queue);
  }
  // The child opens the log for appending, so it holds the output of all attempts; the error
  // quotes its last 600 characters.
  QFile L(QFile::decodeName(Log));
  L.open(QIODevice::ReadOnly);
  *Error = QStringLiteral("the IPP printer simulator for %1 did not answer: %2")
               .arg(S.Queue, QString::fromUtf8(L.readAll()).right(600));
  return false;
}

bool CupsServer::StartEverywhere(QString* Error) {
  // A call without a running scheduler does not use up the one attempt, so it can succeed later.
  if (!FEverywhereTried && Running()) {
    FEverywhereTried = true;
    auto Fail = [&](const QString& Why) {
      FEverywhereError = Why;
      return false;
    };
    // The lambda runs at once; thanks to it, every early return sets FEverywhereOk in one place.
    FEverywhereOk = [&] {
      for (const char* Tool : {kSimulator, kLpadmin, kIppBackend})
        if (!QFileInfo(QString::fromLatin1(Tool)).isExecutable())
          return Fail(
              QStringLiteral("%1 is not installed (cups-ipp-utils, cups-client, cups-daemon)")
                  .arg(QLatin1String(Tool)));
      const QString Backend = Directory() + QStringLiteral("/bin/backend/ipp");
      if (!QFileInfo::exists(Backend) && !QFile::link(QString::fromLatin1(kIppBackend), Backend))
        return Fail(QStringLiteral("cannot link the ipp backend"));
      for (const auto& [Queue, Conf] : {std::pair{kEverywhere, "office_jp.conf"},
                                        std::pair{kNoMediaCol, "office_jp_no_media_col.conf"}}) {
        TSimulator S;
        S.Queue = QString::fromLatin1(Queue);
        S.Conf = FixtureDir() + QLatin1Char('/') + QLatin1String(Conf);
        const QString Dir = SimulatorDir(S.Queue);
        if (!QDir().mkpath(Dir + QStringLiteral("/spool")) ||
            !WriteFile(Dir + QStringLiteral("/job.sh"), kSimulatorScript,
                       QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
          return Fail(QStringLiteral("cannot prepare %1").arg(Dir));
        QString Why;
        // The simulator must answer before lpadmin runs, because the driverless model is built
        // from the attributes the printer reports.
        if (!LaunchSimulator(S, &Why)) return Fail(Why);
        // The stored copy carries the pid that Stop needs and the port that StartSimulator uses
        // again.
        FSimulators.push_back(S);
        // The scheduler asks the printer for its attributes and makes its PPD.
        QProcess P;
        P.setProcessChannelMode(QProcess::MergedChannels);
        // The queue gets the name without spaces, and -D keeps the original as its description.
        // The final -E, coming after -p, enables the queue and lets it accept jobs.
        P.start(QString::fromLatin1(kLpadmin),
                {QStringLiteral("-h"), SocketPath(), QStringLiteral("-p"), QueueName(S.Queue),
                 QStringLiteral("-D"), S.Queue, QStringLiteral("-v"),
                 QStringLiteral("ipp://127.0.0.1:%1/ipp/print").arg(S.Port), QStringLiteral("-m"),
                 QStringLiteral("everywhere"), QStringLiteral("-E")});
        if (!P.waitForFinished(30000) || P.exitStatus() != QProcess::NormalExit ||
            P.exitCode() != 0)
          return Fail(QStringLiteral("lpadmin -m everywhere for %1 failed: %2")
                          .arg(S.Queue, QString::fromUtf8(P.readAll())));
      }
      return true;
    }();
  }
  if (!FEverywhereTried) FEverywhereError = QStringLiteral("the scheduler is not running");
  if (Error) *Error = FEverywhereError;
  return FEverywhereOk;
}

// The job script reads the file anew for each job, so a change applies to jobs started afterwards.
// "sleep 2" pauses, "exit 1" ends the job with that code, and other lines go to the simulator as
// messages. Empty Lines removes the file, and jobs then finish at once.
bool CupsServer::SetScenario(const QString& Queue, const QString& Lines) {
  const QString P = SimulatorDir(Queue) + QStringLiteral("/scenario");
  if (Lines.isEmpty()) return !QFileInfo::exists(P) || QFile::remove(P);
  return WriteFile(P, Lines.toUtf8(), QFile::ReadOwner | QFile::WriteOwner);
}

// Asks the process to end, waits up to 100 times 20 ms, about 2 seconds, and then kills it. The
// entry keeps its port and configuration for StartSimulator. False means that there was nothing to
// stop.
bool CupsServer::StopSimulator(const QString& Queue) {
  TSimulator* S = Simulator(Queue);
  if (!S || S->Pid <= 0) return false;
  ::kill(pid_t(S->Pid), SIGTERM);
  int Status = 0;
  for (int I = 0; I < 100; ++I) {
    if (::waitpid(pid_t(S->Pid), &Status, WNOHANG) == pid_t(S->Pid)) {
      S->Pid = 0;
      return true;
    }
    ::usleep(20'000);
  }
  ::kill(pid_t(S->Pid), SIGKILL);
  ::waitpid(pid_t(S->Pid), &Status, 0);
  S->Pid = 0;
  return true;
}

bool CupsServer::StartSimulator(const QString& Queue) {
  TSimulator* S = Simulator(Queue);
  if (!S || S->Pid > 0) return false;
  // The queue's device URI names the port: start on it again.
  const QByteArray Port = QByteArray::number(S->Port);
  const QString Dir = SimulatorDir(Queue);
  const pid_t Pid = ::fork();
  if (Pid < 0) return false;
  if (Pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    const QByteArray Log = QFile::encodeName(Dir + QStringLiteral("/simulator.log"));
    const int Fd = ::open(Log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (Fd >= 0) {
      ::dup2(Fd, 1);
      ::dup2(Fd, 2);
      ::close(Fd);
    }
    ::setenv("LD_PRELOAD", VZ_AVAHI_SHIM, 1);
    const QByteArray Conf = QFile::encodeName(S->Conf),
                     Spool = QFile::encodeName(Dir + QStringLiteral("/spool")),
                     Script = QFile::encodeName(Dir + QStringLiteral("/job.sh")),
                     Name = QueueName(Queue).toUtf8();
    ::execl(kSimulator, kSimulator, "-a", Conf.constData(), "-c", Script.constData(), "-k", "-d",
            Spool.constData(), "-n", "localhost", "-p", Port.constData(), "-r", "off",
            Name.constData(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Stored before the wait, so that after a timeout, which returns false, StopSimulator can still
  // end the process.
  S->Pid = Pid;
  QElapsedTimer T;
  T.start();
  while (T.elapsed() < 10000) {
    if (http_t* H = httpConnect2("127.0.0.1", S->Port, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1,
                                 1000, nullptr)) {
      httpClose(H);
      return true;
    }
    QThread::msleep(50);
  }
  return false;
}

// Asks the simulated printer itself and not the scheduler. The ids are the printer's own numbering
// and must not be passed to JobAttributes or WaitJob.
std::vector<int> CupsServer::SimulatorJobs(const QString& Queue) {
  std::vector<int> Out;
  TSimulator* S = Simulator(Queue);
  if (!S || S->Pid <= 0) return Out;
  http_t* H =
      httpConnect2("127.0.0.1", S->Port, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 2000, nullptr);
  if (!H) return Out;
  const QByteArray Uri = QStringLiteral("ipp://127.0.0.1:%1/ipp/print").arg(S->Port).toUtf8();
  // One request covers only one of the two groups, so the lists are joined over the same
  // connection.
  for (const char* Which : {"completed", "not-completed"}) {
    ipp_t* Req = ippNewRequest(IPP_OP_GET_JOBS);
    ippAddString(Req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, Uri.constData());
    ippAddString(Req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, Which);
    ippAddString(Req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "job-id");
    ipp_t* Resp = cupsDoRequest(H, Req, "/ipp/print");
    if (Resp)
      for (ipp_attribute_t* A = ippFindAttribute(Resp, "job-id", IPP_TAG_INTEGER); A;
           A = ippFindNextAttribute(Resp, "job-id", IPP_TAG_INTEGER))
        Out.push_back(ippGetInteger(A, 0));
    ippDelete(Resp);
  }
  httpClose(H);
  // Ascending order puts the newest job last, which CancelAtPrinterOnceItPrints relies on.
  std::sort(Out.begin(), Out.end());
  return Out;
}

std::map<QString, QStringList> CupsServer::SimulatorJob(const QString& Queue, int SimJobId) {
  std::map<QString, QStringList> Out;
  TSimulator* S = Simulator(Queue);
  if (!S || S->Pid <= 0) return Out;
  http_t* H =
      httpConnect2("127.0.0.1", S->Port, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 2000, nullptr);
  if (!H) return Out;
  const QByteArray Uri = QStringLiteral("ipp://127.0.0.1:%1/ipp/print").arg(S->Port).toUtf8();
  ipp_t* Req = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  ippAddString(Req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, Uri.constData());
  // The job is addressed by the printer's URI plus its number, where JobAttributes uses one job
  // URI.
  ippAddInteger(Req, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", SimJobId);
  ippAddString(Req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "all");
  ipp_t* Resp = cupsDoRequest(H, Req, "/ipp/print");
  if (Resp && ippGetStatusCode(Resp) <= IPP_STATUS_OK_EVENTS_COMPLETE) Out = JobValues(Resp);
  ippDelete(Resp);
  httpClose(H);
  return Out;
}

// Cancels on the printer's side, with an id from SimulatorJobs; CancelJob is the counterpart that
// goes through the scheduler.
bool CupsServer::CancelSimulatorJob(const QString& Queue, int SimJobId) {
  TSimulator* S = Simulator(Queue);
  if (!S || S->Pid <= 0) return false;
  http_t* H =
      httpConnect2("127.0.0.1", S->Port, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 2000, nullptr);
  if (!H) return false;
  const QByteArray Uri = QStringLiteral("ipp://127.0.0.1:%1/ipp/print").arg(S->Port).toUtf8();
  ipp_t* Req = ippNewRequest(IPP_OP_CANCEL_JOB);
  ippAddString(Req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, Uri.constData());
  ippAddInteger(Req, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", SimJobId);
  ippAddString(Req, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "root");
  ipp_t* Resp = cupsDoRequest(H, Req, "/ipp/print");
  const bool Ok = Resp && ippGetStatusCode(Resp) <= IPP_STATUS_OK_EVENTS_COMPLETE;
  ippDelete(Resp);
  httpClose(H);
  return Ok;
}

// Before is the number of jobs the printer had before the new one was sent. Each of the two waits
// makes at most 400 steps of 50 ms, about 20 seconds plus the time of the queries, and the waiting
// itself is left to the caller's function.
bool CupsServer::CancelAtPrinterOnceItPrints(const QString& Queue, size_t Before,
                                             const std::function<void(int Ms)>& Wait) {
  std::vector<int> Ids;
  // The list is fetched inside the condition, so Ids is fresh at each test: with Before = 2 the
  // loop ends once a third job appears, and Ids.back() is that job.
  for (int I = 0; I < 400 && (Ids = SimulatorJobs(Queue)).size() <= Before; ++I) Wait(50);
  if (Ids.size() <= Before) return false;
  // A missing job-state reads as an empty list and counts as not processing. If the state is never
  // seen, the loop runs out and the cancel is tried all the same.
  for (int I = 0; I < 400 && SimulatorJob(Queue, Ids.back())[QStringLiteral("job-state")] !=
                                 QStringList{QStringLiteral("processing")};
       ++I)
    Wait(50);
  return CancelSimulatorJob(Queue, Ids.back());
}

bool CupsServer::PrinterCancelReadAsCompleted(int JobId) {
  // Takes one look at the scheduler's job without waiting, so the job should have ended before the
  // call; an unknown job gives false.
  return JobAttributes(JobId)[QStringLiteral("job-state")] ==
         QStringList{QStringLiteral("completed")};
}

QString CupsServer::SimulatorDocument(const QString& Queue, int SimJobId) {
  const QDir Spool(SimulatorDir(Queue) + QStringLiteral("/spool"));
  // The dash after the number keeps job 1 from matching the files of job 12. With several matches
  // the first by name is taken, and with none the result is empty.
  const QStringList Files =
      Spool.entryList({QStringLiteral("%1-*").arg(SimJobId)}, QDir::Files, QDir::Name);
  return Files.isEmpty() ? QString() : Spool.filePath(Files.front());
}

CupsServer& SharedCupsServer() {
  // Created on the first call and not yet started; the caller still has to call Start. Its
  // destructor runs at normal program exit, stopping the processes and removing the directory.
  static CupsServer S;
  return S;
}

}  // namespace vz::test

#include "core/AtomicFile.h"

#include "core/Exceptions.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vz {

namespace {

constexpr qint64 kChunk = 64 * 1024;   // bytes gathered before a write to the system
constexpr qsizetype kNameLimit = 200;  // bytes of the target's name in a temporary's

QString Reason(int Errno) { return QString::fromLocal8Bit(std::strerror(Errno)); }

EFCreateError CreateError(const QString& Path, int Errno) {
  return EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(Path, Reason(Errno)));
}

EWriteError WriteError(const QString& Path, int Errno) {
  return EWriteError(QStringLiteral("Cannot write file \"%1\". %2").arg(Path, Reason(Errno)));
}

// The file a path names once symbolic links are followed; the path itself
// when it is no link. A dangling link names the file it would create.
QString FollowLinks(const QString& Path) {
  const QFileInfo Info(Path);
  if (!Info.isSymLink()) return Path;
  const QString Canonical = Info.canonicalFilePath();
  return Canonical.isEmpty() ? Info.symLinkTarget() : Canonical;
}

mode_t CurrentUmask() {
  const mode_t M = ::umask(0);
  ::umask(M);
  return M;
}

// When the running process started, on the real-time clock: its start on
// the boot clock (in clock ticks, /proc/self/stat) moved by the difference of
// the two clocks now. False where it cannot be read.
bool ProcessStart(struct timespec& Start) noexcept {
  QFile Stat(QStringLiteral("/proc/self/stat"));
  if (!Stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray Line = Stat.readAll();
  // The command name in parentheses may hold blanks: fields count from after it.
  const qsizetype Close = Line.lastIndexOf(')');
  if (Close < 0) return false;
  const QList<QByteArray> Fields = Line.mid(Close + 2).split(' ');
  constexpr int kStartTime = 22 - 3;  // field 22; the state (field 3) comes first
  if (Fields.size() <= kStartTime) return false;
  bool Ok = false;
  const qulonglong Ticks = Fields[kStartTime].toULongLong(&Ok);
  const long Hz = ::sysconf(_SC_CLK_TCK);
  struct timespec Boot {
  }, Real{};
  if (!Ok || Hz <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &Boot) != 0 ||
      ::clock_gettime(CLOCK_REALTIME, &Real) != 0)
    return false;
  const long double Age = (Boot.tv_sec + Boot.tv_nsec / 1e9L) - (long double)Ticks / Hz;
  const long double At = (Real.tv_sec + Real.tv_nsec / 1e9L) - Age;
  Start.tv_sec = time_t(At);
  Start.tv_nsec = long((At - (long double)Start.tv_sec) * 1e9L);
  return true;
}

bool Before(const struct timespec& A, const struct timespec& B) {
  return A.tv_sec < B.tv_sec || (A.tv_sec == B.tv_sec && A.tv_nsec < B.tv_nsec);
}

// The six characters that mkostemp puts in place of "XXXXXX".
bool IsUniquePart(const char* S, size_t N) {
  if (N != 6) return false;
  for (size_t I = 0; I < N; ++I)
    if (!std::isalnum(static_cast<unsigned char>(S[I]))) return false;
  return true;
}

// Removes the temporaries that saves of the same target left behind when they
// were killed: files of our naming (Prefix, then the six characters of the
// template) in Folder, owned by this user, last written before the running
// process started, and locked by no writer (each writer holds a lock on its
// temporary until it is done, so a concurrent save, even one begun earlier,
// keeps its own). Best effort: what cannot be checked stays.
void RemoveStaleTemporaries(const QByteArray& Folder, const QByteArray& Prefix) noexcept {
  struct timespec Start {};
  if (!ProcessStart(Start)) return;
  DIR* D = ::opendir(Folder.constData());
  if (!D) return;
  const uid_t Me = ::geteuid();
  while (const struct dirent* E = ::readdir(D)) {
    const size_t N = std::strlen(E->d_name);
    if (N <= size_t(Prefix.size()) ||
        std::memcmp(E->d_name, Prefix.constData(), Prefix.size()) != 0 ||
        !IsUniquePart(E->d_name + Prefix.size(), N - Prefix.size()))
      continue;
    const int Fd = ::openat(::dirfd(D), E->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (Fd < 0) continue;
    struct stat St {};
    if (::fstat(Fd, &St) == 0 && S_ISREG(St.st_mode) && St.st_uid == Me &&
        Before(St.st_mtim, Start) && ::flock(Fd, LOCK_EX | LOCK_NB) == 0)
      ::unlinkat(::dirfd(D), E->d_name, 0);
    ::close(Fd);
  }
  ::closedir(D);
}

void SyncFolder(const QString& Folder) noexcept {
  const int Fd = ::open(QFile::encodeName(Folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Fd < 0) return;
  ::fsync(Fd);  // best effort: the rename is done either way
  ::close(Fd);
}

}  // namespace

// A write-only device over a file descriptor that gathers small writes and
// remembers the first failure. After a failure every write returns -1.
class TAtomicFile::TDevice : public QIODevice {
public:
  explicit TDevice(int Fd) : FFd(Fd) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
  ~TDevice() override { CloseDescriptor(); }
  bool isSequential() const override { return true; }
  int Errno() const { return FErrno; }
  int Descriptor() const { return FFd; }

  bool FlushBuffer() {
    if (FErrno) return false;
    const bool Ok = WriteAll(FBuffer.constData(), FBuffer.size());
    FBuffer.clear();
    return Ok;
  }
  // Closes the descriptor; the errno of a failed close, else 0.
  int CloseDescriptor() noexcept {
    if (FFd < 0) return 0;
    const int R = ::close(FFd);
    FFd = -1;
    return R == 0 || errno == EINTR ? 0 : errno;
  }
  void Fail(int Errno) {
    if (!FErrno) FErrno = Errno;
    setErrorString(Reason(FErrno));
  }

protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* Data, qint64 Len) override {
    if (FErrno || FFd < 0) return -1;
    if (FBuffer.size() + Len > kChunk) {
      if (!FlushBuffer()) return -1;
    }
    if (Len >= kChunk) return WriteAll(Data, Len) ? Len : -1;
    FBuffer.append(Data, Len);
    return Len;
  }

private:
  bool WriteAll(const char* Data, qint64 Len) {
    while (Len > 0) {
      const ssize_t N = ::write(FFd, Data, size_t(Len));
      if (N < 0) {
        if (errno == EINTR) continue;
        Fail(errno);
        return false;
      }
      if (N == 0) {
        Fail(EIO);
        return false;
      }
      Data += N;
      Len -= N;
    }
    return true;
  }

  int FFd;
  QByteArray FBuffer;
  int FErrno = 0;
};

TAtomicFile::TAtomicFile(const QString& Path) : FPath(Path), FTarget(FollowLinks(Path)) {
  const QByteArray Target = QFile::encodeName(FTarget);
  struct stat St {};
  const bool Exists = !FTarget.isEmpty() && ::stat(Target.constData(), &St) == 0;
  if (FTarget.isEmpty()) throw CreateError(FPath, ENOENT);
  if (Exists && S_ISDIR(St.st_mode)) throw CreateError(FPath, EISDIR);
  if (Exists && !S_ISREG(St.st_mode)) {
    // A device or a pipe: nothing to rename over, so it is written in place.
    const int Fd = ::open(Target.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (Fd < 0) throw CreateError(FPath, errno);
    FDevice = std::make_unique<TDevice>(Fd);
    return;
  }
  const QFileInfo Info(FTarget);
  // ".~name.XXXXXX" beside the target; the name part is cut so that the
  // temporary's name stays within the system's limit.
  QByteArray Template = QFile::encodeName(Info.absolutePath()) + "/.~" +
                        QFile::encodeName(Info.fileName()).left(kNameLimit) + ".XXXXXX";
  const int Fd = ::mkostemp(Template.data(), O_CLOEXEC);
  if (Fd < 0) throw CreateError(FPath, errno);
  // Held until the temporary is renamed or removed: the mark of a writer at
  // work (see RemoveStaleTemporaries). Where the system has no such locks
  // only the age tells.
  ::flock(Fd, LOCK_EX | LOCK_NB);
  FTemporary = QFile::decodeName(Template);
  FDevice = std::make_unique<TDevice>(Fd);
  // The new file gets the old one's permissions (and owner, where allowed),
  // or those a newly created file would get.
  if (Exists) {
    ::fchmod(Fd, St.st_mode & 07777);
    if (::fchown(Fd, St.st_uid, St.st_gid) != 0) {
      // Only the owner's group or root may keep another owner; not an error.
    }
  } else {
    ::fchmod(Fd, 0666 & ~CurrentUmask());
  }
}

TAtomicFile::~TAtomicFile() {
  if (!FCommitted) Discard();
}

QIODevice& TAtomicFile::Device() { return *FDevice; }

bool TAtomicFile::Failed() const { return FDevice->Errno() != 0; }

void TAtomicFile::Discard() noexcept {
  if (!FDevice) return;
  FDevice->CloseDescriptor();
  if (FDevice->isOpen()) FDevice->close();
  if (!FTemporary.isEmpty()) {
    ::unlink(QFile::encodeName(FTemporary).constData());
    FTemporary.clear();
  }
}

void TAtomicFile::Commit() {
  if (FCommitted) return;
  if (FDevice->Descriptor() < 0) {
    // Already failed once: the same failure again.
    throw WriteError(FPath, FDevice->Errno() ? FDevice->Errno() : EBADF);
  }
  auto WriteFailure = [&](int Errno) {
    FDevice->Fail(Errno);
    Discard();
    return WriteError(FPath, FDevice->Errno());
  };
  if (!FDevice->FlushBuffer()) throw WriteFailure(FDevice->Errno());
  const bool Direct = FTemporary.isEmpty();
  if (::fsync(FDevice->Descriptor()) != 0) {
    // Devices and pipes need not support a sync.
    if (!Direct || (errno != EINVAL && errno != EROFS && errno != ENOTSUP))
      throw WriteFailure(errno);
  }
  if (const int E = FDevice->CloseDescriptor()) throw WriteFailure(E);
  FDevice->close();
  if (!Direct) {
    if (::rename(QFile::encodeName(FTemporary).constData(),
                 QFile::encodeName(FTarget).constData()) != 0) {
      const int E = errno;
      Discard();
      throw CreateError(FPath, E);
    }
    FTemporary.clear();
    const QFileInfo Info(FTarget);
    const QByteArray Name = QFile::encodeName(Info.fileName());
    // A cut name would match other targets' temporaries too.
    if (Name.size() <= kNameLimit)
      RemoveStaleTemporaries(QFile::encodeName(Info.absolutePath()), ".~" + Name + ".");
    SyncFolder(Info.absolutePath());
  }
  FCommitted = true;
}

void WriteFileAtomically(const QString& Path, const std::function<void(QIODevice&)>& Write) {
  TAtomicFile File(Path);
  Write(File.Device());
  File.Commit();
}

}  // namespace vz

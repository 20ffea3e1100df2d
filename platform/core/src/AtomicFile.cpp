#include "core/AtomicFile.h"

#include "core/Exceptions.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vz {

namespace {

constexpr qint64 kChunk = 64 * 1024;  // bytes gathered before a write to the system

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
                        QFile::encodeName(Info.fileName()).left(200) + ".XXXXXX";
  const int Fd = ::mkostemp(Template.data(), O_CLOEXEC);
  if (Fd < 0) throw CreateError(FPath, errno);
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
    SyncFolder(QFileInfo(FTarget).absolutePath());
  }
  FCommitted = true;
}

void WriteFileAtomically(const QString& Path, const std::function<void(QIODevice&)>& Write) {
  TAtomicFile File(Path);
  Write(File.Device());
  File.Commit();
}

}  // namespace vz

/*
 * Mounts a size-limited tmpfs on a fresh folder, with FFolder and FMounted recording how far
 * construction got. The destructor undoes just those steps, and a failed constructor leaves a
 * reason instead. Filling needs a successful mount first, because it writes until the file system
 * refuses more.
 */
#include "support/SmallDisk.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace vz::test {

SmallDisk::SmallDisk(int KiB, bool ReadOnly) {
  QByteArray Template = QFile::encodeName(QDir::tempPath()) + "/vz-small-disk-XXXXXX";
  // mkdtemp replaces the X's in place, so Template holds the real path from here on.
  if (!::mkdtemp(Template.data())) {
    FReason = QStringLiteral("cannot make a folder to mount on: %1")
                  .arg(QString::fromLocal8Bit(std::strerror(errno)));
    return;
  }
  FFolder = QFile::decodeName(Template);
  const QByteArray Options = "size=" + QByteArray::number(KiB) + "k,mode=0777";
  unsigned long Flags = MS_NOSUID | MS_NODEV | MS_NOEXEC | (ReadOnly ? MS_RDONLY : 0);
  if (::mount("tmpfs", Template.constData(), "tmpfs", Flags, Options.constData()) != 0) {
    FReason = QStringLiteral(
                  "mounting a %1 KiB tmpfs is not permitted here (%2); it needs root or "
                  "CAP_SYS_ADMIN, so the full-disk cases do not run")
                  .arg(KiB)
                  .arg(QString::fromLocal8Bit(std::strerror(errno)));
    ::rmdir(Template.constData());
    // An empty folder tells the destructor that nothing is left to remove.
    FFolder.clear();
    return;
  }
  FMounted = true;
}

SmallDisk::~SmallDisk() {
  if (FFolder.isEmpty()) return;
  const QByteArray Folder = QFile::encodeName(FFolder);
  // MNT_DETACH detaches the mount even while files on it are open, so the rmdir can follow.
  if (FMounted) ::umount2(Folder.constData(), MNT_DETACH);
  ::rmdir(Folder.constData());
}

void SmallDisk::Fill(const QString& Name) const {
  const int Fd = ::open(QFile::encodeName(FilePath(Name)).constData(),
                        O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (Fd < 0) return;
  char Block[4096];
  std::memset(Block, 'x', sizeof Block);
  // A short write still counts as progress; the loop ends on an error or zero.
  while (::write(Fd, Block, sizeof Block) > 0) {}
  // Smaller pieces for what a partial page may still hold.
  while (::write(Fd, Block, 1) > 0) {}
  ::close(Fd);
}

}  // namespace vz::test

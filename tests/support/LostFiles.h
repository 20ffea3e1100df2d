#pragma once
// Faults of files that a process keeps open after unlinking them (the
// recorded pages' temporary file): every such file of this process that lay
// in a folder is cut to nothing, as a failing disk or a cleaner that empties
// open files would leave it, so that reading it back comes up short. The
// files are found through /proc/self/fd, whose links name an unlinked file
// "<folder>/<name> (deleted)".
//
//   SetRecordedPagesFolder(Dir.path());
//   ... record pages beyond the budget ...
//   EXPECT_GT(vz::test::TruncateUnlinkedFilesIn(Dir.path()), 0);

#include <QDir>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

namespace vz::test {

// Cuts every file this process holds open that was unlinked from Folder to
// length 0; the number of files cut.
inline int TruncateUnlinkedFilesIn(const QString& Folder) {
  const QString Prefix = QDir(Folder).canonicalPath() + QLatin1Char('/');
  const QString Deleted = QStringLiteral(" (deleted)");
  int Cut = 0;
  const QStringList Fds = QDir(QStringLiteral("/proc/self/fd"))
                              .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
  for (const QString& Fd : Fds) {
    const QString Link = QStringLiteral("/proc/self/fd/") + Fd;
    const QString Target = QFile::symLinkTarget(Link);
    if (!Target.startsWith(Prefix) || !Target.endsWith(Deleted)) continue;
    // Only the file itself, nothing in a folder below.
    if (Target.mid(Prefix.size()).contains(QLatin1Char('/'))) continue;
    bool Ok = false;
    const int N = Fd.toInt(&Ok);
    if (Ok && ::ftruncate(N, 0) == 0) ++Cut;
  }
  return Cut;
}

}  // namespace vz::test

// Files replaced whole or not at all: the temporary beside the target, the
// checks of every write and of the final flush, the rename, and the errors
// that name the path and the system's reason.

#include "core/AtomicFile.h"
#include "core/Exceptions.h"
#include "support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vz;
using vz::test::SmallDisk;

namespace {

QByteArray ReadBytes(const QString& Path) {
  QFile F(Path);
  return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray("<missing>");
}

void WriteBytes(const QString& Path, const QByteArray& Bytes) {
  QFile F(Path);
  ASSERT_TRUE(F.open(QIODevice::WriteOnly));
  ASSERT_EQ(F.write(Bytes), Bytes.size());
}

// Every name in the folder: a temporary left behind shows up here.
QStringList Entries(const QString& Folder) {
  return QDir(Folder).entryList(
      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The message of the file error that Fn raises, or "<none>".
template <class E, class Fn>
QString MessageOf(Fn&& F) {
  try {
    F();
  } catch (const E& Error) {
    return Error.Message();
  }
  return QStringLiteral("<none>");
}

}  // namespace

TEST(AtomicFile, ReplacesTheFileWholeKeepingItsPermissionsAndLinks) {
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("report.pdf");
  WriteBytes(Path, "old content");
  ASSERT_EQ(::chmod(QFile::encodeName(Path).constData(), 0640), 0);
  const QString Link = Dir.filePath("link.pdf");
  ASSERT_TRUE(QFile::link(Path, Link));

  WriteFileAtomically(Link, [](QIODevice& D) {
    for (int I = 0; I < 20000; ++I)
      D.write("0123456789");  // many small writes, past the gathering buffer
  });
  EXPECT_EQ(ReadBytes(Path).size(), 200000);
  EXPECT_TRUE(QFileInfo(Link).isSymLink()) << "the link stays, the file it names is replaced";
  struct stat St {};
  ASSERT_EQ(::stat(QFile::encodeName(Path).constData(), &St), 0);
  EXPECT_EQ(St.st_mode & 07777, 0640u);
  EXPECT_EQ(Entries(Dir.path()), QStringList({"link.pdf", "report.pdf"}));

  // A new file gets the permissions of any newly created file.
  const mode_t Mask = ::umask(022);
  WriteFileAtomically(Dir.filePath("new.txt"), [](QIODevice& D) { D.write("x"); });
  ::umask(Mask);
  ASSERT_EQ(::stat(QFile::encodeName(Dir.filePath("new.txt")).constData(), &St), 0);
  EXPECT_EQ(St.st_mode & 07777, 0644u);
}

TEST(AtomicFile, WithoutCommitTheOldFileStaysAndNoTemporaryIsLeft) {
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("settings.vzv");
  WriteBytes(Path, "old");
  {
    TAtomicFile F(Path);
    F.Device().write("half of the new content");
  }
  EXPECT_EQ(ReadBytes(Path), QByteArray("old"));
  EXPECT_THROW(WriteFileAtomically(Path,
                                   [](QIODevice& D) {
                                     D.write("new");
                                     throw EConvertError(QStringLiteral("drawing failed"));
                                   }),
               EConvertError);
  EXPECT_EQ(ReadBytes(Path), QByteArray("old"));
  EXPECT_EQ(Entries(Dir.path()), QStringList({"settings.vzv"}));

  TAtomicFile F(Path);
  F.Device().write("new");
  F.Commit();
  F.Commit();  // a second commit does nothing
  EXPECT_EQ(ReadBytes(Path), QByteArray("new"));
}

TEST(AtomicFile, FilesThatCannotBeCreatedNameThePathAndTheReason) {
  QTemporaryDir Dir;
  struct Case {
    QString Path;
    const char* Reason;
  };
  const std::vector<Case> Cases = {
      {Dir.filePath("no/such/folder/x.pdf"), "No such file or directory"},
      {Dir.path(), "Is a directory"},
      {QString(), "No such file or directory"},
  };
  for (const Case& C : Cases) {
    const QString M = MessageOf<EFCreateError>([&] { TAtomicFile F(C.Path); });
    EXPECT_TRUE(M.contains(QStringLiteral("\"%1\"").arg(C.Path)) &&
                M.contains(QLatin1String(C.Reason)))
        << C.Path.toStdString() << ": " << M.toStdString();
  }
  if (::geteuid() != 0) {
    const QString Locked = Dir.filePath("locked");
    ASSERT_TRUE(QDir().mkdir(Locked));
    ::chmod(QFile::encodeName(Locked).constData(), 0500);
    const QString M = MessageOf<EFCreateError>([&] { TAtomicFile F(Locked + "/x.pdf"); });
    EXPECT_TRUE(M.contains(QLatin1String("Permission denied"))) << M.toStdString();
    ::chmod(QFile::encodeName(Locked).constData(), 0700);
  }
}

TEST(AtomicFile, AReadOnlyFileSystemIsACreateError) {
  SmallDisk Disk(16, true);
  if (!Disk.Mounted()) GTEST_SKIP() << Disk.Reason().toStdString();
  const QString Path = Disk.FilePath("x.vzv");
  const QString M = MessageOf<EFCreateError>(
      [&] { WriteFileAtomically(Path, [](QIODevice& D) { D.write("x"); }); });
  EXPECT_TRUE(M.contains(Path) && M.contains(QLatin1String("Read-only file system")))
      << M.toStdString();
}

TEST(AtomicFile, AFullDiskIsAWriteErrorAndTheOldFileStays) {
  SmallDisk Disk(16);
  if (!Disk.Mounted()) GTEST_SKIP() << Disk.Reason().toStdString();
  const QString Path = Disk.FilePath("settings.vzv");
  WriteBytes(Path, "old settings");
  // Small enough to sit in the gathering buffer until Commit, and large
  // enough to overflow the disk at once: the failure shows at the final flush
  // or at the first write either way.
  for (const qint64 Size : {qint64(8 * 1024), qint64(40 * 1024), qint64(300 * 1024)}) {
    Disk.Fill();
    const QByteArray Bytes(Size, 'n');
    const QString M = MessageOf<EWriteError>(
        [&] { WriteFileAtomically(Path, [&](QIODevice& D) { D.write(Bytes); }); });
    EXPECT_TRUE(M.contains(Path) && M.contains(QLatin1String("No space left on device")))
        << Size << ": " << M.toStdString();
    EXPECT_EQ(ReadBytes(Path), QByteArray("old settings"));
    EXPECT_EQ(Entries(Disk.Folder()), QStringList({"filler", "settings.vzv"}));
    QFile::remove(Disk.FilePath("filler"));
  }
  // With room again the same file is written.
  WriteFileAtomically(Path, [](QIODevice& D) { D.write("new settings"); });
  EXPECT_EQ(ReadBytes(Path), QByteArray("new settings"));
}

TEST(AtomicFile, DevicesAreWrittenInPlaceWithTheSameChecks) {
  // /dev/full refuses every write as a full disk would; /dev/null takes all.
  if (!QFileInfo::exists(QStringLiteral("/dev/full"))) GTEST_SKIP() << "no /dev/full here";
  const QString M = MessageOf<EWriteError>([] {
    WriteFileAtomically(QStringLiteral("/dev/full"), [](QIODevice& D) { D.write("%PDF-1.4"); });
  });
  EXPECT_TRUE(M.contains(QLatin1String("\"/dev/full\"")) &&
              M.contains(QLatin1String("No space left on device")))
      << M.toStdString();
  EXPECT_TRUE(QFileInfo(QStringLiteral("/dev/full")).exists() &&
              !QFileInfo(QStringLiteral("/dev/full")).isFile())
      << "the device is never replaced by a file";
  WriteFileAtomically(QStringLiteral("/dev/null"), [](QIODevice& D) { D.write("x"); });
}

namespace {

// Sets a file's modification time Seconds into the past.
void Age(const QString& Path, int Seconds) {
  struct timespec Times[2];
  ::clock_gettime(CLOCK_REALTIME, &Times[0]);
  Times[0].tv_sec -= Seconds;
  Times[1] = Times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(Path).constData(), Times, 0), 0);
}

// A child process that writes Path through a TAtomicFile and is killed
// half-way, as a save stopped by SIGKILL; true once it is gone.
bool KilledMidWay(const QString& Path) {
  int Pipe[2];
  if (::pipe(Pipe) != 0) return false;
  const pid_t Child = ::fork();
  if (Child < 0) return false;
  if (Child == 0) {
    ::close(Pipe[0]);
    TAtomicFile F(Path);
    F.Device().write(QByteArray(300 * 1024, 'h'));  // past the gathering buffer: on disk
    const char Ready = 'r';
    (void)!::write(Pipe[1], &Ready, 1);
    for (;;) ::pause();  // until killed
  }
  ::close(Pipe[1]);
  char Ready = 0;
  const bool Wrote = ::read(Pipe[0], &Ready, 1) == 1;
  ::close(Pipe[0]);
  ::kill(Child, SIGKILL);
  int Status = 0;
  ::waitpid(Child, &Status, 0);
  return Wrote && WIFSIGNALED(Status);
}

// Runs Fn in a new child process (a process started after everything so far);
// true when it returned without an exception.
template <class Fn>
bool InNewProcess(Fn&& F) {
  const pid_t Child = ::fork();
  if (Child < 0) return false;
  if (Child == 0) {
    try {
      F();
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  int Status = 0;
  ::waitpid(Child, &Status, 0);
  return WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

}  // namespace

// A save killed mid-way leaves its temporary; the next successful write of
// the same target by a later process removes it, and only temporaries of
// ours for that target from before the process: a concurrent writer's
// temporary, other files and other targets' temporaries stay.
TEST(AtomicFile, TheNextWriteRemovesTemporariesLeftByAKilledSave) {
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("export.pdf");
  WriteBytes(Path, "old export");
  ASSERT_TRUE(KilledMidWay(Path));
  QStringList Left = Entries(Dir.path());
  Left.removeAll(QStringLiteral("export.pdf"));
  ASSERT_EQ(Left.size(), 1) << "the killed save leaves its temporary";
  const QString Stale = Left.first();
  EXPECT_TRUE(Stale.startsWith(QStringLiteral(".~export.pdf."))) << Stale.toStdString();
  EXPECT_EQ(ReadBytes(Path), QByteArray("old export"));
  // A process's start is known to the clock's tick (10 ms): the next one
  // starts clearly after the kill.
  ::usleep(50 * 1000);

  // Names like ours that are not ours, an old temporary of another target,
  // all from before the writing process.
  const QStringList Others = {".~export.pdf.bak",    ".~export.pdf.AbC12", ".~export.pdf.AbC1234",
                              ".~export.pdfxAbC123", "export.pdf.AbC123",  ".~other.pdf.AbC123"};
  for (const QString& N : Others) {
    WriteBytes(Dir.filePath(N), "someone else's");
    Age(Dir.filePath(N), 3600);
  }
  // A writer that is still at work on the same target, begun earlier.
  TAtomicFile Concurrent(Path);
  Concurrent.Device().write("the concurrent writer's content");
  const QStringList Before = Entries(Dir.path());

  EXPECT_TRUE(InNewProcess(
      [&] { WriteFileAtomically(Path, [](QIODevice& D) { D.write("new export"); }); }));
  EXPECT_EQ(ReadBytes(Path), QByteArray("new export"));
  QStringList Expected = Before;
  Expected.removeAll(Stale);
  EXPECT_EQ(Entries(Dir.path()), Expected);

  // The concurrent writer still finishes its own save.
  Concurrent.Commit();
  EXPECT_EQ(ReadBytes(Path), QByteArray("the concurrent writer's content"));
}

// A temporary made since the process started is never taken for a stale
// one, even when no writer holds it any more.
TEST(AtomicFile, ATemporaryNewerThanTheProcessStays) {
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("settings.vzv");
  const QString Fresh = Dir.filePath(".~settings.vzv.Xy12Z9");
  WriteBytes(Fresh, "a writer of this process, between its writes");
  WriteFileAtomically(Path, [](QIODevice& D) { D.write("settings"); });
  EXPECT_EQ(Entries(Dir.path()), QStringList({".~settings.vzv.Xy12Z9", "settings.vzv"}));
  // From before the process: removed.
  Age(Fresh, 3600 * 24 * 365);
  WriteFileAtomically(Path, [](QIODevice& D) { D.write("settings"); });
  EXPECT_EQ(Entries(Dir.path()), QStringList({"settings.vzv"}));
}

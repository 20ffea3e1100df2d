// Files read whole, by their first bytes, as a device and mapped: what is
// read, and the system's reason when a file cannot be opened or read.

#include "core/AtomicFile.h"
#include "core/InputFile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vz;

namespace {

void Put(const QString& Path, const QByteArray& Bytes) {
  WriteFileAtomically(Path, [&](QIODevice& D) { D.write(Bytes); });
}

}  // namespace

TEST(InputFile, ReadsAWholeFileWithinItsLimit) {
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("form.txt");
  Put(Path, "object Form1\nend\n");
  const TFileContent C = ReadFileContent(Path, 1024);
  EXPECT_EQ(C.Outcome, TFileContent::Read);
  EXPECT_EQ(C.Bytes, "object Form1\nend\n");
  EXPECT_TRUE(C.Error.isEmpty());
  // Exactly at the limit is still read; one byte over is refused unread.
  EXPECT_EQ(ReadFileContent(Path, 17).Outcome, TFileContent::Read);
  const TFileContent Over = ReadFileContent(Path, 16);
  EXPECT_EQ(Over.Outcome, TFileContent::TooLarge);
  EXPECT_TRUE(Over.Bytes.isEmpty());
  // An empty file is read as empty.
  Put(Dir.filePath("empty"), "");
  const TFileContent Empty = ReadFileContent(Dir.filePath("empty"), 0);
  EXPECT_EQ(Empty.Outcome, TFileContent::Read);
  EXPECT_TRUE(Empty.Bytes.isEmpty());
}

TEST(InputFile, ThatCannotBeReadGivesTheSystemsReason) {
  QTemporaryDir Dir;
  const struct {
    QString Path;
    const char* Reason;
  } Cases[] = {
      {Dir.filePath("missing.csv"), "No such file or directory"},
      {Dir.filePath("missing/inner.csv"), "No such file or directory"},
      // Opened, but the first read fails (nothing is mapped at address 0).
      {QStringLiteral("/proc/self/mem"), "Input/output error"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Path.toStdString());
    const TFileContent C = ReadFileContent(Case.Path, 1 << 20);
    EXPECT_EQ(C.Outcome, TFileContent::Failed);
    EXPECT_TRUE(C.Bytes.isEmpty());
    EXPECT_TRUE(C.Error.contains(QLatin1String(Case.Reason))) << C.Error.toStdString();
  }
  TInputFile F(Dir.filePath("missing.csv"));
  EXPECT_FALSE(F.IsOpen());
  EXPECT_EQ(F.Size(), 0);
  EXPECT_TRUE(F.Read(16).isEmpty());
  EXPECT_FALSE(F.ReadAll().has_value());
  EXPECT_EQ(F.Map(), nullptr);
  EXPECT_FALSE(F.Reopen());
  EXPECT_TRUE(F.ErrorString().contains(QLatin1String("No such file or directory")));
}

TEST(InputFile, ReadsTheFirstBytesAndAgainFromTheStartOfAReplacedFile) {
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("data.csv");
  Put(Path, "SQLite format 3");
  TInputFile F(Path);
  ASSERT_TRUE(F.IsOpen());
  EXPECT_EQ(F.Path(), Path);
  EXPECT_EQ(F.Size(), 15);
  // Fewer bytes than asked at the end of the file.
  EXPECT_EQ(F.Read(6), "SQLite");
  EXPECT_EQ(F.Read(16), " format 3");
  EXPECT_EQ(F.ReadAll(), QByteArray());
  // The file is replaced while open: the open file still reads the old
  // bytes, the reopened one the new.
  Put(Path, "code,name\n1,a\n");
  ASSERT_TRUE(F.Device().seek(0));
  EXPECT_EQ(F.Device().readAll(), "SQLite format 3");
  ASSERT_TRUE(F.Reopen());
  EXPECT_EQ(F.Size(), 14);
  EXPECT_EQ(F.ReadAll(), QByteArray("code,name\n1,a\n"));
}

TEST(InputFile, MapsTheWholeFileUntilClosed) {
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("part.pdf");
  QByteArray Bytes(100000, 'x');
  Bytes.replace(0, 8, "%PDF-1.4");
  Put(Path, Bytes);
  TInputFile F(Path);
  const char* Data = F.Map();
  ASSERT_NE(Data, nullptr);
  EXPECT_EQ(QByteArray(Data, F.Size()), Bytes);
  EXPECT_EQ(F.Map(), Data);  // mapped once
  F.Unmap();
  ASSERT_NE(F.Map(), nullptr);
  F.Close();
  EXPECT_FALSE(F.IsOpen());
  EXPECT_EQ(F.Map(), nullptr);
  // An empty file has nothing to map.
  Put(Dir.filePath("empty.pdf"), "");
  TInputFile E(Dir.filePath("empty.pdf"));
  EXPECT_TRUE(E.IsOpen());
  EXPECT_EQ(E.Map(), nullptr);
}

TEST(InputFile, NamesAFileInAFolder) {
  const struct {
    const char *Folder, *Name, *Path;
  } Cases[] = {
      {"/opt/app", "vzTackPrev1.vzv", "/opt/app/vzTackPrev1.vzv"},
      {"/opt/app/", "a.txt", "/opt/app/a.txt"},
      {"/", "a.txt", "/a.txt"},
      {"/opt/app", "/etc/a.txt", "/etc/a.txt"},
      {"relative/dir", "a.txt", "relative/dir/a.txt"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(FileInFolder(QString::fromUtf8(C.Folder), QString::fromUtf8(C.Name)),
              QString::fromUtf8(C.Path))
        << C.Folder << " + " << C.Name;
}

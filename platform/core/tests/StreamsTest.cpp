// Memory and file streams.

#include "core/Exceptions.h"
#include "core/Streams.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vz;

// One stream carries its position and bytes from step to step, so moving a step changes what the
// later checks see.
TEST(Streams, MemoryStreamReadsWritesAndSeeks) {
  TMemoryStream M;
  M.WriteBuffer("abcdef", 6);
  EXPECT_EQ(M.Size(), 6);
  M.SetPosition(2);
  M.WriteBuffer("XY", 2);
  EXPECT_EQ(M.Bytes(), QByteArray("abXYef"));
  M.Seek(-1, soEnd);
  char C = 0;
  M.ReadBuffer(&C, 1);
  EXPECT_EQ(C, 'f');
  char Buf[4];
  EXPECT_EQ(M.Read(Buf, 4), 0);  // at the end
  // Read may return fewer bytes than asked, here 0, while ReadBuffer raises when it cannot fill
  // the whole request.
  EXPECT_THROW(M.ReadBuffer(Buf, 1), EReadError);
  EXPECT_THROW(M.Seek(-1, soBeginning), EStreamError);
  M.SetPosition(10);  // past the end: writing there fills the gap
  M.WriteBuffer("z", 1);
  EXPECT_EQ(M.Size(), 11);
  EXPECT_EQ(M.Bytes().at(8), '\0');
  // The position was 11 after the last write; shrinking below it pulls it back to the new end, 3.
  M.SetSize(3);
  EXPECT_EQ(M.Position(), 3);
  M.SetPosition(0);
  EXPECT_EQ(M.ReadAll(), QByteArray("abX"));
}

TEST(Streams, FileStreamModesAndErrors) {
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("f.bin");
  // The first two opens must come before any fmCreate on Path, since they rely on the file being
  // absent.
  EXPECT_THROW(TFileStream(Path, fmOpenRead | fmShareDenyNone), EFOpenError);
  EXPECT_THROW(TFileStream(Path, fmOpenWrite), EFOpenError);  // opening never creates
  EXPECT_THROW(TFileStream(Dir.filePath("no/dir/f.bin"), fmCreate), EFCreateError);
  {
    TFileStream F(Path, fmCreate | fmShareDenyNone);
    F.WriteBuffer("hello world", 11);
  }
  {
    TFileStream F(Path, fmCreate);  // replaces the old content
    F.WriteBuffer("hi", 2);
    EXPECT_EQ(F.Size(), 2);
  }
  TFileStream R(Path, fmOpenRead | fmShareDenyNone);
  EXPECT_EQ(R.Size(), 2);
  // The zeroed third byte ends the string that EXPECT_STREQ compares.
  char B[3] = {};
  R.ReadBuffer(B, 2);
  EXPECT_STREQ(B, "hi");
  EXPECT_THROW(R.ReadBuffer(B, 1), EReadError);
  EXPECT_THROW(R.WriteBuffer("x", 1), EWriteError);  // opened for reading
  try {
    TFileStream Missing(Dir.filePath("nothing.bin"), fmOpenRead);
  } catch (const EFOpenError& E) {
    EXPECT_TRUE(E.Message().contains("nothing.bin"));
  }
  TMemoryStream M;
  // R still holds the file open; this load is a second reader.
  M.LoadFromFile(Path);
  EXPECT_EQ(M.Bytes(), QByteArray("hi"));
}

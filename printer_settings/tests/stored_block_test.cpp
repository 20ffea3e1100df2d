// The settings component's stored block on a machine without printers (as in
// a preview component's stored PrinterData): what is read is written back,
// and writing what was read and reading it again changes nothing more.

#include "SetPrinterTestUtil.h"

#include <gtest/gtest.h>

using namespace vz;
using vz::test::TStoredSettings;

namespace {

QByteArray ReadAndWrite(const QByteArray& Stored) {
  TvzSetPrinter S(nullptr);
  TMemoryStream In(Stored);
  EXPECT_TRUE(S.LoadFromStream(In));
  TMemoryStream Out;
  EXPECT_TRUE(S.SaveToStream(Out));
  return Out.Bytes();
}

TEST(StoredBlock, OneReadingAndOneWritingAgreeWithEveryLaterOne) {
  TStoredSettings Base;
  Base.PrinterName = Base.DesignPrinter = QStringLiteral("EPSON PX-501A");
  Base.Orientation = 1;
  Base.PaperNumber = DMPAPER_A4;
  const QByteArray Block(58, '\x5a');
  struct {
    const char* What;
    int Size;
    bool HasData;
    QByteArray Data;
    int SizeWritten;
    QByteArray DataWritten;
  } const Cases[] = {
      {"a size and an empty block", 58, true, QByteArray(), 0, QByteArray()},
      {"a size and no block item", 58, false, QByteArray(), 0, QByteArray()},
      {"a block and its size", 58, true, Block, 58, Block},
      {"a block shorter than its size", 58, true, Block.left(57), 0, QByteArray()},
      {"no block", 0, true, QByteArray(), 0, QByteArray()},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TStoredSettings Stored = Base;
    Stored.DevDataSize = C.Size;
    Stored.HasDevData = C.HasData;
    Stored.DevData = C.Data;
    const QByteArray Once = ReadAndWrite(test::WriteStored(Stored));
    TStoredSettings Written;
    ASSERT_TRUE(test::ReadStored(Once, Written));
    EXPECT_EQ(Written.DevDataSize, C.SizeWritten);
    EXPECT_EQ(Written.DevData, C.DataWritten);
    EXPECT_EQ(Written.PaperNumber, Base.PaperNumber);
    const QByteArray Twice = ReadAndWrite(Once);
    EXPECT_EQ(Twice, Once);
    EXPECT_EQ(ReadAndWrite(Twice), Once);
  }
}

}  // namespace

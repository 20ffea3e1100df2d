/*
 * Implements byte streams over a memory buffer and over a file behind one interface. The base
 * class builds exact transfers, block copies and whole reads on the virtual Read, Write, Size and
 * position calls, so both stream kinds share them. Read and Write may report a short count, and
 * ReadBuffer and WriteBuffer turn that into an exception. Loading a memory stream from a file goes
 * through a file stream, while saving hands the buffer to WriteFileAtomically instead.
 */
#include "core/Streams.h"

#include "core/AtomicFile.h"
#include "core/Exceptions.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <limits>

namespace vz {

// ---- TStream --------------------------------------------------------------------

int64_t TStream::Remaining() const {
  // A position may lie past the end, since TMemoryStream::Seek permits it, so the difference can
  // be negative and is reported as 0.
  const int64_t R = Size() - Position();
  return R > 0 ? R : 0;
}

void TStream::ReadBuffer(void* Buffer, int64_t Count) {
  // Makes a single Read and demands the full count from it. A zero count succeeds without calling
  // Read, so Buffer is not touched then.
  if (Count < 0 || (Count > 0 && Read(Buffer, Count) != Count))
    throw EReadError(QStringLiteral("Stream read error"));
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
  if (Count < 0 || (Count > 0 && Write(Buffer, Count) != Count))
    throw EWriteError(QStringLiteral("Stream write error"));
}

int64_t TStream::CopyFrom(TStream& Source, int64_t Count) {
  // A count of 0 means the whole source from its start, whatever its position was. Other counts
  // copy from the current position.
  if (Count == 0) {
    Source.SetPosition(0);
    Count = Source.Size();
  }
  char Buf[64 * 1024];
  int64_t Left = Count;
  while (Left > 0) {
    // Copies in blocks of at most 65536 bytes: 150000 bytes go as 65536, 65536 and 18928. If a
    // block fails, the earlier ones have already been written to this stream.
    const int64_t N = std::min<int64_t>(Left, sizeof Buf);
    Source.ReadBuffer(Buf, N);
    WriteBuffer(Buf, N);
    Left -= N;
  }
  return Count;
}

QByteArray TStream::ReadAll() {
  const int64_t N = Remaining();
  if (N > std::numeric_limits<int>::max() / 2) throw EReadError(QStringLiteral("Stream too large"));
  // The bytes can stay uninitialized because ReadBuffer either fills all of them or throws.
  QByteArray B(int(N), Qt::Uninitialized);
  ReadBuffer(B.data(), N);
  return B;
}

// ---- TMemoryStream ----------------------------------------------------------------

int64_t TMemoryStream::Read(void* Buffer, int64_t Count) {
  // The position test also keeps the subtraction below from going negative when the position is
  // past the end.
  if (Count <= 0 || FPosition >= FData.size()) return 0;
  const int64_t N = std::min<int64_t>(Count, FData.size() - FPosition);
  std::memcpy(Buffer, FData.constData() + FPosition, size_t(N));
  FPosition += N;
  return N;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  // With 4 bytes held and the position at 10, writing 3 gives End 13: the buffer grows to 13,
  // bytes 4 to 9 are zeroed and the data lands in 10 to 12.
  const int64_t End = FPosition + Count;
  // Refusing the write leaves data and position as they were. The 0 returned makes WriteBuffer
  // throw EWriteError.
  if (End > std::numeric_limits<int>::max() / 2) return 0;
  if (End > FData.size()) {
    const qsizetype Old = FData.size();
    FData.resize(qsizetype(End));
    if (FPosition > Old)
      std::memset(FData.data() + Old, 0, size_t(FPosition - Old));  // the gap reads as zeros
  }
  std::memcpy(FData.data() + FPosition, Buffer, size_t(Count));
  FPosition = End;
  return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t P = Offset;
  if (Origin == soCurrent) P += FPosition;
  if (Origin == soEnd) P += FData.size();
  // Only a negative result is refused. Moving past the end does not grow the buffer; a later Write
  // does that.
  if (P < 0) throw EStreamError(QStringLiteral("Invalid stream position"));
  FPosition = P;
  return P;
}

void TMemoryStream::SetSize(int64_t NewSize) {
  if (NewSize < 0 || NewSize > std::numeric_limits<int>::max() / 2)
    throw EStreamError(QStringLiteral("Invalid stream size"));
  const qsizetype Old = FData.size();
  FData.resize(qsizetype(NewSize));
  // resize leaves the added bytes undefined, so they are zeroed here.
  if (NewSize > Old) std::memset(FData.data() + Old, 0, size_t(NewSize - Old));
  if (FPosition > NewSize) FPosition = NewSize;
}

void TMemoryStream::Clear() {
  FData.clear();
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& Source) {
  Source.SetPosition(0);
  // If ReadAll throws, the assignment is not reached and the old contents remain.
  FData = Source.ReadAll();
  FPosition = 0;
}

// Writes the whole buffer regardless of this stream's own position, starting at the current
// position of Dest.
void TMemoryStream::SaveToStream(TStream& Dest) const {
  Dest.WriteBuffer(FData.constData(), FData.size());
}

void TMemoryStream::LoadFromFile(const QString& FileName) {
  TFileStream F(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(F);
}

void TMemoryStream::SaveToFile(const QString& FileName) const {
  WriteFileAtomically(FileName, [&](QIODevice& D) { D.write(FData); });
}

// ---- TFileStream ---------------------------------------------------------------------

TFileStream::TFileStream(const QString& FileName, uint16_t Mode)
    : FFileName(FileName), FFile(std::make_unique<QFile>(FileName)) {
  // Creating empties an existing file and opens it for both reading and writing, so what was
  // written can be read back.
  if ((Mode & 0xFF00) == fmCreate) {
    if (!FFile->open(QIODevice::ReadWrite | QIODevice::Truncate))
      throw EFCreateError(
          QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, FFile->errorString()));
    return;
  }
  if (QFileInfo(FileName).isDir())
    throw EFOpenError(QStringLiteral("Cannot open file \"%1\". Is a directory").arg(FileName));
  QIODevice::OpenMode M = QIODevice::ReadOnly;
  // The two lowest bits choose the access, and a value not listed here means read-only.
  switch (Mode & 0x3) {
    case fmOpenWrite: M = QIODevice::WriteOnly; break;
    case fmOpenReadWrite: M = QIODevice::ReadWrite; break;
    default: break;
  }
  // Opening for writing never creates the file.
  if ((M & QIODevice::WriteOnly) && !FFile->exists())
    throw EFOpenError(
        QStringLiteral("Cannot open file \"%1\". No such file or directory").arg(FileName));
  if (!FFile->open(M))
    throw EFOpenError(
        QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, FFile->errorString()));
}

TFileStream::~TFileStream() = default;

int64_t TFileStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  const qint64 N = FFile->read(static_cast<char*>(Buffer), Count);
  // QFile reports an error as -1. Returning 0 keeps to the Read contract, and ReadBuffer then
  // raises EReadError.
  return N < 0 ? 0 : N;
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  const qint64 N = FFile->write(static_cast<const char*>(Buffer), Count);
  return N < 0 ? 0 : N;
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t P = Offset;
  if (Origin == soCurrent) P += FFile->pos();
  if (Origin == soEnd) P += FFile->size();
  if (P < 0 || !FFile->seek(P)) throw EStreamError(QStringLiteral("Invalid stream position"));
  return P;
}

int64_t TFileStream::Size() const { return FFile->size(); }

void TFileStream::SetSize(int64_t NewSize) {
  if (NewSize < 0 || !FFile->resize(NewSize))
    throw EStreamError(QStringLiteral("Invalid stream size"));
}

int64_t TFileStream::Position() const { return FFile->pos(); }

}  // namespace vz

#pragma once
// Byte streams: the abstract TStream, a stream in memory and a stream over a
// file. Positions and sizes are in bytes.

#include "core/Component.h"
#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <memory>

namespace vz {

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
public:
  // Reads up to Count bytes; returns how many were read (0 at the end).
  virtual int64_t Read(void* Buffer, int64_t Count) = 0;
  // Writes Count bytes; returns how many were written.
  virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
  // Moves the position; returns the new position. Positions before 0 are
  // refused (EStreamError); positions after the end are allowed.
  virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;
  virtual int64_t Size() const = 0;
  virtual void SetSize(int64_t NewSize) = 0;
  virtual int64_t Position() const = 0;
  void SetPosition(int64_t Pos) { Seek(Pos, soBeginning); }
  // Bytes between the position and the end (0 when past the end).
  int64_t Remaining() const;

  // Exactly Count bytes or EReadError ("Stream read error").
  void ReadBuffer(void* Buffer, int64_t Count);
  // Exactly Count bytes or EWriteError ("Stream write error").
  void WriteBuffer(const void* Buffer, int64_t Count);
  void WriteBytes(const QByteArray& Bytes) { WriteBuffer(Bytes.constData(), Bytes.size()); }
  // Count bytes from Source's position; Count 0 copies the whole of Source
  // from its start. Returns the number copied.
  int64_t CopyFrom(TStream& Source, int64_t Count);
  // All bytes from the position to the end.
  QByteArray ReadAll();
  QString ClassName() const override { return QStringLiteral("TStream"); }
};

class TMemoryStream : public TStream {
public:
  TMemoryStream() = default;
  explicit TMemoryStream(QByteArray Bytes) : FData(std::move(Bytes)) {}
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() const override { return FData.size(); }
  void SetSize(int64_t NewSize) override;
  int64_t Position() const override { return FPosition; }
  void Clear();
  const QByteArray& Bytes() const { return FData; }
  const char* Memory() const { return FData.constData(); }
  void LoadFromStream(TStream& Source);  // replaces the content; position 0
  void SaveToStream(TStream& Dest) const;
  void LoadFromFile(const QString& FileName);  // EFOpenError
  // Replaces the file whole (EFCreateError when it cannot be created,
  // EWriteError when writing fails; the old file then stays as it was).
  void SaveToFile(const QString& FileName) const;
  QString ClassName() const override { return QStringLiteral("TMemoryStream"); }

private:
  QByteArray FData;
  int64_t FPosition = 0;
};

// File modes: one access mode, optionally or'ed with a sharing mode (sharing
// is accepted for compatibility; the system does not lock files).
constexpr uint16_t fmOpenRead = 0x0000, fmOpenWrite = 0x0001, fmOpenReadWrite = 0x0002,
                   fmShareCompat = 0x0000, fmShareExclusive = 0x0010, fmShareDenyWrite = 0x0020,
                   fmShareDenyRead = 0x0030, fmShareDenyNone = 0x0040,
                   fmCreate = 0xFF00;  // create, or truncate an existing file; read and write

class TFileStream : public TStream {
public:
  // Raises EFCreateError when fmCreate cannot create the file, EFOpenError
  // when the file cannot be opened. Messages name the file and the reason.
  TFileStream(const QString& FileName, uint16_t Mode);
  ~TFileStream() override;
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() const override;
  void SetSize(int64_t NewSize) override;
  int64_t Position() const override;
  QString FileName() const { return FFileName; }
  QString ClassName() const override { return QStringLiteral("TFileStream"); }

private:
  QString FFileName;
  std::unique_ptr<QFile> FFile;
};

}  // namespace vz

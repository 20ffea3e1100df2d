/*
 * Opens a file for reading as soon as it is constructed and hands out its content whole, in pieces
 * or as a memory mapping. A failed open does not throw, so callers check IsOpen and take the
 * reason from ErrorString. Reopen and the destructor both go through Close, which drops the
 * mapping first, so a pointer from Map must not be used after any of them.
 */
#include "core/InputFile.h"

#include <QDir>
#include <QFile>

namespace vz {

class TInputFile::TFile : public QFile {
public:
  using QFile::QFile;
  void ClearError() { unsetError(); }
};

TInputFile::TInputFile(const QString& Path) : FPath(Path), FFile(std::make_unique<TFile>(Path)) {
  FFile->open(QIODevice::ReadOnly);
}

TInputFile::~TInputFile() { Close(); }

bool TInputFile::IsOpen() const { return FFile->isOpen(); }

QString TInputFile::ErrorString() const { return FFile->errorString(); }

qint64 TInputFile::Size() const { return FFile->isOpen() ? FFile->size() : 0; }

QIODevice& TInputFile::Device() { return *FFile; }

bool TInputFile::Reopen() {
  Close();
  return FFile->open(QIODevice::ReadOnly);
}

void TInputFile::Close() {
  Unmap();
  FFile->close();
}

std::optional<QByteArray> TInputFile::ReadAll() {
  if (!FFile->isOpen()) return std::nullopt;
  // Clears an earlier failure so that the check below judges this read alone; an empty file gives
  // an empty array, not nullopt.
  FFile->ClearError();
  QByteArray Bytes = FFile->readAll();
  if (FFile->error() != QFileDevice::NoError) return std::nullopt;
  return Bytes;
}

QByteArray TInputFile::Read(qint64 Count) {
  if (!FFile->isOpen() || Count <= 0) return {};
  return FFile->read(Count);
}

const char* TInputFile::Map() {
  if (FMapped) return reinterpret_cast<const char*>(FMapped);
  if (!FFile->isOpen() || FFile->size() <= 0) return nullptr;
  FMapped = FFile->map(0, FFile->size());
  return reinterpret_cast<const char*>(FMapped);
}

void TInputFile::Unmap() {
  if (!FMapped) return;
  FFile->unmap(FMapped);
  FMapped = nullptr;
}

TFileContent ReadFileContent(const QString& Path, qint64 MaxBytes) {
  TFileContent C;
  TInputFile F(Path);
  if (!F.IsOpen()) {
    C.Error = F.ErrorString();
    return C;
  }
  // The limit is inclusive: with MaxBytes 100, 100 bytes are read and 101 give TooLarge.
  if (F.Size() > MaxBytes) {
    C.Outcome = TFileContent::TooLarge;
    return C;
  }
  std::optional<QByteArray> Bytes = F.ReadAll();
  if (!Bytes) {
    C.Error = F.ErrorString();
    return C;
  }
  C.Outcome = TFileContent::Read;
  C.Bytes = std::move(*Bytes);
  return C;
}

QString FileInFolder(const QString& Folder, const QString& Name) {
  return QDir(Folder).filePath(Name);
}

}  // namespace vz

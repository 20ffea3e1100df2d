#pragma once
// Reading a file: whole, its first bytes, as a device to read from, or mapped
// into memory. The writing side is TAtomicFile (core/AtomicFile.h).
//
// TInputFile opens the file for reading when it is made and never throws: a
// caller that cannot open or read it asks ErrorString() for the system's
// reason ("No such file or directory", "Permission denied") and words its own
// message. A path that starts with ":/" names one of the program's resources.

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <memory>
#include <optional>

namespace vz {

class TInputFile {
public:
  explicit TInputFile(const QString& Path);
  ~TInputFile();
  TInputFile(const TInputFile&) = delete;
  TInputFile& operator=(const TInputFile&) = delete;

  const QString& Path() const { return FPath; }
  // True while the file is open for reading.
  bool IsOpen() const;
  // The system's reason of the last failure to open or read.
  QString ErrorString() const;
  // The size in bytes (0 when the file is not open).
  qint64 Size() const;

  // The device to read from, open for reading when IsOpen().
  QIODevice& Device();
  // Closes and opens the file again, reading from its start; a file that was
  // replaced in the meantime is read anew. False when it cannot be opened.
  bool Reopen();
  // Closes the file (and ends a mapping).
  void Close();

  // Reads from the position to the end; nullopt when reading fails.
  std::optional<QByteArray> ReadAll();
  // Up to Count bytes from the position (fewer at the end of the file, none
  // when it is not open).
  QByteArray Read(qint64 Count);

  // The whole file mapped read-only into memory, Size() bytes; nullptr when it
  // is not open, empty or cannot be mapped. The bytes stay valid until Unmap,
  // Close, Reopen or the destructor.
  const char* Map();
  void Unmap();

private:
  class TFile;
  QString FPath;
  std::unique_ptr<TFile> FFile;
  uchar* FMapped = nullptr;
};

// What Path holds, when it can be read and has at most MaxBytes; the outcome
// says which of the three it was.
struct TFileContent {
  enum TOutcome { Read, TooLarge, Failed };
  TOutcome Outcome = Failed;
  QByteArray Bytes;  // the whole file when Read
  QString Error;     // the system's reason when Failed
};
TFileContent ReadFileContent(const QString& Path, qint64 MaxBytes);

// The file Name in the folder Folder ("/opt/app" and "a.txt" give
// "/opt/app/a.txt"); an absolute Name stands as it is.
QString FileInFolder(const QString& Folder, const QString& Name);

}  // namespace vz

#pragma once
// The recorded content of a page picture: one flat byte buffer of drawing
// records (float device coordinates of the recording, state records only where
// the state changes) and the tables the records refer to by index. Immutable
// once recorded and shared between the pictures that hold it.
//
// A recording that is kept long (the recorded pages of a document, see
// TMetafile::Pack) keeps its records packed: compressed in memory, and beyond
// the memory budget of the recorded pages (SetRecordedPagesBudget) in an
// unlinked temporary file. Replaying unpacks them for the time of the replay.
//
// Threads: a finished recording is never changed, and everything const here
// (Records(), the tables, PlayMetafile over it) may run on any thread, on
// several threads at once for the same recording: a packed page is unpacked
// into the calling thread's own buffers (the temporary file is read at an
// offset, without a shared file position). The last holder may release a
// recording on any thread. Recording and Pack run on one thread, before the
// recording is shared; the settings of the recorded pages below on the thread
// that records.

#include "graphics/Graphics.h"
#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace vz {

// The records of a recording as bytes to read: the plain buffer, or a packed
// page's records unpacked and held for the life of this object. Empty and
// !Ok() when a packed page could not be read back (a failing temporary file);
// Error() then names the folder and the reason.
class TRecordBytes {
public:
  const uint8_t* data() const { return FData; }
  size_t size() const { return FSize; }
  bool Ok() const { return FError.isEmpty(); }
  const QString& Error() const { return FError; }

private:
  friend class TMetafileData;
  std::shared_ptr<const std::vector<uint8_t>> FHold;
  const uint8_t* FData = nullptr;
  size_t FSize = 0;
  QString FError;
};

class TMetafileData {
public:
  TMetafileData();
  ~TMetafileData();
  TMetafileData(const TMetafileData&) = delete;
  TMetafileData& operator=(const TMetafileData&) = delete;

  // Pixel size of the recording device.
  int Width() const { return PixelWidth; }
  int Height() const { return PixelHeight; }
  // Bytes held in memory by this recording (nested pictures count as
  // references; packed records as their packed size, none when they lie in
  // the temporary file).
  size_t ByteSize() const;
  // Number of drawing records (state records not counted).
  size_t PrimitiveCount() const { return Primitives; }
  // Size of the drawing records, packed or not.
  size_t RecordSize() const;
  bool Packed() const { return FPacked != nullptr; }
  // True when the packed records lie in the temporary file.
  bool Spilled() const;
  // The drawing records to read, packed or not.
  TRecordBytes Records() const;

  // Packs the plain records (PlainRecords is emptied). Records that
  // compression does not shrink are kept as they are, in memory or in the
  // file. Returns an empty string, or the reason why the records could not go
  // into the temporary file although the budget is spent (they then stay in
  // memory, complete): "Cannot keep recorded pages in the temporary folder
  // <folder>: <reason>".
  QString Pack();

  int PixelWidth = 0, PixelHeight = 0;
  size_t Primitives = 0;
  // The records while they are plain: while recording, for pictures read
  // from a file; empty once packed.
  std::vector<uint8_t> PlainRecords;
  std::vector<TLogFont> Fonts;
  std::vector<QImage> Images;
  std::vector<std::shared_ptr<const TMetafileData>> Pictures;

  struct TPacked;

private:
  std::unique_ptr<TPacked> FPacked;
};

// The packed recordings in this process (every thread): how many, their
// plain and packed sizes, what lies in memory and what in the temporary file.
struct TRecordedPagesUse {
  size_t Pages = 0;
  size_t PlainBytes = 0;
  size_t MemoryBytes = 0;
  size_t SpilledBytes = 0;
  size_t SpilledPages = 0;
};
TRecordedPagesUse RecordedPagesUse();

// Packed records are kept in memory up to Bytes (all recordings of the
// process together; 16 MiB unless set); the recordings packed beyond it go to
// the temporary file. 0 puts every packed recording into the file. Pack's
// thread.
void SetRecordedPagesBudget(size_t Bytes);
size_t RecordedPagesBudget();
// The folder of the temporary file (unlinked when it is made, so that
// nothing is left behind): QDir::tempPath() (TMPDIR) unless set; an empty
// string goes back to it. Recordings already in a file stay where they are.
// Pack's thread.
void SetRecordedPagesFolder(const QString& Folder);
QString RecordedPagesFolder();

}  // namespace vz

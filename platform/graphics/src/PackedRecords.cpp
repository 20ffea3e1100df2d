// Packed records of finished recordings: deflated whole (libdeflate), kept in
// memory up to the budget, beyond it appended to one unlinked temporary file.
//
// The store (budget, sizes, the current file) is shared by every thread under
// one mutex: recordings are packed on the thread that records them and may be
// released on any. Unpacking takes no lock: a packed recording never changes,
// its file stays open while it lives, pread() reads at an offset, and each
// thread has its own decompressor and a few recently unpacked records.

#include "graphics/MetafileData.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <libdeflate.h>
#include <mutex>
#include <unistd.h>

namespace vz {

namespace {

// Fast, and on recorded pages (floats, UTF-16 text) within a few per cent of
// the strongest levels.
constexpr int kLevel = 1;
// Spilled records start on file-system blocks, so that releasing them hands
// whole blocks back.
constexpr uint64_t kBlock = 4096;
constexpr size_t kDefaultBudget = size_t(16) << 20;
// Unpacked records each thread keeps for replaying them again (a picture
// nested in every page, a page painted again).
constexpr size_t kCacheSlots = 4;
constexpr size_t kMaxCachedBytes = size_t(8) << 20;

QString ErrnoText(int Errno) { return QString::fromLocal8Bit(std::strerror(Errno)); }

QString FolderError(const QString& Folder, const QString& Reason) {
  return QStringLiteral("Cannot keep recorded pages in the temporary folder %1: %2")
      .arg(QDir::toNativeSeparators(Folder), Reason);
}

// An unlinked temporary file. Shared by the recordings it holds and by the
// store while it appends to it; closed when the last of them goes.
struct TSpillFile {
  int Fd = -1;
  QString Folder;
  uint64_t End = 0;  // guarded by the store's mutex, as is Live
  size_t Live = 0;
  ~TSpillFile() {
    if (Fd >= 0) ::close(Fd);
  }
};

}  // namespace

struct TMetafileData::TPacked {
  uint64_t Serial = 0;  // unique for the life of the process
  size_t PlainSize = 0;
  bool Deflated = false;             // else the plain bytes
  std::vector<uint8_t> Bytes;        // in memory: the packed bytes
  std::shared_ptr<TSpillFile> File;  // else in this file
  uint64_t Offset = 0;
  size_t Length = 0;  // packed bytes
};

namespace {

class TStore {
public:
  static TStore& Get() {
    // Never destroyed: recordings may be released during the program's exit.
    static TStore* S = new TStore;
    return *S;
  }

  // Puts P's bytes (in P->Bytes) into memory or into the file; the reason
  // when the file was due but failed (P then stays in memory).
  QString Place(TMetafileData::TPacked& P) {
    std::lock_guard Lock(FMutex);
    ++FUse.Pages;
    FUse.PlainBytes += P.PlainSize;
    QString Error;
    if (FUse.MemoryBytes + P.Bytes.size() > FBudget) {
      Error = Spill(P);
      if (Error.isEmpty()) return {};
    }
    FUse.MemoryBytes += P.Bytes.size();
    return Error;
  }

  void Release(const TMetafileData::TPacked& P) noexcept {
    std::lock_guard Lock(FMutex);
    --FUse.Pages;
    FUse.PlainBytes -= P.PlainSize;
    if (!P.File) {
      FUse.MemoryBytes -= P.Bytes.size();
      return;
    }
    FUse.SpilledBytes -= P.Length;
    --FUse.SpilledPages;
    TSpillFile& F = *P.File;
    if (--F.Live == 0) {
      // Nothing left in the file: it starts again from nothing.
      if (::ftruncate(F.Fd, 0) == 0) F.End = 0;
    } else {
      ::fallocate(F.Fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(P.Offset),
                  off_t((P.Length + kBlock - 1) / kBlock * kBlock));
    }
  }

  TRecordedPagesUse Use() {
    std::lock_guard Lock(FMutex);
    return FUse;
  }
  void SetBudget(size_t B) {
    std::lock_guard Lock(FMutex);
    FBudget = B;
  }
  size_t Budget() {
    std::lock_guard Lock(FMutex);
    return FBudget;
  }
  void SetFolder(const QString& F) {
    std::lock_guard Lock(FMutex);
    if (F == FFolder) return;
    FFolder = F;
    FFile.reset();  // the next spill opens a file in the new folder
  }
  QString Folder() {
    std::lock_guard Lock(FMutex);
    return FolderLocked();
  }

private:
  QString FolderLocked() const { return FFolder.isEmpty() ? QDir::tempPath() : FFolder; }

  // The file to append to, opened on first use; the reason when it cannot be.
  QString OpenFile() {
    if (FFile) return {};
    const QString Folder = FolderLocked();
    const QByteArray Path = QFile::encodeName(Folder);
    int Fd = ::open(Path.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (Fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
      // A file system without unnamed files: a named one, unlinked at once.
      QByteArray Template = Path + "/vz-pages-XXXXXX";
      Fd = ::mkostemp(Template.data(), O_CLOEXEC);
      if (Fd >= 0) ::unlink(Template.constData());
    }
    if (Fd < 0) return FolderError(Folder, ErrnoText(errno));
    FFile = std::make_shared<TSpillFile>();
    FFile->Fd = Fd;
    FFile->Folder = Folder;
    return {};
  }

  QString Spill(TMetafileData::TPacked& P) {
    if (QString Error = OpenFile(); !Error.isEmpty()) return Error;
    TSpillFile& F = *FFile;
    const uint8_t* B = P.Bytes.data();
    size_t Left = P.Bytes.size();
    uint64_t At = F.End;
    while (Left > 0) {
      const ssize_t N = ::pwrite(F.Fd, B, Left, off_t(At));
      if (N < 0 && errno == EINTR) continue;
      if (N <= 0) {
        const int Errno = N < 0 ? errno : ENOSPC;
        // Whatever part was written is given back.
        ::fallocate(F.Fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(F.End),
                    off_t(At - F.End + kBlock));
        if (F.Live == 0 && ::ftruncate(F.Fd, 0) == 0) F.End = 0;
        return FolderError(F.Folder, ErrnoText(Errno));
      }
      B += N;
      At += uint64_t(N);
      Left -= size_t(N);
    }
    P.File = FFile;
    P.Offset = F.End;
    P.Length = P.Bytes.size();
    F.End += (P.Length + kBlock - 1) / kBlock * kBlock;
    ++F.Live;
    FUse.SpilledBytes += P.Length;
    ++FUse.SpilledPages;
    std::vector<uint8_t>().swap(P.Bytes);
    return {};
  }

  std::mutex FMutex;
  size_t FBudget = kDefaultBudget;
  QString FFolder;
  std::shared_ptr<TSpillFile> FFile;
  TRecordedPagesUse FUse;
};

std::atomic<uint64_t> gSerial{0};

struct TCompressor {
  libdeflate_compressor* C = libdeflate_alloc_compressor(kLevel);
  ~TCompressor() {
    if (C) libdeflate_free_compressor(C);
  }
};
struct TDecompressor {
  libdeflate_decompressor* D = libdeflate_alloc_decompressor();
  ~TDecompressor() {
    if (D) libdeflate_free_decompressor(D);
  }
};

// This thread's recently unpacked records, the latest first.
struct TUnpackCache {
  struct TSlot {
    uint64_t Serial = 0;
    std::shared_ptr<const std::vector<uint8_t>> Bytes;
  };
  TSlot Slots[kCacheSlots];
  std::shared_ptr<const std::vector<uint8_t>> Find(uint64_t Serial) {
    for (size_t I = 0; I < kCacheSlots; ++I)
      if (Slots[I].Bytes && Slots[I].Serial == Serial) {
        TSlot Hit = std::move(Slots[I]);
        for (size_t J = I; J > 0; --J) Slots[J] = std::move(Slots[J - 1]);
        Slots[0] = std::move(Hit);
        return Slots[0].Bytes;
      }
    return nullptr;
  }
  void Add(uint64_t Serial, std::shared_ptr<const std::vector<uint8_t>> Bytes) {
    for (size_t J = kCacheSlots - 1; J > 0; --J) Slots[J] = std::move(Slots[J - 1]);
    Slots[0] = {Serial, std::move(Bytes)};
  }
};

// Errno of a read that found the file shorter than the records it holds
// (cut short under us).
constexpr int kShortRead = -1;

// Reads Length bytes at Offset of Fd into Out; false and the reason on a
// failed read (the system's errno) or a short one (kShortRead).
bool ReadAt(int Fd, uint64_t Offset, uint8_t* Out, size_t Length, int& Errno) {
  while (Length > 0) {
    const ssize_t N = ::pread(Fd, Out, Length, off_t(Offset));
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) {
      Errno = N < 0 ? errno : kShortRead;
      return false;
    }
    Out += N;
    Offset += uint64_t(N);
    Length -= size_t(N);
  }
  return true;
}

// P's plain records, unpacked anew; nullptr and the reason in Errno (0 for
// damaged bytes, kShortRead for a file cut short) when they cannot be read
// back.
std::shared_ptr<std::vector<uint8_t>> Unpack(const TMetafileData::TPacked& P, int& Errno) {
  Errno = 0;
  auto Out = std::make_shared<std::vector<uint8_t>>(P.PlainSize);
  if (!P.Deflated) {
    if (!P.File) {
      std::memcpy(Out->data(), P.Bytes.data(), P.PlainSize);
      return Out;
    }
    return ReadAt(P.File->Fd, P.Offset, Out->data(), P.PlainSize, Errno) ? Out : nullptr;
  }
  thread_local std::vector<uint8_t> Scratch;
  const uint8_t* In = P.Bytes.data();
  if (P.File) {
    if (Scratch.size() < P.Length) Scratch.resize(P.Length);
    if (!ReadAt(P.File->Fd, P.Offset, Scratch.data(), P.Length, Errno)) return nullptr;
    In = Scratch.data();
  }
  thread_local TDecompressor D;
  if (!D.D) {
    Errno = ENOMEM;
    return nullptr;
  }
  size_t Got = 0;
  if (libdeflate_deflate_decompress(D.D, In, P.Length, Out->data(), P.PlainSize, &Got) !=
          LIBDEFLATE_SUCCESS ||
      Got != P.PlainSize)
    return nullptr;
  return Out;
}

}  // namespace

size_t TMetafileData::ByteSize() const {
  size_t N = sizeof *this + PlainRecords.capacity() + Fonts.capacity() * sizeof(TLogFont) +
             Pictures.capacity() * sizeof(Pictures[0]) + Images.capacity() * sizeof(QImage);
  for (const QImage& I : Images) N += size_t(I.sizeInBytes());
  if (FPacked) N += sizeof(TPacked) + FPacked->Bytes.capacity();
  return N;
}

TMetafileData::TMetafileData() = default;

TMetafileData::~TMetafileData() {
  if (FPacked) TStore::Get().Release(*FPacked);
}

size_t TMetafileData::RecordSize() const {
  return FPacked ? FPacked->PlainSize : PlainRecords.size();
}

bool TMetafileData::Spilled() const { return FPacked && FPacked->File; }

TRecordBytes TMetafileData::Records() const {
  TRecordBytes R;
  if (!FPacked) {
    R.FData = PlainRecords.data();
    R.FSize = PlainRecords.size();
    return R;
  }
  const TPacked& P = *FPacked;
  if (!P.Deflated && !P.File) {
    R.FData = P.Bytes.data();
    R.FSize = P.Bytes.size();
    return R;
  }
  thread_local TUnpackCache Cache;
  R.FHold = Cache.Find(P.Serial);
  if (!R.FHold) {
    int Errno = 0;
    R.FHold = Unpack(P, Errno);
    if (!R.FHold) {
      const QString Reason = Errno == kShortRead ? QStringLiteral("the file ends before the page")
                             : Errno             ? ErrnoText(Errno)
                                                 : QStringLiteral("damaged records");
      R.FError = P.File ? QStringLiteral(
                              "Cannot read recorded pages back from the temporary "
                              "folder %1: %2")
                              .arg(QDir::toNativeSeparators(P.File->Folder), Reason)
                        : QStringLiteral("Cannot unpack a recorded page: %1").arg(Reason);
      return R;
    }
    if (P.PlainSize <= kMaxCachedBytes) Cache.Add(P.Serial, R.FHold);
  }
  R.FData = R.FHold->data();
  R.FSize = R.FHold->size();
  return R;
}

QString TMetafileData::Pack() {
  if (FPacked) return {};
  auto P = std::make_unique<TPacked>();
  P->Serial = ++gSerial;
  P->PlainSize = PlainRecords.size();
  thread_local TCompressor C;
  if (C.C && !PlainRecords.empty()) {
    P->Bytes.resize(libdeflate_deflate_compress_bound(C.C, PlainRecords.size()));
    const size_t N = libdeflate_deflate_compress(C.C, PlainRecords.data(), PlainRecords.size(),
                                                 P->Bytes.data(), P->Bytes.size());
    if (N > 0 && N < PlainRecords.size()) {
      P->Bytes.resize(N);
      P->Bytes.shrink_to_fit();
      P->Deflated = true;
    }
  }
  if (!P->Deflated) P->Bytes = PlainRecords;
  std::vector<uint8_t>().swap(PlainRecords);
  P->Length = P->Bytes.size();
  const QString Error = TStore::Get().Place(*P);
  FPacked = std::move(P);
  return Error;
}

TRecordedPagesUse RecordedPagesUse() { return TStore::Get().Use(); }
void SetRecordedPagesBudget(size_t Bytes) { TStore::Get().SetBudget(Bytes); }
size_t RecordedPagesBudget() { return TStore::Get().Budget(); }
void SetRecordedPagesFolder(const QString& Folder) { TStore::Get().SetFolder(Folder); }
QString RecordedPagesFolder() { return TStore::Get().Folder(); }

}  // namespace vz

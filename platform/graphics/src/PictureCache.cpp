#include "graphics/PictureCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <chrono>
#include <sys/stat.h>

namespace vz {

namespace {

// What the file system says about a file; equal stamps with a settled change
// time mean equal contents.
struct TFileStamp {
  dev_t Device = 0;
  ino_t Inode = 0;
  int64_t Size = 0;
  int64_t ModifiedNs = 0;
  int64_t ChangedNs = 0;
  bool operator==(const TFileStamp&) const = default;
};

int64_t Nanoseconds(const timespec& T) { return int64_t(T.tv_sec) * 1000000000 + T.tv_nsec; }

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The stamp of a regular file; false when there is none (missing, a folder).
bool StampOf(const QString& Path, TFileStamp& Stamp) {
  struct stat St {};
  if (::stat(QFile::encodeName(Path).constData(), &St) != 0 || !S_ISREG(St.st_mode)) return false;
  Stamp.Device = St.st_dev;
  Stamp.Inode = St.st_ino;
  Stamp.Size = int64_t(St.st_size);
  Stamp.ModifiedNs = Nanoseconds(St.st_mtim);
  Stamp.ChangedNs = Nanoseconds(St.st_ctim);
  return true;
}

// A digest of the file's bytes; false when it cannot be read.
bool DigestOf(const QString& Path, size_t& Digest) {
  QFile F(Path);
  if (!F.open(QIODevice::ReadOnly)) return false;
  const QByteArray Bytes = F.readAll();
  if (F.error() != QFileDevice::NoError) return false;
  Digest = qHashBits(Bytes.constData(), size_t(Bytes.size()), 0x7a5f1c3du) ^ size_t(Bytes.size());
  return true;
}

size_t DecodedBytes(const TGraphic& G) {
  if (auto* B = dynamic_cast<const TBitmap*>(&G)) return size_t(B->Image().sizeInBytes());
  if (auto* M = dynamic_cast<const TMetafile*>(&G)) return M->ByteSize();
  return 0;
}

}  // namespace

struct TPictureFileCache::TEntry {
  QString Path;  // canonical
  TFileStamp Stamp;
  size_t Digest = 0;
  // The change time lay safely before the bytes were read: the stamp alone
  // tells a later change.
  bool Settled = false;
  size_t Bytes = 0;
  std::shared_ptr<const TGraphic> Graphic;
};

TPictureFileCache::TPictureFileCache(size_t MaxEntries, size_t MaxBytes, int SettleMs)
    : FMaxEntries(MaxEntries), FMaxBytes(MaxBytes), FSettleNs(int64_t(SettleMs) * 1000000) {}

TPictureFileCache::~TPictureFileCache() = default;

TPictureFileCache& TPictureFileCache::Shared() {
  static TPictureFileCache Cache;
  return Cache;
}

std::shared_ptr<const TGraphic> TPictureFileCache::Load(const QString& FileName) {
  const QFileInfo Info(FileName);
  const QString Path = Info.canonicalFilePath();
  TFileStamp Stamp;
  if (Path.isEmpty() || !StampOf(Path, Stamp)) {
    // Gone (or never a file): forget what was kept under its name, and let
    // the loader raise its error.
    {
      const QString Gone = QDir::cleanPath(Info.absoluteFilePath());
      std::lock_guard<std::mutex> Guard(FLock);
      for (auto It = FEntries.begin(); It != FEntries.end(); ++It)
        if (It->Path == Gone) {
          FBytes -= It->Bytes;
          FEntries.erase(It);
          break;
        }
    }
    return LoadGraphicFile(FileName);
  }

  {
    std::lock_guard<std::mutex> Guard(FLock);
    for (auto It = FEntries.begin(); It != FEntries.end(); ++It) {
      if (It->Path != Path) continue;
      if (It->Stamp == Stamp) {
        bool Same = It->Settled;
        if (!Same) {
          // Changed too recently for its times to tell: compare the bytes.
          const int64_t ReadAt = NowNs();
          size_t Digest = 0;
          Same = DigestOf(Path, Digest) && Digest == It->Digest;
          if (Same) It->Settled = Stamp.ChangedNs + FSettleNs < ReadAt;
        }
        if (Same) {
          FEntries.splice(FEntries.begin(), FEntries, It);
          return FEntries.front().Graphic;
        }
      }
      FBytes -= It->Bytes;
      FEntries.erase(It);
      break;
    }
  }

  // Decoded anew. The stamp was taken before the bytes are read, so that a
  // change while they are read shows as another stamp (or, within the same
  // tick of the file times, as other bytes) at the next load.
  const int64_t ReadAt = NowNs();
  size_t Digest = 0;
  const bool Digested = DigestOf(Path, Digest);
  std::shared_ptr<const TGraphic> G = LoadGraphicFile(FileName);
  const size_t Bytes = DecodedBytes(*G) + size_t(Path.size()) * sizeof(QChar) + sizeof(TEntry);
  std::lock_guard<std::mutex> Guard(FLock);
  ++FDecodes;
  if (!Digested || Bytes > FMaxBytes || FMaxEntries == 0) return G;
  for (auto It = FEntries.begin(); It != FEntries.end(); ++It)
    if (It->Path == Path) {  // loaded meanwhile by another thread
      FBytes -= It->Bytes;
      FEntries.erase(It);
      break;
    }
  FEntries.push_front(TEntry{Path, Stamp, Digest, Stamp.ChangedNs + FSettleNs < ReadAt, Bytes, G});
  FBytes += Bytes;
  Trim();
  return G;
}

void TPictureFileCache::Trim() {
  while (!FEntries.empty() && (FEntries.size() > FMaxEntries || FBytes > FMaxBytes)) {
    FBytes -= FEntries.back().Bytes;
    FEntries.pop_back();
  }
}

void TPictureFileCache::Clear() {
  std::lock_guard<std::mutex> Guard(FLock);
  FEntries.clear();
  FBytes = 0;
}

uint64_t TPictureFileCache::Decodes() const {
  std::lock_guard<std::mutex> Guard(FLock);
  return FDecodes;
}

size_t TPictureFileCache::Count() const {
  std::lock_guard<std::mutex> Guard(FLock);
  return FEntries.size();
}

size_t TPictureFileCache::Bytes() const {
  std::lock_guard<std::mutex> Guard(FLock);
  return FBytes;
}

}  // namespace vz

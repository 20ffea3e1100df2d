#pragma once
// Decoded picture files kept between loads: a label or postcard run draws the
// same logo file on every page, and decoding it once is enough.

#include "graphics/Picture.h"
#include <QString>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

namespace vz {

// Picture files by their canonical path, each checked against the file on
// disk on every load: another size, modification or change time, or another
// file under the same path (device and inode) decodes the file again. A file
// changed so soon after it was read that its times could not tell (file
// times are coarser than the clock) is compared by its bytes until its last
// change lies safely in the past. The least recently used files are dropped
// beyond the limits of count and decoded bytes; a picture larger than the
// byte limit on its own is decoded on every load and not kept.
//
// Failures are not kept: a missing, unknown or damaged file raises the
// loader's error (naming the file as the caller gave it) on every load, and a
// file that was mended meanwhile loads.
class TPictureFileCache {
public:
  static constexpr size_t kDefaultEntries = 32;
  static constexpr size_t kDefaultBytes = size_t(64) << 20;
  // How long after its last change a file's times alone are trusted: longer
  // than the coarsest file times of the file systems in use (two seconds)
  // and the lag of the kernel's coarse clock.
  static constexpr int kDefaultSettleMs = 2500;

  explicit TPictureFileCache(size_t MaxEntries = kDefaultEntries, size_t MaxBytes = kDefaultBytes,
                             int SettleMs = kDefaultSettleMs);
  ~TPictureFileCache();
  TPictureFileCache(const TPictureFileCache&) = delete;
  TPictureFileCache& operator=(const TPictureFileCache&) = delete;

  // The cache that the page drawing operations use.
  static TPictureFileCache& Shared();

  // The graphic of FileName as LoadGraphicFile decodes it. The graphic is
  // shared with the cache and with every other caller: it stays as it is for
  // as long as anyone holds it (a copy, e.g. TPicture::SetGraphic, may be
  // changed).
  std::shared_ptr<const TGraphic> Load(const QString& FileName);

  void Clear();
  // Files decoded by Load since the cache was made (for tests and measurements).
  uint64_t Decodes() const;
  size_t Count() const;
  size_t Bytes() const;  // decoded bytes held

private:
  struct TEntry;
  void Trim();
  mutable std::mutex FLock;
  std::list<TEntry> FEntries;  // most recently used first
  size_t FMaxEntries, FMaxBytes;
  int64_t FSettleNs;
  size_t FBytes = 0;
  uint64_t FDecodes = 0;
};

}  // namespace vz
